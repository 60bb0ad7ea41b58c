// Smoothing-brush engine over small meshes in the stand-in host's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/smoothing/smoothbrush.h"
#include "mesh_store.h"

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

int shimMove(VhEditState s, VhPointID id, const double pos[3]) {
    gShim->moves++;
    gShim->written.push_back(id);
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) gShim->nonFinite = true;
    return gShim->real->pointMove(s, id, pos);
}
int shimSetLayer(VhEditState s, int layer) {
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

    void openBuild() {
        shim = EditShim();
        shim.real = store.beginBuild();
        ASSERT_NE(shim.real, nullptr);
        shim.op = *shim.real;
        shim.op.pointMove = shimMove;
        shim.op.setLayer = shimSetLayer;
        gShim = &shim;
        md->edit = &shim.op;
    }
    void closeBuild() {
        shim.real->done(shim.real->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
        gShim = nullptr;
    }
    int build() {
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
    int step(double x, double y) {
        const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1}, p[3] = {x, y, 10};
        openBuild();
        setBrushFrames_Smb(md.get(), b, a, d, p);
        int r = runSmoothBrush_Smb(md.get());
        moveAllPoints_Smb(md.get());
        closeBuild();
        return r;
    }
    std::vector<double> pos(VhPointID id) {
        double p[3];
        store.pointPosition(id, p);
        return {p[0], p[1], p[2]};
    }
    SmbPoint *rec(VhPointID id) {
        for (int i = 0; i < md->numPoints; i++)
            if (md->points[i].id == id) return &md->points[i];
        return nullptr;
    }
};

// Fixture: open flat grid of n x n points, spacing h, centred on the origin
// at height z, quads, all points selected unless told otherwise.
std::vector<VhPointID> flatGrid(MeshStore &s, int n, double h, double z = 0.0, int layer = 1,
                                bool selected = true, double x0 = 0.0) {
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

void movePoint(MeshStore &s, VhPointID id, double x, double y, double z) {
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

TEST(SmoothEngine, RaisedPointComesDownAndBorderStays) {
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

TEST(SmoothEngine, UnselectedPointsNeverMove) {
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

TEST(SmoothEngine, NothingSelectedWritesNothing) {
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

TEST(SmoothEngine, BuildRules) {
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
    // Fans of 11 and 25 triangles: the hub's links and facets outgrow the
    // record and move to the heap (growing more than once for 25), keep
    // every neighbour in order and are freed on destroy.
    for (int n : {11, 25}) {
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
        ASSERT_EQ(hp->numLinks, n);
        EXPECT_EQ(hp->numFacets, n);
        EXPECT_NE(hp->links, hp->linksInline);
        EXPECT_NE(hp->facets, hp->facetsInline);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(hp->links[i]->id, rim[i]);
            EXPECT_EQ(hp->facets[i]->id, rig.md->facets[i].id);
            EXPECT_EQ(hp->facetCorners[i], 0);
        }
        EXPECT_EQ(hp->numBorderEdges, 0);
        EXPECT_EQ(rig.rec(rim[0])->numBorderEdges, 2);
        destroyMeshData_Smb(rig.md.get());
        EXPECT_EQ(rig.md->built, 0);
        EXPECT_EQ(rig.md->numPoints, 0);
    }
}

TEST(SmoothEngine, QuadRuleChoosesFacetsAndStartCorner) {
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

TEST(SmoothEngine, BorderLoopsOnlyWhenBordersMayMove) {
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
std::vector<VhPointID> foldedStrip(MeshStore &s) {
    const double path[10][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 0.4}, {3, 0.4}, {2, 0.4}, {1, 0.4}, {0, 0.4}};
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

TEST(SmoothEngine, RadialReachesAcrossAFoldSurfaceDoesNot) {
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

double falloffAt(double d, double r) {
    if (d >= r) return 0.0;
    double a = 1.0 - d / r;
    return (3.0 - 2.0 * a) * a * a;
}

TEST(SmoothEngine, MirroredBrushAccumulates) {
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
std::vector<VhPointID> bumpyGrid(MeshStore &s) {
    auto ids = flatGrid(s, 5, 1.0);
    for (int k = 0; k < 25; k++) {
        double z = 0.15 * ((k * 7) % 5) - 0.3;
        auto x = (k % 5) - 2.0 + 0.1 * ((k * 3) % 4), y = (k / 5) - 2.0;
        movePoint(s, ids[k], x, y, k == 12 ? 0.8 : z);
    }
    return ids;
}

TEST(SmoothEngine, StrengthScalesWeightsAndAddsRounds) {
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

TEST(SmoothEngine, BorderPointSlidesAlongItsLoop) {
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

TEST(SmoothEngine, TwoLayersAreWrittenWithALayerSwitch) {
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

TEST(SmoothEngine, NonFinitePositionsNeverReachTheHost) {
    // Coordinates so large that the normals overflow.
    Rig rig;
    rig.set.radius = 1e150;
    auto ids = flatGrid(rig.store, 3, 1e155);
    movePoint(rig.store, ids[4], 0, 0, 3e154);
    ASSERT_EQ(rig.build(), 1);
    rig.step(0.0, 0.0);
    EXPECT_FALSE(rig.shim.nonFinite);
    for (auto id : ids)
        for (double c : rig.pos(id)) EXPECT_TRUE(std::isfinite(c));
    EXPECT_EQ(rig.pos(ids[4]), (std::vector<double>{0, 0, 3e154}));
    EXPECT_TRUE(rig.store.violations().empty());
}


TEST(SmoothEngine, FlatGridEvensOutOnlyWithRelaxPolygons) {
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

TEST(SmoothEngine, NeighboursAtThePointsOwnPosition) {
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
        if (coincident == 1)
            EXPECT_NE(p, (std::vector<double>{0.2, 0.1, 0.0}));
        else
            EXPECT_EQ(p, (std::vector<double>{0.2, 0.1, 0.0}));
    }
}

TEST(SmoothEngine, CursorOffTheMesh) {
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


TEST(SmoothEngine, StepWorkStaysAroundTheBrushAfterALongStroke) {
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
std::vector<VhPointID> lumpyTube(MeshStore &s, double offset) {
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

TEST(SmoothEngine, IndexedPickAndFalloffMatchWholeMeshScans) {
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

TEST(SmoothEngine, FacetPickOnAGridLineHitsTheLaterQuadForEitherWinding) {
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

TEST(SmoothEngine, IndexedPickMatchesWholeMeshScanForAnObliqueViewDirection) {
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

namespace {

// A stroke of brush steps along a diagonal of the grid, then the edit is kept.
void strokeAcross(Rig &rig, double from, double to) {
    ASSERT_EQ(rig.build(), 1);
    for (int i = 0; i <= 8; i++) {
        double t = from + (to - from) * i / 8.0;
        rig.step(t, 0.6 * t);
    }
    rig.store.accept();
}

} // namespace

TEST(SmoothEngine, ALaterStrokeOnKeptMemoryMatchesAFreshEngine) {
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
