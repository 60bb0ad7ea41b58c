// Carrying type, surface, smoothing group, UV and edge weights to polygons
// rebuilt around a point inserted into a shared edge, to a polygon joined
// from two, and values of maps of every dimension; clearing before removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/touch/attributes.h"
#include "core/touch/delete_marker.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

const MeshStore *gStore = nullptr;
int storeNumVMaps(uint32_t type) { return gStore->vmapCount(type); }
const char *storeVMapName(uint32_t type, int index) { return gStore->vmapName(type, index); }
const VhObjectFuncs kObjects = {storeNumVMaps, storeVMapName};

TEST(CarriedType, PatchesAboveFourCornersBecomeFaces)
{
    struct Case {
        uint32_t type;
        int corners;
        uint32_t expected;
    } cases[] = {
        {VH_POLY_PTCH, 3, VH_POLY_PTCH}, {VH_POLY_PTCH, 4, VH_POLY_PTCH}, {VH_POLY_PTCH, 5, VH_POLY_FACE},
        {VH_POLY_FACE, 7, VH_POLY_FACE}, {VH_POLY_SUBD, 6, VH_POLY_SUBD},
    };
    for (const Case &c : cases) EXPECT_EQ(carriedPolygonType(c.type, c.corners), c.expected) << c.corners;
}

// p3 -- p4 -- p5   q0 = (p0, p3, p4, p1), q1 = (p1, p4, p5, p2), PTCH, surface
// |  q0 |  q1 |    "Skin", SMGP "1". UV (i / 2, j) with a seam: in q1, p1 and
// p0 -- p1 -- p2   p4 carry per-polygon UVs (1.5, j). Edge Weight: corner k of
//                  each polygon has (k + 1) / 8.
// A point n is inserted into p1 - p4 at t = 0.25 and both quads are rebuilt
// as five-corner polygons, q0 first.
TEST(CarryAttributes, PointInsertedIntoASharedSeamEdge)
{
    MeshStore store;
    gStore = &store;
    vhmesh::FixtureOptions o;
    o.type = VH_POLY_PTCH;
    o.uv = o.uvSeam = o.edgeWeight = true;
    o.surface = "Skin";
    o.smoothingGroup = "1";
    const vhmesh::FixtureMesh g = vhmesh::buildGrid(store, 2, 1, 1.0, o);
    const VhPointID *p = g.points.data();
    ASSERT_EQ(store.polygonCorners(g.polygons[0]), (std::vector<VhPointID>{p[0], p[3], p[4], p[1]}));
    ASSERT_EQ(store.polygonCorners(g.polygons[1]), (std::vector<VhPointID>{p[1], p[4], p[5], p[2]}));

    VhMeshEditOp *op = store.beginBuild();
    AttributeMaps maps = {};
    ASSERT_TRUE(readAttributeMaps(&maps, op, &kObjects));
    ASSERT_EQ(maps.uvCount, 1);
    ASSERT_NE(maps.edgeWeight, nullptr);

    const double t = 0.25;
    double a[3], b[3], pos[3];
    store.pointPosition(p[1], a);
    store.pointPosition(p[4], b);
    for (int k = 0; k < 3; ++k) pos[k] = a[k] + (b[k] - a[k]) * t;
    const VhPointID n = addInsertedPoint(op, pos, p[1], p[4], t);
    ASSERT_NE(n, nullptr);

    InsertedPointUV memory = {};
    ASSERT_TRUE(beginInsertedPointUV(&memory, &maps));
    VhPolygonID rebuilt[2];
    for (int q = 0; q < 2; ++q) {
        const VhPolygonID source = g.polygons[q];
        const std::vector<VhPointID> old = store.polygonCorners(source);
        std::vector<VhPointID> corners;
        VhPointID preceding = nullptr;
        for (size_t i = 0; i < old.size(); ++i) {
            corners.push_back(old[i]);
            const VhPointID next = old[(i + 1) % old.size()];
            if ((old[i] == p[1] && next == p[4]) || (old[i] == p[4] && next == p[1])) {
                corners.push_back(n);
                preceding = old[i];
            }
        }
        const VhPolygonInfo *info = op->polyInfo(op->state, source);
        const uint32_t type = carriedPolygonType(info->type, (int)corners.size());
        const std::string surface = info->surface;
        const char *smgp = op->polyGetTag(op->state, source, VH_PTAG_SMGP);
        rebuilt[q] = addCarriedPolygon(op, type, surface.c_str(), smgp, (int)corners.size(), corners.data());
        ASSERT_NE(rebuilt[q], nullptr);
        copyCornerValues(op, &maps, source, old.data(), rebuilt[q], old.data(), (int)old.size(), nullptr);
        carryInsertedPointUV(op, &maps, &memory, n, p[1], p[4], t, source, &rebuilt[q], 1);
        carryInsertedPointEdgeWeight(op, &maps, n, preceding, source, rebuilt[q], false);
        clearAndRemovePolygon(op, &maps, source, (int)old.size(), old.data());
    }
    endInsertedPointUV(&memory);
    freeAttributeMaps(&maps);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    store.accept();
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    EXPECT_TRUE(store.violations().empty());

    for (VhPolygonID poly : rebuilt) {
        EXPECT_EQ(store.polygonType(poly), VH_POLY_FACE);
        EXPECT_STREQ(store.polygonSurface(poly), "Skin");
        EXPECT_STREQ(store.polygonTag(poly, VH_PTAG_SMGP), "1");
    }

    // UV: q0 gives the new point its point value; q1, across the seam, a
    // per-polygon value of its own. Kept corners keep their per-polygon values.
    float uv[2];
    ASSERT_TRUE(store.pointValue(n, VH_VMAP_TXUV, "UV", uv));
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
    EXPECT_FALSE(store.polyPointValue(rebuilt[0], n, VH_VMAP_TXUV, "UV", uv));
    ASSERT_TRUE(store.polyPointValue(rebuilt[1], n, VH_VMAP_TXUV, "UV", uv));
    EXPECT_FLOAT_EQ(uv[0], 1.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
    ASSERT_TRUE(store.polyPointValue(rebuilt[1], p[4], VH_VMAP_TXUV, "UV", uv));
    EXPECT_FLOAT_EQ(uv[0], 1.5f);
    EXPECT_FALSE(store.polyPointValue(rebuilt[1], p[5], VH_VMAP_TXUV, "UV", uv));

    // Edge Weight: the kept corners keep theirs, and in each polygon the new
    // point carries the weight of the corner before it, so the split edge
    // keeps its weight on both halves on both sides.
    struct Expect {
        int poly;
        VhPointID point;
        float weight;
    } weights[] = {
        {0, p[0], 1 / 8.f}, {0, p[3], 2 / 8.f}, {0, p[4], 3 / 8.f}, {0, n, 3 / 8.f},    {0, p[1], 4 / 8.f},
        {1, p[1], 1 / 8.f}, {1, n, 1 / 8.f},    {1, p[4], 2 / 8.f}, {1, p[5], 3 / 8.f}, {1, p[2], 4 / 8.f},
    };
    for (const Expect &e : weights) {
        float w = -1;
        ASSERT_TRUE(store.polyPointValue(rebuilt[e.poly], e.point, VH_VMAP_WGHT, "Edge Weight", &w)) << e.weight;
        EXPECT_FLOAT_EQ(w, e.weight);
    }
}

// The grid of the test above without the seam: UV (i / 2, j) is smooth
// across p1 - p4. A second map "Bare" has point values everywhere but at p4.
// A point n inserted into p1 - p4 at t = 0.25; q0 is rebuilt around it and
// q1 is split along the new diagonal n - p5 into (n, p4, p5) and
// (p5, p2, p1, n), as Add Points' Split mode does.
TEST(CarryAttributes, SmoothUVAnEndWithoutValueAndANewDiagonal)
{
    MeshStore store;
    gStore = &store;
    vhmesh::FixtureOptions o;
    o.uv = o.edgeWeight = true;
    const vhmesh::FixtureMesh g = vhmesh::buildGrid(store, 2, 1, 1.0, o);
    const VhPointID *p = g.points.data();
    for (int i = 0; i < 6; ++i) {
        const float bare[2] = {(float)i, 0.5f};
        if (i != 4) {
            ASSERT_TRUE(store.setPointValue(p[i], VH_VMAP_TXUV, "Bare", 2, bare));
        }
    }

    VhMeshEditOp *op = store.beginBuild();
    AttributeMaps maps = {};
    ASSERT_TRUE(readAttributeMaps(&maps, op, &kObjects));
    ASSERT_EQ(maps.uvCount, 2);
    const double t = 0.25;
    double a[3], b[3], pos[3];
    store.pointPosition(p[1], a);
    store.pointPosition(p[4], b);
    for (int k = 0; k < 3; ++k) pos[k] = a[k] + (b[k] - a[k]) * t;
    const VhPointID n = addInsertedPoint(op, pos, p[1], p[4], t);
    ASSERT_NE(n, nullptr);
    InsertedPointUV memory = {};
    ASSERT_TRUE(beginInsertedPointUV(&memory, &maps));

    // q0 = (p0, p3, p4, p1) rebuilt as (p0, p3, p4, n, p1).
    const VhPolygonID q0 = g.polygons[0], q1 = g.polygons[1];
    const VhPointID q0Corners[4] = {p[0], p[3], p[4], p[1]};
    const VhPointID rebuiltCorners[5] = {p[0], p[3], p[4], n, p[1]};
    const VhPolygonID rebuilt = addCarriedPolygon(op, VH_POLY_FACE, "Default", nullptr, 5, rebuiltCorners);
    ASSERT_NE(rebuilt, nullptr);
    copyCornerValues(op, &maps, q0, q0Corners, rebuilt, q0Corners, 4, nullptr);
    carryInsertedPointUV(op, &maps, &memory, n, p[1], p[4], t, q0, &rebuilt, 1);
    carryInsertedPointEdgeWeight(op, &maps, n, p[4], q0, rebuilt, false);
    clearAndRemovePolygon(op, &maps, q0, 4, q0Corners);

    // q1 = (p1, p4, p5, p2) split along n - p5. Each half's corner that
    // starts the diagonal (p5 in the first, n in the second) gets no Edge
    // Weight; n starts half of p1 -> p4 in the first and takes its weight.
    const VhPointID firstCorners[3] = {n, p[4], p[5]};
    const VhPointID secondCorners[4] = {p[5], p[2], p[1], n};
    VhPolygonID halves[2] = {addCarriedPolygon(op, VH_POLY_FACE, "Default", nullptr, 3, firstCorners),
                             addCarriedPolygon(op, VH_POLY_FACE, "Default", nullptr, 4, secondCorners)};
    ASSERT_NE(halves[0], nullptr);
    ASSERT_NE(halves[1], nullptr);
    const VhPointID firstKept[2] = {p[4], p[5]};
    const unsigned char firstClear[2] = {0, 1};
    copyCornerValues(op, &maps, q1, firstKept, halves[0], firstKept, 2, firstClear);
    const VhPointID secondKept[3] = {p[5], p[2], p[1]};
    copyCornerValues(op, &maps, q1, secondKept, halves[1], secondKept, 3, nullptr);
    carryInsertedPointUV(op, &maps, &memory, n, p[1], p[4], t, q1, halves, 2);
    carryInsertedPointEdgeWeight(op, &maps, n, p[1], q1, halves[0], false);
    carryInsertedPointEdgeWeight(op, &maps, n, p[1], q1, halves[1], true);
    const VhPointID q1Corners[4] = {p[1], p[4], p[5], p[2]};
    clearAndRemovePolygon(op, &maps, q1, 4, q1Corners);

    endInsertedPointUV(&memory);
    freeAttributeMaps(&maps);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    store.accept();
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    EXPECT_TRUE(store.violations().empty());

    // Smooth UV: the new point has its point value and no per-polygon one.
    float uv[2];
    ASSERT_TRUE(store.pointValue(n, VH_VMAP_TXUV, "UV", uv));
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
    for (VhPolygonID poly : {rebuilt, halves[0], halves[1]}) {
        EXPECT_FALSE(store.polyPointValue(poly, n, VH_VMAP_TXUV, "UV", uv));
        // An end without a value: none at all in that map.
        EXPECT_FALSE(store.polyPointValue(poly, n, VH_VMAP_TXUV, "Bare", uv));
    }
    EXPECT_FALSE(store.pointValue(n, VH_VMAP_TXUV, "Bare", uv));

    struct Expect {
        VhPolygonID poly;
        VhPointID point;
        bool has;
        float weight;
    } weights[] = {
        {.poly = rebuilt, .point = p[4], .has = true, .weight = 3 / 8.f},
        {.poly = rebuilt, .point = n, .has = true, .weight = 3 / 8.f},
        {.poly = rebuilt, .point = p[1], .has = true, .weight = 4 / 8.f},
        {.poly = halves[0], .point = n, .has = true, .weight = 1 / 8.f},
        {.poly = halves[0], .point = p[4], .has = true, .weight = 2 / 8.f},
        {.poly = halves[0], .point = p[5], .has = false, .weight = 0},
        {.poly = halves[1], .point = p[5], .has = true, .weight = 3 / 8.f},
        {.poly = halves[1], .point = p[2], .has = true, .weight = 4 / 8.f},
        {.poly = halves[1], .point = p[1], .has = true, .weight = 1 / 8.f},
        {.poly = halves[1], .point = n, .has = false, .weight = 0},
    };
    for (const Expect &e : weights) {
        float w = -1;
        ASSERT_EQ(store.polyPointValue(e.poly, e.point, VH_VMAP_WGHT, "Edge Weight", &w), e.has) << e.weight;
        if (e.has) {
            EXPECT_FLOAT_EQ(w, e.weight);
        }
    }
}

// The grid of the test above: q0 = (p0, p3, p4, p1), q1 = (p1, p4, p5, p2).
struct SeamGrid {
    MeshStore store;
    vhmesh::FixtureMesh g;
    SeamGrid()
    {
        gStore = &store;
        vhmesh::FixtureOptions o;
        o.uv = o.uvSeam = o.edgeWeight = true;
        g = vhmesh::buildGrid(store, 2, 1, 1.0, o);
    }
    VhPointID p(int i) const { return g.points[i]; }
    VhPolygonID q(int i) const { return g.polygons[i]; }
};

// Both quads joined into one hexagon (p0, p3, p4, p5, p2, p1), as a merge
// does: each corner takes its values from the quad it came from, so the
// seam's per-polygon UVs and every edge's weight survive.
TEST(CarryAttributes, EachCornerFromItsOwnSourcePolygon)
{
    SeamGrid m;
    VhMeshEditOp *op = m.store.beginBuild();
    AttributeMaps maps = {};
    ASSERT_TRUE(readAttributeMaps(&maps, op, &kObjects));
    const VhPointID corners[6] = {m.p(0), m.p(3), m.p(4), m.p(5), m.p(2), m.p(1)};
    const VhPolygonID sources[6] = {m.q(0), m.q(0), m.q(1), m.q(1), m.q(1), m.q(1)};
    const VhPolygonID joined = addCarriedPolygon(op, VH_POLY_FACE, "Default", nullptr, 6, corners);
    ASSERT_NE(joined, nullptr);
    copyCornerValuesPerCorner(op, &maps, sources, corners, joined, corners, 6, nullptr);
    freeAttributeMaps(&maps);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(m.store.endBuild());
    m.store.accept();
    EXPECT_TRUE(m.store.violations().empty());

    struct Expect {
        int point;
        bool hasUV;
        float u, v;
        float weight; // corner k of its source has (k + 1) / 8
    } expects[] = {
        {0, false, 0, 0, 1 / 8.f}, {3, false, 0, 0, 2 / 8.f}, {4, true, 1.5f, 1, 2 / 8.f},
        {5, false, 0, 0, 3 / 8.f}, {2, false, 0, 0, 4 / 8.f}, {1, true, 1.5f, 0, 1 / 8.f},
    };
    for (const Expect &e : expects) {
        float uv[2] = {-1, -1}, w = -1;
        ASSERT_EQ(m.store.polyPointValue(joined, m.p(e.point), VH_VMAP_TXUV, "UV", uv), e.hasUV) << e.point;
        if (e.hasUV) {
            EXPECT_FLOAT_EQ(uv[0], e.u) << e.point;
            EXPECT_FLOAT_EQ(uv[1], e.v) << e.point;
        }
        ASSERT_TRUE(m.store.polyPointValue(joined, m.p(e.point), VH_VMAP_WGHT, "Edge Weight", &w)) << e.point;
        EXPECT_FLOAT_EQ(w, e.weight) << e.point;
    }
}

// Clearing alone leaves the polygon in place, so that the tool can set its
// points to a pivot before it removes it.
TEST(CarryAttributes, ClearingLeavesThePolygonForThePivotStep)
{
    SeamGrid m;
    VhMeshEditOp *op = m.store.beginBuild();
    AttributeMaps maps = {};
    ASSERT_TRUE(readAttributeMaps(&maps, op, &kObjects));
    const std::vector<VhPointID> corners = m.store.polygonCorners(m.q(1));
    clearPolygonValues(op, &maps, m.q(1), (int)corners.size(), corners.data());
    ASSERT_TRUE(m.store.isLivePolygon(m.q(1)));
    EXPECT_EQ(m.store.polygonCorners(m.q(1)), corners);
    for (VhPointID c : corners) {
        float v[2];
        EXPECT_FALSE(m.store.polyPointValue(m.q(1), c, VH_VMAP_TXUV, "UV", v));
        EXPECT_FALSE(m.store.polyPointValue(m.q(1), c, VH_VMAP_WGHT, "Edge Weight", v));
    }
    // The other quad keeps its values.
    float w;
    EXPECT_TRUE(m.store.polyPointValue(m.q(0), m.p(0), VH_VMAP_WGHT, "Edge Weight", &w));
    VhPointID scratch[4];
    collapseAndRemovePolygon(op, m.q(1), (int)corners.size(), m.p(0), scratch);
    freeAttributeMaps(&maps);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(m.store.endBuild());
    m.store.accept();
    EXPECT_TRUE(m.store.violations().empty());
    EXPECT_FALSE(m.store.isLivePolygon(m.q(1)));
}

// The edit operation as the removal uses it: every per-polygon write and
// every removal, in order, passed on to the store.
struct RemovalCall {
    VhPolygonID poly;
    VhPointID point; // null for the removal
    std::string map; // empty for the removal
    bool cleared;    // a null value written
};
std::vector<RemovalCall> *gRemovalCalls = nullptr;
VhMeshEditOp *gRealOp = nullptr;
int recordVPSet(VhEditState s, VhPointID point, VhPolygonID poly, uint32_t type, const char *name, int dim,
                const float *values)
{
    gRemovalCalls->push_back({poly, point, name, values == nullptr});
    return gRealOp->pointVPSet(s, point, poly, type, name, dim, values);
}
int recordRemPoly(VhEditState s, VhPolygonID poly)
{
    gRemovalCalls->push_back({poly, nullptr, "", false});
    return gRealOp->remPoly(s, poly);
}

// A polygon removed after being replaced first loses every corner's
// per-polygon UV and Edge Weight value, so that no value of it stays behind
// in the host's maps; only then does it go.
TEST(CarryAttributes, RemovalClearsEveryCornerFirst)
{
    SeamGrid m;
    std::vector<RemovalCall> calls;
    gRemovalCalls = &calls;
    gRealOp = m.store.beginBuild();
    VhMeshEditOp op = *gRealOp;
    op.pointVPSet = recordVPSet;
    op.remPoly = recordRemPoly;
    AttributeMaps maps = {};
    ASSERT_TRUE(readAttributeMaps(&maps, &op, &kObjects));
    const std::vector<VhPointID> corners = m.store.polygonCorners(m.q(1));
    clearAndRemovePolygon(&op, &maps, m.q(1), (int)corners.size(), corners.data());
    freeAttributeMaps(&maps);
    gRealOp->done(gRealOp->state, 0, 0);
    EXPECT_TRUE(m.store.endBuild());
    m.store.accept();
    EXPECT_TRUE(m.store.violations().empty());
    EXPECT_FALSE(m.store.isLivePolygon(m.q(1)));

    ASSERT_EQ(calls.size(), 2 * corners.size() + 1);
    for (size_t i = 0; i < calls.size(); ++i) {
        const RemovalCall &c = calls[i];
        EXPECT_EQ(c.poly, m.q(1)) << i;
        if (i + 1 == calls.size()) {
            EXPECT_EQ(c.point, nullptr) << "the removal comes last";
            continue;
        }
        EXPECT_TRUE(c.cleared) << i;
        EXPECT_EQ(c.map, i < corners.size() ? "UV" : "Edge Weight") << i;
        EXPECT_EQ(c.point, corners[i % corners.size()]) << i;
    }
    gRemovalCalls = nullptr;
    gRealOp = nullptr;
}

// Maps of one to four components: the corner copy carries every component,
// and a corner's value is read whole, per polygon before the point's own.
TEST(CarryAttributes, MapsOfEveryDimension)
{
    struct Map {
        uint32_t type;
        const char *name;
        int dim;
    } kinds[] = {
        {VH_VMAP_WGHT, "Weight", 1},
        {VH_VMAP_TXUV, "Texture", 2},
        {VH_VMAP_RGB, "Colour", 3},
        {VH_VMAP_RGBA, "Colour A", 4},
    };
    for (const Map &k : kinds) {
        MeshStore store;
        std::vector<VhPointID> p;
        for (int i = 0; i < 4; ++i) {
            const double pos[3] = {(double)(i % 2), (double)(i / 2), 0};
            p.push_back(store.addPoint(1, pos));
        }
        const VhPolygonID quad = store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[3], p[2]});
        // Corner 0 has a per-polygon value and an own value, corner 1 only an
        // own value, corners 2 and 3 none.
        const float perPolygon[4] = {0.25f, 0.5f, 0.75f, 1.0f}, own[4] = {-1, -2, -3, -4};
        ASSERT_TRUE(store.setPointValue(p[0], k.type, k.name, k.dim, own));
        ASSERT_TRUE(store.setPointValue(p[1], k.type, k.name, k.dim, own));
        ASSERT_TRUE(store.setPolyPointValue(quad, p[0], k.type, k.name, k.dim, perPolygon));

        VhMeshEditOp *op = store.beginBuild();
        const VhVMapHandle handle = op->selectVMap(op->state, nullptr, k.type, k.name);
        ASSERT_NE(handle, nullptr);
        struct Read {
            int point;
            CornerValueKind kind;
            const float *value;
        } reads[] = {
            {0, kCornerValuePerPolygon, perPolygon}, {1, kCornerValueOwn, own}, {2, kCornerValueNone, nullptr}};
        for (const Read &r : reads) {
            float value[kMaxMapDimension] = {9, 9, 9, 9};
            EXPECT_EQ(readCornerValue(op, p[r.point], quad, value), r.kind) << k.name << " " << r.point;
            for (int c = 0; c < kMaxMapDimension; ++c)
                EXPECT_EQ(value[c], r.value && c < k.dim ? r.value[c] : 0.0f) << k.name << " " << r.point << " " << c;
        }

        const VhPointID tri[3] = {p[0], p[1], p[2]};
        const VhPolygonID copy = op->addPoly(op->state, VH_POLY_FACE, nullptr, "Default", 3, tri);
        const CarriedMap map = {handle, k.type, k.name, k.dim};
        const VhPolygonID source = quad;
        copyMapCornerValues(op, &map, &source, 0, tri, copy, tri, 3, nullptr);
        op->done(op->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
        store.accept();
        EXPECT_TRUE(store.violations().empty()) << k.name;
        float got[4] = {9, 9, 9, 9};
        ASSERT_TRUE(store.polyPointValue(copy, p[0], k.type, k.name, got)) << k.name;
        for (int c = 0; c < k.dim; ++c) EXPECT_EQ(got[c], perPolygon[c]) << k.name << " " << c;
        EXPECT_FALSE(store.polyPointValue(copy, p[1], k.type, k.name, got)) << k.name;
    }
}

} // namespace
