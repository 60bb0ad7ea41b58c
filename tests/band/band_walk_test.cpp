// The band scan and walk on small fixtures: closing rings, tips at both
// ends, borders, selections, a band that crosses itself, and the outer
// control points of the rungs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <vector>

#include "band_fixtures.h"
#include "band_run.h"
#include "core/geom/scanline.h"

namespace {

using band_test::BandRun;
using band_test::Fixture;
using vhmesh::MeshStore;

void expectAt(const double p[3], double x, double y, double z, const char *what)
{
    EXPECT_NEAR(p[0], x, 1e-12) << what;
    EXPECT_NEAR(p[1], y, 1e-12) << what;
    EXPECT_NEAR(p[2], z, 1e-12) << what;
}

// A ring of 8 quads closes after 7 new elements from any quad, either way
// round: 9 elements, no tips, the leading element holds the eighth quad
// and the last element's rung, and every rung starts on the same side.
TEST(BandWalk, RingClosesFromAnyQuadEitherWay)
{
    for (int start = 0; start < 8; ++start)
        for (int q : {0, 2}) {
            SCOPED_TRACE("start quad " + std::to_string(start) + ", start corner " + std::to_string(q));
            MeshStore store;
            const Fixture f = band_test::ringOfQuads(store, 8);
            BandRun run(store);
            ASSERT_TRUE(run.scanned);
            ASSERT_TRUE(run.walk(f.polygons[start], q));
            EXPECT_EQ(run.mesh.closed, 1);
            EXPECT_EQ(run.mesh.numElements, 9);
            EXPECT_EQ(run.mesh.startTip.polygon, kBandNone);
            EXPECT_EQ(run.mesh.endTip.polygon, kBandNone);
            const int step = q == 0 ? 1 : 7;
            std::vector<VhPolygonID> order;
            for (int k = 0; k < 8; ++k) order.push_back(f.polygons[(start + k * step) % 8]);
            EXPECT_EQ(run.quads(), order);
            const BeltElement *lead = run.mesh.first, *last = run.mesh.last;
            EXPECT_EQ(run.polygonId(lead->polygon), order.back());
            EXPECT_EQ(lead->bStart, last->bStart);
            EXPECT_EQ(lead->bEnd, last->bEnd);
            for (const BeltElement *e : run.elements()) {
                // Bottom points come first in the fixture: q = 0 starts on the bottom.
                const bool bottom = run.mesh.points[e->bStart].pos[1] == 0;
                EXPECT_EQ(bottom, q == 0);
            }
        }
}

// Open bands: tips where the band meets a non-quad, none at a border, and
// the walk both ways from a middle quad.
TEST(BandWalk, OpenBandsEndInTipsOrAtBorders)
{
    const double heights[4] = {1, 1, 1, 1};
    {
        MeshStore store;
        const Fixture f = band_test::stripBetweenTriangles(store, heights);
        for (int q : {0, 2}) {
            BandRun run(store);
            ASSERT_TRUE(run.walk(f.polygons[1], q));
            EXPECT_EQ(run.mesh.closed, 0);
            EXPECT_EQ(run.mesh.numElements, 4);
            EXPECT_EQ(run.mesh.first->polygon, kBandNone);
            const VhPolygonID left = f.polygons[3], right = f.polygons[4];
            const std::vector<VhPolygonID> forward = {f.polygons[0], f.polygons[1], f.polygons[2]};
            const std::vector<VhPolygonID> backward = {f.polygons[2], f.polygons[1], f.polygons[0]};
            EXPECT_EQ(run.quads(), q == 0 ? forward : backward);
            // The shared rung is the tip's side from corner 1 to 2 in both triangles.
            EXPECT_EQ(run.polygonId(run.mesh.startTip.polygon), q == 0 ? left : right);
            EXPECT_EQ(run.polygonId(run.mesh.endTip.polygon), q == 0 ? right : left);
            EXPECT_EQ(run.mesh.startTip.slot, 1);
            EXPECT_EQ(run.mesh.endTip.slot, 1);
            // The leading element carries the first rung, that of the start tip.
            EXPECT_EQ(run.mesh.first->bStart, run.mesh.first->next->aStart);
            EXPECT_EQ(run.mesh.first->bEnd, run.mesh.first->next->aEnd);
        }
    }
    {
        MeshStore store;
        const Fixture f = band_test::stripOnBorders(store);
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[2], 0));
        EXPECT_EQ(run.quads(), f.polygons);
        EXPECT_EQ(run.mesh.startTip.polygon, kBandNone);
        EXPECT_EQ(run.mesh.endTip.polygon, kBandNone);
    }
    {
        // The annulus: round a ring it closes, across it it ends on both borders.
        MeshStore store;
        const Fixture f = band_test::annulus(store, 6);
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[6 + 2], 1));
        EXPECT_EQ(run.mesh.closed, 1);
        EXPECT_EQ(run.quads().size(), 6u);
        ASSERT_TRUE(run.walk(f.polygons[6 + 2], 0));
        EXPECT_EQ(run.mesh.closed, 0);
        EXPECT_EQ(run.quads(), (std::vector<VhPolygonID>{f.polygons[2], f.polygons[6 + 2]}));
    }
}

// A selected quad stops the walk as a tip when the rule says so, unless
// every polygon is selected; without the rule selected quads are cut too.
TEST(BandWalk, SelectedQuadsStopTheWalkByRule)
{
    struct Case {
        const char *name;
        std::vector<int> selected;
        bool fullSelectionIsNone, selectedStops;
        size_t quads;
        bool endTip;
    } const cases[] = {
        {"selected quad stops", {2}, true, true, 2, true},
        {"every polygon selected: none stops", {0, 1, 2, 3, 4}, true, true, 3, true},
        {"selection ignored", {2}, true, false, 3, true},
    };
    const double heights[4] = {1, 1, 1, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore store;
        const Fixture f = band_test::stripBetweenTriangles(store, heights);
        for (int i : c.selected) store.setPolygonSelected(f.polygons[i], true);
        BandRun run(store, c.fullSelectionIsNone);
        ASSERT_TRUE(run.walk(f.polygons[0], 0, c.selectedStops));
        EXPECT_EQ(run.quads().size(), c.quads);
        const VhPolygonID tip = c.quads == 2 ? f.polygons[2] : f.polygons[4];
        EXPECT_EQ(run.polygonId(run.mesh.endTip.polygon), tip);
    }
}

// A band that comes back across a quad it holds ends before it: the band
// quad whose rung leads there becomes the tip at that end and shares the
// band's end rung, so no side of the crossed quad is cut. A quad the walk
// backward reaches after it ended the walk forward is both tips. The
// selected start quad, which the rule would otherwise take as a tip, stays
// in the band; every quad is held once.
TEST(BandWalk, SelfCrossingBandHoldsEachQuadOnce)
{
    struct Case {
        const char *name;
        Fixture (*build)(MeshStore &);
        bool selectedStart;
        std::vector<int> band; // polygon indices in band order
        int startTip, endTip;
    } const cases[] = {
        {.name = "pretzel",
         .build = band_test::pretzel,
         .selectedStart = false,
         .band = {6, 3, 0, 1, 5},
         .startTip = 4,
         .endTip = 2},
        {.name = "pretzel, selected centre",
         .build = band_test::pretzel,
         .selectedStart = true,
         .band = {6, 3, 0, 1, 5},
         .startTip = 4,
         .endTip = 2},
        {.name = "figure of eight",
         .build = band_test::figureEightSlab,
         .selectedStart = false,
         .band = {7, 6, 5, 0, 1, 2, 3},
         .startTip = 8,
         .endTip = 4},
        {.name = "back into its end",
         .build = band_test::crossingIntoItsEnd,
         .selectedStart = false,
         .band = {7, 6, 5, 0, 1, 2, 3},
         .startTip = 4,
         .endTip = 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore store;
        const Fixture f = c.build(store);
        if (c.selectedStart) store.setPolygonSelected(f.polygons[0], true);
        BandRun run(store, true);
        ASSERT_TRUE(run.walk(f.polygons[0], 0, true));
        std::vector<VhPolygonID> want;
        for (int i : c.band) want.push_back(f.polygons[i]);
        EXPECT_EQ(run.quads(), want);
        EXPECT_EQ(run.mesh.numElements, (int)want.size() + 1);
        EXPECT_EQ(run.mesh.closed, 0);
        const BandMesh &m = run.mesh;
        ASSERT_NE(m.startTip.polygon, kBandNone);
        ASSERT_NE(m.endTip.polygon, kBandNone);
        EXPECT_EQ(run.polygonId(m.startTip.polygon), f.polygons[c.startTip]);
        EXPECT_EQ(run.polygonId(m.endTip.polygon), f.polygons[c.endTip]);
        EXPECT_EQ(m.polygons[m.startTip.polygon].edges[m.startTip.slot], m.first->rungB) << "the first rung";
        EXPECT_EQ(m.polygons[m.endTip.polygon].edges[m.endTip.slot], m.last->rungB) << "the last rung";
        for (int i = 0; i < m.numPolygons; ++i)
            EXPECT_EQ(m.polygons[i].inBand, std::count(want.begin(), want.end(), m.polygons[i].id));
    }
}

// A quad (a, b, a, w) runs each of its sides both ways, so each of its
// rungs is shared with itself: a band through it can end before no other
// quad, and there is none, whether the walk forward meets it again at once
// or, after a triangle across b -> a ends it there, the walk backward does.
TEST(BandWalk, QuadSharingItsRungsWithItselfGivesNoBand)
{
    for (bool triangle : {false, true}) {
        SCOPED_TRACE(triangle ? "triangle across b -> a" : "alone");
        MeshStore store;
        const double xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<VhPointID> p;
        for (const auto &q : xy) {
            const double pos[3] = {q[0], q[1], 0};
            p.push_back(store.addPoint(1, pos));
        }
        if (triangle) store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[3]});
        const VhPolygonID quad = store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[0], p[2]});
        BandRun run(store);
        EXPECT_FALSE(run.walk(quad, 0));
        EXPECT_EQ(run.mesh.first, nullptr);
    }
}

// Outer control points: an outward edge where the rung end has one, the
// polygon fallback, and the extrapolations when one or both ends have none.
// Two quads side by side, from points 0, 1, 2 on y = 0 to points 3, 4, 5
// (x 0, 1, 2) with the outer two at y = outerY and the middle one at y = 1,
// point 6 at (1, 2), and one polygon above them through the given points.
Fixture twoQuadsAndOneAbove(MeshStore &store, double outerY, std::initializer_list<int> above)
{
    Fixture f;
    const double xy[7][2] = {{0, 0}, {1, 0}, {2, 0}, {0, outerY}, {1, 1}, {2, outerY}, {1, 2}};
    for (const auto &at : xy) {
        const double pos[3] = {at[0], at[1], 0};
        f.points.push_back(store.addPoint(1, pos));
    }
    const std::vector<VhPointID> &p = f.points;
    f.polygons.push_back(store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[4], p[3]}));
    f.polygons.push_back(store.addPolygon(1, VH_POLY_FACE, {p[1], p[2], p[5], p[4]}));
    std::vector<VhPointID> corners;
    for (const int i : above) corners.push_back(p[i]);
    f.polygons.push_back(store.addPolygon(1, VH_POLY_FACE, corners));
    return f;
}

TEST(BandWalk, ControlPointsFollowTheNeighbouringLoops)
{
    {
        // Round the inner ring of an annulus: each rung runs from the inner
        // border (no offset) to radius 1.5, whose outward edge reaches 2.
        MeshStore store;
        const Fixture f = band_test::annulus(store, 6);
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[0], 3));
        for (const BeltElement *e : run.elements()) {
            const double a = std::atan2(e->endPos[1], e->endPos[0]);
            ASSERT_NEAR(std::hypot(e->startPos[0], e->startPos[1]), 1.0, 1e-12);
            expectAt(e->beyondEnd, 2 * std::cos(a), 2 * std::sin(a), 0, "beyond the end");
            expectAt(e->beforeStart, 0.5 * std::cos(a), 0.5 * std::sin(a), 0, "before the start");
        }
    }
    {
        // A strip on borders: no offset at either end.
        MeshStore store;
        const Fixture f = band_test::stripOnBorders(store);
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[0], 0));
        for (const BeltElement *e : run.elements()) {
            expectAt(e->beyondEnd, e->endPos[0], 2, 0, "beyond the end");
            expectAt(e->beforeStart, e->startPos[0], -1, 0, "before the start");
        }
    }
    {
        // A rung end whose only outside polygon is a triangle wedged between
        // the band's quads: its offset is the triangle's far side's middle.
        MeshStore store;
        const Fixture f = twoQuadsAndOneAbove(store, 1.2, {3, 4, 5});
        const std::vector<VhPointID> &p = f.points;
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[0], 0));
        const BeltElement *middle = run.mesh.first->next;
        ASSERT_EQ(run.pointId(middle->bEnd), p[4]);
        expectAt(middle->beyondEnd, 1, 1.2, 0, "beyond the end");
        expectAt(middle->beforeStart, 1, 1.2 - 3 * 1, 0, "before the start");
    }
    {
        // A rung end whose outside polygon repeats it (a side of no length):
        // that side is one of its edges twice, each adding nothing, so the
        // offset is a third of the one outward edge.
        MeshStore store;
        const Fixture f = twoQuadsAndOneAbove(store, 1, {3, 4, 4, 6});
        const std::vector<VhPointID> &p = f.points;
        BandRun run(store);
        ASSERT_TRUE(run.walk(f.polygons[0], 0));
        const BeltElement *middle = run.mesh.first->next;
        ASSERT_EQ(run.pointId(middle->bEnd), p[4]);
        expectAt(middle->beyondEnd, 1, 1 + 1.0 / 3, 0, "beyond the end");
    }
}

TEST(BandScan, EmptyForegroundGivesNoTables)
{
    MeshStore store;
    const double pos[3] = {0, 0, 0};
    store.addPoint(1, pos);
    BandRun run(store);
    EXPECT_FALSE(run.scanned);
    EXPECT_EQ(run.mesh.numPoints, 0);
}

// Every corner of a scanned polygon leads to its own point's record, with
// the host's position, on a mesh whose ids are spread over many freed
// slots (so that the id table holds ids that share their first slot) and
// come from reused slots of a later generation as well.
TEST(BandScan, CornersLeadToTheirOwnPointRecords)
{
    MeshStore store;
    // 64 points; those of a 4 x 4 grid are every 16th run of 4.
    std::vector<VhPointID> all, grid(16);
    for (int k = 0; k < 64; ++k) {
        const double pos[3] = {(double)(k % 16), 0, (double)(k / 16)};
        all.push_back(store.addPoint(1, pos));
        if (k % 16 < 4) grid[(k / 16) * 4 + k % 16] = all.back();
    }
    auto quad = [&](int i, int j) {
        const int a = j * 4 + i;
        return std::vector<VhPointID>{grid[a], grid[a + 4], grid[a + 5], grid[a + 1]};
    };
    // The points off the grid go in an edit, and the grid's second row is
    // made anew in freed slots.
    {
        VhMeshEditOp *op = store.beginBuild();
        ASSERT_NE(op, nullptr);
        for (int k = 0; k < 64; ++k)
            if (k % 16 >= 4 || k / 16 == 1) {
                ASSERT_TRUE(op->remPoint(op->state, all[k]));
            }
        for (int i = 0; i < 4; ++i) {
            const double pos[3] = {(double)i, 0.5, 1.0};
            grid[4 + i] = op->addPoint(op->state, pos);
            ASSERT_NE(grid[4 + i], nullptr);
        }
        op->done(op->state, 0, 0);
        ASSERT_TRUE(store.endBuild());
        store.accept();
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) ASSERT_NE(store.addPolygon(1, VH_POLY_FACE, quad(i, j)), nullptr);

    BandRun run(store);
    ASSERT_TRUE(run.scanned);
    ASSERT_EQ(run.mesh.numPolygons, 9);
    std::set<VhPointID> recorded;
    for (int p = 0; p < run.mesh.numPoints; ++p) EXPECT_TRUE(recorded.insert(run.mesh.points[p].id).second);
    EXPECT_EQ(run.mesh.numPoints, 16);
    for (int i = 0; i < run.mesh.numPolygons; ++i) {
        const BeltPolygon &poly = run.mesh.polygons[i];
        const std::vector<VhPointID> corners = store.polygonCorners(poly.id);
        ASSERT_EQ((int)corners.size(), poly.numCorners);
        for (int c = 0; c < poly.numCorners; ++c) {
            const BeltPoint &P = run.mesh.points[poly.corners[c]];
            EXPECT_EQ(P.id, corners[c]) << "polygon " << i << " corner " << c;
            double pos[3];
            ASSERT_TRUE(store.pointPosition(corners[c], pos));
            EXPECT_EQ(P.pos[0], pos[0]);
            EXPECT_EQ(P.pos[1], pos[1]);
            EXPECT_EQ(P.pos[2], pos[2]);
        }
    }
}

// The pick's candidates hold every polygon whose outline holds the click
// (the scanline test at the view origin) and every edge whose view box
// reaches within the pick radius of it, also for clicks exactly on
// corners and sides, where the test's level and corner rules apply. Grids
// of unit and of 0.1 cells (whose positions are not exact in binary), seen
// from above.
TEST(BandScan, PickCandidatesHoldEveryPolygonUnderTheClickAndEdgeInReach)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 0, 1}, Z[3] = {0, -1, 0};
    const double R = 0.12;
    for (const double cell : {1.0, 0.1}) {
        MeshStore store;
        vhmesh::buildGrid(store, 4, 4, cell);
        for (const double u : {0.0, 0.5, 1.0, 1.3, 2.0, 4.0, 4.05})
            for (const double v : {0.0, 1.0, 1.7, 2.0, 3.96}) {
                SCOPED_TRACE(testing::Message() << "cell " << cell << " click " << u << ", " << v);
                const double click[3] = {u * cell, 1, v * cell};
                const BandScanRule rule = {X, Y, Z, click, false, false, true, R};
                VhMeshEditOp *op = store.beginBuild();
                BandMesh mesh = {};
                ASSERT_TRUE(scanBandMesh(&mesh, op, &rule));
                const std::set<uint32_t> polygons(mesh.pickPolygons, mesh.pickPolygons + mesh.numPickPolygons);
                const std::set<uint32_t> edges(mesh.pickEdges, mesh.pickEdges + mesh.numPickEdges);
                auto cornerView = [](const void *p, int i) -> const double * {
                    return static_cast<const double *>(p) + 3 * i;
                };
                int under = 0;
                for (int i = 0; i < mesh.numPolygons; ++i) {
                    XCrossRecord records[8];
                    const BeltPolygon &poly = mesh.polygons[i];
                    double views[4][3];
                    ASSERT_EQ(poly.numCorners, 4);
                    for (int k = 0; k < 4; ++k) beltViewOf(&mesh, poly.corners[k], views[k]);
                    double depth = 0;
                    if (!crossScanline(cornerView, views, poly.numCorners, 0, 0, records, &depth)) continue;
                    ++under;
                    EXPECT_TRUE(polygons.count((uint32_t)i)) << "polygon " << i;
                }
                EXPECT_EQ(under > 0, u < 4.0) << "a polygon under the click";
                for (int e = 0; e < mesh.numEdges; ++e) {
                    double a[3], b[3];
                    beltViewOf(&mesh, mesh.edges[e].a, a);
                    beltViewOf(&mesh, mesh.edges[e].b, b);
                    const bool inReach = !(std::fmin(a[0], b[0]) > R || std::fmin(a[1], b[1]) > R ||
                                           std::fmax(a[0], b[0]) < -R || std::fmax(a[1], b[1]) < -R);
                    if (inReach) {
                        EXPECT_TRUE(edges.count((uint32_t)e)) << "edge " << e;
                    }
                }
                freeBandMesh(&mesh);
                op->done(op->state, 0, 0);
                store.endBuild();
            }
    }
}

// A fan of n quads round one point: the centre and each quad's rim, far
// and next rim corners.
VhPointID fanOfQuads(MeshStore &store, int n)
{
    std::vector<VhPointID> rim, mid;
    const double c[3] = {0, 0, 0};
    const VhPointID centre = store.addPoint(1, c);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, b = 2 * M_PI * (k + 0.5) / n;
        const double r[3] = {std::cos(a), std::sin(a), 0}, m[3] = {2 * std::cos(b), 2 * std::sin(b), 0};
        rim.push_back(store.addPoint(1, r));
        mid.push_back(store.addPoint(1, m));
    }
    for (int k = 0; k < n; ++k) store.addPolygon(1, VH_POLY_FACE, {centre, rim[k], mid[k], rim[(k + 1) % n]});
    return centre;
}

// A point of high valence finds its edges through its chain: a fan of 40
// quads round one point shares every spoke between two quads.
TEST(BandScan, HighValencePointsShareTheirEdges)
{
    MeshStore store;
    const int n = 40;
    fanOfQuads(store, n);
    BandRun run(store);
    ASSERT_TRUE(run.scanned);
    int shared = 0;
    for (int e = 0; e < run.mesh.numEdges; ++e) shared += run.mesh.edges[e].second != kBandNone;
    EXPECT_EQ(run.mesh.numEdges, 3 * n);
    EXPECT_EQ(shared, n);
    for (int i = 0; i < run.mesh.numPolygons; ++i)
        for (int s = 0; s < 4; ++s) EXPECT_NE(run.mesh.polygons[i].edges[s], kBandNone);
}

// Every point lists its polygons in scan order, each use leading back to
// the point's corner in it, for the centre of a fan of many polygons as
// for its rim points.
TEST(BandScan, PointUsesLeadBackToTheirCorners)
{
    for (const int n : {3, 40}) {
        SCOPED_TRACE(n);
        MeshStore store;
        const VhPointID centre = fanOfQuads(store, n);
        BandRun run(store);
        ASSERT_TRUE(run.scanned);
        for (int p = 0; p < run.mesh.numPoints; ++p) {
            const BeltPoint &P = run.mesh.points[p];
            for (int i = 0; i < P.numPolygons; ++i) {
                const uint32_t poly = beltPolygonOfUse(&run.mesh, (uint32_t)p, i);
                if (i > 0) {
                    EXPECT_LT(beltPolygonOfUse(&run.mesh, (uint32_t)p, i - 1), poly);
                }
                const int c = beltCornerOfUse(&run.mesh, (uint32_t)p, i);
                ASSERT_GE(c, 0);
                EXPECT_EQ(run.mesh.polygons[poly].corners[c], (uint32_t)p);
            }
            if (P.id == centre) {
                EXPECT_EQ(P.numPolygons, n);
                for (int i = 0; i < P.numPolygons; ++i) EXPECT_EQ(beltCornerOfUse(&run.mesh, (uint32_t)p, i), 0);
            }
        }
    }
}

// A polygon using one point at two corners is listed twice for it, its
// first use leading to the first of those corners and its second to the
// second.
TEST(BandScan, PointAtTwoCornersLeadsToEach)
{
    MeshStore store;
    const double at[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, 2, 0}};
    VhPointID p[6];
    for (int i = 0; i < 6; ++i) p[i] = store.addPoint(1, at[i]);
    store.addPolygon(1, VH_POLY_FACE, {p[5], p[1], p[2]});
    store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[2], p[0], p[3], p[4]});
    BandRun run(store);
    ASSERT_TRUE(run.scanned);
    for (int q = 0; q < run.mesh.numPoints; ++q) {
        if (run.mesh.points[q].id != p[0]) continue;
        ASSERT_EQ(run.mesh.points[q].numPolygons, 2);
        EXPECT_EQ(beltCornerOfUse(&run.mesh, (uint32_t)q, 0), 0);
        EXPECT_EQ(beltCornerOfUse(&run.mesh, (uint32_t)q, 1), 3);
    }
}

} // namespace
