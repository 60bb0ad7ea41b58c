// VRK Knife's stages on its own records, driven inside a build of the
// host's mesh store: the cutting edges and their chains, the retries with
// the sheet nudged, the triangle grid and the solid classification.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "core/geom/vec3.h"
#include "knife_support.h"

namespace {

using namespace knife_tool;
using knife_test::KernelCut;
using Pts = std::vector<std::vector<double>>;

// Top view of the XZ plane: x right, z up the screen, looking down -y.
const double kU[3] = {1, 0, 0}, kV[3] = {0, 0, 1}, kW[3] = {0, -1, 0};
// Front view of the XY plane: x right, y up, looking along +z.
const double kFU[3] = {1, 0, 0}, kFV[3] = {0, 1, 0}, kFW[3] = {0, 0, 1};

void selectAll(vhmesh::MeshStore &s)
{
    for (VhPointID p : s.points()) s.setPointSelected(p, true);
    for (VhPolygonID p : s.polygons()) s.setPolygonSelected(p, true);
}

// (end 1 - end 0) . (nA x nB): positive when the edge runs along nA x nB.
double orientation(const CuttingEdge *c)
{
    double nab[3], d[3];
    vec::cross3(c->fg->normal, c->cutter->normal, nab);
    vec::sub3(c->end[1], c->end[0], d);
    return vec::dot3(d, nab);
}

// The chains of a group as runs of cutting edges from an edge without an
// end-0 link along end-1 links; closed loops are followed from any edge.
std::vector<std::vector<CuttingEdge *>> chains(const std::vector<CuttingEdge *> &edges)
{
    std::vector<std::vector<CuttingEdge *>> out;
    std::set<CuttingEdge *> seen;
    auto follow = [&](CuttingEdge *start) {
        std::vector<CuttingEdge *> run;
        for (CuttingEdge *c = start; c && !seen.count(c); c = c->link[1]) {
            seen.insert(c);
            run.push_back(c);
        }
        out.push_back(run);
    };
    for (CuttingEdge *c : edges)
        if (!c->link[0]) follow(c);
    for (CuttingEdge *c : edges)
        if (!seen.count(c)) follow(c);
    return out;
}

// ---------------------------------------------------------------------------
// Cutting edges
// ---------------------------------------------------------------------------

// A straight stroke across a 3 x 3 grid's middle row, in both directions:
// one chain from border to border, each crossed polygon holding one run of
// it that enters and leaves through its sides, every edge oriented along
// nA x nB.
TEST(KnifeCuttingEdges, StraightStrokeAcrossGridIsOneChainSideToSide)
{
    const Pts strokes[] = {{{-0.5, 0, 1.4}, {3.5, 0, 1.7}}, {{3.5, 0, 1.7}, {-0.5, 0, 1.4}}};
    for (const Pts &stroke : strokes) {
        KernelCut k;
        vhmesh::buildGrid(k.store, 3, 3, 1.0);
        selectAll(k.store);
        k.frame(kU, kV, kW);
        k.stroke(stroke);
        ASSERT_EQ(k.cut(), 1);
        PolygonGroup *g = k.groups()[0];
        EXPECT_EQ(g->attempts, 1);
        const auto edges = k.edges(g);
        ASSERT_FALSE(edges.empty());
        const auto runs = chains(edges);
        ASSERT_EQ(runs.size(), 1u);
        const auto &chain = runs[0];
        EXPECT_EQ(chain.size(), edges.size());
        // Border to border: the ends of the chain lie on edges of one polygon.
        EXPECT_TRUE(endOnFg(chain.front(), 0));
        EXPECT_TRUE(endOnFg(chain.back(), 1));
        EXPECT_EQ(fgEdgeAtEnd(chain.front(), 0)->poly[1], nullptr);
        EXPECT_EQ(fgEdgeAtEnd(chain.back(), 1)->poly[1], nullptr);
        // Each crossed polygon holds one contiguous run, entering and
        // leaving through mesh edges it shares with the next.
        std::vector<KnifePolygon *> order;
        for (CuttingEdge *c : chain)
            if (order.empty() || order.back() != c->fg->poly) order.push_back(c->fg->poly);
        EXPECT_EQ(order.size(), 3u);
        EXPECT_EQ(std::set<KnifePolygon *>(order.begin(), order.end()).size(), 3u);
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const CuttingEdge *a = chain[i], *b = chain[i + 1];
            EXPECT_EQ(b->link[0], a);
            for (int x = 0; x < 3; ++x) EXPECT_NEAR(a->end[1][x], b->end[0][x], 1e-9);
            if (a->fg->poly != b->fg->poly) {
                ASSERT_TRUE(endOnFg(a, 1) && endOnFg(b, 0));
                EXPECT_EQ(fgEdgeAtEnd(a, 1), fgEdgeAtEnd(b, 0));
            }
        }
        for (CuttingEdge *c : edges) EXPECT_GT(orientation(c), 0.0);
        k.close();
    }
}

// A line across a cube seen from the front: the open-sheet rules link the
// crossings of its four side faces into one closed loop.
TEST(KnifeCuttingEdges, LineAcrossCubeClosesRoundIt)
{
    KernelCut k;
    vhmesh::buildCube(k.store, 2.0);
    selectAll(k.store);
    k.frame(kFU, kFV, kFW);
    k.stroke({{-2, 0.3, -5}, {2, 0.4, -5}});
    ASSERT_EQ(k.cut(), 1);
    const auto edges = k.edges(k.groups()[0]);
    const auto runs = chains(edges);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back()->link[1], runs[0].front()); // closed
    std::set<KnifePolygon *> faces;
    for (CuttingEdge *c : edges) {
        faces.insert(c->fg->poly);
        EXPECT_NE(c->link[0], nullptr);
        EXPECT_NE(c->link[1], nullptr);
        EXPECT_GT(orientation(c), 0.0);
        EXPECT_TRUE(c->fg->poly->flag[POLY_TOUCHED] & kPolyTouched);
    }
    EXPECT_EQ(faces.size(), 4u);
    k.close();
}

// A concave polygon crossed twice by one line: two separate chains, each
// from side to side of the same polygon.
TEST(KnifeCuttingEdges, ConcavePolygonCrossedTwice)
{
    KernelCut k;
    // A U shape in the XZ plane facing +y (clockwise seen from above in x
    // right, z up): its two arms rise from a base.
    const double c[8][2] = {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}};
    std::vector<VhPointID> ids;
    for (auto &p : c) {
        const double pos[3] = {p[0], 0, p[1]};
        ids.push_back(k.store.addPoint(1, pos, true));
    }
    k.store.addPolygon(1, VH_POLY_FACE, ids, "Default", true);
    k.frame(kU, kV, kW);
    k.stroke({{-0.5, 0, 2.2}, {3.5, 0, 2.4}});
    ASSERT_EQ(k.cut(), 1);
    const auto edges = k.edges(k.groups()[0]);
    const auto runs = chains(edges);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto &run : runs) {
        EXPECT_TRUE(endOnFg(run.front(), 0));
        EXPECT_TRUE(endOnFg(run.back(), 1));
        for (CuttingEdge *e : run) EXPECT_GT(orientation(e), 0.0);
    }
    k.makePieces();
    k.write();
    // The U loses both arm tips: three pieces.
    EXPECT_EQ(k.store.polygonCount(), 3u);
    EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>());
}

// A sheet through a vertex or along a quad's diagonals exactly is
// degenerate: the first attempt fails, a nudged one succeeds, and the
// pieces are sound: the quads the sheet crosses are cut in two, the others
// stay whole. A sheet along an edge cuts nothing at the first attempt.
TEST(KnifeCuttingEdges, ExactVertexOrEdgeRetriesWithANudge)
{
    struct Case {
        const char *name;
        Pts stroke;
        int attempts;
        size_t polygons;
    };
    const Case cases[] = {
        {/*name*/ "along an edge", /*stroke*/ {{-0.5, 0, 1}, {2.5, 0, 1}}, /*attempts*/ 1, /*polygons*/ 4},
        {/*name*/ "through a vertex", /*stroke*/ {{-0.5, 0, 0.5}, {2.5, 0, 1.5}}, /*attempts*/ 2, /*polygons*/ 6},
        {/*name*/ "along the diagonals", /*stroke*/ {{-0.5, 0, -0.5}, {2.5, 0, 2.5}}, /*attempts*/ 2,
         /*polygons*/ 6},
    };
    for (const Case &c : cases) {
        KernelCut k;
        vhmesh::buildGrid(k.store, 2, 2, 1.0);
        selectAll(k.store);
        k.frame(kU, kV, kW);
        k.stroke(c.stroke);
        ASSERT_EQ(k.cut(), 1) << c.name;
        PolygonGroup *g = k.groups()[0];
        EXPECT_EQ(g->attempts, c.attempts) << c.name;
        // The sheet stays where the attempt succeeded.
        const double moved = k.st.cutter.points[0].pos[0] - c.stroke[0][0];
        EXPECT_NEAR(moved, stDeltaEps[c.attempts - 1][0], 1e-12) << c.name;
        k.makePieces();
        k.write();
        EXPECT_EQ(k.store.polygonCount(), c.polygons) << c.name;
        EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>()) << c.name;
        EXPECT_EQ(knife_test::strayPoints(k.store), 0) << c.name;
    }
}

// A foreground triangle and a sheet triangle made by hand, as the
// collection would leave them.
struct HandTriangle {
    KnifePoint p[3]{};
    KnifePoint *corners[3];
    KnifeEdge *edges[3] = {nullptr, nullptr, nullptr};
    KnifePolygon poly{};
    KnifeTrigon t{};
    explicit HandTriangle(const double (&c)[3][3])
    {
        for (int i = 0; i < 3; ++i) {
            vec::copy3(c[i], p[i].pos);
            corners[i] = &p[i];
            t.corner[i] = i;
        }
        poly.numCorners = 3;
        poly.points = corners;
        poly.edges = edges;
        t.poly = &poly;
        double e1[3], e2[3];
        vec::sub3(c[1], c[0], e1);
        vec::sub3(c[2], c[0], e2);
        vec::cross3(e1, e2, t.normal);
        normalize3D(t.normal);
        vec::copy3(t.normal, poly.normal);
    }
};

// The sheet y = 0 enters a foreground triangle in z = 0 exactly at its
// corner (0, 0, 0), which lies in the sheet's plane: the edge still runs
// along nA x nB for either winding of either triangle.
TEST(KnifeCuttingEdges, OrientationWhenTheNearEndIsACorner)
{
    const double fg[2][3][3] = {{{0, 0, 0}, {2, -1, 0}, {2, 1, 0}}, {{0, 0, 0}, {2, 1, 0}, {2, -1, 0}}};
    const double sheet[2][3][3] = {{{-5, 0, -1}, {5, 0, -1}, {0, 0, 3}}, {{-5, 0, -1}, {0, 0, 3}, {5, 0, -1}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            HandTriangle a(fg[i]), b(sheet[j]);
            CuttingEdgeData d{};
            startCuttingEdges(&d, 8);
            ASSERT_EQ(testIntersectionWithTwoPols(&d, &a.t, &b.t), 1);
            const CuttingEdge *e = d.last;
            EXPECT_GT(orientation(e), 0.0) << i << j;
            const int corner = std::fabs(e->end[0][0]) < 1e-12 ? 0 : 1;
            EXPECT_NEAR(e->end[corner][0], 0.0, 1e-12);
            EXPECT_NEAR(e->end[1 - corner][0], 2.0, 1e-12);
            EXPECT_EQ(e->fgSide[corner], 0); // the side that starts at the corner
            freeCuttingEdges(&d);
        }
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

// A polygon that loses a piece stays: in Split it is rebuilt whole with the
// points its neighbours got on its sides, so a closed mesh stays closed; in
// Skin it is kept as it was. No point that only a dropped piece used is
// added.
TEST(KnifePieces, APolygonThatLosesAPieceStaysWhole)
{
    for (int mode : {MODE_SPLIT, MODE_SKIN}) {
        KernelCut k(mode);
        vhmesh::buildCube(k.store, 2.0);
        selectAll(k.store);
        k.frame(kFU, kFV, kFW);
        k.stroke({{-2, 0.3, -5}, {2, 0.4, -5}});
        ASSERT_EQ(k.cut(), 1);
        // No walk fits a budget this small: every piece is lost.
        k.st.largestCorners = -1000;
        k.makePieces();
        k.write();
        EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>());
        EXPECT_EQ(knife_test::strayPoints(k.store), 0);
        EXPECT_EQ(k.store.polygonCount(), 6u);
        if (mode == MODE_SPLIT) {
            EXPECT_EQ(knife_test::borderSides(k.store), 0);
            EXPECT_EQ(k.store.pointCount(), 12u);
            size_t sixes = 0;
            for (const auto &sh : knife_test::shapes(k.store)) sixes += sh.corners.size() == 6;
            EXPECT_EQ(sixes, 4u);
        } else {
            EXPECT_EQ(k.store.pointCount(), 8u);
        }
    }
}

// Loops made by hand in the plane z = 0 (frame normal -z).
struct HandLoops {
    SegmentLoopSet set{};
    std::vector<std::unique_ptr<KnifePoint[]>> points;
    HandLoops()
    {
        const double n[3] = {0, 0, -1}, o[3] = {0, 0, 0};
        setLoopFrame(&set, n, o);
    }
    ~HandLoops() { destroySegmentLoops(&set); }
    // A square of half size h round (x, y), its corners in one order or
    // the reverse.
    SegmentLoop *square(double x, double y, double h, bool reverse)
    {
        points.emplace_back(new KnifePoint[4]());
        KnifePoint *p = points.back().get();
        const double c[4][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
        LoopInput in[4];
        for (int i = 0; i < 4; ++i) {
            const int k = reverse ? 3 - i : i;
            p[i].pos[0] = c[k][0];
            p[i].pos[1] = c[k][1];
            p[i].twin = &p[i];
            in[i] = LoopInput{&p[i], -1};
        }
        return add1ScanSegLoop(&set, nullptr, in, 4, false);
    }
};

// Two holes, the first nearer the second than the outer loop: the first
// bridge joins the holes (merging the second's group away in that pass),
// the next joins them to the outer loop, and one outline runs round all.
TEST(KnifePieces, TwoHolesNearEachOtherAreBridgedIntoOneOutline)
{
    for (bool swap : {false, true}) {
        HandLoops h;
        SegmentLoop *outer = h.square(5, 5, 5, false);
        h.square(swap ? 4.7 : 3, 5, 0.5, true);
        h.square(swap ? 3 : 4.7, 5, 0.5, true);
        ASSERT_EQ(h.set.numOuter, 1);
        ASSERT_EQ(h.set.numHoles, 2);
        setPairLinkOfSegmentLoops(&h.set);
        ASSERT_EQ(outer->numHoles, 2);
        EXPECT_TRUE(drillFrontLoopWithBackLoops(&h.set, outer)) << swap;
        int outlines = 0;
        for (MakePolsEntry *m = h.set.makePols; m; m = m->next) {
            ++outlines;
            // 12 corners and both ends of two bridges once more.
            EXPECT_EQ(m->count, 16) << swap;
            std::set<KnifePoint *> distinct(m->points, m->points + m->count);
            EXPECT_EQ(distinct.size(), 12u) << swap;
        }
        EXPECT_EQ(outlines, 1) << swap;
    }
}

// ---------------------------------------------------------------------------
// Triangle grid and solid classification
// ---------------------------------------------------------------------------

struct GridOf {
    KernelCut k;
    PolygonGroup *g = nullptr;
    void collect()
    {
        selectAll(k.store);
        k.frame(kU, kV, kW);
        k.op = k.store.beginBuild();
        k.st.edit = k.op;
        ASSERT_TRUE(collectForeground(&k.st, k.op));
        makePolygonGroups(&k.st.fg);
        refreshMeshData(&k.st.fg, nullptr);
        g = k.st.fg.groups;
    }
};

TEST(KnifeGrid, CellCountsFollowTheTriangleCount)
{
    const double kFar = std::numeric_limits<double>::max();
    struct Case {
        const char *name;
        std::vector<std::vector<double>> points; // one polygon
        int nx, ny, nz;
        double edge;
    };
    const Case cases[] = {
        // One triangle over a unit square: 8 cells sought, 2 x 2 x 1 found.
        {"flat triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2, 2, 1, 0.5},
        // Every extent below the degenerate limit: taken as extents of 1.
        {"tiny triangle", {{0, 0, 0}, {1e-7, 0, 0}, {0, 1e-7, 0}}, 2, 2, 2, 0.5625},
        // Extents past the largest double: one cell of edge 1.
        {"triangle wider than any double", {{-kFar, 0, 0}, {kFar, 0, 0}, {0, kFar, 0}}, 1, 1, 1, 1.0},
    };
    for (const Case &c : cases) {
        GridOf t;
        std::vector<VhPointID> ids;
        for (auto &p : c.points) ids.push_back(t.k.store.addPoint(1, p.data()));
        t.k.store.addPolygon(1, VH_POLY_FACE, ids);
        t.collect();
        makeTrisMat3D(t.g);
        const Mat3D &m = t.g->grid;
        EXPECT_EQ(m.nx, c.nx) << c.name;
        EXPECT_EQ(m.ny, c.ny) << c.name;
        EXPECT_EQ(m.nz, c.nz) << c.name;
        EXPECT_NEAR(m.edge, c.edge, 0.07) << c.name;
        t.k.close();
    }
    GridOf cube;
    vhmesh::buildCube(cube.k.store, 1.0);
    cube.collect();
    makeTrisMat3D(cube.g);
    EXPECT_EQ(cube.g->grid.nx * cube.g->grid.ny * cube.g->grid.nz, 8);
    EXPECT_NEAR(cube.g->grid.edge, 0.5, 0.07);
    cube.k.close();
}

// Cell ranges are clamped before they become integers: boxes far outside,
// or not numbers, land in the border cells.
TEST(KnifeGrid, FarBoxesClampToTheBorderCells)
{
    GridOf t;
    vhmesh::buildCube(t.k.store, 1.0);
    t.collect();
    makeTrisMat3D(t.g);
    const Mat3D &m = t.g->grid;
    const double big = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    const double lo[3] = {-big, nan, -big}, hi[3] = {big, big, nan};
    int a[3], b[3];
    mat3DCellRange(&m, lo, hi, a, b);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(b[0], m.nx - 1);
    EXPECT_EQ(b[1], m.ny - 1);
    EXPECT_EQ(b[2], 0);
    t.k.close();
}

// Constraining a line's direction (see LineConstrainSnapsTo15DegreeSteps)
// when its coordinates are not numbers (a stroke out of every view's
// reach): there is no direction to snap, and they stay as they are.
TEST(KnifeStroke, ConstrainingNoDirectionLeavesIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {{nan, nan}, {nan, 1}, {1, nan}};
    for (const auto &c : cases) {
        double u = c[0], v = c[1];
        snapStrokeDirection(&u, &v);
        EXPECT_EQ(std::isnan(u), std::isnan(c[0]));
        EXPECT_EQ(std::isnan(v), std::isnan(c[1]));
        if (!std::isnan(u)) EXPECT_EQ(u, c[0]);
        if (!std::isnan(v)) EXPECT_EQ(v, c[1]);
    }
}

// A box of half size h round c, faces outward (counter-clockwise seen from
// outside) unless flipped; skip leaves one face out (-1: none).
void addBox(vhmesh::MeshStore &s, const double c[3], double h, bool flipped, int skip = -1)
{
    std::vector<VhPointID> v;
    for (int i = 0; i < 8; ++i) {
        const double p[3] = {c[0] + ((i & 1) ? h : -h), c[1] + ((i & 2) ? h : -h), c[2] + ((i & 4) ? h : -h)};
        v.push_back(s.addPoint(1, p, true));
    }
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (int f = 0; f < 6; ++f) {
        if (f == skip) continue;
        std::vector<VhPointID> corners;
        for (int k = 0; k < 4; ++k) corners.push_back(v[faces[f][flipped ? 3 - k : k]]);
        s.addPolygon(1, VH_POLY_FACE, corners, "Default", true);
    }
}

// Closed shells facing outward are solid; a flipped or open one is not; a
// flipped cube inside a larger one (a cavity) nests in it and joins its
// group, while two outward cubes one in the other stay apart.
TEST(KnifeGrid, SolidFlagsAndNesting)
{
    struct Case {
        const char *name;
        bool outerFlipped;
        int outerSkip;
        int inner; // 0 none, 1 outward, 2 flipped
        size_t groupsAfter;
        int outerSolid, outerOpen;
    };
    const Case cases[] = {
        {"closed cube", false, -1, 0, 1, 1, 0},    {"flipped cube", true, -1, 0, 1, 0, 0},
        {"open box", false, 3, 0, 1, 0, 1},        {"cavity in a cube", false, -1, 2, 1, 1, 0},
        {"cube in a cube", false, -1, 1, 2, 1, 0},
    };
    const double origin[3] = {0, 0, 0}, offset[3] = {0.3, -0.2, 0.1};
    for (const Case &c : cases) {
        GridOf t;
        addBox(t.k.store, origin, 2.0, c.outerFlipped, c.outerSkip);
        if (c.inner) addBox(t.k.store, offset, 0.5, c.inner == 2);
        t.collect();
        const size_t groupsBefore = c.inner ? 2 : 1;
        size_t n = 0;
        for (PolygonGroup *g = t.k.st.fg.groups; g; g = g->next) ++n;
        ASSERT_EQ(n, groupsBefore) << c.name;
        classifySolidGroups(&t.k.st.fg);
        n = 0;
        PolygonGroup *outer = nullptr;
        for (PolygonGroup *g = t.k.st.fg.groups; g; g = g->next) {
            ++n;
            for (int i = 0; i < g->polys.count; ++i)
                if (g->polys.items[i] == &t.k.st.fg.polys[0]) outer = g;
        }
        EXPECT_EQ(n, c.groupsAfter) << c.name;
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->solid, c.outerSolid) << c.name;
        EXPECT_EQ(outer->open, c.outerOpen) << c.name;
        EXPECT_EQ(outer->grid.cells != nullptr, !c.outerOpen) << c.name;
        if (c.groupsAfter == 1 && c.inner) {
            EXPECT_EQ(outer->polys.count, 12) << c.name;
        }
        t.k.close();
    }
}

} // namespace

namespace {

// A cap whose chosen surface cannot be found takes the surface of its
// source polygon, never a made-up name.
TEST(KnifePieces, CapsOfAMissingSurfaceTakeTheSourcePolygons)
{
    KernelCut k(MODE_SOLID);
    vhmesh::FixtureOptions o;
    o.surface = "Steel";
    vhmesh::buildCube(k.store, 2.0, o);
    selectAll(k.store);
    k.frame(kFU, kFV, kFW);
    k.stroke({{-2, 0.3, -5}, {2, 0.4, -5}});
    k.st.surfaceIndex = 9; // no such surface (and no host to ask)
    ASSERT_EQ(k.cut(), 1);
    k.makePieces();
    k.write();
    EXPECT_EQ(k.store.polygonCount(), 12u);
    for (VhPolygonID p : k.store.polygons()) EXPECT_STREQ(k.store.polygonSurface(p), "Steel");
}

} // namespace
