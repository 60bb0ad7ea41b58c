// Vertex-map values on the polygons of a cut, in both orders the tools run
// the rules and with both ways of reaching a map: a UV seam, UV maps with
// corners that have no value, Edge Weight on rungs and tips, and colour
// maps with and without per-polygon values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "band_fixtures.h"
#include "band_run.h"

namespace {

using band_test::BandRun;
using band_test::Fixture;
using vhmesh::MeshStore;

constexpr float kExact = 1e-6f;

// The strip between triangles with rungs of height 1 (x = 0..3), maps:
//   "UV": point values (x / 3, y), apexes (-1/3, 0.5) and (4/3, 0.5); a
//     seam: quad 2 and the right triangle carry per-polygon values of
//     every corner shifted by +1 in u.
//   "Sparse": as "UV" but b_1 and t_3 have no value at all.
//   "Edge Weight": quad 1 (b1, b2, t2, t1) weights 0.1, 0.2, 0.3, 0.4;
//     the left triangle (apex, b0, t0) 0.5, 0.6, 0.7.
//   "Colour" (RGB) and "Colour A" (RGBA): point values from the position;
//     in quad 1, t1 carries a per-polygon colour (1, 0, 0) in "Colour";
//     in "Colour A" t1 carries its own value + 0.002 in two components and
//     b2 its own value + 0.01 in one.
struct MapStrip {
    MeshStore store;
    Fixture f;
    const std::vector<VhPointID> &p = f.points;

    MapStrip()
    {
        const double heights[4] = {1, 1, 1, 1};
        f = band_test::stripBetweenTriangles(store, heights);
        for (int i = 0; i < 10; ++i) {
            double pos[3];
            store.pointPosition(p[i], pos);
            const float uv[2] = {(float)(pos[0] / 3), (float)pos[1]};
            store.setPointValue(p[i], VH_VMAP_TXUV, "UV", 2, uv);
            if (i != 1 && i != 7) store.setPointValue(p[i], VH_VMAP_TXUV, "Sparse", 2, uv);
            const float rgb[3] = {(float)(pos[0] / 8 + 0.5), (float)(pos[1] / 2), 0.25f};
            const float rgba[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
            store.setPointValue(p[i], VH_VMAP_RGB, "Colour", 3, rgb);
            store.setPointValue(p[i], VH_VMAP_RGBA, "Colour A", 4, rgba);
        }
        for (VhPolygonID poly : {f.polygons[2], f.polygons[4]})
            for (VhPointID c : store.polygonCorners(poly))
                for (const char *map : {"UV", "Sparse"}) {
                    float uv[2];
                    if (!store.pointValue(c, VH_VMAP_TXUV, map, uv)) continue;
                    uv[0] += 1;
                    store.setPolyPointValue(poly, c, VH_VMAP_TXUV, map, 2, uv);
                }
        const std::vector<VhPointID> q1 = store.polygonCorners(f.polygons[1]);
        for (int k = 0; k < 4; ++k) setWeight(f.polygons[1], q1[k], 0.1f * (k + 1));
        const std::vector<VhPointID> left = store.polygonCorners(f.polygons[3]);
        for (int k = 0; k < 3; ++k) setWeight(f.polygons[3], left[k], 0.5f + 0.1f * k);
        const float red[3] = {1, 0, 0};
        store.setPolyPointValue(f.polygons[1], p[5], VH_VMAP_RGB, "Colour", 3, red);
        float a[4];
        store.pointValue(p[5], VH_VMAP_RGBA, "Colour A", a);
        a[0] += 0.002f;
        a[1] += 0.002f;
        store.setPolyPointValue(f.polygons[1], p[5], VH_VMAP_RGBA, "Colour A", 4, a);
        store.pointValue(p[2], VH_VMAP_RGBA, "Colour A", a);
        a[2] += 0.01f;
        store.setPolyPointValue(f.polygons[1], p[2], VH_VMAP_RGBA, "Colour A", 4, a);
    }
    void setWeight(VhPolygonID poly, VhPointID point, float w)
    {
        store.setPolyPointValue(poly, point, VH_VMAP_WGHT, "Edge Weight", 1, &w);
    }
};

// Which way the rules run and reach their maps.
struct Order {
    const char *name;
    BandMapAccess access;
    bool edgeWeightDuringCut; // each quad's weights right after it is made, the tips' in the tip rebuild
};

const Order kOrders[] = {
    {"by handle, weights during the cut", kBandMapByHandle, true},
    {"current map, weights after the tips", kBandMapCurrent, false},
};

BandMap mapOf(VhMeshEditOp *op, BandMapAccess access, uint32_t type, const char *name, int dim)
{
    BandMap m = {access, type, name, dim, nullptr};
    if (access == kBandMapByHandle) m.handle = op->selectVMap(op->state, nullptr, type, name);
    return m;
}

void cutWithMaps(BandRun &run, const Order &order)
{
    VhMeshEditOp *op = run.op;
    const BandMap weights = mapOf(op, order.access, VH_VMAP_WGHT, "Edge Weight", 1);
    const BandCutRule rule = {kBandPercent, 0.25, 0, false, kBandLinear, kBandSawEndMargin};
    cutBand(&run.mesh, op, &rule, order.edgeWeightDuringCut ? &weights : nullptr);
    remakeTipPolys(&run.mesh, op);
    if (!order.edgeWeightDuringCut) carryEdgeWeightOfQuads(op, &weights, &run.mesh);
    carryEdgeWeightOfTips(op, &weights, &run.mesh);
    for (const char *uv : {"UV", "Sparse"}) {
        const BandMap map = mapOf(op, order.access, VH_VMAP_TXUV, uv, 2);
        refineUVMapOfBand(op, &map, &run.mesh);
    }
    const BandMap rgba = mapOf(op, order.access, VH_VMAP_RGBA, "Colour A", 4);
    refineColourMapOfBand(op, &rgba, &run.mesh);
    const BandMap rgb = mapOf(op, order.access, VH_VMAP_RGB, "Colour", 3);
    refineColourMapOfBand(op, &rgb, &run.mesh);
    removeSourcePolygons(&run.mesh, op);
    run.finish();
}

class BandMaps : public ::testing::TestWithParam<Order> {
protected:
    MapStrip s;
    VhPointID np[4] = {}; // the new point on rung k (x = k)

    void SetUp() override
    {
        {
            BandRun run(s.store);
            ASSERT_TRUE(run.walk(s.f.polygons[1], 0));
            cutWithMaps(run, GetParam());
        }
        std::set<VhPointID> old(s.p.begin(), s.p.end());
        for (VhPointID q : s.store.points(VH_LAYERS_FG)) {
            if (old.count(q)) continue;
            double pos[3];
            s.store.pointPosition(q, pos);
            np[(int)std::lround(pos[0])] = q;
        }
        for (VhPointID q : np) ASSERT_TRUE(q);
    }

    // The new polygon with exactly these corners in this cyclic order.
    VhPolygonID polygon(const std::vector<VhPointID> &corners)
    {
        for (VhPolygonID poly : s.store.polygons(VH_LAYERS_FG)) {
            std::vector<VhPointID> c = s.store.polygonCorners(poly);
            if (c.size() != corners.size()) continue;
            for (size_t r = 0; r < c.size(); ++r) {
                if (c == corners) return poly;
                std::rotate(c.begin(), c.begin() + 1, c.end());
            }
        }
        ADD_FAILURE() << "no such polygon";
        return nullptr;
    }
    // The end-side and start-side halves of quad k.
    VhPolygonID firstHalf(int k) { return polygon({np[k], np[k + 1], s.p[4 + k + 1], s.p[4 + k]}); }
    VhPolygonID secondHalf(int k) { return polygon({np[k + 1], np[k], s.p[k], s.p[k + 1]}); }

    std::vector<float> own(VhPointID q, uint32_t type, const char *map)
    {
        float v[4];
        if (!s.store.pointValue(q, type, map, v)) return {};
        return std::vector<float>(v, v + s.store.vmapDimension(type, map));
    }
    std::vector<float> per(VhPolygonID poly, VhPointID q, uint32_t type, const char *map)
    {
        float v[4];
        if (!poly || !s.store.polyPointValue(poly, q, type, map, v)) return {};
        return std::vector<float>(v, v + s.store.vmapDimension(type, map));
    }
};

void expectValue(const std::vector<float> &got, const std::vector<float> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], kExact) << what << " [" << k << "]";
}

// Across the seam the new point keeps the UV of the quad before it and
// gets the seam's offset per polygon in the quads after it; elsewhere no
// per-polygon values are made.
TEST_P(BandMaps, UVSeamIsKept)
{
    const uint32_t T = VH_VMAP_TXUV;
    expectValue(own(np[0], T, "UV"), {0, 0.25f}, "first new point");
    expectValue(own(np[1], T, "UV"), {1.0f / 3, 0.25f}, "second new point");
    expectValue(own(np[2], T, "UV"), {2.0f / 3, 0.25f}, "new point on the seam rung");
    for (VhPolygonID half : {firstHalf(2), secondHalf(2)})
        expectValue(per(half, np[2], T, "UV"), {5.0f / 3, 0.25f}, "seam rung beyond the seam");
    for (int k = 0; k < 2; ++k)
        for (VhPolygonID half : {firstHalf(k), secondHalf(k)})
            for (VhPointID q : s.store.polygonCorners(half)) EXPECT_TRUE(per(half, q, T, "UV").empty());
    // Corners keep their per-polygon values in the half that keeps them.
    expectValue(per(firstHalf(2), s.p[6], T, "UV"), {5.0f / 3, 1}, "t2 beyond the seam");
    expectValue(per(secondHalf(2), s.p[3], T, "UV"), {2, 0}, "b3 beyond the seam");
    expectValue(own(np[3], T, "UV"), {2, 0.25f}, "last new point, first reached beyond the seam");
    // The tips' new points interpolate from the rungs' starts: the same
    // values as their own, so none per polygon.
    const VhPolygonID rightTip = polygon({s.p[9], s.p[7], np[3], s.p[3]});
    expectValue(per(rightTip, s.p[9], T, "UV"), {7.0f / 3, 0.5f}, "apex of the right tip");
    EXPECT_TRUE(per(rightTip, np[3], T, "UV").empty());
    const VhPolygonID leftTip = polygon({s.p[8], s.p[0], np[0], s.p[4]});
    EXPECT_TRUE(per(leftTip, np[0], T, "UV").empty());
}

// A corner without a value spoils only the new point on its own rung: the
// other rung of its quad is still interpolated and the quad's per-polygon
// values are carried, and a new point whose rung ends both have values
// always gets one.
TEST_P(BandMaps, UVCornerWithoutValueSpoilsOnlyItsRung)
{
    const uint32_t T = VH_VMAP_TXUV;
    expectValue(own(np[0], T, "Sparse"), {0, 0.25f}, "first new point, its quad has a corner without value");
    EXPECT_TRUE(own(np[1], T, "Sparse").empty());
    for (VhPolygonID half : {firstHalf(0), secondHalf(0), firstHalf(1), secondHalf(1)})
        EXPECT_TRUE(per(half, np[1], T, "Sparse").empty());
    expectValue(own(np[2], T, "Sparse"), {2.0f / 3, 0.25f}, "seam rung before the seam");
    for (VhPolygonID half : {firstHalf(2), secondHalf(2)})
        expectValue(per(half, np[2], T, "Sparse"), {5.0f / 3, 0.25f},
                    "seam rung in a quad with a corner without value");
    expectValue(per(firstHalf(2), s.p[6], T, "Sparse"), {5.0f / 3, 1}, "t2 carried");
    expectValue(per(secondHalf(2), s.p[2], T, "Sparse"), {5.0f / 3, 0}, "b2 carried");
    EXPECT_TRUE(own(np[3], T, "Sparse").empty());
}

// Edge weights: both halves of each rung keep the rung's weight, the sides
// theirs, the new edge none; a tip's new point continues the split side.
TEST_P(BandMaps, EdgeWeightsFollowTheEdges)
{
    const uint32_t W = VH_VMAP_WGHT;
    const char *E = "Edge Weight";
    const VhPolygonID q1 = firstHalf(1), q2 = secondHalf(1);
    expectValue(per(q1, s.p[5], W, E), {0.4f}, "t1: upper half of rung A");
    expectValue(per(q2, np[1], W, E), {0.4f}, "new point: lower half of rung A");
    expectValue(per(q2, s.p[1], W, E), {0.1f}, "b1: bottom side");
    expectValue(per(q1, np[2], W, E), {0.2f}, "new point: upper half of rung B");
    expectValue(per(q2, s.p[2], W, E), {0.2f}, "b2: lower half of rung B");
    expectValue(per(q1, s.p[6], W, E), {0.3f}, "t2: top side");
    EXPECT_TRUE(per(q1, np[1], W, E).empty()) << "the new edge";
    EXPECT_TRUE(per(q2, np[2], W, E).empty()) << "the new edge";
    const VhPolygonID leftTip = polygon({s.p[8], s.p[0], np[0], s.p[4]});
    expectValue(per(leftTip, s.p[8], W, E), {0.5f}, "apex");
    expectValue(per(leftTip, s.p[0], W, E), {0.6f}, "b0: lower half of the split side");
    expectValue(per(leftTip, np[0], W, E), {0.6f}, "new point: upper half of the split side");
    expectValue(per(leftTip, s.p[4], W, E), {0.7f}, "t0");
    for (VhPolygonID half : {firstHalf(0), secondHalf(0)})
        for (VhPointID q : s.store.polygonCorners(half)) EXPECT_TRUE(per(half, q, W, E).empty());
}

// Colours: per-polygon values only where a rung end carries one, kept
// when the blend differs from the new point's own colour by more than the
// threshold summed over the components.
TEST_P(BandMaps, ColoursOnlyWherePerPolygonValuesExist)
{
    const VhPolygonID q1 = firstHalf(1), q2 = secondHalf(1);
    // "Colour": t1 red in quad 1 only.
    for (VhPolygonID half : {q1, q2}) {
        const std::vector<float> o = own(np[1], VH_VMAP_RGB, "Colour");
        float b1[3];
        s.store.pointValue(s.p[1], VH_VMAP_RGB, "Colour", b1);
        expectValue(per(half, np[1], VH_VMAP_RGB, "Colour"),
                    {b1[0] + 0.25f * (1 - b1[0]), b1[1] + 0.25f * (0 - b1[1]), b1[2] + 0.25f * (0 - b1[2])},
                    "new point next to the red corner");
        ASSERT_EQ(o.size(), 3u);
    }
    expectValue(per(q1, s.p[5], VH_VMAP_RGB, "Colour"), {1, 0, 0}, "red corner carried");
    for (int k : {0, 2})
        for (VhPolygonID half : {firstHalf(k), secondHalf(k)})
            for (VhPointID q : s.store.polygonCorners(half)) EXPECT_TRUE(per(half, q, VH_VMAP_RGB, "Colour").empty());
    // "Colour A": a quarter of 0.004 summed at the t1 rung (no value), three
    // quarters of 0.01 at the b2 rung (a value).
    for (VhPolygonID half : {q1, q2}) {
        EXPECT_TRUE(per(half, np[1], VH_VMAP_RGBA, "Colour A").empty());
        EXPECT_EQ(per(half, np[2], VH_VMAP_RGBA, "Colour A").size(), 4u);
    }
    for (VhPolygonID half : {firstHalf(2), secondHalf(2)})
        EXPECT_TRUE(per(half, np[2], VH_VMAP_RGBA, "Colour A").empty());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, BandMaps, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<Order> &info) {
                             return info.param.access == kBandMapByHandle ? std::string("ByHandle")
                                                                          : std::string("CurrentMap");
                         });

} // namespace
