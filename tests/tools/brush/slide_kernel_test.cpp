// VRK Slide's stages on their own records: the stroke mesh built from a
// store's edit, the pick and weight walk, one point's walk, Smooth Sliding,
// the wrinkle profile and the option mappings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/geom/geometry.h"
#include "fixtures.h"
#include "mesh_store.h"
#include "tools/brush/slide/slide.h"
#include "tools/brush/slide/slide_chart.h"

namespace {

using namespace slide_tool;
using Vec = std::array<double, 3>;

// A stroke mesh built from the store's foreground, viewed from above (+Y)
// with the click at `click`: X = +x, Y = -z, view direction -y. Every record
// of the whole mesh is made at once (`whole`), or only as the stages ask;
// then the build stays open until the end, since records are made from the
// host's information.
struct Built {
    vhmesh::MeshStore &store;
    SlideMesh m{};
    VhMeshEditOp *open = nullptr;
    explicit Built(vhmesh::MeshStore &s, Vec click = {0, 0, 0}, bool build = true, bool whole = true) : store(s)
    {
        const double X[3] = {1, 0, 0}, Y[3] = {0, 0, -1}, W[3] = {0, -1, 0};
        for (int k = 0; k < 3; k++) {
            m.X[k] = X[k];
            m.Y[k] = Y[k];
            m.W[k] = W[k];
            m.click[k] = click[k];
        }
        if (!build) return;
        VhMeshEditOp *op = store.beginBuild();
        built = buildStrokeMesh(&m, op);
        if (built && !whole) {
            open = op;
            return;
        }
        if (built) {
            EXPECT_TRUE(expandStrokeMesh(&m));
        }
        close(op);
    }
    void close(VhMeshEditOp *op)
    {
        m.edit = nullptr;
        op->done(op->state, 0, 0);
        store.endBuild();
        store.reject();
    }
    ~Built()
    {
        if (open) close(open);
        destroyStrokeMesh(&m);
    }
    int built = 0;

    SlidePoint *pointAt(const Vec &p) const
    {
        for (int i = 0; i < m.numPoints; i++) {
            const double *s = m.points[i].start;
            if (s[0] == p[0] && s[1] == p[1] && s[2] == p[2]) return &m.points[i];
        }
        return nullptr;
    }
    // The points on the selected list, in creation order.
    std::vector<SlidePoint *> selected()
    {
        std::vector<SlidePoint *> out;
        for (int i = 0; i < m.numPoints; i++)
            if (m.points[i].listed && m.points[i].selected) out.push_back(&m.points[i]);
        return out;
    }
    std::vector<const SlidePolygon *> live() const
    {
        std::vector<const SlidePolygon *> out;
        for (int i = 0; i < m.numPolygons; i++)
            if (!m.polygons[i].removed) out.push_back(&m.polygons[i]);
        return out;
    }
};

std::vector<VhPointID> addPoints(vhmesh::MeshStore &store, const std::vector<Vec> &pts)
{
    std::vector<VhPointID> ids;
    for (const Vec &p : pts) ids.push_back(store.addPoint(1, p.data(), true));
    return ids;
}

Vec at(const SlidePoint *p) { return {p->start[0], p->start[1], p->start[2]}; }

// ---- Stroke mesh ------------------------------------------------------------------

TEST(SlideMesh, QuadRuleKeepsFlatQuadsAndSplitsFoldedOnes)
{
    struct Case {
        const char *name;
        std::vector<Vec> corners;               // P0..P3
        std::vector<std::vector<int>> expected; // stored polygons, as corner indexes of P
    };
    const Case cases[] = {
        // Flat and convex; the triangles on either side of P1-P3 agree more
        // (B = 7 > T = 6 in twice-areas): stored from P1.
        {.name = "flat, P1-P3 better",
         .corners = {{0, 0, 0}, {4, 0, 0}, {3, 0, 2}, {0, 0, 1}},
         .expected = {{1, 2, 3, 0}}},
        {.name = "flat, P0-P2 better",
         .corners = {{0, 0, 0}, {4, 0, 0}, {4, 0, 1}, {0, 0, 3}},
         .expected = {{0, 1, 2, 3}}},
        // Folded along P1-P3 (P2 lifted past the plane of the others): B <= 0.
        {.name = "folded along P1-P3",
         .corners = {{0, 0, 0}, {2, 0, 0}, {0.5, 3, 0.5}, {0, 0, 2}},
         .expected = {{0, 1, 2}, {2, 3, 0}}},
        // A bow tie along P0-P2: B > 0 but T <= 0.
        {.name = "folded along P0-P2",
         .corners = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {3, 0, -1}},
         .expected = {{1, 2, 3}, {3, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhmesh::MeshStore store;
        std::vector<VhPointID> ids = addPoints(store, c.corners);
        store.addPolygon(1, VH_POLY_FACE, ids);
        Built b(store);
        ASSERT_EQ(b.built, 1);
        std::vector<const SlidePolygon *> polys = b.live();
        ASSERT_EQ(polys.size(), c.expected.size());
        for (size_t i = 0; i < polys.size(); i++) {
            ASSERT_EQ(polys[i]->numCorners, (int)c.expected[i].size());
            for (int k = 0; k < polys[i]->numCorners; k++)
                EXPECT_EQ(at(polys[i]->corners[k]), c.corners[c.expected[i][k]]) << i << "," << k;
        }
    }
}

TEST(SlideMesh, OnlyFacesOfThreeOrMoreCornersAreTaken)
{
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids = addPoints(store, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    store.addPolygon(1, VH_POLY_FACE, {ids[0], ids[1]});
    store.addPolygon(1, VH_POLY_CURV, {ids[0], ids[1], ids[2]});
    {
        Built b(store);
        EXPECT_EQ(b.m.numPolygons, 0);
        EXPECT_EQ(b.selected().size(), 0u);
    }
    store.addPolygon(1, VH_POLY_PTCH, {ids[0], ids[1], ids[2]});
    Built b(store);
    EXPECT_EQ(b.m.numPolygons, 1);
    EXPECT_EQ(b.selected().size(), 3u);
}

TEST(SlideMesh, APointOfTwelvePolygonsKeepsThemAllWithTheirNeighbours)
{
    vhmesh::MeshStore store;
    std::vector<Vec> pts = {{0, 0, 0}};
    for (int k = 0; k < 12; k++) pts.push_back({std::cos(k * M_PI / 6), 0, -std::sin(k * M_PI / 6)});
    std::vector<VhPointID> ids = addPoints(store, pts);
    for (int k = 0; k < 12; k++) store.addPolygon(1, VH_POLY_FACE, {ids[0], ids[1 + k], ids[1 + (k + 1) % 12]});
    Built b(store);
    const SlidePoint *centre = b.pointAt({0, 0, 0});
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->numPolygons, 12);
    ASSERT_EQ(centre->numLinks, 12);
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(centre->corners[k], 0);
        EXPECT_EQ(at(centre->links[k]), pts[1 + k]);
        EXPECT_TRUE(centre->linkEdges[k]->poly2 != nullptr);
    }
    EXPECT_FALSE(centre->border);
    EXPECT_NEAR(centre->normal[1], 1.0, 1e-12);
}

TEST(SlideMesh, AZeroAreaTriangleGoesAndItsEdgePassesToItsNeighbour)
{
    // The flat triangle (a, b, c) comes first and owns the edge a-b, which
    // the good triangle (b, a, d) then shares; c is used by nothing else.
    vhmesh::MeshStore store;
    std::vector<Vec> pts = {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, -1}};
    std::vector<VhPointID> ids = addPoints(store, pts);
    store.addPolygon(1, VH_POLY_FACE, {ids[0], ids[1], ids[2]});
    store.addPolygon(1, VH_POLY_FACE, {ids[1], ids[0], ids[3]});
    Built b(store);
    std::vector<const SlidePolygon *> polys = b.live();
    ASSERT_EQ(polys.size(), 1u);
    const SlidePolygon *good = polys[0];
    ASSERT_NE(good->sides[0], nullptr);
    const SlideEdge *e = good->sides[0];
    EXPECT_EQ(e->poly1, good);
    EXPECT_EQ(e->poly2, nullptr);
    EXPECT_EQ(e->p1, good->corners[0]);
    EXPECT_EQ(e->c1, 0);
    EXPECT_EQ(e->c2, 1);
    EXPECT_NEAR(e->dir[0], -1.0, 1e-15);
    EXPECT_EQ(b.selected().size(), 3u);
    EXPECT_EQ(b.pointAt(pts[2])->listed, 0);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(good->corners[i]->border);
}

// A mesh of every kind of side: a grid with quads on its left border that
// stay a quad stored from its second corner, split along one diagonal and
// along the other; a zero-area triangle on its lower border and a triangle
// running a grid edge the same way as its quad; a flap of two triangles on
// its right border (the second a third polygon on the edge); a hexagon; the
// degenerate polygons; beside the grid, zero-area triangles that hold an
// edge first and pass it to a good one, that hold it both, and that hold it
// second; and unselected points.
void buildEveryKindOfSide(vhmesh::MeshStore &store)
{
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::FixtureMesh g = vhmesh::buildGrid(store, 4, 3, 1.0, opts);
    auto pt = [&](int i, int j) { return g.points[j * 5 + i]; };
    std::vector<VhPointID> x = addPoints(store, {{-1, 0, 3.2},
                                                 {-1.5, 0, 1.5},
                                                 {-1, 0, 1},
                                                 {-0.2, 0, 0.8},
                                                 {-1, 0, 2},
                                                 {-1, 0, 1.2},
                                                 {4.5, 0, 0.5},
                                                 {4.5, 0.5, 0.5},
                                                 {2, 0, -0.5},
                                                 {5, 0, 2},
                                                 {6, 0, 2.5},
                                                 {6, 0, 3.5},
                                                 {5, 0, 4},
                                                 {4.5, 0, 3.5}});
    store.addPolygon(1, VH_POLY_FACE, {pt(0, 2), pt(0, 3), x[0], x[1]}); // stays a quad, from its second corner
    store.addPolygon(1, VH_POLY_FACE, {pt(0, 0), pt(0, 1), x[2], x[3]}); // concave: split along P1-P3
    store.addPolygon(1, VH_POLY_FACE, {pt(0, 2), pt(0, 1), x[4], x[5]}); // crossed: split along P0-P2
    store.addPolygon(1, VH_POLY_FACE, {pt(4, 0), pt(4, 1), x[6]});       // on a border edge
    store.addPolygon(1, VH_POLY_FACE, {pt(4, 0), pt(4, 1), x[7]});       // a third polygon there
    store.addPolygon(1, VH_POLY_FACE, {pt(1, 0), pt(3, 0), pt(2, 0)});   // zero area on the border
    store.addPolygon(1, VH_POLY_FACE, {pt(2, 0), pt(1, 0), x[8]});       // same way as its quad
    store.addPolygon(1, VH_POLY_FACE, {pt(4, 2), x[9], x[10], x[11], x[12], x[13]});
    vhmesh::buildDegenerates(store, opts);
    std::vector<VhPointID> z = addPoints(store, {{10, 0, 0},
                                                 {12, 0, 0},
                                                 {11, 0, 0},
                                                 {11, 0, 1},
                                                 {10, 0, 3},
                                                 {12, 0, 3},
                                                 {11, 0, 3},
                                                 {13, 0, 3},
                                                 {10, 0, 6},
                                                 {12, 0, 6},
                                                 {11, 0, 5},
                                                 {11, 0, 6}});
    store.addPolygon(1, VH_POLY_FACE, {z[0], z[1], z[2]});  // zero area, first on its edge ...
    store.addPolygon(1, VH_POLY_FACE, {z[1], z[0], z[3]});  // ... which passes to this one
    store.addPolygon(1, VH_POLY_FACE, {z[4], z[5], z[6]});  // zero area ...
    store.addPolygon(1, VH_POLY_FACE, {z[5], z[4], z[7]});  // ... both
    store.addPolygon(1, VH_POLY_FACE, {z[8], z[9], z[10]}); // good, first on its edge ...
    store.addPolygon(1, VH_POLY_FACE, {z[9], z[8], z[11]}); // ... with a zero-area second
    store.setPointSelected(pt(0, 3), false);
    store.setPointSelected(x[10], false);
}

// Everything a record of the stroke mesh holds that the other stages read,
// per record, naming records by their host elements; doubles exactly.
std::vector<std::string> describeRecords(SlideMesh &m)
{
    auto num = [](double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%a ", v);
        return std::string(buf);
    };
    auto polygonName = [&](const SlidePolygon *f) {
        if (!f) return std::string("- ");
        return std::to_string(f->host) + "." + std::to_string(f - &m.polygons[m.hostPolygons[f->host].firstPiece]) +
               " ";
    };
    auto edgeText = [&](const SlideEdge *e) {
        std::string t = std::to_string(e->p1->host) + ">" + std::to_string(e->p2->host) + " " + polygonName(e->poly1) +
                        polygonName(e->poly2);
        for (int v : {e->c1, e->c2, e->d1, e->d2}) t += std::to_string(v) + " ";
        for (int k = 0; k < 3; k++) t += num(e->dir[k]);
        return t + num(e->length);
    };
    std::vector<std::string> out;
    for (int i = 0; i < m.numPoints; i++) {
        const SlidePoint *p = &m.points[i];
        std::string t =
            "point " + std::to_string(p->host) + (p->listed ? " listed" : "") + (p->border ? " border" : "");
        for (int k = 0; k < 3; k++) t += " " + num(p->normal[k]);
        for (int k = 0; k < p->numPolygons; k++)
            t += "| " + polygonName(p->polygons[k]) + std::to_string(p->corners[k]);
        for (int k = 0; k < p->numLinks; k++)
            t += "| " + std::to_string(p->links[k]->host) + ": " + edgeText(p->linkEdges[k]);
        out.push_back(t);
    }
    for (int i = 0; i < m.numPolygons; i++) {
        const SlidePolygon *f = &m.polygons[i];
        std::string t = "polygon " + polygonName(f) + (f->removed ? "removed" : "");
        for (int k = 0; k < f->numCorners && !f->removed; k++) {
            t += "| " + std::to_string(f->corners[k]->host) + " " + num(f->angles[k]);
            t += f->sides[k] ? edgeText(f->sides[k]) : std::string("no edge");
        }
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SlideMesh, RecordsMadeAsNeededMatchTheWholeMesh)
{
    // The whole mesh made at once, in the order a whole collection makes
    // it, against records made the other way round: host polygons from the
    // last, points expanded from the last made.
    vhmesh::MeshStore store;
    buildEveryKindOfSide(store);
    Built whole(store);
    Built lazy(store, {0, 0, 0}, true, false);
    ASSERT_EQ(lazy.m.numPoints, 0);
    for (int h = lazy.m.numHostPolygons - 1; h >= 0; h--) ASSERT_TRUE(makePieces(&lazy.m, h));
    for (int i = lazy.m.numPoints - 1; i >= 0; i--) ASSERT_TRUE(expandPoint(&lazy.m, &lazy.m.points[i]));
    ASSERT_EQ(lazy.m.numPoints, whole.m.numPoints);
    EXPECT_EQ(describeRecords(lazy.m), describeRecords(whole.m));
    // Sorted by their ranks, the points come in the order a whole
    // collection makes them.
    std::vector<SlidePoint *> byRank;
    for (int i = 0; i < lazy.m.numPoints; i++) byRank.push_back(&lazy.m.points[i]);
    for (SlidePoint *p : byRank) pointRank(&lazy.m, p);
    std::sort(byRank.begin(), byRank.end(), [](const SlidePoint *a, const SlidePoint *b) { return a->rank < b->rank; });
    for (int i = 0; i < whole.m.numPoints; i++) EXPECT_EQ(byRank[i]->host, whole.m.points[i].host) << i;
    // Sides of every kind are there.
    int removed = 0, thirds = 0;
    for (int i = 0; i < whole.m.numPolygons; i++) removed += whole.m.polygons[i].removed;
    for (const SlidePolygon *f : whole.live())
        for (int k = 0; k < f->numCorners; k++)
            thirds += f->sides[k] == nullptr && f->corners[k] != f->corners[(k + 1) % f->numCorners];
    // Removed: the zero-area triangle on the border, the two halves of the
    // zero-area quad and the half of the quad with a repeated corner that
    // repeats it, and the four zero-area triangles beside the grid.
    EXPECT_EQ(removed, 8);
    // Empty sides: the second flap triangle, the triangle running a border
    // edge the same way as its quad, the two left quads that run the grid's
    // border the same way as its quads, and the half of the quad with a
    // repeated corner whose side its removed half ran first.
    EXPECT_EQ(thirds, 5);
}

// ---- Pick and weights ----------------------------------------------------------------

FalloffCurve curveOf(int s1, int s2)
{
    FalloffCurve c{};
    setFalloffCurveBySliders(&c, s1, s2);
    return c;
}

TEST(SlideWeights, OnAFlatGridKeysAreDistancesAndWeightsFollowTheCurve)
{
    struct Case {
        const char *name;
        int s1, s2;
        double (*f)(double t);
    };
    const Case cases[] = {
        {.name = "Smooth", .s1 = 0, .s2 = 0, .f = [](double t) { return 1 - 3 * t * t + 2 * t * t * t; }},
        {.name = "Linear", .s1 = 50, .s2 = 50, .f = [](double t) { return 1 - t; }},
    };
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 8, 8, 1.0, opts);
    const Vec hit = {4.3, 0, 3.6};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built b(store, hit);
        ASSERT_GT(pickAndWeight(&b.m, curveOf(c.s1, c.s2), 2.5), 0);
        EXPECT_NEAR(b.m.hit[0], hit[0], 1e-12);
        EXPECT_NEAR(b.m.hit[2], hit[2], 1e-12);
        int active = 0;
        for (const SlidePoint *p : b.selected()) {
            double d = std::hypot(p->start[0] - hit[0], p->start[2] - hit[2]);
            if (!(p->active & kActiveWeighted)) {
                EXPECT_GT(d, 2.5 - 1e-9);
                continue;
            }
            active++;
            EXPECT_NEAR(p->key, d, 1e-12);
            EXPECT_NEAR(p->weight, c.f(d / 2.5), 1e-12);
        }
        EXPECT_GT(active, 12);
        EXPECT_EQ(b.m.numActive, active);
    }
    // Half the radius gives 0.5 on the Smooth curve.
    EXPECT_DOUBLE_EQ(evalFalloffCurve(curveOf(0, 0), 0.5), 0.5);
}

TEST(SlideWeights, ADetourIsKeyedByItsPathLength)
{
    // A grid cut along z = 3 from x = 0 to x = 5: the rows on either side of
    // the slit have points of their own. Unfolded distances across the slit
    // stay short, but the paths go round its end at x = 5.
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids;
    auto id = [&](int i, int j, int side) { return ids[(j * 9 + i) * 2 + side]; };
    for (int j = 0; j <= 6; j++)
        for (int i = 0; i <= 8; i++)
            for (int side = 0; side < 2; side++) {
                const double p[3] = {(double)i, 0, (double)j};
                ids.push_back(store.addPoint(1, p, true));
            }
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 8; i++) {
            // Above the slit the quads use the second copy of the slit row.
            int lo = (j == 3 && i < 5) ? 1 : 0;
            store.addPolygon(
                1, VH_POLY_FACE,
                {id(i, j, lo), id(i, j + 1, 0), id(i + 1, j + 1, 0), id(i + 1, j, (j == 3 && i + 1 < 5) ? 1 : 0)});
        }
    Built b(store, {1.3, 0, 2.6});
    ASSERT_GT(pickAndWeight(&b.m, curveOf(0, 0), 20), 0);
    int detours = 0;
    for (SlidePoint *p = b.m.activeHead; p; p = p->nextActive) {
        double ratio = p->path / std::max(p->straight, 1e-11);
        if (ratio <= 1.2) {
            EXPECT_EQ(p->key, p->straight);
        }
        if (ratio >= 1.8) {
            EXPECT_NEAR(p->key, p->path, 1e-12);
            detours++;
        }
        EXPECT_GE(p->key, p->straight);
        EXPECT_LE(p->key, p->path + 1e-12);
        // The weight follows the key, not the unfolded distance.
        EXPECT_NEAR(p->weight, evalFalloffCurve(curveOf(0, 0), p->key / 20), 1e-12);
    }
    EXPECT_GT(detours, 3);
    // The point across the slit from the hit is reached round the slit's end.
    const SlidePoint *across = nullptr;
    for (const SlidePoint *p : b.selected()) {
        if (p->start[0] == 1 && p->start[2] == 4) across = p;
    }
    ASSERT_NE(across, nullptr);
    EXPECT_GT(across->path, 7.0);
    EXPECT_NEAR(across->key, across->path, 1e-12);
}

TEST(SlideWeights, RingsSetTheDirectionPasses)
{
    // A strip of 200 quads: from its first quad a large brush reaches all
    // 200 rings (the picked quad's corners are ring 1), a small one only the
    // corners of the picked quad.
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 200, 1, 1.0, opts);
    struct Case {
        double radius;
        int ring, passes;
    };
    for (const Case &c : {Case{.radius = 0.8, .ring = 1, .passes = 1}, Case{.radius = 250, .ring = 200, .passes = 255},
                          Case{.radius = 10.2, .ring = 10, .passes = 15}}) {
        SCOPED_TRACE(c.radius);
        Built b(store, {0.4, 0, 0.5});
        ASSERT_GT(pickAndWeight(&b.m, curveOf(0, 0), c.radius), 0);
        EXPECT_EQ(b.m.largestRing, c.ring);
        EXPECT_EQ(b.m.directionPasses, c.passes);
    }
}

TEST(SlideWeights, ARadiusOfZeroReachesOnlyACornerAtTheHit)
{
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 4, 4, 1.0, opts);
    Built b(store, {2, 0, 2});
    ASSERT_EQ(pickAndWeight(&b.m, curveOf(0, 0), 0.0), 1);
    EXPECT_EQ(at(b.m.activeHead), (Vec{2, 0, 2}));
    EXPECT_EQ(b.m.activeHead->weight, 1.0);
    Built beside(store, {2.2, 0, 2});
    EXPECT_EQ(pickAndWeight(&beside.m, curveOf(0, 0), 0.0), 0);
}

// A click on a row of points lies on the sides of the quads on either side
// of the row, at the same depth, and the later quad is picked. On the
// grid's first and last rows, whose points lie on the click's scanline and
// below it or above it, only the quad that has the row is there to pick: a
// polygon lies wholly on one side of the scanline only when every corner
// lies strictly on that side.
TEST(SlideWeights, AClickOnARowOfPointsPicksAQuadOfThatRow)
{
    struct Case {
        const char *name;
        Vec click;
        int i, j; // the picked quad's column and row
    } cases[] = {
        {.name = "first row", .click = {4.3, 0, 0}, .i = 4, .j = 0},
        {.name = "last row", .click = {4.3, 0, 8}, .i = 4, .j = 7},
        {.name = "inner row: the later quad", .click = {4.3, 0, 3}, .i = 4, .j = 3},
    };
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    const vhmesh::FixtureMesh grid = vhmesh::buildGrid(store, 8, 8, 1.0, opts);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built b(store, c.click);
        ASSERT_GT(pickAndWeight(&b.m, curveOf(0, 0), 1.5), 0);
        ASSERT_NE(b.m.picked, nullptr);
        EXPECT_EQ(b.m.picked->id, grid.polygons[c.j * 8 + c.i]);
        EXPECT_EQ(b.m.hit[0], c.click[0]);
        EXPECT_EQ(b.m.hit[2], c.click[2]);
    }
}

// Meshes of triangles, of quads and of both, in blocks and mixed: every
// point's triangles and quads are those of the polygons that hold it, in
// polygon-list order. A point finds its polygons through its corner slots
// in the list of every polygon's corners, where a slot's polygon is looked
// for first at the place the polygons' mean corner count gives: on a mesh
// of one kind that is the slot's own polygon, on the others often the one
// before it, also for the first slot of a polygon.
TEST(SlideMesh, EachPointsPolygonsAreThoseThatHoldIt)
{
    struct Case {
        const char *name;
        bool (*quad)(int i, int j); // cell (i, j) is a quad, else two triangles
    } cases[] = {
        {.name = "triangles", .quad = [](int, int) { return false; }},
        {.name = "quads", .quad = [](int, int) { return true; }},
        {.name = "triangles, then quads", .quad = [](int, int j) { return j >= 3; }},
        {.name = "quads, then triangles", .quad = [](int, int j) { return j < 2; }},
        {.name = "mixed", .quad = [](int i, int j) { return (i * 7 + j * 3) % 5 < 2; }},
    };
    constexpr int n = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhmesh::MeshStore store;
        std::vector<VhPointID> ids;
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) ids.push_back(addPoints(store, {{(double)i, 0, (double)j}})[0]);
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const VhPointID a = ids[j * (n + 1) + i], b = ids[(j + 1) * (n + 1) + i];
                const VhPointID q = ids[(j + 1) * (n + 1) + i + 1], d = ids[j * (n + 1) + i + 1];
                if (c.quad(i, j)) {
                    store.addPolygon(1, VH_POLY_FACE, {a, b, q, d});
                } else if ((i + j) % 2) {
                    store.addPolygon(1, VH_POLY_FACE, {a, b, q});
                    store.addPolygon(1, VH_POLY_FACE, {q, d, a});
                } else {
                    store.addPolygon(1, VH_POLY_FACE, {b, q, d});
                    store.addPolygon(1, VH_POLY_FACE, {d, a, b});
                }
            }
        Built b(store);
        ASSERT_EQ(b.built, 1);
        ASSERT_EQ(b.m.numPoints, (n + 1) * (n + 1));
        for (int k = 0; k < b.m.numPoints; k++) {
            const SlidePoint *p = &b.m.points[k];
            std::vector<VhPolygonID> expected, found;
            for (VhPolygonID f : store.polygons()) {
                const std::vector<VhPointID> corners = store.polygonCorners(f);
                if (std::find(corners.begin(), corners.end(), p->id) != corners.end()) expected.push_back(f);
            }
            for (int i = 0; i < p->numPolygons; i++) found.push_back(p->polygons[i]->id);
            EXPECT_EQ(found, expected) << "point at " << p->start[0] << ", " << p->start[2];
        }
    }
}

// ---- One point's walk ----------------------------------------------------------------

TEST(SlideWalk, ACornerOnTheMotionLineDoesNotStopTheWalk)
{
    // A sheet flat up to x = 2, then rising by 0.5 per unit of x, facing +Y.
    // The point (1, 0, 2) slides along +x: the motion line runs exactly
    // through the corners (2, 0, 2), (3, 0.5, 2), ... and over the crease.
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids;
    auto h = [](int i) { return i <= 2 ? 0.0 : 0.5 * (i - 2); };
    for (int j = 0; j <= 4; j++)
        for (int i = 0; i <= 6; i++) {
            const double p[3] = {(double)i, h(i), (double)j};
            ids.push_back(store.addPoint(1, p, true));
        }
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 6; i++) {
            int a = j * 7 + i;
            store.addPolygon(1, VH_POLY_FACE, {ids[a], ids[a + 7], ids[a + 8], ids[a + 1]});
        }
    Built b(store);
    SlidePoint *p = b.pointAt({1, 0, 2});
    ASSERT_NE(p, nullptr);
    p->axis[0] = 0, p->axis[1] = 0, p->axis[2] = 1;
    pntTraceOnSurface(&b.m, p, 2.5);
    // 1 to the crease, then 1.5 up the slope of length sqrt(1.25) per unit x.
    const double x = 2 + 1.5 / std::sqrt(1.25);
    EXPECT_NEAR(p->pos[0], x, 1e-5);
    EXPECT_NEAR(p->pos[1], 0.5 * (x - 2), 1e-5);
    EXPECT_NEAR(p->pos[2], 2.0, 1e-5);
    EXPECT_NE(p->onPolygon, nullptr);
}

TEST(SlideWalk, AWalkRoundAClosedBandStopsAfterItsCrossingBound)
{
    // Round and round a band: the motion along the rings never meets a
    // border, so only the bound on crossings ends a walk this long. The
    // bound counts every polygon of the mesh, also those the stroke has made
    // no record of (the far triangle below, which makes the bound no whole
    // number of turns): the walk stops at the same place either way.
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildCylinderBand(store, 16, 4, 2.0, 2.0, opts);
    std::vector<VhPointID> far = addPoints(store, {{100, 0, 0}, {101, 0, 0}, {100, 0, -1}});
    store.addPolygon(1, VH_POLY_FACE, far);
    struct Case {
        const char *name;
        bool whole;
    };
    std::vector<Vec> ends;
    for (const Case &c : {Case{.name = "whole mesh", .whole = true}, Case{.name = "made as walked", .whole = false}}) {
        SCOPED_TRACE(c.name);
        Built b(store, {0, 0, 0}, true, c.whole);
        // The first point made at y = 1.
        SlidePoint *p = nullptr;
        for (int h = 0; !p && h < b.m.numHostPolygons; h++) {
            ASSERT_TRUE(makePieces(&b.m, h));
            for (int i = 0; !p && i < b.m.numPoints; i++)
                if (std::fabs(b.m.points[i].start[1] - 1.0) < 1e-12) p = &b.m.points[i];
        }
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(expandPoint(&b.m, p));
        p->axis[0] = 0, p->axis[1] = 1, p->axis[2] = 0;
        pntTraceOnSurface(&b.m, p, 1e12);
        EXPECT_TRUE(std::isfinite(p->pos[0]) && std::isfinite(p->pos[1]) && std::isfinite(p->pos[2]));
        EXPECT_NEAR(std::hypot(p->pos[0], p->pos[2]), 2.0, 0.1);
        EXPECT_NEAR(p->pos[1], 1.0, 1e-5); // walks keep 4e-6 off the corners they pass
        ends.push_back({p->pos[0], p->pos[1], p->pos[2]});
        if (!c.whole) {
            EXPECT_LT(b.m.numPolygons, b.m.numHostPolygons);
        }
    }
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], ends[1]);
}

TEST(SlideWrite, APositionThatIsNotFiniteIsNotWritten)
{
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 4, 4, 1.0, opts);
    Built b(store, {2.3, 0, 2.4});
    ASSERT_GT(pickAndWeight(&b.m, curveOf(0, 0), 1.0), 1);
    b.m.activeHead->pos[0] = NAN;
    b.m.activeHead->nextActive->pos[2] = INFINITY;
    VhMeshEditOp *op = store.beginBuild();
    writeStrokeMesh(&b.m, op);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    EXPECT_TRUE(store.violations().empty());
    for (VhPointID id : store.points()) {
        double q[3];
        store.pointPosition(id, q);
        EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]));
    }
    store.reject();
}

// ---- Smooth Sliding ----------------------------------------------------------------------

TEST(SmoothSliding, ACornerStaysAndASideBulgesTowardsItsNormals)
{
    // One triangle in the XZ plane whose corner normals lean outwards, as on
    // a dome.
    vhmesh::MeshStore store;
    std::vector<Vec> pts = {{0, 0, 0}, {2, 0, 0}, {0, 0, -2}};
    std::vector<VhPointID> ids = addPoints(store, pts);
    store.addPolygon(1, VH_POLY_FACE, ids);
    Built b(store);
    SlidePolygon *f = &b.m.polygons[0];
    ASSERT_EQ(f->numCorners, 3);
    ASSERT_GT(f->normal[1], 0.99);
    // Edges only on one polygon still count as sides with an edge record.
    for (int i = 0; i < 3; i++) {
        SlidePoint *c = f->corners[i];
        double out[3] = {c->start[0] - 2.0 / 3, 0, c->start[2] + 2.0 / 3};
        double n[3] = {0.3 * out[0], 1, 0.3 * out[2]};
        double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++) c->normal[k] = n[k] / l;
    }
    for (int i = 0; i < 3; i++) {
        double P[3] = {pts[i][0], pts[i][1], pts[i][2]}, n[3];
        getInfluenceOnTri(f, P, n);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(P[k], pts[i][k], 1e-12) << i;
    }
    double P[3] = {1, 0, -1}, n[3]; // middle of the side from (2, 0, 0) to (0, 0, -2)
    getInfluenceOnTri(f, P, n);
    EXPECT_GT(P[1], 0.01);
    EXPECT_GT(n[1], 0.9);
}

TEST(SmoothSliding, TheMiddleOfAnOctantRisesMostOfTheWayToItsSphere)
{
    // The triangle through the ends of the three axes, each corner carrying
    // the unit sphere's normal there. Its centroid lies half way along every
    // side's span, where the sides turn it furthest: lifted, it lies within
    // a fifth of the sphere (it starts 0.42 inside it).
    vhmesh::MeshStore store;
    std::vector<Vec> pts = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    store.addPolygon(1, VH_POLY_FACE, addPoints(store, pts));
    Built b(store);
    SlidePolygon *f = &b.m.polygons[0];
    ASSERT_EQ(f->numCorners, 3);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) f->corners[i]->normal[k] = f->corners[i]->start[k];
    double P[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3}, n[3];
    getInfluenceOnTri(f, P, n);
    const double r = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
    EXPECT_GT(r, 0.8);
    EXPECT_LT(r, 1.0);
    EXPECT_NEAR(P[0], P[1], 1e-12);
    EXPECT_NEAR(P[1], P[2], 1e-12);
}

// ---- Wrinkle profile and the option mappings -----------------------------------------------

TEST(WrinkleProfile, CrestBetweenStartAndPeakTroughBetweenPeakAndOne)
{
    struct Case {
        double peak, c, value;
    };
    const Case cases[] = {
        {.peak = 0.02, .c = 0.005, .value = 0},
        {.peak = 0.02, .c = 0.01, .value = 0},
        {.peak = 0.02, .c = 0.015, .value = 1},
        {.peak = 0.02, .c = 0.51, .value = -1},
        {.peak = 0.02, .c = 1.0, .value = 0},
        {.peak = 0.99, .c = 0.5, .value = 1},
        {.peak = 0.99, .c = 0.995, .value = -1},
        {.peak = 0.99, .c = 1.01, .value = 0},
        {.peak = 0.505, .c = 0.01 + 0.495 / 4, .value = 0.5},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(calcCurveOfWrinkle2D(0.01, c.peak, c.c), c.value, 1e-12) << c.peak << " " << c.c;
    // The crest rises and falls, the trough falls and rises.
    EXPECT_GT(calcCurveOfWrinkle2D(0.01, 0.505, 0.2), 0.5);
    EXPECT_LT(calcCurveOfWrinkle2D(0.01, 0.505, 0.6), -0.5);
}

TEST(SlideOptions, StiffnessAndWidthMappings)
{
    struct Stiff {
        int slider;
        double factor;
        int passes;
    };
    const Stiff stiff[] = {
        {.slider = 0, .factor = 0.3, .passes = 8},   {.slider = 10, .factor = 0.55, .passes = 8},
        {.slider = 20, .factor = 0.8, .passes = 8},  {.slider = 30, .factor = 0.8, .passes = 15},
        {.slider = 35, .factor = 0.8, .passes = 20}, {.slider = 40, .factor = 0.8, .passes = 24},
        {.slider = 60, .factor = 0.8, .passes = 40}, {.slider = 80, .factor = 0.8, .passes = 60},
        {.slider = 90, .factor = 0.9, .passes = 70}, {.slider = 100, .factor = 1.0, .passes = 80},
    };
    for (const Stiff &s : stiff) {
        double factor;
        int passes;
        getStiffnessParmBySliderValue(&factor, &passes, s.slider * 0.01);
        EXPECT_NEAR(factor, s.factor, 1e-12) << s.slider;
        EXPECT_EQ(passes, s.passes) << s.slider;
    }
    struct Width {
        int slider;
        double peak;
    };
    for (const Width &w : {Width{0, 0.02}, Width{35, 0.3595}, Width{50, 0.505}, Width{100, 0.99}}) {
        double start, peak;
        getWrinkleParmBySliderValue(&start, &peak, w.slider * 0.01);
        EXPECT_EQ(start, 0.01);
        EXPECT_NEAR(peak, w.peak, 1e-12) << w.slider;
    }
}

} // namespace

// ---- Surface chart ------------------------------------------------------------------------

namespace chart_tests {

using namespace slide_tool;

// Builds the chart of the stroke mesh of `b` with the whole mesh in the brush.
SlideChart *chartOf(Built &b, double radius, int s1 = 0, int s2 = 0)
{
    if (pickAndWeight(&b.m, curveOf(s1, s2), radius) <= 0) return nullptr;
    if (!buildSurfaceChart(&b.m)) return nullptr;
    return b.m.chart;
}

int chainLength(const SlidePoint *p)
{
    int n = 0;
    for (const TrPoint *v = p->chartVertex; v; v = v->nextOfPoint) n++;
    return n;
}

TEST(SlideChart, AFlatGridRelaxesInOnePassAndKeepsItsLengths)
{
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 6, 6, 1.0, opts);
    Built b(store, {3.3, 0, 3.6});
    SlideChart *c = chartOf(b, 20);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->passesRun, 1);
    EXPECT_EQ(c->numTriangles, 72);
    int sides = 0;
    for (const Trigon *t = c->triangleHead; t; t = t->next)
        for (int i = 0; i < 3; i++) {
            double len3 = dist3D(t->v[i]->point->start, t->v[(i + 1) % 3]->point->start);
            EXPECT_NEAR(t->uvLen[i], len3, 1e-9);
            sides++;
        }
    EXPECT_EQ(sides, 216);
    // The first triangle of the picked polygon: corner 0 at the origin,
    // corner 2 on the positive first axis.
    const Trigon *first = nullptr;
    for (const Trigon *t = b.m.picked->firstTrigon; t; t = t->nextOfPolygon) first = t;
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->uv[0]->uv[0], 0.0, 1e-12);
    EXPECT_NEAR(first->uv[0]->uv[1], 0.0, 1e-12);
    EXPECT_GT(first->uv[2]->uv[0], 0.99);
    EXPECT_NEAR(first->uv[2]->uv[1], 0.0, 1e-12);
}

TEST(SlideChart, OnAFlatGridEveryPointMovesAlongTheDragByItsChartWeight)
{
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 10, 10, 1.0, opts);
    Built b(store, {5.3, 0, 4.6});
    SlideChart *c = chartOf(b, 3);
    ASSERT_NE(c, nullptr);
    // Seen from above (view -y), a drag towards +x and a little +z.
    const double d[3] = {0.8, 0, 0.6};
    SlideMoveParams params{};
    params.dragLength = 1.5;
    params.dragAxis[0] = -0.6, params.dragAxis[2] = 0.8; // (0, -1, 0) x d
    resetMovedPoints(&b.m);
    slideActivePoints(&b.m, params);
    int moved = 0;
    for (const SlidePoint *p = b.m.activeHead; p; p = p->nextActive) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p->pos[k] - p->start[k], 1.5 * p->weight * d[k], 2e-5) << at(p)[0] << "," << at(p)[2];
        moved += p->weight > 0;
    }
    EXPECT_GT(moved, 10);
    // The active points on the chart's rim inside the mesh stay.
    for (const SlidePoint *p = b.m.activeHead; p; p = p->nextActive)
        if (p->chartVertex && (p->chartVertex->rim & kRimInside)) {
            EXPECT_EQ(at(p), (Vec{p->pos[0], p->pos[1], p->pos[2]}));
        }
}

TEST(SlideChart, OnAConeTheApexStarTurnsFullyAndItsRingCloses)
{
    // Apex (0, 1, 0) over a ring of radius 1 at y = 0 and a second ring of
    // radius 2 at y = -1: the apex's triangles sum to well under 2 pi.
    vhmesh::MeshStore store;
    const int n = 12;
    std::vector<VhPointID> ids;
    const double apex[3] = {0, 1, 0};
    ids.push_back(store.addPoint(1, apex, true));
    for (int r = 1; r <= 2; r++)
        for (int s = 0; s < n; s++) {
            double a = 2 * M_PI * s / n;
            const double p[3] = {r * std::cos(a), 1.0 - r, r * std::sin(a)};
            ids.push_back(store.addPoint(1, p, true));
        }
    auto at = [&](int r, int s) { return r == 0 ? ids[0] : ids[1 + (r - 1) * n + s % n]; };
    for (int s = 0; s < n; s++) store.addPolygon(1, VH_POLY_FACE, {at(0, s), at(1, s + 1), at(1, s)});
    for (int s = 0; s < n; s++) store.addPolygon(1, VH_POLY_FACE, {at(1, s), at(1, s + 1), at(2, s + 1), at(2, s)});
    Built b(store, {0.03, 0, 0.02});
    SlideChart *c = chartOf(b, 20);
    ASSERT_NE(c, nullptr);
    const SlidePoint *tip = b.pointAt({0, 1, 0});
    ASSERT_NE(tip, nullptr);
    ASSERT_EQ(chainLength(tip), 1);
    const TrPoint *v = tip->chartVertex;
    EXPECT_FALSE(v->border);
    ASSERT_EQ(v->numTris, n);
    double start = 0, working = 0, uvTurn = 0;
    for (int i = 0; i < v->numTris; i++) {
        const Trigon *t = v->tris[i];
        int k = v->triCorners[i];
        start += t->start[k];
        working += t->angle[k];
        const double *o = t->uv[k]->uv, *p1 = t->uv[(k + 1) % 3]->uv, *p2 = t->uv[(k + 2) % 3]->uv;
        double a[2] = {p1[0] - o[0], p1[1] - o[1]}, d[2] = {p2[0] - o[0], p2[1] - o[1]};
        uvTurn += std::acos((a[0] * d[0] + a[1] * d[1]) / std::hypot(a[0], a[1]) / std::hypot(d[0], d[1]));
    }
    EXPECT_LT(start, 2 * M_PI - 0.5);
    EXPECT_NEAR(working, 2 * M_PI, 0.0035);
    // One UV vertex round the tip, and the laid-out triangles turn once round it.
    EXPECT_EQ(v->firstUV->nextOfVertex, nullptr);
    EXPECT_NEAR(uvTurn, 2 * M_PI, 0.01);
}

TEST(SlideChart, FansTouchingAtAPointGetAChartVertexEach)
{
    // 4 x 4 quads without the two that lie north-west and south-east of the
    // point (2, 0, 2): the quads north-east and south-west of it touch only
    // there, and the outer quads join them.
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids;
    for (int j = 0; j <= 4; j++)
        for (int i = 0; i <= 4; i++) {
            const double p[3] = {(double)i, 0, (double)j};
            ids.push_back(store.addPoint(1, p, true));
        }
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            if ((i == 1 && j == 2) || (i == 2 && j == 1)) continue;
            int a = j * 5 + i;
            store.addPolygon(1, VH_POLY_FACE, {ids[a], ids[a + 5], ids[a + 6], ids[a + 1]});
        }
    Built b(store, {3.5, 0, 3.5});
    SlideChart *c = chartOf(b, 20);
    ASSERT_NE(c, nullptr);
    const SlidePoint *bow = b.pointAt({2, 0, 2});
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(chainLength(bow), 2);
    for (const TrPoint *v = bow->chartVertex; v; v = v->nextOfPoint) {
        EXPECT_TRUE(v->border);
        EXPECT_GE(v->numTris, 1);
        EXPECT_EQ(v->numNbrs, v->numTris + 1);
    }
    EXPECT_EQ(chainLength(b.pointAt({3, 0, 3})), 1);
}

TEST(SlideChart, RimPointsWeighNothingAndTheMeshBorderIsNoRim)
{
    // A 10 x 10 grid with the brush over its left border: the chart's rim
    // inside the mesh seeds the weighting, the mesh border does not.
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 10, 10, 1.0, opts);
    Built b(store, {0.4, 0, 5.3});
    SlideChart *c = chartOf(b, 3);
    ASSERT_NE(c, nullptr);
    int borderOnly = 0, inside = 0;
    for (const TrPLnk *u = c->uvHead; u; u = u->next) {
        if (u->v->rim == kRimOpen) {
            borderOnly++;
            EXPECT_GT(u->key, 0.0);
        }
        if (u->v->rim & kRimInside) {
            inside++;
            EXPECT_EQ(u->key, 0.0);
            EXPECT_EQ(u->value, 1.0);
        }
    }
    EXPECT_GT(borderOnly, 2);
    EXPECT_GT(inside, 5);
    int borderWeighted = 0;
    for (const SlidePoint *p = b.m.activeHead; p; p = p->nextActive) {
        if (p->chartVertex->rim & kRimInside) {
            EXPECT_EQ(p->weight, 0.0);
        }
        if (p->start[0] == 0 && std::fabs(p->start[2] - 5.3) < 1.5) borderWeighted += p->weight > 0.1;
    }
    EXPECT_GT(borderWeighted, 0);
}

TEST(SlideChart, PointsBeyondAReversedSeamWeighNothing)
{
    // A 6 x 4 grid whose right half (x > 3) runs the other way round: the
    // seam's edges are run the same way by both sides, so the chart stops
    // there while the weight walk goes on through the links.
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids;
    for (int j = 0; j <= 4; j++)
        for (int i = 0; i <= 6; i++) {
            const double p[3] = {(double)i, 0, (double)j};
            ids.push_back(store.addPoint(1, p, true));
        }
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 6; i++) {
            int a = j * 7 + i;
            if (i < 3)
                store.addPolygon(1, VH_POLY_FACE, {ids[a], ids[a + 7], ids[a + 8], ids[a + 1]});
            else
                store.addPolygon(1, VH_POLY_FACE, {ids[a], ids[a + 1], ids[a + 8], ids[a + 7]});
        }
    Built b(store, {2.4, 0, 2.3});
    SlideChart *c = chartOf(b, 5);
    ASSERT_NE(c, nullptr);
    int beyond = 0, before = 0;
    for (const SlidePoint *p = b.m.activeHead; p; p = p->nextActive) {
        if (p->start[0] > 3.5) {
            beyond++;
            EXPECT_EQ(p->chartVertex, nullptr);
            EXPECT_EQ(p->weight, 0.0);
        } else if (p->start[0] < 2.5) {
            before += p->weight > 0.0;
        }
    }
    EXPECT_GT(beyond, 3);
    EXPECT_GT(before, 3);
    // A move leaves them at their start.
    SlideMoveParams params{};
    params.dragLength = 1.0;
    params.dragAxis[2] = 1; // view -y, drag +x: (0, -1, 0) x (1, 0, 0)
    resetMovedPoints(&b.m);
    slideActivePoints(&b.m, params);
    for (const SlidePoint *p = b.m.activeHead; p; p = p->nextActive) {
        if (p->start[0] > 3.5) {
            EXPECT_EQ(at(p), (Vec{p->pos[0], p->pos[1], p->pos[2]}));
        }
    }
}

} // namespace chart_tests
