// Smoothing-brush engine over small meshes in the stand-in host's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/geom/surface_walk.h"
#include "core/smoothing/smoothbrush.h"
#include "mesh_store.h"
#include "watchdog.h"

namespace {

using vhmesh::MeshStore;

// Counts the writes the engine makes through the edit operation.
struct EditShim {
    VhMeshEditOp op;
    VhMeshEditOp *real;
    int moves = 0;
    int layerSets = 0;
    std::vector<VhPointID> written;
    bool nonFinite = false;
};
EditShim *gShim = nullptr;

int shimMove(VhEditState s, VhPointID id, const double pos[3])
{
    gShim->moves++;
    gShim->written.push_back(id);
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) gShim->nonFinite = true;
    return gShim->real->pointMove(s, id, pos);
}
int shimSetLayer(VhEditState s, int layer)
{
    gShim->layerSets++;
    return gShim->real->setLayer(s, layer);
}

struct Settings {
    int falloff = 0;
    int strength = 100;
    int fixOpenEdges = 1;
    int relaxPolygons = 1;
    int symmetry = 0;
    double radius = 1.5;
};

// A store, an engine over it, and one build per call as the tools run them.
struct Rig {
    MeshStore store;
    std::unique_ptr<MeshData_Smb> md{new MeshData_Smb()};
    EditShim shim;
    Settings set;

    ~Rig() { destroyMeshData_Smb(md.get()); }

    void openBuild()
    {
        shim = EditShim();
        shim.real = store.beginBuild();
        ASSERT_NE(shim.real, nullptr);
        shim.op = *shim.real;
        shim.op.pointMove = shimMove;
        shim.op.setLayer = shimSetLayer;
        gShim = &shim;
        md->edit = &shim.op;
    }
    void closeBuild()
    {
        shim.real->done(shim.real->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
        gShim = nullptr;
    }
    int build()
    {
        md->falloffMode = set.falloff;
        md->strength = set.strength;
        md->fixOpenEdges = set.fixOpenEdges;
        md->relaxPolygons = set.relaxPolygons;
        md->symmetry = set.symmetry;
        md->radius = set.radius;
        md->radiusFloor = std::max(set.radius, 2e-6);
        openBuild();
        int r = getMeshData_Smb(md.get());
        closeBuild();
        return r;
    }
    // One brush step with the cursor above (x, y), looking down -z.
    int step(double x, double y)
    {
        const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1}, p[3] = {x, y, 10};
        openBuild();
        setBrushFrames_Smb(md.get(), b, a, d, p);
        int r = runSmoothBrush_Smb(md.get());
        moveAllPoints_Smb(md.get());
        closeBuild();
        return r;
    }
    std::vector<double> pos(VhPointID id)
    {
        double p[3];
        store.pointPosition(id, p);
        return {p[0], p[1], p[2]};
    }
    SmbPoint *rec(VhPointID id)
    {
        for (int i = 0; i < md->numPoints; i++)
            if (md->points[i].id == id) return &md->points[i];
        return nullptr;
    }
};

// The engine's edges and border edges, counted from its points' links
// (every edge is linked from both its ends).
struct EdgeCount {
    int edges = 0, borders = 0;
};
EdgeCount countEdges(MeshData_Smb *md)
{
    EdgeCount c;
    for (int i = 0; i < md->numPoints; i++) {
        const SmbLinks l = linksOf_Smb(md, &md->points[i]);
        for (int j = 0; j < l.count; j++) {
            c.edges += l.at[j].outgoing;
            c.borders += l.at[j].outgoing && !l.at[j].shared;
        }
    }
    return c;
}

// Fixture: open flat grid of n x n points, spacing h, centred on the origin
// at height z, quads, all points selected unless told otherwise.
std::vector<VhPointID> flatGrid(MeshStore &s, int n, double h, double z = 0.0, int layer = 1, bool selected = true,
                                double x0 = 0.0)
{
    std::vector<VhPointID> ids;
    double c = (n - 1) * h / 2;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            double p[3] = {x0 + i * h - c, j * h - c, z};
            ids.push_back(s.addPoint(layer, p, selected));
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int k = j * n + i;
            s.addPolygon(layer, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + n + 1], ids[k + n]});
        }
    return ids;
}

void movePoint(MeshStore &s, VhPointID id, double x, double y, double z)
{
    s.beginEdit();
    VhMeshEditOp *op = s.beginBuild();
    double p[3] = {x, y, z};
    op->setLayer(op->state, s.pointLayer(id));
    op->pointMove(op->state, id, p);
    op->done(op->state, 0, 0);
    s.endBuild();
    s.accept();
}

bool isBorder(int n, int k) { return k % n == 0 || k % n == n - 1 || k / n == 0 || k / n == n - 1; }

TEST(SmoothEngine, RaisedPointComesDownAndBorderStays)
{
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        Rig rig;
        rig.set.falloff = falloff;
        auto ids = flatGrid(rig.store, 5, 1.0);
        movePoint(rig.store, ids[12], 0, 0, 0.5);
        ASSERT_EQ(rig.build(), 1);
        EXPECT_EQ(rig.shim.moves, 0); // the first build only reads the mesh
        double last = 0.5;
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(rig.step(0.1, 0.05), 1);
            double z = rig.pos(ids[12])[2];
            EXPECT_LT(z, last);
            EXPECT_GE(z, -1e-9);
            last = z;
        }
        EXPECT_LT(last, 0.25);
        for (int k = 0; k < 25; k++)
            if (isBorder(5, k)) {
                auto p = rig.pos(ids[k]);
                EXPECT_EQ(p[2], 0.0);
                EXPECT_EQ(p[0], (k % 5) - 2.0);
                EXPECT_EQ(p[1], (k / 5) - 2.0);
            }
        EXPECT_TRUE(rig.store.violations().empty());
    }
}

TEST(SmoothEngine, UnselectedPointsNeverMove)
{
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        Rig rig;
        rig.set.falloff = falloff;
        rig.set.radius = 3.0;
        rig.set.fixOpenEdges = 0;
        auto ids = flatGrid(rig.store, 6, 1.0);
        // A bumpy grid with every other column unselected.
        for (int k = 0; k < 36; k++) {
            auto p = rig.pos(ids[k]);
            movePoint(rig.store, ids[k], p[0] + 0.1 * ((k * 7) % 3 - 1), p[1], 0.2 * ((k * 5) % 4));
            if ((k % 6) % 2) rig.store.setPointSelected(ids[k], false);
        }
        std::vector<std::vector<double>> before;
        for (auto id : ids) before.push_back(rig.pos(id));
        ASSERT_EQ(rig.build(), 1);
        for (int s = 0; s < 3; s++) rig.step(0.2, 0.3);
        int moved = 0;
        for (int k = 0; k < 36; k++) {
            if ((k % 6) % 2)
                EXPECT_EQ(rig.pos(ids[k]), before[k]) << k;
            else if (rig.pos(ids[k]) != before[k])
                moved++;
        }
        EXPECT_GT(moved, 4);
    }
}

TEST(SmoothEngine, NothingSelectedWritesNothing)
{
    Rig rig;
    auto ids = flatGrid(rig.store, 4, 1.0, 0.0, 1, false);
    movePoint(rig.store, ids[5], -0.5, -0.5, 0.7);
    ASSERT_EQ(rig.build(), 1);
    for (int falloff : {0, 1}) {
        rig.md->falloffMode = falloff;
        EXPECT_EQ(rig.step(-0.5, -0.5), 0);
        EXPECT_EQ(rig.shim.moves, 0);
        EXPECT_EQ(rig.shim.layerSets, 0);
    }
}

TEST(SmoothEngine, BuildRules)
{
    // No polygon, or only two-point polygons.
    {
        Rig rig;
        double p[3] = {0, 0, 0};
        rig.store.addPoint(1, p, true);
        EXPECT_EQ(rig.build(), 0);
        EXPECT_EQ(rig.md->built, 0);
    }
    {
        Rig rig;
        double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
        auto pa = rig.store.addPoint(1, a, true), pb = rig.store.addPoint(1, b, true);
        rig.store.addPolygon(1, VH_POLY_FACE, {pa, pb});
        EXPECT_EQ(rig.build(), 1);
        EXPECT_EQ(rig.md->numFacets, 0);
        EXPECT_EQ(rig.step(0.5, 0), 0);
    }
    // A quad folded along p0-p2 (B <= 0) becomes two triangles along p0-p2.
    {
        Rig rig;
        double q[4][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}};
        std::vector<VhPointID> c;
        for (auto &p : q) c.push_back(rig.store.addPoint(1, p, true));
        // Fold the quad hard: p1 and p3 far to the same side.
        double p1[3] = {1, -0.2, 3}, p3[3] = {-0.2, 1, 3};
        movePoint(rig.store, c[1], p1[0], p1[1], p1[2]);
        movePoint(rig.store, c[3], p3[0], p3[1], p3[2]);
        rig.store.addPolygon(1, VH_POLY_FACE, c);
        ASSERT_EQ(rig.build(), 1);
        ASSERT_EQ(rig.md->numFacets, 2);
        EXPECT_EQ(rig.md->facets[0].corners[0]->id, c[0]);
        EXPECT_EQ(rig.md->facets[0].corners[2]->id, c[2]);
        EXPECT_EQ(rig.md->facets[1].corners[0]->id, c[2]);
        EXPECT_EQ(rig.md->facets[1].corners[2]->id, c[0]);
    }
    // A flat square stays one four-corner facet; a regular hexagon splits.
    {
        Rig rig;
        std::vector<VhPointID> hex;
        for (int i = 0; i < 6; i++) {
            double p[3] = {std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0};
            hex.push_back(rig.store.addPoint(1, p, true));
        }
        rig.store.addPolygon(1, VH_POLY_FACE, hex);
        flatGrid(rig.store, 2, 1.0, 0.0, 1, true, 5.0);
        ASSERT_EQ(rig.build(), 1);
        int corners = 0;
        for (int i = 0; i < rig.md->numFacets; i++) corners += rig.md->facets[i].numCorners - 2;
        EXPECT_EQ(corners, 4 + 2); // hexagon: 4 triangles' worth, square: 2
        EXPECT_EQ(rig.md->facets[rig.md->numFacets - 1].numCorners, 4);
        EXPECT_EQ(rig.md->numPoints, 10);
    }
    // Fans of 11 to 200 triangles: the hub keeps every neighbour and facet
    // in order (past 32 links it finds its neighbours through a table that
    // grows past 128), and destroy empties the engine.
    for (int n : {11, 25, 40, 200}) {
        Rig rig;
        double hub[3] = {0, 0, 0};
        auto h = rig.store.addPoint(1, hub, true);
        std::vector<VhPointID> rim;
        for (int i = 0; i < n; i++) {
            double p[3] = {std::cos(i * 2 * M_PI / n), std::sin(i * 2 * M_PI / n), 0};
            rim.push_back(rig.store.addPoint(1, p, true));
        }
        for (int i = 0; i < n; i++) rig.store.addPolygon(1, VH_POLY_FACE, {h, rim[i], rim[(i + 1) % n]});
        ASSERT_EQ(rig.build(), 1);
        SmbPoint *hp = rig.rec(h);
        ASSERT_NE(hp, nullptr);
        const SmbLinks links = linksOf_Smb(rig.md.get(), hp);
        ASSERT_EQ(links.count, n);
        EXPECT_EQ(hp->numFacets, n);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(links.at[i].point->id, rim[i]);
            EXPECT_EQ(facetsOf_Smb(rig.md.get(), hp)[i]->id, rig.md->facets[i].id);
            EXPECT_EQ(facetCornersOf_Smb(rig.md.get(), hp)[i], 0);
        }
        EXPECT_EQ(stepOf_Smb(rig.md.get(), hp)->numBorderEdges, 0);
        EXPECT_FALSE(isBorderPoint_Smb(rig.md.get(), hp));
        SmbPoint *r0 = rig.rec(rim[0]);
        EXPECT_EQ(linksOf_Smb(rig.md.get(), r0).count, 3);
        EXPECT_EQ(stepOf_Smb(rig.md.get(), r0)->numBorderEdges, 2);
        EXPECT_EQ(countEdges(rig.md.get()).edges, 2 * n);
        destroyMeshData_Smb(rig.md.get());
        EXPECT_EQ(rig.md->built, 0);
        EXPECT_EQ(rig.md->numPoints, 0);
    }
}

// A polygon that repeats a corner (hub, hub, r0, r1) gives no edge between
// the two: a point is never linked to itself, so the hub of a closed fan
// stays an inner point and, with Fix Open Edges on, still smooths.
TEST(SmoothEngine, RepeatedCornerMakesNoEdgeToItself)
{
    Rig rig;
    double hub[3] = {0, 0, 0.5};
    auto h = rig.store.addPoint(1, hub, true);
    std::vector<VhPointID> rim;
    for (int i = 0; i < 6; i++) {
        double p[3] = {std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0};
        rim.push_back(rig.store.addPoint(1, p, true));
    }
    rig.store.addPolygon(1, VH_POLY_FACE, {h, h, rim[0], rim[1]});
    for (int i = 1; i < 6; i++) rig.store.addPolygon(1, VH_POLY_FACE, {h, rim[i], rim[(i + 1) % 6]});
    ASSERT_EQ(rig.build(), 1);
    SmbPoint *hp = rig.rec(h);
    ASSERT_NE(hp, nullptr);
    const SmbLinks links = linksOf_Smb(rig.md.get(), hp);
    EXPECT_EQ(links.count, 6);
    EXPECT_FALSE(isBorderPoint_Smb(rig.md.get(), hp));
    EXPECT_EQ(stepOf_Smb(rig.md.get(), hp)->numBorderEdges, 0);
    for (int i = 0; i < rig.md->numPoints; i++) {
        SmbPoint *p = &rig.md->points[i];
        const SmbLinks l = linksOf_Smb(rig.md.get(), p);
        for (int j = 0; j < l.count; j++) EXPECT_NE(l.at[j].point, p);
    }
    ASSERT_EQ(rig.step(0.05, 0.05), 1);
    EXPECT_LT(rig.pos(h)[2], 0.5);
}

TEST(SmoothEngine, QuadRuleChoosesFacetsAndStartCorner)
{
    // Flat quads in the XY plane; expected facets as corner indices.
    struct Case {
        const char *name;
        double p[4][2];
        std::vector<std::vector<int>> facets;
    } cases[] = {
        {"square: one facet from p0", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}}},
        {"kite, better split at p1-p3: one facet from p1", {{0, 1}, {2, 0}, {4, 1}, {2, 3}}, {{1, 2, 3, 0}}},
        {"dart, p0-p2 outside: split along p1-p3", {{0, 0}, {1, 1.5}, {2, 2}, {0, 2}}, {{1, 2, 3}, {3, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Also with the corners listed in reverse (mirrored winding).
        for (bool reversed : {false, true}) {
            Rig rig;
            std::vector<VhPointID> ids;
            for (int i = 0; i < 4; i++) {
                double q[3] = {c.p[i][0], reversed ? -c.p[i][1] : c.p[i][1], 0};
                ids.push_back(rig.store.addPoint(1, q, true));
            }
            rig.store.addPolygon(1, VH_POLY_FACE, ids);
            ASSERT_EQ(rig.build(), 1);
            ASSERT_EQ(rig.md->numFacets, (int)c.facets.size());
            for (size_t f = 0; f < c.facets.size(); f++) {
                ASSERT_EQ(rig.md->facets[f].numCorners, (int)c.facets[f].size());
                for (size_t k = 0; k < c.facets[f].size(); k++)
                    EXPECT_EQ(rig.md->facets[f].corners[k]->id, ids[c.facets[f][k]]) << f << " " << k;
            }
        }
    }
}

TEST(SmoothEngine, BorderLoopsOnlyWhenBordersMayMove)
{
    struct Case {
        int fix, relax, loops;
    } cases[] = {{0, 1, 4}, {1, 1, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        Rig rig;
        rig.set.fixOpenEdges = c.fix;
        rig.set.relaxPolygons = c.relax;
        flatGrid(rig.store, 4, 1.0);
        ASSERT_EQ(rig.build(), 1);
        EXPECT_EQ(rig.md->numLoops, c.loops);
        for (int i = 0; i < rig.md->numLoops; i++) {
            EXPECT_EQ(rig.md->loops[i].closed, 0);
            EXPECT_EQ(rig.md->loops[i].numEntries, 4); // corner to corner
        }
    }
    // A strip one quad wide: its long sides run on through points of three
    // links, but each short side joins two corners directly, and a chain of
    // two points is no loop.
    {
        Rig strip;
        strip.set.fixOpenEdges = 0;
        MeshStore &s = strip.store;
        std::vector<VhPointID> ids;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 4; i++) {
                double p[3] = {(double)i, (double)j, 0};
                ids.push_back(s.addPoint(1, p, true));
            }
        for (int i = 0; i < 3; i++) s.addPolygon(1, VH_POLY_FACE, {ids[i], ids[i + 1], ids[i + 5], ids[i + 4]});
        ASSERT_EQ(strip.build(), 1);
        ASSERT_EQ(strip.md->numLoops, 2);
        for (int i = 0; i < strip.md->numLoops; i++) EXPECT_EQ(strip.md->loops[i].numEntries, 4);
    }
    // A grid with a square hole: the hole's rim is one closed loop.
    Rig rig;
    rig.set.fixOpenEdges = 0;
    MeshStore &s = rig.store;
    std::vector<VhPointID> ids;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            double p[3] = {(double)i, (double)j, 0};
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            if (!(i == 1 && j == 1)) {
                int k = j * 4 + i;
                s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + 5], ids[k + 4]});
            }
    ASSERT_EQ(rig.build(), 1);
    int closed = 0;
    for (int i = 0; i < rig.md->numLoops; i++)
        if (rig.md->loops[i].closed) {
            closed++;
            EXPECT_EQ(rig.md->loops[i].numEntries, 4);
        }
    EXPECT_EQ(closed, 1);
}

// Fixture: a strip folded back over itself (open, two sheets 0.4 apart that
// meet at x = 4). Returns the ids row by row along the fold path.
std::vector<VhPointID> foldedStrip(MeshStore &s)
{
    const double path[10][2] = {{0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},
                                {4, 0.4}, {3, 0.4}, {2, 0.4}, {1, 0.4}, {0, 0.4}};
    std::vector<VhPointID> ids;
    for (auto &q : path)
        for (int j = -1; j <= 1; j++) {
            double p[3] = {q[0], (double)j, q[1]};
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int i = 0; i + 1 < 10; i++)
        for (int j = 0; j < 2; j++) {
            int k = i * 3 + j;
            s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + 4], ids[k + 3]});
        }
    return ids;
}

TEST(SmoothEngine, RadialReachesAcrossAFoldSurfaceDoesNot)
{
    double weights[2][2];
    for (int falloff : {0, 1}) {
        Rig rig;
        rig.set.falloff = falloff;
        rig.set.radius = 1.0;
        auto ids = foldedStrip(rig.store);
        ASSERT_EQ(rig.build(), 1);
        EXPECT_EQ(rig.step(0.5, 0.1), 1);
        weights[falloff][0] = rig.rec(ids[8 * 3 + 1])->weight; // top sheet, x = 1
        weights[falloff][1] = rig.rec(ids[1 * 3 + 1])->weight; // bottom sheet below it
    }
    EXPECT_GT(weights[0][0], 0.0);
    EXPECT_GT(weights[1][0], 0.0);
    EXPECT_GT(weights[0][1], 0.0);
    EXPECT_EQ(weights[1][1], 0.0);
}

double falloffAt(double d, double r)
{
    if (d >= r) return 0.0;
    double a = 1.0 - d / r;
    return (3.0 - 2.0 * a) * a * a;
}

TEST(SmoothEngine, MirroredBrushAccumulates)
{
    // Radial: weight = w1 + (1 - w1) * w2 for the brush and its mirror.
    {
        Rig rig;
        rig.set.symmetry = 1;
        auto ids = flatGrid(rig.store, 5, 1.0);
        ASSERT_EQ(rig.build(), 1);
        ASSERT_EQ(rig.step(0.6, 0.2), 1);
        const double H[3] = {0.6, 0.2, 0}, M[3] = {-0.6, 0.2, 0};
        int both = 0, one = 0;
        for (auto id : ids) {
            auto q = rig.pos(id);
            double w1 = falloffAt(std::hypot(q[0] - H[0], q[1] - H[1]), 1.5);
            double w2 = falloffAt(std::hypot(q[0] - M[0], q[1] - M[1]), 1.5);
            SmbPoint *p = rig.rec(id);
            EXPECT_NEAR(p->weight, w1 + (1 - w1) * w2, 1e-12);
            both += w1 > 0 && w2 > 0;
            one += (w1 > 0) != (w2 > 0);
        }
        EXPECT_GT(both, 0);
        EXPECT_GT(one, 0);
    }
    // Surface, brush on x = 0: the mirrored pass runs and adds its weights.
    std::vector<double> single, mirrored;
    for (int sym : {0, 1}) {
        Rig rig;
        rig.set.falloff = 1;
        rig.set.symmetry = sym;
        auto ids = flatGrid(rig.store, 5, 1.0);
        ASSERT_EQ(rig.build(), 1);
        ASSERT_EQ(rig.step(0.0, 0.3), 1);
        for (auto id : ids) (sym ? mirrored : single).push_back(rig.rec(id)->weight);
    }
    int reached = 0;
    for (size_t i = 0; i < single.size(); i++) {
        double w = single[i];
        EXPECT_NEAR(mirrored[i], w + (1 - w) * w, 1e-9) << i;
        reached += w > 0;
    }
    EXPECT_GT(reached, 3);
}

// A bumpy grid whose centre is raised: every step moves something.
std::vector<VhPointID> bumpyGrid(MeshStore &s)
{
    auto ids = flatGrid(s, 5, 1.0);
    for (int k = 0; k < 25; k++) {
        double z = 0.15 * ((k * 7) % 5) - 0.3;
        auto x = (k % 5) - 2.0 + 0.1 * ((k * 3) % 4), y = (k / 5) - 2.0;
        movePoint(s, ids[k], x, y, k == 12 ? 0.8 : z);
    }
    return ids;
}

TEST(SmoothEngine, StrengthScalesWeightsAndAddsRounds)
{
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        const int strengths[] = {100, 50, 150, INT_MAX, 0};
        std::vector<double> w[5];
        std::vector<std::vector<double>> pos[5];
        for (int s = 0; s < 5; s++) {
            Rig rig;
            rig.set.falloff = falloff;
            rig.set.strength = strengths[s];
            rig.set.radius = 2.0;
            auto ids = bumpyGrid(rig.store);
            ASSERT_EQ(rig.build(), 1);
            ASSERT_EQ(rig.step(0.1, 0.1), 1);
            for (auto id : ids) {
                w[s].push_back(rig.rec(id)->weight);
                pos[s].push_back(rig.pos(id));
            }
        }
        // The same step at 100 followed by 50 more normal and relaxation rounds.
        std::vector<std::vector<double>> manual;
        {
            Rig rig;
            rig.set.falloff = falloff;
            rig.set.radius = 2.0;
            auto ids = bumpyGrid(rig.store);
            ASSERT_EQ(rig.build(), 1);
            const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1}, p[3] = {0.1, 0.1, 10};
            rig.openBuild();
            setBrushFrames_Smb(rig.md.get(), b, a, d, p);
            runSmoothBrush_Smb(rig.md.get());
            for (int r = 0; r < 50; r++) {
                calcNormForEnabledPoints_Smb(rig.md.get());
                runSmoothingMesh2_Smb(rig.md.get());
            }
            moveAllPoints_Smb(rig.md.get());
            rig.closeBuild();
            for (auto id : ids) manual.push_back(rig.pos(id));
        }
        int weighted = 0;
        for (size_t i = 0; i < w[0].size(); i++) {
            EXPECT_EQ(w[1][i], w[0][i] * 0.5);
            EXPECT_EQ(w[2][i], w[0][i]);
            EXPECT_EQ(w[4][i], 0.0);
            weighted += w[0][i] > 0;
        }
        EXPECT_GT(weighted, 5);
        EXPECT_EQ(pos[2], manual);
        EXPECT_NE(pos[2], pos[0]);
        EXPECT_EQ(pos[3], pos[2]); // a huge strength runs no more rounds than 150
    }
}

TEST(SmoothEngine, BorderPointSlidesAlongItsLoop)
{
    Rig rig;
    rig.set.fixOpenEdges = 0;
    rig.set.radius = 1.5;
    auto ids = flatGrid(rig.store, 5, 1.0);
    movePoint(rig.store, ids[1], -1.6, -2.0, 0.0); // bottom border, spaced unevenly
    ASSERT_EQ(rig.build(), 1);
    double x = -1.6;
    for (int s = 0; s < 3; s++) {
        rig.step(-1.5, -1.8);
        auto p = rig.pos(ids[1]);
        EXPECT_GT(p[0], x);
        EXPECT_LT(p[0], -1.0 + 1e-9);
        EXPECT_NEAR(p[1], -2.0, 1e-12);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        x = p[0];
    }
    EXPECT_EQ(rig.pos(ids[0]), (std::vector<double>{-2.0, -2.0, 0.0})); // loop end stays
    // With Fix Open Edges on, the same stroke leaves the border alone.
    Rig fixed;
    auto fids = flatGrid(fixed.store, 5, 1.0);
    movePoint(fixed.store, fids[1], -1.6, -2.0, 0.0);
    ASSERT_EQ(fixed.build(), 1);
    fixed.step(-1.5, -1.8);
    EXPECT_EQ(fixed.pos(fids[1]), (std::vector<double>{-1.6, -2.0, 0.0}));
}

TEST(SmoothEngine, TwoLayersAreWrittenWithALayerSwitch)
{
    Rig rig;
    rig.store.defineLayer(2, true);
    rig.set.radius = 3.0;
    auto a = flatGrid(rig.store, 3, 1.0, 0.0, 1, true, -1.5);
    auto b = flatGrid(rig.store, 3, 1.0, 0.0, 2, true, 1.5);
    movePoint(rig.store, a[4], -1.5, 0, 0.5);
    movePoint(rig.store, b[4], 1.5, 0, 0.5);
    ASSERT_EQ(rig.build(), 1);
    rig.step(-0.6, 0.0);
    EXPECT_LT(rig.pos(a[4])[2], 0.5);
    EXPECT_LT(rig.pos(b[4])[2], 0.5);
    EXPECT_EQ(rig.shim.layerSets, 2);
    EXPECT_EQ(rig.shim.moves, 2);
    EXPECT_TRUE(rig.store.violations().empty());
    // Later steps move further points, first the second layer's and then the
    // first's: every build still writes all moved points in record order.
    rig.md->radius = rig.md->radiusFloor = 1.2;
    rig.md->fixOpenEdges = 0;
    size_t last = 0;
    for (double x : {2.4, -2.4, 0.9, -1.0}) {
        rig.step(x, 0.9);
        EXPECT_EQ(rig.shim.layerSets, 2);
        EXPECT_GE(rig.shim.written.size(), last);
        last = rig.shim.written.size();
        for (size_t i = 1; i < rig.shim.written.size(); i++)
            EXPECT_LT(rig.rec(rig.shim.written[i - 1]), rig.rec(rig.shim.written[i]));
    }
    EXPECT_GT(last, 4u);
    EXPECT_TRUE(rig.store.violations().empty());
}

TEST(SmoothEngine, NonFinitePositionsNeverReachTheHost)
{
    // Coordinates so large that the facets' cross products overflow. On the
    // flat grid they all overflow the same way and the centre's normal is
    // not finite, nor is its new position; with the centre raised they
    // cancel out and its normal is zero. Either way the centre stays where it
    // was, for the host and for the engine alike: had only the write-back
    // kept the host's copy, the engine would go on from a position that is
    // not finite and the second step's brush would no longer reach the
    // centre.
    for (double z : {0.0, 3e154}) {
        SCOPED_TRACE(z);
        Rig rig;
        rig.set.radius = 1e150;
        auto ids = flatGrid(rig.store, 3, 1e155);
        movePoint(rig.store, ids[4], 0, 0, z);
        ASSERT_EQ(rig.build(), 1);
        for (int step = 0; step < 2; step++) {
            SCOPED_TRACE(step);
            EXPECT_EQ(rig.step(0.0, 0.0), 1);
            EXPECT_FALSE(rig.shim.nonFinite);
            for (auto id : ids)
                for (double c : rig.pos(id)) EXPECT_TRUE(std::isfinite(c));
            EXPECT_EQ(rig.pos(ids[4]), (std::vector<double>{0, 0, z}));
            const SmbPoint *centre = rig.rec(ids[4]);
            ASSERT_NE(centre, nullptr);
            EXPECT_EQ(std::vector<double>(centre->pos, centre->pos + 3), (std::vector<double>{0, 0, z}));
        }
        EXPECT_TRUE(rig.store.violations().empty());
    }
}

// One point so far out that its normal overflows, amid a lumpy grid: the
// step never uses a position that is not finite, so over two steps the
// points beyond its neighbours go on smoothing as if nothing happened,
// while it and its neighbours stay put.
TEST(SmoothEngine, AnOverflowingPointDoesNotSpreadOverSteps)
{
    Rig rig;
    rig.set.radius = 3.0;
    auto ids = flatGrid(rig.store, 7, 1.0);
    for (int k = 0; k < 49; k++) {
        int i = k % 7, j = k / 7;
        double z = k == 24 ? 1e200 : 0.3 * std::sin(1.3 * i + 0.7 * j);
        movePoint(rig.store, ids[k], i - 3.0, j - 3.0, z);
    }
    auto nextToFar = [](int k) {
        int i = k % 7, j = k / 7;
        return k == 24 || std::abs(i - 3) + std::abs(j - 3) == 1;
    };
    ASSERT_EQ(rig.build(), 1);
    std::vector<std::vector<double>> last;
    for (auto id : ids) last.push_back(rig.pos(id));
    std::vector<bool> movedFirst(49, false);
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step);
        rig.step(1.2, -0.4);
        EXPECT_FALSE(rig.shim.nonFinite);
        int movedBeyond = 0;
        for (int k = 0; k < 49; k++) {
            auto p = rig.pos(ids[k]);
            for (double c : p) EXPECT_TRUE(std::isfinite(c));
            bool moved = p != last[k];
            if (nextToFar(k))
                EXPECT_FALSE(moved) << k;
            else
                movedBeyond += moved;
            if (step == 0)
                movedFirst[k] = moved;
            else
                EXPECT_EQ(moved, movedFirst[k]) << k;
            last[k] = p;
        }
        EXPECT_GE(movedBeyond, 10);
    }
    EXPECT_TRUE(rig.store.violations().empty());
}

TEST(SmoothEngine, FlatGridEvensOutOnlyWithRelaxPolygons)
{
    for (int relax : {0, 1}) {
        SCOPED_TRACE(relax);
        Rig rig;
        rig.set.relaxPolygons = relax;
        rig.set.radius = 2.5;
        auto ids = flatGrid(rig.store, 5, 1.0);
        movePoint(rig.store, ids[12], 0.4, 0.3, 0.0);
        ASSERT_EQ(rig.build(), 1);
        rig.step(0.0, 0.0);
        auto p = rig.pos(ids[12]);
        EXPECT_EQ(p[2], 0.0); // flat: the normal step has nothing to do
        if (relax) {
            EXPECT_LT(std::hypot(p[0], p[1]), 0.5 - 0.05);
        } else {
            EXPECT_EQ(p, (std::vector<double>{0.4, 0.3, 0.0}));
        }
    }
}

TEST(SmoothEngine, NeighboursAtThePointsOwnPosition)
{
    // One linked point on top of the moving point: the ring still orders
    // itself by the facet and the point slides within its plane. Two: no
    // tangential move at all.
    for (int coincident : {1, 2}) {
        SCOPED_TRACE(coincident);
        Rig rig;
        rig.set.radius = 0.5;
        auto ids = flatGrid(rig.store, 5, 1.0);
        movePoint(rig.store, ids[12], 0.2, 0.1, 0.0);
        movePoint(rig.store, ids[13], 0.2, 0.1, 0.0);
        if (coincident == 2) movePoint(rig.store, ids[17], 0.2, 0.1, 0.0);
        ASSERT_EQ(rig.build(), 1);
        rig.step(0.25, 0.12);
        auto p = rig.pos(ids[12]);
        EXPECT_EQ(p[2], 0.0);
        if (coincident == 1) {
            // The twin sits in the ring just before the corner that precedes
            // the point in the facet where the point is followed by the twin;
            // the step's result as the engine computes it, fixed.
            EXPECT_NEAR(p[0], 0.09834809470298303, 1e-12);
            EXPECT_NEAR(p[1], 0.14779584999346326, 1e-12);
        } else
            EXPECT_EQ(p, (std::vector<double>{0.2, 0.1, 0.0}));
    }
}

TEST(SmoothEngine, CursorOffTheMesh)
{
    // Radial: the last hit depth stays in use; surface: nothing is reached.
    for (int falloff : {0, 1}) {
        Rig rig;
        rig.set.falloff = falloff;
        rig.set.radius = 1.0;
        auto ids = flatGrid(rig.store, 3, 1.0);
        movePoint(rig.store, ids[4], 0, 0, 0.3);
        ASSERT_EQ(rig.build(), 1);
        // Off the grid's edge by less than the radius; no hit yet, so the
        // radial brush sits at the cursor, far above the grid.
        int r = rig.step(1.6, 0.0);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(rig.shim.moves, 0);
        ASSERT_EQ(rig.step(0.0, 0.2), 1);
        double z = rig.pos(ids[4])[2];
        r = rig.step(1.6, 0.0);
        if (falloff == 0) {
            // At the previous hit's depth the right column is within reach.
            EXPECT_EQ(r, 1);
            EXPECT_GT(rig.rec(ids[5])->weight, 0.0);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(rig.pos(ids[4])[2], z);
        }
    }
}

TEST(SmoothEngine, StepWorkStaysAroundTheBrushAfterALongStroke)
{
    // Every other row selected, so most unselected points border the
    // selection. After a stroke over the whole grid, a step still lists for
    // normals only the points within reach of its brush.
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        Rig rig;
        rig.set.falloff = falloff;
        rig.set.radius = 1.5;
        const int n = 12;
        auto ids = flatGrid(rig.store, n, 1.0);
        for (int k = 0; k < n * n; k++) {
            auto p = rig.pos(ids[k]);
            movePoint(rig.store, ids[k], p[0], p[1], 0.2 * ((k * 7) % 3));
            if ((k / n) % 2) rig.store.setPointSelected(ids[k], false);
        }
        ASSERT_EQ(rig.build(), 1);
        for (double y = -5; y <= 5; y += 1)
            for (double x = -5; x <= 5; x += 1) rig.step(x, y);
        ASSERT_EQ(rig.step(-4.0, -4.0), 1);
        ASSERT_GT(rig.md->numNormals, 0);
        for (int i = 0; i < rig.md->numNormals; i++) {
            const SmbPoint *p = rig.md->normalsList[i];
            // Brush reach plus one link (a diagonal of a unit cell, with room
            // for the points the stroke moved).
            EXPECT_LT(std::hypot(p->pos[0] + 4.0, p->pos[1] + 4.0), 1.5 + 2.0) << i;
        }
    }
}

// Fixture: an open-ended, lumpy tube of quads and triangles along the y axis,
// offset from the origin, with a few points unselected.
std::vector<VhPointID> lumpyTube(MeshStore &s, double offset)
{
    const int seg = 24, rings = 16;
    std::vector<VhPointID> ids;
    for (int r = 0; r < rings; r++)
        for (int k = 0; k < seg; k++) {
            double a = k * 2 * M_PI / seg, rad = 2.0 + 0.3 * std::sin(3 * a + r) * std::cos(0.7 * r);
            double p[3] = {offset + rad * std::cos(a), offset + r * 0.5 - 4, rad * std::sin(a)};
            ids.push_back(s.addPoint(1, p, (r * 7 + k) % 11 != 0));
        }
    for (int r = 0; r + 1 < rings; r++)
        for (int k = 0; k < seg; k++) {
            int a = r * seg + k, b = r * seg + (k + 1) % seg;
            if ((r + k) % 5 == 0) {
                s.addPolygon(1, VH_POLY_FACE, {ids[a], ids[b], ids[b + seg]});
                s.addPolygon(1, VH_POLY_FACE, {ids[a], ids[b + seg], ids[a + seg]});
            } else {
                s.addPolygon(1, VH_POLY_FACE, {ids[a], ids[b], ids[b + seg], ids[a + seg]});
            }
        }
    return ids;
}

TEST(SmoothEngine, IndexedPickAndFalloffMatchWholeMeshScans)
{
    struct Case {
        int falloff, symmetry;
        double offset, radius;
    } cases[] = {{0, 0, 0.0, 1.0}, {1, 1, 0.0, 1.5}, {0, 1, 1e5, 0.8}, {1, 0, 1e5, 3.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.falloff * 10 + c.symmetry);
        std::vector<std::vector<double>> result[2];
        std::vector<int> answers[2];
        for (int scan : {0, 1}) {
            Rig rig;
            rig.set.falloff = c.falloff;
            rig.set.symmetry = c.symmetry;
            rig.set.radius = c.radius;
            rig.set.fixOpenEdges = 0;
            rig.md->wholeMeshScan = scan;
            auto ids = lumpyTube(rig.store, c.offset);
            ASSERT_EQ(rig.build(), 1);
            EXPECT_EQ(rig.md->index == nullptr, scan == 1);
            // A stroke across the tube and past its side, then back.
            for (int i = 0; i < 30; i++) {
                double t = i < 15 ? i : 30 - i;
                answers[scan].push_back(rig.step(c.offset - 3 + 0.4 * t, c.offset + 0.37 * (t - 7)));
            }
            for (auto id : ids) result[scan].push_back(rig.pos(id));
        }
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(result[0], result[1]);
        int reached = 0;
        for (int a : answers[0]) reached += a;
        EXPECT_GT(reached, 10);
    }
}

TEST(SmoothEngine, FacetPickOnAGridLineHitsTheLaterQuadForEitherWinding)
{
    // The cursor exactly on a level grid line lies on the shared side of the
    // quads below and above it, at the same depth: the later one (above)
    // wins. Seen with the vertical axis flipped the quads run the other way
    // round on the screen and the answer stays.
    Rig rig;
    flatGrid(rig.store, 5, 1.0); // lines at -2 .. 2
    ASSERT_EQ(rig.build(), 1);
    const double b[3] = {1, 0, 0}, d[3] = {0, 0, -1};
    for (double up : {1.0, -1.0}) {
        const double a[3] = {0, up, 0};
        for (double y : {-1.0, 0.0, 1.0})
            for (double x : {-1.5, 0.3, 1.5}) {
                SCOPED_TRACE(testing::Message() << "up " << up << " at (" << x << ", " << y << ")");
                const double p[3] = {x, y, 10};
                setBrushFrames_Smb(rig.md.get(), b, a, d, p);
                double t = -1;
                SmbTrigon *f = getClickedPolygon_Smb(rig.md.get(), &t);
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(t, 10.0);
                double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
                for (int k = 0; k < f->numCorners; k++)
                    for (int c = 0; c < 2; c++) {
                        lo[c] = std::min(lo[c], f->corners[k]->pos[c]);
                        hi[c] = std::max(hi[c], f->corners[k]->pos[c]);
                    }
                EXPECT_TRUE(lo[0] < x && x < hi[0]);
                EXPECT_EQ(lo[1], y);
            }
    }
}

TEST(SmoothEngine, IndexedPickMatchesWholeMeshScanForAnObliqueViewDirection)
{
    // The pick meets the line u = v = 0 of the screen axes; the depth is
    // measured along D, which here is not perpendicular to the screen.
    const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0};
    const double len = std::sqrt(0.49 + 0.04 + 1.0);
    const double d[3] = {0.7 / len, 0.2 / len, -1.0 / len};
    std::vector<std::pair<long, double>> picks[2];
    for (int scan : {0, 1}) {
        Rig rig;
        rig.md->wholeMeshScan = scan;
        auto ids = flatGrid(rig.store, 30, 0.5);
        for (int k = 0; k < 900; k++) {
            auto p = rig.pos(ids[k]);
            movePoint(rig.store, ids[k], p[0], p[1], 0.2 * std::sin(k * 0.9) + 0.1 * (k / 30));
        }
        ASSERT_EQ(rig.build(), 1);
        for (int k = 0; k < 60; k++) {
            const double p[3] = {-7.0 + (k % 10) * 1.5, -6.0 + (k / 10) * 2.3, 8.0};
            setBrushFrames_Smb(rig.md.get(), b, a, d, p);
            double t;
            SmbTrigon *f = getClickedPolygon_Smb(rig.md.get(), &t);
            picks[scan].push_back({f ? (long)(f - rig.md->facets) : -1L, t});
        }
    }
    EXPECT_EQ(picks[0], picks[1]);
    int hits = 0;
    for (auto &p : picks[1]) hits += p.first >= 0;
    EXPECT_GT(hits, 30);
}

} // namespace

// ---------------------------------------------------------------------------
// The surface falloff against a literal walk: the frontier as an ordered
// list (a new or lowered node goes before the first node whose key is not
// greater, the tail is taken next), every relaxation and rejection rule
// spelled out, over the engine's own facets and links.
// ---------------------------------------------------------------------------

using Vec = std::array<double, 3>;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dotv(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec crossv(const Vec &a, const Vec &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unitv(const Vec &a)
{
    double l = std::sqrt(dotv(a, a));
    return l < 1e-11 ? Vec{0, 0, 0} : Vec{a[0] / l, a[1] / l, a[2] / l};
}

// Depth of the nearest facet (or with a reference depth, the facet whose
// depth lies closest to it; a later equal score wins) under the ray through
// (x, y) looking down -z from z = 10, and the facet; null when none is hit.
const SmbTrigon *referencePick(MeshData_Smb *md, double x, double y, const double *referenceDepth, double *depth)
{
    const SmbTrigon *best = nullptr;
    double bestScore = 1e200;
    for (int i = 0; i < md->numFacets; i++) {
        const SmbTrigon *f = &md->facets[i];
        double view[4][3];
        const double *rows[4];
        for (int k = 0; k < f->numCorners; k++) {
            const double *q = f->corners[k]->pos;
            view[k][0] = q[0] - x, view[k][1] = q[1] - y, view[k][2] = 10 - q[2];
            rows[k] = view[k];
        }
        double c;
        if (!outlineRayDepth(rows, f->numCorners, &c)) continue;
        double score = referenceDepth ? std::fabs(c - *referenceDepth) : c;
        if (score <= bestScore) bestScore = score, best = f, *depth = c;
    }
    return best;
}

// Weights the surface falloff gives, for the brush ray through (x, y)
// looking down -z and, with symmetry, its mirror through (-x, y), computed
// from the engine's records as they were built.
std::vector<double> referenceSurfaceWeights(MeshData_Smb *md, double x, double y, bool symmetry = false)
{
    const int n = md->numPoints;
    auto idx = [md](const SmbPoint *p) { return (int)(p - md->points); };
    std::vector<Vec> pos(n), normal(n);
    for (int i = 0; i < n; i++) pos[i] = {md->points[i].pos[0], md->points[i].pos[1], md->points[i].pos[2]};
    for (int i = 0; i < n; i++) {
        const SmbPoint &p = md->points[i];
        Vec sum{0, 0, 0};
        for (int f = 0; f < p.numFacets; f++) {
            const SmbTrigon *t = facetsOf_Smb(md, &p)[f];
            int c = facetCornersOf_Smb(md, &p)[f], m = t->numCorners;
            Vec e = crossv(sub(pos[idx(t->corners[(c + 1) % m])], pos[i]),
                           sub(pos[idx(t->corners[(c + m - 1) % m])], pos[i]));
            for (int k = 0; k < 3; k++) sum[k] += e[k];
        }
        normal[i] = unitv(sum);
    }
    std::vector<double> weight(n, 0.0);
    const double R = md->radius, far = 1e20;
    auto walk = [&](const SmbTrigon *hitFacet, const Vec &hit) {
        std::vector<double> straight(n, far), path(n, far), effective(n, far);
        std::vector<std::array<double, 2>> offset(n), heading(n);
        std::vector<int> pred(n, -1); // -1: the hit
        std::vector<bool> open(n, true);
        std::vector<int> list; // keys decreasing from front to back
        auto place = [&](int z) {
            list.erase(std::remove(list.begin(), list.end(), z), list.end());
            auto at = std::find_if(list.begin(), list.end(), [&](int o) { return !(effective[o] > effective[z]); });
            list.insert(at, z);
        };
        for (int c = 0; c < hitFacet->numCorners; c++) {
            int i = idx(hitFacet->corners[c]);
            if (!md->points[i].selected) continue;
            double dist = std::sqrt(dotv(sub(pos[i], hit), sub(pos[i], hit)));
            if (!(dist <= R) || !(dist < straight[i])) continue;
            straight[i] = path[i] = effective[i] = dist;
            offset[i] = {dist, 0};
            heading[i] = {1, 0};
            open[i] = false;
            place(i);
        }
        auto relax = [&](int yi, int xi, int z) {
            Vec yp = yi < 0 ? hit : pos[yi];
            Vec s = unitv(crossv(normal[xi], sub(pos[xi], yp)));
            Vec f = crossv(s, normal[xi]);
            Vec dz = sub(pos[z], pos[xi]);
            double la = dotv(dz, s), lb = dotv(dz, f), hx = heading[xi][0], hy = heading[xi][1];
            double rx = la * hy + lb * hx, ry = lb * hy - la * hx, rl = std::hypot(rx, ry);
            std::array<double, 2> h = rl < 1e-11 ? heading[xi] : std::array<double, 2>{rx / rl, ry / rl};
            double len = std::sqrt(dotv(dz, dz));
            double E = path[xi] + len;
            std::array<double, 2> O = {offset[xi][0] + len * h[0], offset[xi][1] + len * h[1]};
            double G = std::hypot(O[0], O[1]), r = E / std::max(G, 1e-11), I = G;
            if (r > 1.2) {
                double k = std::min(1.0, std::max(0.0, (r - 1.2) / 0.6));
                I = G + (E - G) * (3 - 2 * k) * k * k;
            }
            if (I > R || I >= effective[z]) return;
            if (E >= path[z] || (G >= straight[z] && (E - path[z]) + (G - straight[z]) >= 0)) return;
            straight[z] = G, path[z] = E, effective[z] = I, offset[z] = O, heading[z] = h, pred[z] = xi;
            place(z);
        };
        while (!list.empty()) {
            int xi = list.back();
            list.pop_back();
            open[xi] = false;
            const SmbPoint &X = md->points[xi];
            auto candidate = [&](const SmbPoint *zp) {
                int z = idx(zp);
                if (z != pred[xi] && open[z] && zp->selected) relax(pred[xi], xi, z);
            };
            for (int f = 0; f < X.numFacets; f++) {
                const SmbTrigon *t = facetsOf_Smb(md, &X)[f];
                for (int k = 2; k < t->numCorners - 1; k++)
                    candidate(t->corners[(facetCornersOf_Smb(md, &X)[f] + k) % t->numCorners]);
            }
            const SmbLinks links = linksOf_Smb(md, &md->points[xi]);
            for (int l = 0; l < links.count; l++) candidate(links.at[l].point);
        }
        for (int i = 0; i < n; i++) {
            if (!(effective[i] < far) || !md->points[i].selected) continue;
            double l = 1 - std::min(1.0, std::max(0.0, effective[i] / std::max(R, 2e-6)));
            double s = (3 - 2 * l) * l * l;
            weight[i] += (1 - weight[i]) * s;
        }
    };
    double depth0 = 0;
    const SmbTrigon *f0 = referencePick(md, x, y, nullptr, &depth0);
    if (!f0) return weight;
    const Vec h0{x, y, 10 - depth0};
    walk(f0, h0);
    if (!symmetry) return weight;
    double depth1 = 0;
    const SmbTrigon *f1 = referencePick(md, -x, y, &depth0, &depth1);
    if (!f1) return weight;
    const Vec h1{-x, y, 10 - depth1};
    double d = std::sqrt(
        dotv(Vec{h1[0] + h0[0], h1[1] - h0[1], h1[2] - h0[2]}, Vec{h1[0] + h0[0], h1[1] - h0[1], h1[2] - h0[2]}));
    if (d > 2e-6 && (d > R || h0[0] * h1[0] >= 0)) return weight;
    walk(f1, h1);
    return weight;
}

// Grids at lattice positions, where many walk keys tie, flat, bent over a
// ridge that the walk must follow around, and waves where paths that are
// shorter but straighter are turned down; brush hits on a lattice point, on
// an edge and inside a quad. Every selected point's weight is the literal
// walk's.
TEST(SmoothEngine, SurfaceFalloffFollowsTheLiteralWalk)
{
    auto ridge = [](double top) {
        std::vector<double> h(49);
        for (int k = 0; k < 49; k++) h[k] = k % 7 == 3 ? top : (k % 7 == 2 || k % 7 == 4) ? top / 2 : 0.0;
        return h;
    };
    const std::vector<double> waves = {
        1.75,  1.75, -0.5,  -2,    -0.75, 1.5,  1.75, 0.5,   -1.75, -1.5, 0.75, 2,     0.5,   -1.75, -2,   -0.25, 1.75,
        1.25,  -1,   -2,    -0.25, 1.25,  2,    0,    -2,    -1.25, 1.25, 2,    1,     -1.5,  -1.75, 0.25, 2,     1,
        -1.25, -2,   -0.75, 1.5,   1.75,  -0.5, -2,   -0.75, 0.75,  2,    0.5,  -1.75, -1.75, 0.75,  2};
    struct Case {
        const char *name;
        std::vector<double> heights; // of the 7 x 7 lattice points, row by row
        double x, y;                 // brush ray
        double radius;
    } cases[] = {
        {.name = "flat, on a point", .heights = ridge(0), .x = 0, .y = 0, .radius = 3.5},
        {.name = "flat, on an edge", .heights = ridge(0), .x = 0.5, .y = 1, .radius = 2.9},
        {.name = "flat, in a quad", .heights = ridge(0), .x = 0.25, .y = -0.75, .radius = 4},
        {.name = "ridge, on a point", .heights = ridge(1.5), .x = -1, .y = 0, .radius = 4},
        {.name = "ridge, in a quad", .heights = ridge(2.5), .x = -1.3, .y = 0.4, .radius = 5},
        {.name = "ridge top", .heights = ridge(1), .x = 0, .y = 0.5, .radius = 3},
        {.name = "waves", .heights = waves, .x = 1.25, .y = -0.75, .radius = 4.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.set.falloff = 1;
        rig.set.radius = c.radius;
        auto ids = flatGrid(rig.store, 7, 1.0);
        for (int k = 0; k < 49; k++)
            if (c.heights[k] != 0) movePoint(rig.store, ids[k], k % 7 - 3, k / 7 - 3, c.heights[k]);
        ASSERT_EQ(rig.build(), 1);
        std::vector<double> expected = referenceSurfaceWeights(rig.md.get(), c.x, c.y);
        int reached = 0;
        for (double w : expected) reached += w > 0;
        EXPECT_GT(reached, 8);
        ASSERT_EQ(rig.step(c.x, c.y), 1);
        for (int i = 0; i < rig.md->numPoints; i++)
            EXPECT_NEAR(rig.md->points[i].weight, expected[i], 1e-12) << "point " << i;
    }
}

// ---------------------------------------------------------------------------
// One step's positions, fixed. Any change to a rule of the relaxation moves
// some of them: the edge terms and the normal step, the ring order, the
// bisectors and the four refinements of the tangential target, and along a
// border the bending, twist and spacing of its loop with the normal part
// taken out.
// ---------------------------------------------------------------------------

// Fixture: a raised point (index 0) amid two uneven rings of seven points,
// triangles to the inner ring and quads between the rings; the outer ring is
// the border.
std::vector<VhPointID> lumpyRing(MeshStore &s)
{
    std::vector<VhPointID> ids;
    double centre[3] = {0.1, -0.05, 0.6};
    ids.push_back(s.addPoint(1, centre, true));
    for (int ring = 1; ring <= 2; ring++)
        for (int k = 0; k < 7; k++) {
            double a = 2 * 3.14159265358979 * k / 7 + 0.3 * std::sin(3.0 * k + ring);
            double r = ring * (1 + 0.2 * std::cos(5.0 * k));
            double p[3] = {r * std::cos(a), r * std::sin(a), 0.25 * std::sin(2.0 * k + ring) * ring};
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int k = 0; k < 7; k++) {
        int a = 1 + k, b = 1 + (k + 1) % 7;
        s.addPolygon(1, VH_POLY_FACE, {ids[0], ids[a], ids[b]});
        s.addPolygon(1, VH_POLY_FACE, {ids[a], ids[a + 7], ids[b + 7], ids[b]});
    }
    return ids;
}

// Fixture: an open strip of 6 by 2 quads bent over an arc about the y axis,
// its points nudged off the arc; the border runs in four open loops between
// the strip's corners.
std::vector<VhPointID> bentStrip(MeshStore &s)
{
    std::vector<VhPointID> ids;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 7; i++) {
            double a = (i - 3) * 0.35, r = 3 + 0.1 * std::sin(1.7 * i + 2.3 * j);
            double p[3] = {r * std::sin(a) + 0.05 * j, j * 0.9 + 0.12 * std::cos(2.1 * i), r * std::cos(a) - 3};
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 6; i++) {
            int k = j * 7 + i;
            s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + 8], ids[k + 7]});
        }
    return ids;
}

void expectPositions(Rig &rig, const std::vector<VhPointID> &ids, const std::vector<std::vector<double>> &expected,
                     const std::vector<std::vector<double>> &before)
{
    ASSERT_EQ(ids.size(), expected.size());
    int moved = 0;
    for (size_t i = 0; i < ids.size(); i++) {
        auto p = rig.pos(ids[i]);
        moved += p != before[i];
        for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], expected[i][k], 1e-12) << "point " << i << " component " << k;
    }
    EXPECT_GE(moved, 6);
    EXPECT_TRUE(rig.store.violations().empty());
}

// The raised centre comes down and the inner ring evens out around it; the
// outer ring is a border and stays (Fix Open Edges on).
TEST(SmoothEngine, OneStepOnALumpyRing)
{
    Rig rig;
    rig.set.radius = 1.7;
    auto ids = lumpyRing(rig.store);
    std::vector<std::vector<double>> before;
    for (auto id : ids) before.push_back(rig.pos(id));
    ASSERT_EQ(rig.build(), 1);
    ASSERT_EQ(rig.step(0.2, 0.1), 1);
    expectPositions(rig, ids,
                    {
                        {0.093941805979356696, -0.07712546001105372, 0.39612423553109777},
                        {1.1286796297556043, 0.26776908224286755, 0.23524449189490948},
                        {0.78890003280940935, 0.65278427463734734, 0.048010347514529629},
                        {-0.31553031732645881, 0.75099140033347478, -0.18828440433287091},
                        {-0.68105247989299289, 0.46351112051079907, 0.1830274515138805},
                        {-0.89794704783420287, -0.5861467666620096, 0.10727161405832839},
                        {-0.36550305407522504, -1.1383751261145232, -0.24519175940249838},
                        {0.67758237891409812, -0.74820908371940642, 0.13063055292064216},
                        {2.3112556165427507, 0.64660457390865123, 0.45464871341284085},
                        {1.7323933992811553, 1.2105977385333779, -0.3784012476539641},
                        {-0.82873576749959732, 1.4433742224695578, -0.13970774909946293},
                        {-1.2424267455212359, 1.1546494002208647, 0.49467912331169089},
                        {-1.5887265384680358, -1.4681703715634022, -0.27201055544468489},
                        {-1.1757983054510026, -2.0882097897863323, -0.26828645900021747},
                        {1.6735126543841405, -1.2041447907137532, 0.49530367784743518},
                    },
                    before);
    for (int i = 8; i < 15; i++) EXPECT_EQ(rig.pos(ids[i]), before[i]) << "border point " << i;
}

// With Fix Open Edges off the border points slide along their loops: the
// four loops run between the strip's corners, which stay.
TEST(SmoothEngine, OneStepOnABentStripWithItsBorderLoops)
{
    Rig rig;
    rig.set.fixOpenEdges = 0;
    rig.set.radius = 2.2;
    auto ids = bentStrip(rig.store);
    std::vector<std::vector<double>> before;
    for (auto id : ids) before.push_back(rig.pos(id));
    ASSERT_EQ(rig.build(), 1);
    ASSERT_EQ(rig.md->numLoops, 4);
    ASSERT_EQ(rig.step(0.3, 0.8), 1);
    expectPositions(rig, ids,
                    {
                        {-2.6022696767820506, 0.12, -1.5072868563248187},
                        {-1.9965378627835424, -0.060581532551982904, -0.62962672987858204},
                        {-1.0200620788613108, -0.056531144850545133, -0.207456364283788},
                        {0.00038628318119796371, 0.097262057957948289, -0.068751162369742463},
                        {1.0449494884187551, -0.056114914538794622, -0.14046355119312648},
                        {1.983476815420641, -0.05701501155384802, -0.64506114992977293},
                        {2.5415609208796512, 0.11993215026012057, -1.5421105944947},
                        {-2.6169538788309108, 1.02, -1.4701827239407093},
                        {-1.8338985063907745, 0.83941846744801707, -0.76335688573190197},
                        {-0.96126958757313641, 0.84609948966697834, -0.22630402026061525},
                        {0.050768296602962573, 0.9914358124511331, 0.058988531956774982},
                        {1.0853503438370979, 0.84952243542478934, -0.15946118739597259},
                        {1.9207964433980951, 0.84414237572047568, -0.77874278564765242},
                        {2.6465167613692611, 1.0199321502601206, -1.5105868419211392},
                        {-2.4160746112205009, 1.9199999999999999, -1.556730043720667},
                        {-1.8337362429214201, 1.7394184674480171, -0.70418744010421097},
                        {-0.96098466771209934, 1.7440252391145203, -0.093696691341518173},
                        {0.09925101291925234, 1.9081594588655448, -0.018831217360742242},
                        {1.1010926264479701, 1.7436980906288884, -0.25832266960696171},
                        {2.0652853568611653, 1.7430175813596804, -0.6667689873953776},
                        {2.7706444918684356, 1.9199321502601205, -1.4680657156081429},
                    },
                    before);
    for (int i : {0, 6, 14, 20}) EXPECT_EQ(rig.pos(ids[i]), before[i]) << "corner " << i;
}

// The mirrored pass of the surface falloff: it picks the facet whose depth
// lies closest to the first hit's (not the nearest), and is skipped when its
// hit lies farther than the radius from the mirror of the first.
TEST(SmoothEngine, MirroredSurfacePassFollowsTheLiteralWalk)
{
    struct Case {
        const char *name;
        double cliff; // height of the half x < 0
        bool patch;   // a loose quad at height 0.5 above (-1, 0)
        double x, y, radius;
        bool mirrorReached; // the mirror of the brush centre gets weight
    } cases[] = {
        {.name = "flat", .cliff = 0, .patch = false, .x = 1.2, .y = 0.3, .radius = 2.5, .mirrorReached = true},
        {.name = "patch above the mirror",
         .cliff = 0,
         .patch = true,
         .x = 1,
         .y = 0,
         .radius = 2.5,
         .mirrorReached = true},
        {.name = "mirror beyond the radius",
         .cliff = 5,
         .patch = false,
         .x = 1.2,
         .y = 0.3,
         .radius = 3,
         .mirrorReached = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.set.falloff = 1;
        rig.set.symmetry = 1;
        rig.set.radius = c.radius;
        auto ids = flatGrid(rig.store, 7, 1.0);
        for (int k = 0; k < 49; k++)
            if (k % 7 < 3 && c.cliff != 0) movePoint(rig.store, ids[k], k % 7 - 3, k / 7 - 3, c.cliff);
        std::vector<VhPointID> patch;
        if (c.patch) {
            const double corners[4][3] = {{-1.5, -0.5, 0.5}, {-0.5, -0.5, 0.5}, {-0.5, 0.5, 0.5}, {-1.5, 0.5, 0.5}};
            for (const auto &q : corners) patch.push_back(rig.store.addPoint(1, q, true));
            rig.store.addPolygon(1, VH_POLY_FACE, patch);
        }
        ASSERT_EQ(rig.build(), 1);
        std::vector<double> expected = referenceSurfaceWeights(rig.md.get(), c.x, c.y, true);
        ASSERT_EQ(rig.step(c.x, c.y), 1);
        for (int i = 0; i < rig.md->numPoints; i++)
            EXPECT_NEAR(rig.md->points[i].weight, expected[i], 1e-12) << "point " << i;
        // The lattice point nearest the mirrored centre.
        const int mirror = (int)std::lround(c.y + 3) * 7 + (int)std::lround(-c.x + 3);
        EXPECT_EQ(rig.rec(ids[mirror])->weight > 0, c.mirrorReached);
        for (auto id : patch) EXPECT_EQ(rig.rec(id)->weight, 0.0);
    }
}

// The mirrored pass is skipped when its hit lies on the same side of the
// mirror plane as the first hit, or on the plane itself, unless it is the
// first hit's mirror image. An oblique view (down and towards -x) hits a
// floor over x >= 0 at (1, 0.3, 0); the mirrored ray finds no floor there and
// goes on below it to a loose wall standing in the plane x = wallX. Only a
// walk from the mirrored hit can give the wall weight.
TEST(SmoothEngine, MirroredHitOnTheFirstHitsSideOrOnThePlaneIsSkipped)
{
    struct Case {
        double wallX;
        bool walked;
    } cases[] = {
        {.wallX = -0.5, .walked = true}, // the other side, 0.71 from the mirror image
        {.wallX = 0.0, .walked = false}, // on the plane, 1.41 from it
        {.wallX = 0.5, .walked = false}, // the first hit's side, 2.12 from it
    };
    const double r = std::sqrt(0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wallX);
        Rig rig;
        rig.set.falloff = 1;
        rig.set.symmetry = 1;
        rig.set.radius = 2.5;
        std::vector<VhPointID> floor;
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                const double p[3] = {(double)i, j - 1.5, 0};
                floor.push_back(rig.store.addPoint(1, p, true));
            }
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) {
                const int k = 4 * j + i;
                rig.store.addPolygon(1, VH_POLY_FACE, {floor[k], floor[k + 1], floor[k + 5], floor[k + 4]});
            }
        // The mirrored ray meets the plane x = wallX at height -1 - wallX.
        std::vector<VhPointID> wall;
        const double wallCorners[4][2] = {{-1, -3}, {1, -3}, {1, 1}, {-1, 1}}; // (y, z offset from -1 - wallX)
        for (const auto &q : wallCorners) {
            const double p[3] = {c.wallX, q[0], -1 - c.wallX + q[1] * 0.5};
            wall.push_back(rig.store.addPoint(1, p, true));
        }
        rig.store.addPolygon(1, VH_POLY_FACE, wall);
        ASSERT_EQ(rig.build(), 1);

        const double b[3] = {r, 0, -r}, a[3] = {0, 1, 0}, d[3] = {-r, 0, -r};
        const double p[3] = {1 + 10 * r, 0.3, 10 * r}; // 10 along d above (1, 0.3, 0)
        rig.openBuild();
        setBrushFrames_Smb(rig.md.get(), b, a, d, p);
        EXPECT_EQ(runSmoothBrush_Smb(rig.md.get()), 1);
        rig.closeBuild();
        EXPECT_GT(rig.rec(floor[5])->weight, 0.0);
        for (auto id : wall) EXPECT_EQ(rig.rec(id)->weight > 0, c.walked);
    }
}

namespace {

// A stroke of brush steps along a diagonal of the grid, then the edit is kept.
void strokeAcross(Rig &rig, double from, double to)
{
    ASSERT_EQ(rig.build(), 1);
    for (int i = 0; i <= 8; i++) {
        double t = from + (to - from) * i / 8.0;
        rig.step(t, 0.6 * t);
    }
    rig.store.accept();
}

} // namespace

TEST(SmoothEngine, ALaterStrokeOnKeptMemoryMatchesAFreshEngine)
{
    // The engine keeps its arrays between strokes; a later stroke must not
    // see anything of the earlier one (flags, lists, links, index), also
    // when the mesh grew in between and the selection changed.
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        std::vector<std::vector<double>> result[2];
        for (int kept : {0, 1}) {
            Rig rig;
            rig.set.falloff = falloff;
            rig.set.fixOpenEdges = 0;
            auto ids = flatGrid(rig.store, 9, 0.5);
            for (size_t k = 0; k < ids.size(); k++) {
                auto p = rig.pos(ids[k]);
                movePoint(rig.store, ids[k], p[0], p[1], 0.3 * std::sin(k * 1.3));
            }
            strokeAcross(rig, -1.5, 1.5);
            if (kept)
                clearMeshData_Smb(rig.md.get());
            else
                destroyMeshData_Smb(rig.md.get());
            // More points and facets than the first stroke had, and another
            // selection: every third row deselected.
            auto more = flatGrid(rig.store, 12, 0.4, 0.2, 1, true, 4.0);
            ids.insert(ids.end(), more.begin(), more.end());
            for (size_t k = 0; k < ids.size(); k++)
                if ((k / 9) % 3 == 1) rig.store.setPointSelected(ids[k], false);
            strokeAcross(rig, 1.5, 5.0);
            clearMeshData_Smb(rig.md.get());
            // And a third stroke with yet another selection.
            for (size_t k = 0; k < ids.size(); k++) rig.store.setPointSelected(ids[k], k % 2 == 0);
            strokeAcross(rig, -2.0, 2.0);
            for (auto id : ids) result[kept].push_back(rig.pos(id));
        }
        EXPECT_EQ(result[0], result[1]);
    }
}

TEST(SmoothEngine, ABorderPointInNoLoopGetsNoDisplacementFromAnEarlierStroke)
{
    // The first stroke relaxes the border loop of a bumpy grid; the second,
    // on kept memory, runs over a lone flat triangle whose points take the
    // grid's first records. Its points lie on borders but in no loop: they
    // slide by nothing, as with a fresh engine.
    std::vector<std::vector<double>> result[2];
    for (int kept : {0, 1}) {
        Rig rig;
        rig.set.fixOpenEdges = 0;
        rig.set.radius = 2.0;
        auto ids = flatGrid(rig.store, 6, 0.5);
        for (size_t k = 0; k < ids.size(); k++) {
            auto p = rig.pos(ids[k]);
            movePoint(rig.store, ids[k], p[0], p[1], 0.3 * std::sin(k * 1.7));
        }
        strokeAcross(rig, -1.5, 1.5);
        if (kept)
            clearMeshData_Smb(rig.md.get());
        else
            destroyMeshData_Smb(rig.md.get());
        rig.store.defineLayer(1, false);
        rig.store.defineLayer(2, true);
        std::vector<VhPointID> tri;
        for (const auto &q : {std::array<double, 2>{-1, -1}, {1, -1}, {0, 1}}) {
            const double p[3] = {q[0], q[1], 0};
            tri.push_back(rig.store.addPoint(2, p, true));
        }
        rig.store.addPolygon(2, VH_POLY_FACE, tri);
        strokeAcross(rig, -0.5, 0.5);
        for (auto id : tri) result[kept].push_back(rig.pos(id));
    }
    EXPECT_EQ(result[0], result[1]);
}

TEST(SmoothEngine, APolygonOfManyFacetsKeepsEveryFacet)
{
    // A 60-gon gives 58 triangles' worth of facets, far more than the one
    // record its polygon count asks for: every facet is kept, and the facets
    // tile a disc (V - E + F = 1) with its 60 sides as the only borders.
    Rig rig;
    const int n = 60;
    std::vector<VhPointID> ring;
    for (int i = 0; i < n; i++) {
        double p[3] = {std::cos(i * 2 * M_PI / n), std::sin(i * 2 * M_PI / n), 0};
        ring.push_back(rig.store.addPoint(1, p, true));
    }
    rig.store.addPolygon(1, VH_POLY_FACE, ring);
    ASSERT_EQ(rig.build(), 1);
    int corners = 0;
    for (int i = 0; i < rig.md->numFacets; i++) corners += rig.md->facets[i].numCorners - 2;
    EXPECT_EQ(corners, n - 2);
    EXPECT_EQ(rig.md->numPoints, n);
    const EdgeCount edges = countEdges(rig.md.get());
    EXPECT_EQ(rig.md->numPoints - edges.edges + rig.md->numFacets, 1);
    EXPECT_EQ(edges.borders, n);
}

TEST(SmoothEngine, TheSameStrokeAgainOnKeptMemoryMatchesAFreshEngine)
{
    // The second stroke retraces the first step by step over the same
    // points: what the first left in the engine's step fields (weights,
    // normals, walk and view fields of the same step numbers) must not count.
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        std::vector<std::vector<double>> result[2];
        for (int kept : {0, 1}) {
            Rig rig;
            rig.set.falloff = falloff;
            auto ids = flatGrid(rig.store, 9, 0.5);
            for (size_t k = 0; k < ids.size(); k++) {
                auto p = rig.pos(ids[k]);
                movePoint(rig.store, ids[k], p[0], p[1], 0.3 * std::sin(k * 1.3));
            }
            for (int stroke = 0; stroke < 2; stroke++) {
                strokeAcross(rig, -1.5, 1.5);
                if (kept)
                    clearMeshData_Smb(rig.md.get());
                else
                    destroyMeshData_Smb(rig.md.get());
            }
            for (auto id : ids) result[kept].push_back(rig.pos(id));
        }
        EXPECT_EQ(result[0], result[1]);
    }
}

TEST(SmoothEngine, OneStepTwiceAtTheSamePlaceOnKeptMemoryMatchesAFreshEngine)
{
    // Two strokes of one step each under the same cursor: the second one's
    // pick, walk, weights and point states have the numbers the first one's
    // had, over the same points. A band of unselected points crosses the
    // brush, so points next to the selection take part too.
    for (int falloff : {0, 1}) {
        SCOPED_TRACE(falloff);
        std::vector<std::vector<double>> result[2];
        for (int kept : {0, 1}) {
            Rig rig;
            rig.set.falloff = falloff;
            rig.set.radius = 1.2;
            auto ids = flatGrid(rig.store, 9, 0.5);
            for (size_t k = 0; k < ids.size(); k++) {
                auto p = rig.pos(ids[k]);
                movePoint(rig.store, ids[k], p[0], p[1], 0.3 * std::sin(k * 1.3));
                if (k % 9 == 5) rig.store.setPointSelected(ids[k], false);
            }
            for (int stroke = 0; stroke < 2; stroke++) {
                ASSERT_EQ(rig.build(), 1);
                EXPECT_EQ(rig.step(0.3, 0.1), 1);
                rig.store.accept();
                if (kept)
                    clearMeshData_Smb(rig.md.get());
                else
                    destroyMeshData_Smb(rig.md.get());
            }
            for (auto id : ids) result[kept].push_back(rig.pos(id));
        }
        EXPECT_EQ(result[0], result[1]);
    }
}

TEST(SmoothEngine, IndexedPickAndFalloffFindWhatMovedFarFromWhereItWasFiled)
{
    // After the index is filed, a patch of points is lifted and carried
    // several cells sideways (as a tool that places points does): the pick
    // over the patch's new place finds its facets, and the radial falloff
    // there its points, as whole-mesh scans do.
    const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1};
    std::vector<std::pair<long, double>> picks[2];
    std::vector<double> weights[2];
    for (int scan : {0, 1}) {
        Rig rig;
        rig.md->wholeMeshScan = scan;
        auto ids = flatGrid(rig.store, 10, 1.0);
        ASSERT_EQ(rig.build(), 1);
        MeshData_Smb *md = rig.md.get();
        const double p0[3] = {0.3, 0.1, 10};
        setBrushFrames_Smb(md, b, a, d, p0);
        double t;
        ASSERT_NE(getClickedPolygon_Smb(md, &t), nullptr);
        // Rows and columns 1 .. 3 (around (-3, -3)) move by (5, 1, 2).
        for (int j = 1; j <= 3; j++)
            for (int i = 1; i <= 3; i++) {
                SmbPoint *p = rig.rec(ids[j * 10 + i]);
                const double to[3] = {p->pos[0] + 5, p->pos[1] + 1, p->pos[2] + 2};
                setPointPosition_Smb(md, p, to);
            }
        for (int k = 0; k < 25; k++) {
            const double p[3] = {1.6 + (k % 5) * 0.45, -2.4 + (k / 5) * 0.45, 10};
            setBrushFrames_Smb(md, b, a, d, p);
            SmbTrigon *f = getClickedPolygon_Smb(md, &t);
            picks[scan].push_back({f ? (long)(f - md->facets) : -1L, t});
        }
        // The radial falloff around the patch's new middle weights its points.
        md->stepStamp++;
        const double centre[3] = {2, -2, 2};
        EXPECT_EQ(setValueOfEnablePoint_Radial_Smb(md, centre), 1);
        for (auto id : ids) weights[scan].push_back(rig.rec(id)->weight);
    }
    EXPECT_EQ(picks[0], picks[1]);
    int raised = 0;
    for (auto &p : picks[1]) raised += p.second < 9.0;
    EXPECT_GT(raised, 5);
    EXPECT_EQ(weights[0], weights[1]);
}

// ---------------------------------------------------------------------------
// The index and the scratch table the engine keeps while a stroke runs.
// ---------------------------------------------------------------------------

namespace {

// Fixture: a flat sheet of 16 x 4 quads, one row of quads to each run of
// the index's lowest boxes, whose lines of points lie at the uneven heights
// y = -2, -1, -0.8, 1.2 and 2.2: rows 1 and 3 thin, row 2 thick. Relax
// Polygons evens the rows out, carrying the inner lines well outside the
// boxes their thin rows were filed in.
std::vector<VhPointID> unevenRows(MeshStore &s)
{
    const double lines[] = {-2.0, -1.0, -0.8, 1.2, 2.2};
    const int columns = 17, rows = 5;
    std::vector<VhPointID> ids;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < columns; i++) {
            const double p[3] = {i - 8.0, lines[j], 0};
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int j = 0; j + 1 < rows; j++)
        for (int i = 0; i + 1 < columns; i++) {
            const int k = j * columns + i;
            s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + columns + 1], ids[k + columns]});
        }
    return ids;
}

// The facet under a ray through (x, y) looking down -z, and its depth.
std::pair<long, double> pickAt(MeshData_Smb *md, double x, double y)
{
    const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1}, p[3] = {x, y, 10};
    setBrushFrames_Smb(md, b, a, d, p);
    double t = 0;
    SmbTrigon *f = getClickedPolygon_Smb(md, &t);
    return {f ? (long)(f - md->facets) : -1L, t};
}

} // namespace

TEST(SmoothEngine, TheStepAfterARelaxationPicksThePointsWhereTheyNowAre)
{
    // One step relaxes the uneven rows (the sheet is flat: only Relax
    // Polygons moves its points). Rays over the whole sheet then find a
    // facet each (its border stays, so it covers what it covered), the
    // facets whole-mesh scans find; so does the stroke's next step, which
    // lands where the lines moved to.
    std::vector<std::pair<long, double>> picks[2];
    std::vector<std::vector<double>> result[2];
    for (int scan : {0, 1}) {
        Rig rig;
        rig.md->wholeMeshScan = scan;
        rig.set.radius = 3.0;
        rig.set.falloff = 1;
        auto ids = unevenRows(rig.store);
        ASSERT_EQ(rig.build(), 1);
        ASSERT_EQ(rig.step(0.1, 0.2), 1);
        // The thin rows' inner lines moved into the thick row.
        EXPECT_GT(rig.pos(ids[2 * 17 + 8])[1], -0.7);
        EXPECT_LT(rig.pos(ids[3 * 17 + 8])[1], 1.16);
        for (int j = 0; j < 40; j++)
            for (int i = 0; i < 16; i++) picks[scan].push_back(pickAt(rig.md.get(), -3.9 + 0.5 * i, -1.95 + 0.1 * j));
        EXPECT_EQ(rig.step(0.3, -0.75), 1);
        EXPECT_EQ(rig.step(-0.2, 1.05), 1);
        for (auto id : ids) result[scan].push_back(rig.pos(id));
    }
    EXPECT_EQ(picks[0], picks[1]);
    EXPECT_EQ(std::count_if(picks[0].begin(), picks[0].end(), [](const auto &p) { return p.first < 0; }), 0);
    EXPECT_EQ(result[0], result[1]);
}

TEST(SmoothEngine, TheIndexOfALargeMeshFindsItsLastFacetsAndPoints)
{
    // 400 facets and 441 points: the index has a level of boxes above the
    // lowest for each. The top row's points from x = 2 on are raised by 2,
    // so that they, the last points filed, and the quads below them, the
    // last facets filed, stand out of every box filed before them. Rays
    // looking obliquely down through every facet's centre find what
    // whole-mesh scans find, and a small ball round any point weights it.
    const double b[3] = {1, 0, 0}, a[3] = {0, 0.8, 0.6}, d[3] = {0, 0.6, -0.8};
    std::vector<std::pair<long, double>> picks[2];
    for (int scan : {0, 1}) {
        SCOPED_TRACE(scan ? "whole-mesh scans" : "index");
        Rig rig;
        rig.md->wholeMeshScan = scan;
        rig.set.radius = 0.5;
        auto ids = flatGrid(rig.store, 21, 1.0);
        for (int i = 12; i < 21; i++) movePoint(rig.store, ids[20 * 21 + i], i - 10.0, 10.0, 2.0);
        ASSERT_EQ(rig.build(), 1);
        MeshData_Smb *md = rig.md.get();
        ASSERT_EQ(md->numFacets, 400);
        for (int i = 0; i < md->numFacets; i++) {
            const SmbTrigon *f = &md->facets[i];
            double p[3] = {0, 0, 0};
            for (int k = 0; k < f->numCorners; k++)
                for (int c = 0; c < 3; c++) p[c] += f->corners[k]->pos[c] / f->numCorners;
            for (int c = 0; c < 3; c++) p[c] -= 20 * d[c];
            setBrushFrames_Smb(md, b, a, d, p);
            double t = 0;
            SmbTrigon *hit = getClickedPolygon_Smb(md, &t);
            picks[scan].push_back({hit ? (long)(hit - md->facets) : -1L, t});
        }
        for (auto id : ids) {
            SmbPoint *p = rig.rec(id);
            md->stepStamp++;
            md->numTouched = 0;
            EXPECT_EQ(setValueOfEnablePoint_Radial_Smb(md, p->pos), 1) << p->pos[0] << ", " << p->pos[1];
            EXPECT_EQ(p->weight, 1.0);
        }
    }
    EXPECT_EQ(picks[0], picks[1]);
    EXPECT_EQ(std::count_if(picks[0].begin(), picks[0].end(), [](const auto &p) { return p.first < 0; }), 0);
}

TEST(SmoothEngine, HubsOfManyLinksOneAfterAnotherKeepTheirLinks)
{
    // Ten closed fans of 40 triangles in a row, each hub raised: a hub
    // finds its 40 neighbours through the scratch table, which the next hub
    // must find empty (ten hubs' worth would fill it past its size). One
    // step on each fan, Fix Open Edges off: every hub keeps its 40 links and
    // comes down as the first did, every rim point keeps its three.
    constexpr int kFans = 10, kSpokes = 40;
    // A table that fills up makes the search for a free slot spin: fail
    // rather than hang (the steps take milliseconds).
    constexpr int kHangSeconds = 60;
    vhtest::Watchdog dog;
    vhtest::WatchdogScope guard(dog, "ten fans of 40 triangles smoothed one after another", kHangSeconds);
    Rig rig;
    rig.set.fixOpenEdges = 0;
    rig.set.radius = 1.5;
    std::vector<VhPointID> hubs;
    for (int f = 0; f < kFans; f++) {
        const double hub[3] = {3.0 * f, 0, 0.5};
        hubs.push_back(rig.store.addPoint(1, hub, true));
        std::vector<VhPointID> rim;
        for (int i = 0; i < kSpokes; i++) {
            const double p[3] = {3.0 * f + std::cos(i * 2 * M_PI / kSpokes), std::sin(i * 2 * M_PI / kSpokes), 0};
            rim.push_back(rig.store.addPoint(1, p, true));
        }
        for (int i = 0; i < kSpokes; i++)
            rig.store.addPolygon(1, VH_POLY_FACE, {hubs.back(), rim[i], rim[(i + 1) % kSpokes]});
    }
    ASSERT_EQ(rig.build(), 1);
    for (int f = 0; f < kFans; f++) EXPECT_EQ(rig.step(3.0 * f + 0.1, 0.05), 1) << f;
    const EdgeCount edges = countEdges(rig.md.get());
    EXPECT_EQ(edges.edges, kFans * 2 * kSpokes);
    EXPECT_EQ(edges.borders, kFans * kSpokes);
    const double first = rig.pos(hubs[0])[2];
    EXPECT_LT(first, 0.45);
    for (int f = 0; f < kFans; f++) {
        SmbPoint *hub = rig.rec(hubs[f]);
        EXPECT_EQ(linksOf_Smb(rig.md.get(), hub).count, kSpokes) << f;
        EXPECT_FALSE(isBorderPoint_Smb(rig.md.get(), hub)) << f;
        EXPECT_NEAR(rig.pos(hubs[f])[2], first, 1e-12) << f;
    }
}
