// VRK Unweld through the stand-in host's sessions on a 2 by 2 grid: an
// alternate-button drag near the middle point of one quad detaches that
// quad's corner onto a new point carrying the corner's point values, and a
// click there without a drag detaches nothing; a corner of one quad only is
// moved instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drag_session.h"

namespace {

using dragtest::at;
using dragtest::cornerValue;
using dragtest::DragSession;
using dragtest::expectAt;
using dragtest::pointValue;
using dragtest::V3;
using vhmesh::FixtureMesh;
using vhmesh::FixtureOptions;
using vhmesh::MeshStore;

constexpr int kBackground = 2;
const char *const kUV = vhmesh::kFixtureUvMap;
const char *const kEW = vhmesh::kFixtureEdgeWeightMap;
const char *const kWeight = vhmesh::kFixtureWeightMap;

FixtureMesh mappedGrid(MeshStore &store)
{
    FixtureOptions o;
    o.uv = o.uvSeam = o.weight = o.edgeWeight = true;
    return vhmesh::buildGrid(store, 2, 2, 1.0, o);
}

// Every per-polygon Edge Weight value of the grid's polygons, by polygon
// and corner.
std::vector<std::vector<std::vector<float>>> edgeWeights(const MeshStore &store, const FixtureMesh &g)
{
    std::vector<std::vector<std::vector<float>>> out;
    for (VhPolygonID q : g.polygons) {
        out.emplace_back();
        if (!store.isLivePolygon(q)) continue;
        for (VhPointID p : store.polygonCorners(q)) out.back().push_back(cornerValue(store, q, p, VH_VMAP_WGHT, kEW));
    }
    return out;
}

// The middle point K of the grid is shared by four quads. An alternate
// drag pressed inside the upper right quad W near K gives W a new point
// made from K (with K's weight, and the UV K had in W as its own), moved
// by the drag or onto the background; the other quads keep K; the Edge
// Weight of W's two edges at the new point is cleared on both sides of
// each edge, and nowhere else.
TEST(UnweldSession, DetachingACornerOfOneQuad)
{
    struct Case {
        const char *name;
        bool fromBelow;  // a perspective camera under the grid: W faces away
        bool background; // a background plane at y = -0.5
    } const cases[] = {
        {"seen from above", false, false},
        {"seen from below", true, false},
        {"onto the background", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        const FixtureMesh g = mappedGrid(store);
        if (c.background) {
            store.defineLayer(kBackground, false);
            std::vector<VhPointID> pts;
            const double xz[4][2] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
            for (const auto &v : xz) {
                const double p[3] = {v[0], -0.5, v[1]};
                pts.push_back(store.addPoint(kBackground, p));
            }
            store.addPolygon(kBackground, VH_POLY_FACE, pts);
        }
        const VhPointID K = g.points[4];
        const VhPolygonID W = g.polygons[3];
        const std::vector<VhPointID> corners = store.polygonCorners(W);
        const size_t a = std::find(corners.begin(), corners.end(), K) - corners.begin();
        ASSERT_LT(a, corners.size());
        const std::vector<float> uvInW = cornerValue(store, W, K, VH_VMAP_TXUV, kUV);
        ASSERT_EQ(uvInW.size(), 2u); // W lies on the seam side
        auto ewBefore = edgeWeights(store, g);

        if (c.fromBelow) {
            const double camera[3] = {1.3, -6, 1.2}, target[3] = {1, 0, 1}, up[3] = {0, 0, 1};
            s.perspectiveView(camera, target, up);
        } else {
            s.topView(1, 1);
        }
        s.activate("VRK Unweld");
        const auto press = s.pixel({1.1, 0, 1.1});
        EXPECT_EQ(s.session.press(press.first, press.second, VH_EVF_ALTERNATE), 1);
        s.session.drag(press.first + 30, press.second - 30);
        const V3 d = s.lastDelta();
        const V3 k = at(store, K);
        V3 want = {k.x + d.x, c.background ? -0.5 : k.y + d.y, k.z + d.z};

        // While dragging, W's two edges at the corner are drawn to the new point.
        const std::vector<vhost::DrawCall> &draw = s.session.lastDraw();
        ASSERT_EQ(draw.size(), 4u);
        for (int line = 0; line < 2; ++line) {
            EXPECT_EQ(draw[line * 2].kind, vhost::DrawCall::MoveTo);
            EXPECT_EQ(draw[line * 2 + 1].kind, vhost::DrawCall::LineTo);
            EXPECT_NEAR(draw[line * 2 + 1].pos[0], want.x, 1e-6);
            EXPECT_NEAR(draw[line * 2 + 1].pos[2], want.z, 1e-6);
        }
        s.session.release(press.first + 30, press.second - 30);
        EXPECT_TRUE(s.accepted());
        s.finish();

        EXPECT_FALSE(store.isLivePolygon(W));
        EXPECT_TRUE(store.isLivePoint(K));
        for (int q = 0; q < 3; ++q) {
            const std::vector<VhPointID> cs = store.polygonCorners(g.polygons[q]);
            EXPECT_NE(std::find(cs.begin(), cs.end(), K), cs.end()) << q;
        }
        const std::vector<VhPointID> fresh = dragtest::newPoints(store, g.points);
        ASSERT_EQ(fresh.size(), 1u);
        const VhPointID X = fresh[0];
        expectAt(store, X, want);
        EXPECT_EQ(pointValue(store, X, VH_VMAP_WGHT, kWeight), pointValue(store, K, VH_VMAP_WGHT, kWeight));
        EXPECT_EQ(pointValue(store, X, VH_VMAP_TXUV, kUV), uvInW);

        const std::vector<VhPolygonID> made = dragtest::newPolygons(store, g.polygons);
        ASSERT_EQ(made.size(), 1u);
        std::vector<VhPointID> rebuilt = corners;
        rebuilt[a] = X;
        ASSERT_EQ(store.polygonCorners(made[0]), rebuilt);
        EXPECT_TRUE(cornerValue(store, made[0], X, VH_VMAP_TXUV, kUV).empty());
        const size_t n = corners.size();
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(j);
            const bool cleared = j == a || j == (a + n - 1) % n;
            EXPECT_EQ(cornerValue(store, made[0], rebuilt[j], VH_VMAP_WGHT, kEW),
                      cleared ? std::vector<float>{} : ewBefore[3][j]);
        }
        // Across W's two edges at K: the neighbours' weights of those edges go.
        const auto ewAfter = edgeWeights(store, g);
        int clearedAcross = 0;
        for (int q = 0; q < 3; ++q) {
            const std::vector<VhPointID> cs = store.polygonCorners(g.polygons[q]);
            for (size_t j = 0; j < cs.size(); ++j) {
                const VhPointID next = cs[(j + 1) % cs.size()];
                const bool alongW = (cs[j] == K || next == K) && std::find(corners.begin(), corners.end(),
                                                                           cs[j] == K ? next : cs[j]) != corners.end();
                if (alongW) {
                    EXPECT_TRUE(ewAfter[q][j].empty()) << q << " " << j;
                    ++clearedAcross;
                } else {
                    EXPECT_EQ(ewAfter[q][j], ewBefore[q][j]) << q << " " << j;
                }
            }
        }
        EXPECT_EQ(clearedAcross, 2);
    }
}

// The grid's corner point belongs to the upper right quad alone: the same
// drag moves it, and the quad keeps it.
TEST(UnweldSession, ACornerOfOnePolygonOnlyMoves)
{
    DragSession s;
    MeshStore &store = s.store();
    const FixtureMesh g = mappedGrid(store);
    s.topView(1, 1);
    s.activate("VRK Unweld");
    const auto press = s.pixel({1.9, 0, 1.9});
    s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
    s.session.drag(press.first + 30, press.second - 30);
    s.session.release(press.first + 30, press.second - 30);
    EXPECT_TRUE(s.accepted());
    s.finish();
    EXPECT_TRUE(dragtest::newPolygons(store, g.polygons).empty());
    EXPECT_TRUE(dragtest::newPoints(store, g.points).empty());
    expectAt(store, g.points[8], {2.3, 0, 2.3});
    for (int k = 0; k < 8; ++k) {
        const V3 p = at(store, g.points[k]);
        EXPECT_EQ(p.x, (double)(k % 3));
        EXPECT_EQ(p.z, (double)(k / 3));
    }
}

// An alternate click near a shared corner that is released without a drag,
// or dragged back to where it started, detaches nothing, draws nothing and
// accepts nothing; a drag pressed there afterwards still detaches it.
TEST(UnweldSession, ACornerClickWithoutADragDetachesNothing)
{
    const std::vector<std::vector<std::pair<int, int>>> paths = {{}, {{30, -30}, {0, 0}}};
    for (const auto &path : paths) {
        SCOPED_TRACE(path.size());
        DragSession s;
        MeshStore &store = s.store();
        const FixtureMesh g = mappedGrid(store);
        s.topView(1, 1);
        s.activate("VRK Unweld");
        const std::string before = vhmesh::describeMesh(store);
        const auto press = s.pixel({1.1, 0, 1.1});
        s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
        for (const auto &step : path) s.session.drag(press.first + step.first, press.second + step.second);
        EXPECT_TRUE(s.session.lastDraw().empty());
        s.session.release(press.first, press.second);
        EXPECT_FALSE(s.accepted());
        EXPECT_EQ(vhmesh::describeMesh(store), before);

        s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
        s.session.drag(press.first + 30, press.second - 30);
        s.session.release(press.first + 30, press.second - 30);
        EXPECT_TRUE(s.accepted());
        s.finish();
        EXPECT_FALSE(store.isLivePolygon(g.polygons[3]));
        EXPECT_EQ(dragtest::newPoints(store, g.points).size(), 1u);
        EXPECT_EQ(dragtest::newPolygons(store, g.polygons).size(), 1u);
    }
}

// An alternate press with no polygon under it, or with no corner of the
// polygon under it within 20 pixels, grabs nothing.
TEST(UnweldSession, APressFarFromEveryCornerGrabsNothing)
{
    for (V3 where : {V3{3, 0, 3}, V3{0.5, 0, 0.5}}) {
        DragSession s;
        mappedGrid(s.store());
        s.topView(1, 1);
        s.activate("VRK Unweld");
        const std::string before = vhmesh::describeMesh(s.store());
        const auto press = s.pixel(where);
        s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
        s.session.drag(press.first + 30, press.second);
        s.session.release(press.first + 30, press.second);
        EXPECT_FALSE(s.accepted());
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
    }
}

} // namespace
