// VRK BandGlue's kernels called directly on a build of a mesh store: which
// polygons the scan takes as inconsistent and which points it pins, the
// pick against a test of every polygon, and the glue where a layer would
// lose every point or the host refuses a new polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/band/bandglue/bandglue.h"

namespace {

using namespace bandglue_tool;
using vhmesh::MeshStore;

const MeshStore *stStore;
int numVMaps(uint32_t type) { return stStore->vmapCount(type); }
const char *vmapName(uint32_t type, int index) { return stStore->vmapName(type, index); }
const VhObjectFuncs kObjects = {numVMaps, vmapName};

std::string violations(const MeshStore &store)
{
    std::string out;
    for (const vhmesh::Violation &v : store.violations())
        out += std::string(vhmesh::violationName(v.kind)) + " in " + v.operation + ": " + v.detail + "\n";
    return out;
}

// One build of a store with the tool's tables scanned from it.
struct ScannedBuild {
    MeshStore &store;
    GlueMesh mesh{};
    VhMeshEditOp *op;
    bool scanned;

    explicit ScannedBuild(MeshStore &s) : store(s)
    {
        stStore = &s;
        op = s.beginBuild();
        scanned = op && scanGlueMesh(&mesh, op, &kObjects);
    }
    ~ScannedBuild() { freeGlueMesh(&mesh); }

    // Closes the build and expects no violation and every invariant.
    void close()
    {
        op->done(op->state, 0, 0);
        EXPECT_TRUE(store.endBuild()) << violations(store);
        for (const std::string &problem : vhmesh::checkMeshInvariants(store)) ADD_FAILURE() << problem;
    }

    int polygonIndex(VhPolygonID id) const
    {
        for (int k = 0; k < mesh.numPolygons; ++k)
            if (mesh.polygons[k].id == id) return k;
        return kNoIndex;
    }
    void collect(const std::vector<VhPolygonID> &polys)
    {
        for (VhPolygonID id : polys) {
            const int k = polygonIndex(id);
            ASSERT_NE(k, kNoIndex);
            ASSERT_TRUE(reserveGrown(mesh.collected, mesh.collectedCapacity, mesh.numCollected + 1));
            mesh.polygons[k].collected = 1;
            mesh.collected[mesh.numCollected++] = k;
        }
    }
    std::set<VhPolygonID> inconsistent() const
    {
        std::set<VhPolygonID> out;
        for (int k = 0; k < mesh.numPolygons; ++k)
            if (mesh.polygons[k].inconsistent) out.insert(mesh.polygons[k].id);
        return out;
    }
    std::set<VhPointID> pinned() const
    {
        std::set<VhPointID> out;
        for (int k = 0; k < mesh.numPoints; ++k)
            if (mesh.points[k].pinned) out.insert(mesh.points[k].id);
        return out;
    }
};

VhPointID point(MeshStore &store, double x, double y, double z = 0, int layer = 1)
{
    const double p[3] = {x, y, z};
    return store.addPoint(layer, p);
}

// Which polygons the scan takes as inconsistent, and which points it pins
// (the corners of inconsistent polygons and of polygons it passes over).
TEST(BandGlueScan, InconsistentPolygonsAndPinnedPoints)
{
    enum Layout { kRegular, kFlipped, kFin, kRepeatedCorner, kRepeatedCornerOfMany, kLineAndCurve };
    for (Layout layout : {kRegular, kFlipped, kFin, kRepeatedCorner, kRepeatedCornerOfMany, kLineAndCurve}) {
        SCOPED_TRACE(layout);
        MeshStore store;
        // Three quads in a row, clockwise in (x, y); (b, e) and (c, f) are
        // the shared edges.
        const VhPointID a = point(store, 0, 0), b = point(store, 1, 0), c = point(store, 2, 0), d = point(store, 0, 1),
                        e = point(store, 1, 1), f = point(store, 2, 1), g = point(store, 3, 0), h = point(store, 3, 1);
        const VhPolygonID left = store.addPolygon(1, VH_POLY_FACE, {a, d, e, b});
        const VhPolygonID middle = layout == kFlipped ? store.addPolygon(1, VH_POLY_PTCH, {b, c, f, e})
                                                      : store.addPolygon(1, VH_POLY_PTCH, {b, e, f, c});
        const VhPolygonID right = store.addPolygon(1, VH_POLY_SUBD, {c, f, h, g});
        std::set<VhPolygonID> wantInconsistent;
        std::set<VhPointID> wantPinned;
        if (layout == kFlipped) {
            // Both edges of the flipped quad run the way its neighbours run them.
            wantInconsistent = {left, middle, right};
            wantPinned = {a, b, c, d, e, f, g, h};
        } else if (layout == kFin) {
            const VhPolygonID fin = store.addPolygon(1, VH_POLY_FACE, {e, b, point(store, 1, 0.5, 1)});
            wantInconsistent = {left, middle, fin};
            wantPinned = {a, b, c, d, e, f, store.polygonCorners(fin)[2]};
        } else if (layout == kRepeatedCorner) {
            // g comes round twice, though no edge does.
            const VhPolygonID twice = store.addPolygon(
                1, VH_POLY_FACE, {g, h, point(store, 4, 1), g, point(store, 4, -1), point(store, 3, -1)});
            wantInconsistent = {twice};
            for (VhPointID p : store.polygonCorners(twice)) wantPinned.insert(p);
        } else if (layout == kRepeatedCornerOfMany) {
            // A ring of 20 corners apart from the quads, its corner 0 coming
            // round again as corner 10.
            std::vector<VhPointID> ring;
            for (int k = 0; k < 20; ++k) {
                const double t = 2 * M_PI * k / 20;
                ring.push_back(k == 10 ? ring[0] : point(store, 10 + std::cos(t), 10 + std::sin(t)));
            }
            wantInconsistent = {store.addPolygon(1, VH_POLY_FACE, ring)};
            wantPinned.insert(ring.begin(), ring.end());
        } else if (layout == kLineAndCurve) {
            store.addPolygon(1, VH_POLY_FACE, {a, h});
            store.addPolygon(1, VH_POLY_CURV, {d, e, f});
            wantPinned = {a, h, d, e, f};
        }
        ScannedBuild build(store);
        ASSERT_TRUE(build.scanned);
        EXPECT_EQ(build.inconsistent(), wantInconsistent);
        EXPECT_EQ(build.pinned(), wantPinned);
        build.close();
    }
}

// An edge that turned bad before the polygon running it the other way came
// along: that polygon takes it as its second all the same, and is
// inconsistent with the two that ran it the same way.
TEST(BandGlueScan, PolygonTakingAnEdgeAlreadyBadIsInconsistent)
{
    MeshStore store;
    const VhPointID a = point(store, 0, 0), b = point(store, 1, 0), c = point(store, 2, 0), d = point(store, 0, 1),
                    e = point(store, 1, 1), f = point(store, 2, 1);
    const VhPolygonID left = store.addPolygon(1, VH_POLY_FACE, {a, d, e, b});
    const VhPolygonID sameWay = store.addPolygon(1, VH_POLY_FACE, {e, b, point(store, 1, 0.5, 1)});
    const VhPolygonID otherWay = store.addPolygon(1, VH_POLY_FACE, {b, e, f, c});
    ScannedBuild build(store);
    ASSERT_TRUE(build.scanned);
    EXPECT_EQ(build.inconsistent(), (std::set<VhPolygonID>{left, sameWay, otherWay}));
    build.close();
}

// The scan gives up, leaving no tables, when the foreground has nothing the
// glue could take.
TEST(BandGlueScan, NothingToTake)
{
    struct Case {
        const char *name;
        void (*build)(MeshStore &);
    } const cases[] = {
        {"empty", [](MeshStore &) {}},
        {"points only", [](MeshStore &s) { point(s, 0, 0); }},
        {"lines and a curve",
         [](MeshStore &s) {
             const VhPointID a = point(s, 0, 0), b = point(s, 1, 0), c = point(s, 1, 1);
             s.addPolygon(1, VH_POLY_FACE, {a, b});
             s.addPolygon(1, VH_POLY_CURV, {a, b, c});
         }},
        {"background quad",
         [](MeshStore &s) {
             s.defineLayer(2, false);
             s.addPolygon(2, VH_POLY_FACE,
                          {point(s, 0, 0, 0, 2), point(s, 0, 1, 0, 2), point(s, 1, 1, 0, 2), point(s, 1, 0, 0, 2)});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore store;
        c.build(store);
        ScannedBuild build(store);
        EXPECT_FALSE(build.scanned);
        EXPECT_FALSE(hasGlueTables(&build.mesh));
        build.close();
    }
}

// The pick through the box tree answers what the crossing test over every
// consistent polygon in list order answers, for cursors all over a bumpy
// mesh with overlapping sheets, seen from many directions, and for cursors
// exactly on corners and edges of an axis-aligned view.
const GlueMesh *stMesh;
std::vector<double> stViews; // 3 per point

void *wholeNext(void *poly)
{
    const GluePolygon *p = static_cast<const GluePolygon *>(poly);
    for (int k = (int)(p - stMesh->polygons) - 1; k >= 0; --k)
        if (!stMesh->polygons[k].inconsistent) return &stMesh->polygons[k];
    return nullptr;
}
int wholeCorners(const void *poly) { return static_cast<const GluePolygon *>(poly)->numCorners; }
const double *wholeView(const void *poly, int i)
{
    const GluePolygon *p = static_cast<const GluePolygon *>(poly);
    return &stViews[3 * (size_t)stMesh->cornerPoint[p->firstCorner + i]];
}
const double *wholeNormal(const void *)
{
    static const double zero[3] = {0, 0, 0};
    return zero;
}

int pickOverEveryPolygon(const GlueMesh *m, const double o[3], const double X[3], const double Y[3], const double Z[3])
{
    stMesh = m;
    stViews.assign(3 * (size_t)m->numPoints, 0);
    for (int k = 0; k < m->numPoints; ++k) getViewCoords(X, Y, Z, o, m->points[k].position, &stViews[3 * k]);
    const TouchPolygonAccess access = {wholeNext, wholeCorners, wholeView, wholeNormal};
    TouchPickRule rule = {};
    rule.facing = kTouchAnyFacing;
    rule.Z = Z;
    std::vector<XCrossRecord> records(m->maxCorners);
    GluePolygon *first = nullptr;
    for (int k = m->numPolygons - 1; k >= 0 && !first; --k)
        if (!m->polygons[k].inconsistent) first = &m->polygons[k];
    double depth;
    void *hit = pickNearestPolygon(first, &access, &rule, records.data(), &depth);
    return hit ? (int)(static_cast<GluePolygon *>(hit) - m->polygons) : kNoIndex;
}

void frameFrom(const double dir[3], double X[3], double Y[3], double Z[3])
{
    VhToolEvent e{};
    for (int k = 0; k < 3; ++k) e.viewDir[k] = dir[k];
    const double up[3] = {0, 1, 0}, side[3] = {1, 0, 0};
    const double *h = std::fabs(dir[1]) < 0.9 ? up : side;
    // Any horizontal axis across the view direction.
    e.axisH[0] = h[1] * dir[2] - h[2] * dir[1];
    e.axisH[1] = h[2] * dir[0] - h[0] * dir[2];
    e.axisH[2] = h[0] * dir[1] - h[1] * dir[0];
    makeViewFrameGeneral(&e, X, Y, Z);
}

TEST(BandGluePick, BoxTreeAnswersAsTheWholeTable)
{
    // A bumpy n x n grid, a flat sheet of large quads crossing it, a
    // flipped quad (its neighbours inconsistent) and a pentagon; the larger
    // grid has the polygons for a tree that starts from a grid of bins.
    for (const int n : {12, 40}) {
        SCOPED_TRACE(n);
        MeshStore store;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> bump(-0.3, 0.3);
        std::vector<VhPointID> grid;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) grid.push_back(point(store, i, j, bump(random)));
        auto at = [&](int i, int j) { return grid[j * (n + 1) + i]; };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                if (i == 5 && j == 5)
                    store.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
                else
                    store.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
            }
        for (int k = 0; k < 3; ++k)
            store.addPolygon(1, VH_POLY_FACE,
                             {point(store, 4 * k, 0, 0.1), point(store, 4 * k, 12, 0.1),
                              point(store, 4 * k + 4, 12, -0.1), point(store, 4 * k + 4, 0, -0.1)});
        store.addPolygon(1, VH_POLY_FACE,
                         {point(store, 2, 2, 1), point(store, 2, 9, 1), point(store, 6, 11, 1), point(store, 10, 9, 1),
                          point(store, 10, 2, 1)});

        ScannedBuild build(store);
        ASSERT_TRUE(build.scanned);
        std::uniform_real_distribution<double> across(-1, n + 1), tilt(-0.6, 0.6);
        int hits = 0, checked = 0;
        for (int v = 0; v < 40; ++v) {
            double dir[3] = {tilt(random), tilt(random), 1};
            if (v == 0) dir[0] = dir[1] = 0;
            double X[3], Y[3], Z[3];
            frameFrom(dir, X, Y, Z);
            for (int c = 0; c < 60; ++c) {
                // Axis-aligned view: half the cursors on grid corners and edges.
                double o[3] = {across(random), across(random), -2};
                if (v == 0 && c % 2 == 0) {
                    o[0] = std::floor(o[0]);
                    if (c % 4 == 0) o[1] = std::floor(o[1]);
                }
                const int want = pickOverEveryPolygon(&build.mesh, o, X, Y, Z);
                EXPECT_EQ(pickGluePolygon(&build.mesh, o, X, Y, Z), want) << "view " << v << " cursor " << c;
                hits += want != kNoIndex;
                ++checked;
            }
        }
        EXPECT_GT(hits, checked / 2);
        build.close();
    }
}

// Layouts the tree cannot split at the middle of its polygons' centres: it
// halves their list instead, and the pick still answers as the crossing
// test over every polygon. Squares round one centre at many depths (every
// centre the same), and quads whose sizes and places halve from one to the
// next (each middle split parts one quad from the rest, far past the depth
// where the tree stops splitting at the middle).
TEST(BandGluePick, TreeOverCentresItCannotPartAnswersAsTheWholeTable)
{
    enum Layout { kNestedSquares, kHalvingQuads };
    for (Layout layout : {kNestedSquares, kHalvingQuads}) {
        SCOPED_TRACE(layout == kNestedSquares ? "nested squares" : "halving quads");
        MeshStore store;
        std::vector<std::pair<double, double>> cursors;
        if (layout == kNestedSquares) {
            for (int k = 0; k < 30; ++k) {
                const double s = 0.2 + 0.1 * k, z = 0.3 * (k % 7) - 1;
                store.addPolygon(
                    1, VH_POLY_FACE,
                    {point(store, -s, -s, z), point(store, -s, s, z), point(store, s, s, z), point(store, s, -s, z)});
                cursors.push_back({s - 0.05, 0.01 * k});
                cursors.push_back({0.01 * k, -(s - 0.05)});
            }
        } else {
            for (int k = 0; k < 100; ++k) {
                const double x = std::ldexp(1.0, -k), z = 0.01 * (k % 13);
                store.addPolygon(1, VH_POLY_FACE,
                                 {point(store, x, 0, z), point(store, x, 1, z), point(store, 1.5 * x, 1, z),
                                  point(store, 1.5 * x, 0, z)});
                cursors.push_back({1.25 * x, 0.5});
                cursors.push_back({1.4 * x, 0.9});
            }
        }
        ScannedBuild build(store);
        ASSERT_TRUE(build.scanned);
        int hits = 0;
        for (const double tilt : {0.0, 0.2}) {
            const double dir[3] = {tilt, -tilt, 1};
            double X[3], Y[3], Z[3];
            frameFrom(dir, X, Y, Z);
            for (const auto &c : cursors) {
                const double o[3] = {c.first, c.second, -2};
                const int want = pickOverEveryPolygon(&build.mesh, o, X, Y, Z);
                EXPECT_EQ(pickGluePolygon(&build.mesh, o, X, Y, Z), want) << c.first << " " << c.second;
                hits += want != kNoIndex;
            }
        }
        EXPECT_GT(hits, (int)cursors.size());
        build.close();
    }
}

// Two quads over one another at the same depth: the pick takes the one the
// host scanned first, wherever the cursor meets both.
TEST(BandGluePick, TieGoesToThePolygonScannedFirst)
{
    MeshStore store;
    std::vector<VhPolygonID> quads;
    for (int k = 0; k < 2; ++k)
        quads.push_back(store.addPolygon(
            1, VH_POLY_FACE, {point(store, 0, 0), point(store, 0, 1), point(store, 1, 1), point(store, 1, 0)}));
    ScannedBuild build(store);
    ASSERT_TRUE(build.scanned);
    double X[3], Y[3], Z[3];
    const double dir[3] = {0, 0, 1};
    frameFrom(dir, X, Y, Z);
    for (double x : {0.25, 0.5, 0.75}) {
        const double o[3] = {x, 0.5, -2};
        const int hit = pickGluePolygon(&build.mesh, o, X, Y, Z);
        ASSERT_NE(hit, kNoIndex);
        EXPECT_EQ(build.mesh.polygons[hit].id, quads[0]) << x;
    }
    build.close();
}

// A layer whose every point the glue would remove has nothing for the
// replaced polygons to collapse onto: nothing on it is glued and the mesh
// stays as it was. With one more polygon on the layer, the same glue goes
// ahead: the cube's outline keeps no point, so no polygon is made, and the
// cube's polygons and points go.
TEST(BandGlueGlue, LayerThatWouldLoseEveryPointIsLeftAlone)
{
    for (bool other : {false, true}) {
        SCOPED_TRACE(other ? "another polygon on the layer" : "the cube alone");
        MeshStore store;
        const vhmesh::FixtureMesh cube = vhmesh::buildCube(store, 2.0);
        VhPolygonID lone = nullptr;
        if (other)
            lone = store.addPolygon(1, VH_POLY_FACE, {point(store, 5, 0), point(store, 5, 1), point(store, 6, 1)});
        const std::string before = vhmesh::describeMesh(store);
        ScannedBuild build(store);
        ASSERT_TRUE(build.scanned);
        build.collect(cube.polygons);
        EXPECT_EQ(glueCollected(&build.mesh, build.op), other);
        build.close();
        if (!other) {
            EXPECT_EQ(vhmesh::describeMesh(store), before);
            continue;
        }
        EXPECT_EQ(store.polygons(), std::vector<VhPolygonID>{lone});
        EXPECT_EQ(store.points().size(), 3u);
    }
}

// The host refuses a new polygon: that group stays as it was (its polygons
// and its points), nothing is written to the refused id, and the other
// groups are glued. Two columns of two quads; the first column's polygon is
// refused, so the loop point between the columns stays, used by the first
// column's quads.
VhPolygonID (*stRealAddPoly)(VhEditState, uint32_t, VhPolygonID, const char *, int, const VhPointID *);
int stAddCalls;
VhPolygonID refuseFirstAdd(VhEditState state, uint32_t type, VhPolygonID templ, const char *surface, int count,
                           const VhPointID *points)
{
    if (stAddCalls++ == 0) return nullptr;
    return stRealAddPoly(state, type, templ, surface, count, points);
}

TEST(BandGlueGlue, RefusedPolygonLeavesItsGroupInPlace)
{
    MeshStore store;
    vhmesh::FixtureOptions options;
    options.uv = options.edgeWeight = true;
    const vhmesh::FixtureMesh grid = vhmesh::buildGrid(store, 2, 2, 1.0, options);
    ScannedBuild build(store);
    ASSERT_TRUE(build.scanned);
    // The lower and upper quad of column 0: the walk carries the loop on
    // into column 1.
    build.collect({grid.polygons[0], grid.polygons[2]});
    VhMeshEditOp refusing = *build.op;
    stRealAddPoly = refusing.addPoly;
    stAddCalls = 0;
    refusing.addPoly = refuseFirstAdd;
    EXPECT_TRUE(glueCollected(&build.mesh, &refusing));
    build.close();

    auto at = [&](int i, int j) { return grid.points[j * 3 + i]; };
    // Column 0's quads stay with the loop points they use; column 1's are
    // one quad, and the loop point only they used goes.
    EXPECT_TRUE(store.isLivePolygon(grid.polygons[0]));
    EXPECT_TRUE(store.isLivePolygon(grid.polygons[2]));
    EXPECT_FALSE(store.isLivePolygon(grid.polygons[1]));
    EXPECT_FALSE(store.isLivePolygon(grid.polygons[3]));
    EXPECT_TRUE(store.isLivePoint(at(0, 1)));
    EXPECT_TRUE(store.isLivePoint(at(1, 1)));
    EXPECT_FALSE(store.isLivePoint(at(2, 1)));
    EXPECT_EQ(store.polygonCount(), 3u);
    bool joined = false;
    for (VhPolygonID poly : store.polygons()) {
        const std::vector<VhPointID> c = store.polygonCorners(poly);
        joined |=
            std::set<VhPointID>(c.begin(), c.end()) == std::set<VhPointID>{at(1, 0), at(2, 0), at(2, 2), at(1, 2)};
    }
    EXPECT_TRUE(joined);
}

} // namespace
