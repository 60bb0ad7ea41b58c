// Carrying type, surface, smoothing group, UV and edge weights to polygons
// rebuilt around a point inserted into a shared edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/touch/attributes.h"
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
        {0, p[0], 1 / 8.f}, {0, p[3], 2 / 8.f}, {0, p[4], 3 / 8.f}, {0, n, 3 / 8.f}, {0, p[1], 4 / 8.f},
        {1, p[1], 1 / 8.f}, {1, n, 1 / 8.f},    {1, p[4], 2 / 8.f}, {1, p[5], 3 / 8.f}, {1, p[2], 4 / 8.f},
    };
    for (const Expect &e : weights) {
        float w = -1;
        ASSERT_TRUE(store.polyPointValue(rebuilt[e.poly], e.point, VH_VMAP_WGHT, "Edge Weight", &w)) << e.weight;
        EXPECT_FLOAT_EQ(w, e.weight);
    }
}

} // namespace
