// The cut: fractions and distances on a rung, new points on rings, strips
// and circles, the new quads' winding, the replacement tips with their
// types, surfaces and smoothing groups, and bands that cross themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "band_fixtures.h"
#include "band_run.h"

namespace {

using band_test::BandRun;
using band_test::Fixture;
using vhmesh::MeshStore;

BandCutRule percent(double t, int interpolation = kBandLinear)
{
    return {kBandPercent, t, 0, false, interpolation, kBandSawEndMargin};
}

BandCutRule uniform(double d, bool fromEnd, double margin)
{
    return {kBandUniform, 0, d, fromEnd, kBandLinear, margin};
}

// The whole cut as a tool runs it, then the build is closed and kept.
void cutAll(BandRun &run, const BandCutRule &rule)
{
    cutBand(&run.mesh, run.op, &rule, nullptr);
    remakeTipPolys(&run.mesh, run.op);
    removeSourcePolygons(&run.mesh, run.op);
    run.finish();
}

std::vector<VhPointID> newPoints(const MeshStore &store, const std::vector<VhPointID> &before)
{
    std::set<VhPointID> old(before.begin(), before.end());
    std::vector<VhPointID> out;
    for (VhPointID p : store.points(VH_LAYERS_FG))
        if (!old.count(p)) out.push_back(p);
    return out;
}

std::vector<double> position(const MeshStore &store, VhPointID p)
{
    std::vector<double> v(3, NAN);
    store.pointPosition(p, v.data());
    return v;
}

TEST(BandCutFraction, PercentAndUniformRules)
{
    const double m0 = kBandSawEndMargin;
    struct Case {
        const char *name;
        BandCutRule rule;
        double L;
        double f, distance;
    } const cases[] = {
        {"percent in range", percent(0.3), 2, 0.3, 0.6},
        {"percent 0 kept off the start", percent(0), 2, 1e-5, 2e-5},
        {"percent 1 kept off the end", percent(1), 2, 0.99999, 1.99998},
        {"percent not a number", percent(NAN), 2, 1e-5, 2e-5},
        {"uniform inside", uniform(0.5, false, m0), 2, 0.25, 0.5},
        {"uniform 0: the margin", uniform(0, false, m0), 2, m0 / 2, m0},
        {"uniform past the end: the margin before it", uniform(5, false, m0), 2, (2 - m0) / 2, 2 - m0},
        {"uniform on a short rung: a quarter of it", uniform(0, false, m0), 2e-5, 0.25, 5e-6},
        {"uniform from the end", uniform(0.5, true, m0), 2, 0.75, 0.5},
        {"uniform from the end past the start", uniform(5, true, kStrapcutEndMargin), 2,
         1 - (2 - kStrapcutEndMargin) / 2, 2 - kStrapcutEndMargin},
        {"uniform on a rung of length 0", uniform(0.5, false, m0), 0, 1, 0},
        {"uniform from the end on a rung of length 0", uniform(0.5, true, m0), 0, 0, 0},
    };
    for (const Case &c : cases) {
        double distance = NAN;
        EXPECT_DOUBLE_EQ(bandCutFraction(&c.rule, c.L, &distance), c.f) << c.name;
        EXPECT_DOUBLE_EQ(distance, c.distance) << c.name;
    }
}

// Percent 50 on a ring of 8 quads, from any quad and either way round:
// 8 new points at the rungs' middles, 16 quads running the ring's way
// round, every old quad gone.
TEST(BandCut, RingAtHalfGivesMidpointsAndSixteenQuads)
{
    for (int start : {0, 5})
        for (int q : {0, 2}) {
            SCOPED_TRACE("start quad " + std::to_string(start) + ", start corner " + std::to_string(q));
            MeshStore store;
            const Fixture f = band_test::ringOfQuads(store, 8);
            double facing[3];
            store.polygonNormal(f.polygons[0], facing);
            const double outwards = facing[0] * std::cos(M_PI / 8) + facing[2] * std::sin(M_PI / 8);
            {
                BandRun run(store);
                ASSERT_TRUE(run.walk(f.polygons[start], q));
                cutAll(run, percent(0.5));
            }
            const std::vector<VhPointID> made = newPoints(store, f.points);
            ASSERT_EQ(made.size(), 8u);
            std::set<int> angles;
            for (VhPointID p : made) {
                const std::vector<double> v = position(store, p);
                EXPECT_NEAR(v[1], 0.5, 1e-12);
                EXPECT_NEAR(std::hypot(v[0], v[2]), 1.0, 1e-12);
                angles.insert((int)std::lround(std::atan2(v[2], v[0]) / (M_PI / 4) + 8) % 8);
            }
            EXPECT_EQ(angles.size(), 8u);
            const std::vector<VhPolygonID> polys = store.polygons(VH_LAYERS_FG);
            ASSERT_EQ(polys.size(), 16u);
            for (VhPolygonID poly : polys) {
                ASSERT_EQ(store.polygonCorners(poly).size(), 4u);
                double n[3], c[3] = {0, 0, 0};
                store.polygonNormal(poly, n);
                for (VhPointID p : store.polygonCorners(poly)) {
                    const std::vector<double> v = position(store, p);
                    for (int k = 0; k < 3; ++k) c[k] += v[k] / 4;
                }
                const double r = std::hypot(c[0], c[2]);
                EXPECT_GT((n[0] * c[0] + n[2] * c[2]) / r * outwards, 0.9);
            }
            for (VhPolygonID old : f.polygons) EXPECT_FALSE(store.isLivePolygon(old));
        }
}

// The new points and quads go to the band's layer, not the first
// foreground layer: a strip of two quads in foreground layer 2 beside a
// quad in foreground layer 1.
TEST(BandCut, NewPointsAndQuadsGoToTheBandsLayer)
{
    MeshStore store;
    store.defineLayer(1, true);
    store.defineLayer(2, true);
    std::vector<VhPointID> far, strip;
    for (int k = 0; k < 4; ++k) {
        const double pos[3] = {10.0 + (k == 1 || k == 2), 0, (double)(k >= 2)};
        far.push_back(store.addPoint(1, pos));
    }
    ASSERT_NE(store.addPolygon(1, VH_POLY_FACE, far), nullptr);
    for (int k = 0; k < 6; ++k) {
        const double pos[3] = {(double)(k % 3), 0, (double)(k / 3)};
        strip.push_back(store.addPoint(2, pos));
    }
    const VhPolygonID first = store.addPolygon(2, VH_POLY_FACE, {strip[0], strip[3], strip[4], strip[1]});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(store.addPolygon(2, VH_POLY_FACE, {strip[1], strip[4], strip[5], strip[2]}), nullptr);
    std::vector<VhPointID> before = far;
    before.insert(before.end(), strip.begin(), strip.end());
    {
        BandRun run(store);
        ASSERT_TRUE(run.walk(first, 1));
        cutAll(run, percent(0.5));
    }
    const std::vector<VhPointID> made = newPoints(store, before);
    ASSERT_EQ(made.size(), 3u);
    for (VhPointID p : made) EXPECT_EQ(store.pointLayer(p), 2);
    int quads = 0;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        if (store.polygonLayer(poly) == 1) continue;
        EXPECT_EQ(store.polygonLayer(poly), 2);
        ++quads;
    }
    EXPECT_EQ(quads, 4);
}

// Uniform from the start and from the end of rungs of different lengths:
// the distance, or the end margin kept where the rung is too short.
TEST(BandCut, UniformKeepsTheDistanceWithinTheMargins)
{
    const double heights[4] = {1, 0.5, 2, 2e-5};
    for (bool fromEnd : {false, true})
        for (double d : {0.0, 0.75, 5.0}) {
            SCOPED_TRACE(std::string(fromEnd ? "from the end" : "from the start") + ", d " + std::to_string(d));
            MeshStore store;
            const Fixture f = band_test::stripBetweenTriangles(store, heights);
            {
                BandRun run(store);
                ASSERT_TRUE(run.walk(f.polygons[0], 0));
                cutAll(run, uniform(d, fromEnd, kBandSawEndMargin));
            }
            const std::vector<VhPointID> made = newPoints(store, f.points);
            ASSERT_EQ(made.size(), 4u);
            for (VhPointID p : made) {
                const std::vector<double> v = position(store, p);
                const double L = heights[(int)std::lround(v[0])];
                const double k = std::min(L / 4, kBandSawEndMargin);
                const double distance = std::max(k, std::min(L - k, d));
                EXPECT_NEAR(v[1], fromEnd ? L - distance : distance, 1e-15) << "rung of length " << L;
            }
        }
}

// Smooth interpolation across the rows of a cylinder: each new point lies
// on the cubic through the neighbouring points of its ring, within the
// cubic's error of the circle (a straight cut would be 7.6% inside).
TEST(BandCut, SmoothFollowsTheCircleOfTheNeighbouringLoop)
{
    MeshStore store;
    const vhmesh::FixtureMesh m = vhmesh::buildCylinderBand(store, 8, 3, 1.0, 3.0);
    // A quad of the middle row; its start corner puts rung A on its lower side.
    const VhPolygonID quad = m.polygons[8 + 2];
    const std::vector<VhPointID> c = store.polygonCorners(quad);
    int q = -1;
    for (int i = 0; i < 4; ++i) {
        const std::vector<double> a = position(store, c[i]), b = position(store, c[(i + 3) % 4]);
        if (a[1] == 1 && b[1] == 1) q = i;
    }
    ASSERT_GE(q, 0);
    {
        BandRun run(store);
        ASSERT_TRUE(run.walk(quad, q));
        EXPECT_EQ(run.quads().size(), 3u);
        cutAll(run, percent(0.5, kBandSmooth));
    }
    // The cubic through points 45 degrees apart on a unit circle, at half way.
    const double expected = 1 - 0.008470954970438704;
    const std::vector<VhPointID> made = newPoints(store, m.points);
    ASSERT_EQ(made.size(), 4u);
    for (VhPointID p : made) {
        const std::vector<double> v = position(store, p);
        EXPECT_NEAR(std::hypot(v[0], v[2]), expected, 1e-12);
    }
}

// The tips gain the new point after the corner that starts the shared
// rung; types follow the type rule; surface and smoothing group stay.
TEST(BandCut, TipsAreRebuiltWithTheNewPoints)
{
    const double heights[4] = {1, 1, 1, 1};
    for (uint32_t type : {VH_POLY_FACE, VH_POLY_PTCH}) {
        SCOPED_TRACE(type == VH_POLY_FACE ? "FACE" : "PTCH");
        MeshStore store;
        const Fixture f = band_test::stripBetweenTriangles(store, heights, type);
        for (VhPolygonID poly : f.polygons) {
            store.setPolygonTag(poly, VH_PTAG_SMGP, "3");
            store.setPolygonTag(poly, VH_PTAG_SURF, "Skin");
        }
        {
            BandRun run(store);
            ASSERT_TRUE(run.walk(f.polygons[1], 0));
            cutAll(run, percent(0.5));
        }
        const std::vector<VhPointID> &p = f.points;
        const std::vector<VhPointID> made = newPoints(store, p);
        ASSERT_EQ(made.size(), 4u);
        VhPointID fp = nullptr, lp = nullptr;
        for (VhPointID n : made) {
            const double x = position(store, n)[0];
            if (x == 0) fp = n;
            if (x == 3) lp = n;
        }
        ASSERT_TRUE(fp && lp);
        const std::vector<VhPolygonID> polys = store.polygons(VH_LAYERS_FG);
        ASSERT_EQ(polys.size(), 8u);
        std::vector<std::vector<VhPointID>> corners;
        for (VhPolygonID poly : polys) {
            corners.push_back(store.polygonCorners(poly));
            EXPECT_EQ(store.polygonType(poly), type);
            EXPECT_STREQ(store.polygonTag(poly, VH_PTAG_SMGP), "3");
            EXPECT_STREQ(store.polygonSurface(poly), "Skin");
        }
        const std::vector<VhPointID> left = {p[8], p[0], fp, p[4]}, right = {p[9], p[7], lp, p[3]};
        EXPECT_NE(std::find(corners.begin(), corners.end(), left), corners.end());
        EXPECT_NE(std::find(corners.begin(), corners.end(), right), corners.end());
        for (VhPolygonID old : f.polygons) EXPECT_FALSE(store.isLivePolygon(old));
    }
}

// A selected PTCH quad where the walk stops becomes a five-corner FACE; a
// pentagon at both ends of the band becomes one heptagon with both new
// points, removed once.
TEST(BandCut, TipsGainingCorners)
{
    {
        const double heights[4] = {1, 1, 1, 1};
        MeshStore store;
        const Fixture f = band_test::stripBetweenTriangles(store, heights, VH_POLY_PTCH);
        store.setPolygonSelected(f.polygons[2], true);
        {
            BandRun run(store, true);
            ASSERT_TRUE(run.walk(f.polygons[0], 0, true));
            cutAll(run, percent(0.5));
        }
        EXPECT_TRUE(store.isLivePolygon(f.polygons[4]));
        int pentagons = 0;
        for (VhPolygonID poly : store.polygons(VH_LAYERS_FG))
            if (store.polygonCorners(poly).size() == 5) {
                ++pentagons;
                EXPECT_EQ(store.polygonType(poly), VH_POLY_FACE);
            }
        EXPECT_EQ(pentagons, 1);
    }
    {
        MeshStore store;
        const int n = 6;
        const Fixture f = band_test::ringWithPentagon(store, n);
        {
            BandRun run(store);
            ASSERT_TRUE(run.walk(f.polygons[0], 0));
            EXPECT_EQ(run.mesh.startTip.polygon, run.mesh.endTip.polygon);
            cutAll(run, percent(0.5));
        }
        const std::vector<VhPointID> &p = f.points;
        VhPointID fp = nullptr, lp = nullptr;
        for (VhPointID m : newPoints(store, p)) {
            const std::vector<double> v = position(store, m);
            if (std::fabs(v[0] - 1) < 1e-12) fp = m;
            if (std::fabs(v[0] - std::cos(2 * M_PI * (n - 1) / n)) < 1e-12) lp = m;
        }
        ASSERT_TRUE(fp && lp);
        std::vector<VhPointID> heptagon;
        for (VhPolygonID poly : store.polygons(VH_LAYERS_FG))
            if (store.polygonCorners(poly).size() == 7) heptagon = store.polygonCorners(poly);
        EXPECT_EQ(heptagon, (std::vector<VhPointID>{p[n - 1], p[2 * n], p[0], fp, p[n], p[2 * n - 1], lp}));
        EXPECT_EQ(store.polygons(VH_LAYERS_FG).size(), 2u * (n - 1) + 1);
    }
}

// Sides a -> b of the foreground that no polygon runs b -> a.
size_t borderSides(const MeshStore &store)
{
    std::set<std::pair<VhPointID, VhPointID>> sides;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = store.polygonCorners(poly);
        for (size_t k = 0; k < c.size(); ++k) sides.insert({c[k], c[(k + 1) % c.size()]});
    }
    size_t n = 0;
    for (const auto &[a, b] : sides) n += !sides.count({b, a});
    return n;
}

// A band that comes back across itself is cut once per quad and ends in
// tips that take the new points of its end rungs: no side is cut on one
// polygon and left whole on the other, so the borders stay as they were.
TEST(BandCut, SelfCrossingBandIsCutOncePerQuad)
{
    struct Case {
        const char *name;
        Fixture (*build)(MeshStore &);
        size_t polygons, newPoints;
    } const cases[] = {
        {.name = "pretzel", .build = band_test::pretzel, .polygons = 12, .newPoints = 6},
        {.name = "figure of eight", .build = band_test::figureEightSlab, .polygons = 41, .newPoints = 8},
        {.name = "back into its end", .build = band_test::crossingIntoItsEnd, .polygons = 15, .newPoints = 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore store;
        const Fixture f = c.build(store);
        const size_t borders = borderSides(store);
        {
            BandRun run(store);
            ASSERT_TRUE(run.walk(f.polygons[0], 0));
            cutAll(run, percent(0.3));
        }
        EXPECT_EQ(store.polygons(VH_LAYERS_FG).size(), c.polygons);
        EXPECT_EQ(newPoints(store, f.points).size(), c.newPoints);
        EXPECT_EQ(borderSides(store), borders);
    }
}

} // namespace
