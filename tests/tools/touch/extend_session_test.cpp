// VRK Extend through the stand-in host's sessions on open grids seen from
// above: extruding a border edge (onto a background plane or not), a click
// that drags nothing, welding border points with their UV and Edge Weight
// values, and points hidden behind nearer polygons in perspective.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

// A background square at height y under the whole scene.
void addBackgroundPlane(MeshStore &store, double y)
{
    store.defineLayer(kBackground, false);
    const double c[4][2] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
    std::vector<VhPointID> pts;
    for (const auto &xz : c) {
        const double p[3] = {xz[0], y, xz[1]};
        pts.push_back(store.addPoint(kBackground, p));
    }
    store.addPolygon(kBackground, VH_POLY_FACE, pts);
}

// A background grid of quads of side `cell` at height y under the scene,
// sharing their corners, with lines at x = offsetX + i * cell and
// z = i * cell.
void addBackgroundGrid(MeshStore &store, double y, double cell, double offsetX)
{
    store.defineLayer(kBackground, false);
    const int n = (int)std::lround(4 / cell);
    std::vector<VhPointID> pts;
    for (int i = 0; i <= 2 * n; ++i)
        for (int j = 0; j <= 2 * n; ++j) {
            const double p[3] = {offsetX + (i - n) * cell, y, (j - n) * cell};
            pts.push_back(store.addPoint(kBackground, p));
        }
    auto at = [n, &pts](int i, int j) { return pts[(size_t)(i * (2 * n + 1) + j)]; };
    for (int i = 0; i < 2 * n; ++i)
        for (int j = 0; j < 2 * n; ++j)
            store.addPolygon(kBackground, VH_POLY_FACE, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
}

bool edgeIsShared(const MeshStore &store, VhPointID a, VhPointID b)
{
    const VhEdgeID e = store.findEdge(a, b);
    return e && store.edgePolygons(e).size() >= 2;
}

// Dragging the bottom border edge of a 2 by 2 PTCH grid with the alternate
// button adds one quad on the edge, turned the same way as the grid, with
// the first polygon's type, surface and smoothing group and no map values;
// its new points follow the drag, or land on the background, also where
// they end exactly on its grid lines or corners.
TEST(ExtendSession, DraggingABorderEdgeExtrudesOneQuad)
{
    enum Background { NONE, PLANE, GRID };
    struct Case {
        const char *name;
        Background background;
        double cell, offsetX; // of a GRID background
        bool useBG;
        double y; // height of the new points
    } const cases[] = {
        {"no background", NONE, 0, 0, true, 0.0},
        {"onto the background plane", PLANE, 0, 0, true, -0.25},
        {"Use BG Mesh off", PLANE, 0, 0, false, 0.0},
        {"onto grid lines running up the screen", GRID, 1.0, 0.0, true, -0.25},
        {"onto level grid lines", GRID, 0.5, 0.25, true, -0.25},
        {"onto grid corners", GRID, 0.5, 0.0, true, -0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        FixtureOptions o;
        o.type = VH_POLY_PTCH;
        o.surface = "Skin";
        o.smoothingGroup = "3";
        o.uv = o.edgeWeight = true;
        const FixtureMesh g = vhmesh::buildGrid(s.store(), 2, 2, 1.0, o);
        if (c.background == PLANE) addBackgroundPlane(s.store(), c.y);
        if (c.background == GRID) addBackgroundGrid(s.store(), c.y, c.cell, c.offsetX);
        s.topView(1, 1);
        s.activate("VRK Extend", c.useBG);

        const auto press = s.pixel({0.5, 0, 0});
        EXPECT_EQ(s.session.press(press.first, press.second, VH_EVF_ALTERNATE), 1);
        s.session.drag(press.first + 10, press.second + 30);
        s.session.drag(press.first, press.second + 50);
        s.session.release(press.first, press.second + 50);
        EXPECT_TRUE(s.accepted());
        s.finish();

        const MeshStore &store = s.store();
        const std::vector<VhPolygonID> made = dragtest::newPolygons(store, g.polygons);
        ASSERT_EQ(made.size(), 1u);
        ASSERT_EQ(dragtest::newPoints(store, g.points).size(), 2u);
        const VhPolygonID quad = made[0];
        EXPECT_EQ(store.polygonType(quad), VH_POLY_PTCH);
        EXPECT_STREQ(store.polygonSurface(quad), "Skin");
        ASSERT_NE(store.polygonTag(quad, VH_PTAG_SMGP), nullptr);
        EXPECT_STREQ(store.polygonTag(quad, VH_PTAG_SMGP), "3");
        const std::vector<VhPointID> q = store.polygonCorners(quad);
        ASSERT_EQ(q.size(), 4u);
        // B, A, A + drag, B + drag: the edge runs against its polygon's way.
        EXPECT_EQ(q[0], g.points[0]);
        EXPECT_EQ(q[1], g.points[1]);
        expectAt(store, q[2], {1, c.y, -0.5});
        expectAt(store, q[3], {0, c.y, -0.5});
        if (c.background == NONE) {
            double n[3];
            ASSERT_TRUE(store.polygonNormal(quad, n));
            EXPECT_NEAR(n[1], 1, 1e-12);
        }
        for (VhPointID p : q) {
            EXPECT_TRUE(cornerValue(store, quad, p, VH_VMAP_TXUV, kUV).empty());
            EXPECT_TRUE(cornerValue(store, quad, p, VH_VMAP_WGHT, kEW).empty());
        }
    }
}

// Each of a lone quad's four sides (every one an open edge, the newest and
// the oldest among them) can be grabbed with the alternate button: dragging
// its middle outward by half a unit extrudes one quad on it, its first two
// corners the side's ends against the quad's way, the other two moved by
// the drag.
TEST(ExtendSession, EverySideOfALoneQuadCanBeExtruded)
{
    struct Case {
        const char *name;
        int from, to; // the side's ends, in the quad's way, as indices of the grid's points
        V3 out;       // the drag, outward from the side
    } const cases[] = {
        // The grid's points: 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1); its quad runs 0, 2, 3, 1.
        {/*name*/ "left", /*from*/ 0, /*to*/ 2, /*out*/ {-0.5, 0, 0}},
        {/*name*/ "top", /*from*/ 2, /*to*/ 3, /*out*/ {0, 0, 0.5}},
        {/*name*/ "right", /*from*/ 3, /*to*/ 1, /*out*/ {0.5, 0, 0}},
        {/*name*/ "bottom", /*from*/ 1, /*to*/ 0, /*out*/ {0, 0, -0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        const FixtureMesh g = vhmesh::buildGrid(s.store(), 1, 1, 1.0);
        s.topView(0.5, 0.5);
        s.activate("VRK Extend");
        const V3 a = at(s.store(), g.points[(size_t)c.from]), b = at(s.store(), g.points[(size_t)c.to]);
        const V3 middle = {(a.x + b.x) / 2, 0, (a.z + b.z) / 2};
        const auto press = s.pixel(middle);
        const auto end = s.pixel({middle.x + c.out.x, 0, middle.z + c.out.z});
        EXPECT_EQ(s.session.press(press.first, press.second, VH_EVF_ALTERNATE), 1);
        s.session.drag(end.first, end.second);
        s.session.release(end.first, end.second);
        EXPECT_TRUE(s.accepted());
        s.finish();

        const MeshStore &store = s.store();
        const std::vector<VhPolygonID> made = dragtest::newPolygons(store, g.polygons);
        ASSERT_EQ(made.size(), 1u);
        const std::vector<VhPointID> q = store.polygonCorners(made[0]);
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[0], g.points[(size_t)c.to]);
        EXPECT_EQ(q[1], g.points[(size_t)c.from]);
        expectAt(store, q[2], {a.x + c.out.x, 0, a.z + c.out.z});
        expectAt(store, q[3], {b.x + c.out.x, 0, b.z + c.out.z});
    }
}

// Whether an extruded edge faces the viewer, and so lands on the background,
// is told by the sum of its two ends' normals. The edge from (0, 0, 0) to
// (1, 0, 0) borders a steep quad that barely faces the viewer; a quad
// facing away at (1, 0, 0) turns the sum away, unless a quad facing the
// viewer at (0, 0, 0) turns it back.
TEST(ExtendSession, AnExtrudedEdgeFacesByBothOfItsEndsNormals)
{
    struct Case {
        const char *name;
        bool facingQuadAtStart;
        double y; // height of the new points
    } const cases[] = {
        {"facing away at its end", false, 0.0},
        {"and facing the viewer at its start", true, -0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        auto quad = [&](std::vector<V3> corners) {
            std::vector<VhPointID> ids;
            for (V3 v : corners) {
                const double pos[3] = {v.x, v.y, v.z};
                ids.push_back(store.addPoint(1, pos));
            }
            return ids;
        };
        std::vector<VhPointID> steep = quad({{0, 0, 0}, {0, -1, 0.3}, {1, -1, 0.3}, {1, 0, 0}});
        store.addPolygon(1, VH_POLY_FACE, steep);
        std::vector<VhPointID> away = quad({{2, 0, 0}, {2, 0, 1}, {1, 0, 1}});
        away.insert(away.begin(), steep[3]);
        store.addPolygon(1, VH_POLY_FACE, away);
        if (c.facingQuadAtStart) {
            std::vector<VhPointID> facing = quad({{-1, 0, 0}, {-1, 0, 1}, {0, 0, 1}});
            facing.insert(facing.begin(), steep[0]);
            store.addPolygon(1, VH_POLY_FACE, facing);
        }
        addBackgroundPlane(store, -0.25);
        const std::vector<VhPointID> before = store.points(VH_LAYERS_FG);
        s.topView(0.5, 0);
        s.activate("VRK Extend");
        const auto press = s.pixel({0.5, 0, -0.05});
        s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
        s.session.drag(press.first, press.second + 50);
        s.session.release(press.first, press.second + 50);
        EXPECT_TRUE(s.accepted());
        s.finish();
        const std::vector<VhPointID> made = dragtest::newPoints(store, before);
        ASSERT_EQ(made.size(), 2u);
        for (VhPointID p : made) {
            EXPECT_EQ(at(store, p).y, c.y);
            EXPECT_NEAR(at(store, p).z, -0.5, 1e-9);
        }
    }
}

// An alternate click on an open edge that is released without a drag, or
// dragged back to where it started, adds nothing and accepts nothing.
TEST(ExtendSession, AnEdgeClickWithoutADragExtrudesNothing)
{
    const std::vector<std::vector<std::pair<int, int>>> paths = {{}, {{0, 30}, {0, 0}}};
    for (const auto &path : paths) {
        SCOPED_TRACE(path.size());
        DragSession s;
        vhmesh::buildGrid(s.store(), 2, 2, 1.0);
        s.topView(1, 1);
        s.activate("VRK Extend");
        const std::string before = vhmesh::describeMesh(s.store());
        const auto press = s.pixel({0.5, 0, 0});
        s.session.press(press.first, press.second, VH_EVF_ALTERNATE);
        for (const auto &step : path) s.session.drag(press.first + step.first, press.second + step.second);
        s.session.release(press.first, press.second);
        EXPECT_FALSE(s.accepted());
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
    }
}

// An alternate press exactly on a border point, where the feet of the
// perpendiculars onto both of its open edges fall on their ends, grabs no
// edge: the drag extrudes nothing. A press a few pixels along the edge
// from there grabs it.
TEST(ExtendSession, APressOnTheEndOfAnOpenEdgeGrabsNoEdge)
{
    for (int along : {0, 5}) {
        SCOPED_TRACE(along);
        DragSession s;
        const FixtureMesh g = vhmesh::buildGrid(s.store(), 2, 2, 1.0);
        s.topView(1, 1);
        s.activate("VRK Extend");
        const auto press = s.pixel({1, 0, 0});
        s.session.press(press.first + along, press.second, VH_EVF_ALTERNATE);
        s.session.drag(press.first + along, press.second + 30);
        s.session.release(press.first + along, press.second + 30);
        EXPECT_EQ(s.accepted(), along != 0);
        s.finish();
        EXPECT_EQ(dragtest::newPolygons(s.store(), g.polygons).size(), along != 0 ? 1u : 0u);
    }
}

// Two open grids whose borders face each other: the middle point P of the
// upper grid's lower border is dragged onto the middle point Q of the lower
// grid's upper border. P's two quads are rebuilt on Q; the UV each had at P
// (its own per-polygon value on one side of the seam, P's point value on
// the other) stays with Q there; Edge Weight stays on shared edges and is
// dropped on the open edges at P and at Q; a line that used P keeps it.
TEST(ExtendSession, DraggingABorderPointOntoAnotherWeldsIt)
{
    DragSession s;
    MeshStore &store = s.store();
    FixtureOptions o;
    o.uv = o.uvSeam = o.edgeWeight = true;
    const FixtureMesh a = vhmesh::buildGrid(store, 2, 2, 1.0, o);
    FixtureOptions ob;
    ob.edgeWeight = true;
    ob.origin[2] = -1.5;
    const FixtureMesh b = vhmesh::buildGrid(store, 2, 1, 1.0, ob);
    const double far[3] = {5, 0, 5};
    const VhPointID lone = store.addPoint(1, far);
    const VhPointID P = a.points[1], Q = b.points[4];
    const VhPolygonID line = store.addPolygon(1, VH_POLY_FACE, {P, lone});

    // What the rules keep, read before the stroke.
    struct Expected {
        VhPolygonID source;
        std::vector<VhPointID> corners; // with Q in P's place
        std::vector<std::vector<float>> uv, ew;
    };
    std::vector<Expected> expected;
    for (VhPolygonID w : {a.polygons[0], a.polygons[1]}) {
        Expected e{w, store.polygonCorners(w), {}, {}};
        const size_t n = e.corners.size();
        const size_t s = std::find(e.corners.begin(), e.corners.end(), P) - e.corners.begin();
        ASSERT_LT(s, n);
        for (size_t j = 0; j < n; ++j) {
            const VhPointID c = e.corners[j], next = e.corners[(j + 1) % n];
            std::vector<float> uv = cornerValue(store, w, c, VH_VMAP_TXUV, kUV);
            if (c == P && uv.empty()) uv = pointValue(store, P, VH_VMAP_TXUV, kUV);
            e.uv.push_back(uv);
            const bool atWeld = j == s || j == (s + n - 1) % n;
            e.ew.push_back(atWeld && !edgeIsShared(store, c, next) ? std::vector<float>{}
                                                                   : cornerValue(store, w, c, VH_VMAP_WGHT, kEW));
        }
        e.corners[s] = Q;
        expected.push_back(e);
    }
    // One side has a per-polygon UV at P, the other only P's point value.
    ASSERT_NE(cornerValue(store, a.polygons[1], P, VH_VMAP_TXUV, kUV).empty(),
              cornerValue(store, a.polygons[0], P, VH_VMAP_TXUV, kUV).empty());
    // Edge weights on Q's side: dropped where the edge from a corner of Q's
    // polygons leaves or reaches Q along the open border.
    std::map<std::pair<VhPolygonID, VhPointID>, std::vector<float>> qSide;
    for (VhPolygonID w : b.polygons) {
        const std::vector<VhPointID> cs = store.polygonCorners(w);
        for (size_t j = 0; j < cs.size(); ++j) {
            const VhPointID next = cs[(j + 1) % cs.size()];
            const bool openAtQ = (cs[j] == Q || next == Q) && !edgeIsShared(store, cs[j], next);
            qSide[{w, cs[j]}] = openAtQ ? std::vector<float>{} : cornerValue(store, w, cs[j], VH_VMAP_WGHT, kEW);
        }
    }

    s.topView(1, 0);
    s.activate("VRK Extend");
    const auto from = s.pixel(at(store, P)), to = s.pixel(at(store, Q));
    EXPECT_EQ(s.session.press(from.first, from.second), 1);
    s.session.drag(to.first + 3, to.second - 4);
    // The weld target is drawn with its two circles.
    const std::vector<vhost::DrawCall> &draw = s.session.lastDraw();
    ASSERT_EQ(draw.size(), 3u);
    EXPECT_EQ(draw[0].kind, vhost::DrawCall::MoveTo);
    EXPECT_EQ(draw[0].pos[2], -0.5f);
    EXPECT_EQ(draw[1].radius, 0.24);
    EXPECT_EQ(draw[2].radius, 0.48);
    EXPECT_EQ(draw[2].mode, 101);
    s.session.release(to.first + 3, to.second - 4);
    EXPECT_TRUE(s.accepted());
    s.finish();

    EXPECT_FALSE(store.isLivePolygon(a.polygons[0]));
    EXPECT_FALSE(store.isLivePolygon(a.polygons[1]));
    EXPECT_TRUE(store.isLivePoint(P));
    EXPECT_TRUE(store.isLivePolygon(line));
    EXPECT_EQ(store.polygonCorners(line), (std::vector<VhPointID>{P, lone}));
    expectAt(store, Q, {1, 0, -0.5});
    std::vector<VhPolygonID> before = a.polygons;
    before.insert(before.end(), b.polygons.begin(), b.polygons.end());
    before.push_back(line);
    const std::vector<VhPolygonID> made = dragtest::newPolygons(store, before);
    ASSERT_EQ(made.size(), 2u);
    for (const Expected &e : expected) {
        const auto it =
            std::find_if(made.begin(), made.end(), [&](VhPolygonID q) { return store.polygonCorners(q) == e.corners; });
        ASSERT_NE(it, made.end());
        for (size_t j = 0; j < e.corners.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(cornerValue(store, *it, e.corners[j], VH_VMAP_TXUV, kUV), e.uv[j]);
            EXPECT_EQ(cornerValue(store, *it, e.corners[j], VH_VMAP_WGHT, kEW), e.ew[j]);
        }
    }
    for (const auto &kv : qSide)
        EXPECT_EQ(cornerValue(store, kv.first.first, kv.first.second, VH_VMAP_WGHT, kEW), kv.second);
}

// Welds of a point onto a corner of its own polygon: along an open edge the
// quad loses a corner and keeps its UVs; onto the opposite corner it goes;
// a lone triangle goes with its other corners, except one a line still
// uses.
TEST(ExtendSession, WeldingOntoACornerOfItsOwnPolygon)
{
    //  p1 -- p2
    //  |      |     one quad (p0, p1, p2, p3) with per-polygon UVs, and a
    //  p0 -- p3     second quad far away
    struct Case {
        const char *name;
        bool triangle;            // the polygon is the triangle (p0, p1, p2)
        int target;               // corner P = p3 (quad) or p0 (triangle) is dragged onto
        bool line;                // a line from p2 to a far point
        std::vector<int> corners; // what is left of the polygon (empty: removed)
        std::vector<int> removed; // its points that go
    } const cases[] = {
        {"onto its neighbour along an open edge", false, 2, false, {0, 1, 2}, {3}},
        {"onto the opposite corner", false, 1, false, {}, {3}},
        {"a lone triangle onto its neighbour", true, 1, false, {}, {0, 1, 2}},
        {"a lone triangle whose third corner a line uses", true, 1, true, {}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        const double xz[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        std::vector<VhPointID> p;
        for (const auto &v : xz) {
            const double pos[3] = {v[0], 0, v[1]};
            p.push_back(store.addPoint(1, pos));
        }
        std::vector<VhPointID> corners = {p[0], p[1], p[2]};
        if (!c.triangle) corners.push_back(p[3]);
        const VhPolygonID poly = store.addPolygon(1, VH_POLY_FACE, corners);
        store.defineVMap(VH_VMAP_TXUV, kUV, 2);
        for (size_t k = 0; k < corners.size(); ++k) {
            const float uv[2] = {(float)k * 0.25f, 0.5f};
            store.setPolyPointValue(poly, corners[k], VH_VMAP_TXUV, kUV, 2, uv);
        }
        FixtureOptions far;
        far.origin[0] = 4;
        const FixtureMesh other = vhmesh::buildGrid(store, 1, 1, 1.0, far);
        if (c.line) store.addPolygon(1, VH_POLY_FACE, {p[2], other.points[3]});
        const VhPointID P = c.triangle ? p[0] : p[3];

        s.topView(0.5, 0.5);
        s.activate("VRK Extend");
        const auto from = s.pixel(at(store, P)), to = s.pixel(at(store, p[c.target]));
        s.session.press(from.first, from.second);
        s.session.drag(to.first, to.second);
        s.session.release(to.first, to.second);
        s.finish();

        EXPECT_FALSE(store.isLivePolygon(poly));
        for (int k = 0; k < 4; ++k) {
            const bool gone = std::find(c.removed.begin(), c.removed.end(), k) != c.removed.end();
            EXPECT_EQ(store.isLivePoint(p[k]), !gone) << "p" << k;
        }
        std::vector<VhPolygonID> kept = other.polygons;
        const std::vector<VhPolygonID> made = dragtest::newPolygons(store, kept);
        if (c.corners.empty()) {
            for (VhPolygonID q : made) EXPECT_EQ(store.polygonCorners(q).size(), 2u); // only the line
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        std::vector<VhPointID> want;
        for (int k : c.corners) want.push_back(p[k]);
        EXPECT_EQ(store.polygonCorners(made[0]), want);
        for (int k : c.corners) {
            const std::vector<float> uv = cornerValue(store, made[0], p[k], VH_VMAP_TXUV, kUV);
            ASSERT_EQ(uv.size(), 2u);
            const size_t old = std::find(corners.begin(), corners.end(), p[k]) - corners.begin();
            // The target takes P's value, the others keep their own.
            EXPECT_EQ(uv[0], (float)(p[k] == p[c.target] ? corners.size() - 1 : old) * 0.25f);
        }
    }
}

// Welds onto the next corner of the point's own quad, whose far side is
// shared with a second quad. The quad loses a corner; the welded corner
// takes the weight of the edge that survives from the pair (the pair's
// second corner's, kept as that edge is shared), never the collapsed
// edge's; the corner before the pair starts an open edge and has none. Q's
// open edges lose their weights, and a rebuilt quad that keeps the weld
// keeps its own weights but at P's open edge.
TEST(ExtendSession, WeldingOntoANeighbourKeepsTheSurvivingEdgesWeight)
{
    //  t0 -- t1 -- t2
    //  |  L  |  R  |     L = (b0, t0, t1, b1), R = (b1, t1, t2, b2)
    //  b0 -- b1 -- b2
    enum { b0, b1, b2, t0, t1, t2 };
    constexpr float kNone = -1;
    struct Polygon {
        std::vector<int> corners;
        std::vector<float> weights; // kNone: no value
    };
    struct Case {
        const char *name;
        int P, Q;
        std::vector<Polygon> after; // every polygon left
    } const cases[] = {
        {"onto the corner after it",
         t0,
         t1,
         {{{b0, t1, b1}, {kNone, 0.4f, 0.2f}}, {{b1, t1, t2, b2}, {0.5f, kNone, 0.7f, 0.8f}}}},
        {"onto the corner before it",
         t1,
         t0,
         {{{b0, t0, b1}, {kNone, 0.4f, 0.2f}}, {{b1, t0, t2, b2}, {0.5f, kNone, 0.7f, 0.8f}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        std::vector<VhPointID> p;
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x) {
                const double pos[3] = {(double)x, 0, (double)row};
                p.push_back(store.addPoint(1, pos));
            }
        store.defineVMap(VH_VMAP_WGHT, kEW, 1);
        const Polygon L = {{b0, t0, t1, b1}, {0.1f, 0.3f, 0.4f, 0.2f}};
        const Polygon R = {{b1, t1, t2, b2}, {0.5f, 0.6f, 0.7f, 0.8f}};
        for (const Polygon &w : {L, R}) {
            std::vector<VhPointID> ids;
            for (int k : w.corners) ids.push_back(p[k]);
            const VhPolygonID poly = store.addPolygon(1, VH_POLY_FACE, ids);
            for (size_t k = 0; k < ids.size(); ++k)
                store.setPolyPointValue(poly, ids[k], VH_VMAP_WGHT, kEW, 1, &w.weights[k]);
        }

        s.topView(1, 0.5);
        s.activate("VRK Extend");
        const auto from = s.pixel(at(store, p[c.P])), to = s.pixel(at(store, p[c.Q]));
        s.session.press(from.first, from.second);
        s.session.drag(to.first, to.second);
        s.session.release(to.first, to.second);
        EXPECT_TRUE(s.accepted());
        s.finish();

        EXPECT_FALSE(store.isLivePoint(p[c.P]));
        const std::vector<VhPolygonID> left = store.polygons(VH_LAYERS_FG);
        ASSERT_EQ(left.size(), c.after.size());
        for (const Polygon &want : c.after) {
            std::vector<VhPointID> ids;
            for (int k : want.corners) ids.push_back(p[k]);
            const auto it =
                std::find_if(left.begin(), left.end(), [&](VhPolygonID q) { return store.polygonCorners(q) == ids; });
            ASSERT_NE(it, left.end());
            for (size_t k = 0; k < ids.size(); ++k) {
                const std::vector<float> w = cornerValue(store, *it, ids[k], VH_VMAP_WGHT, kEW);
                EXPECT_EQ(w, want.weights[k] == kNone ? std::vector<float>{} : std::vector<float>{want.weights[k]})
                    << "corner " << k;
            }
        }
    }
}

// Two separate quads A and B side by side whose touching corners lie on
// top of each other, and a third quad below. Dragging the third quad's
// corner P onto the pair finds both at the same distance: P is welded onto
// the one read first, whichever quad that is.
TEST(ExtendSession, OfTwoWeldTargetsAtTheSameSpotTheOneReadFirstWins)
{
    struct Case {
        const char *name;
        bool aFirst; // A's points and polygon are made before B's
    } const cases[] = {
        {"A read first", true},
        {"B read first", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        auto quad = [&store](double x0, double z0) {
            const double xz[4][2] = {{x0, z0}, {x0, z0 + 1}, {x0 + 1, z0 + 1}, {x0 + 1, z0}};
            std::vector<VhPointID> ids;
            for (const auto &v : xz) {
                const double pos[3] = {v[0], 0, v[1]};
                ids.push_back(store.addPoint(1, pos));
            }
            store.addPolygon(1, VH_POLY_FACE, ids);
            return ids;
        };
        std::vector<VhPointID> a, b;
        if (c.aFirst) {
            a = quad(0, 0);
            b = quad(1, 0);
        } else {
            b = quad(1, 0);
            a = quad(0, 0);
        }
        const std::vector<VhPointID> below = quad(0.5, -2);
        const VhPointID P = below[2], winner = c.aFirst ? a[3] : b[0];
        ASSERT_EQ(at(store, a[3]).x, at(store, b[0]).x);
        ASSERT_EQ(at(store, a[3]).z, at(store, b[0]).z);

        s.topView(1, 0);
        s.activate("VRK Extend");
        const auto from = s.pixel(at(store, P)), to = s.pixel(at(store, a[3]));
        EXPECT_EQ(s.session.press(from.first, from.second), 1);
        s.session.drag(to.first, to.second);
        s.session.release(to.first, to.second);
        EXPECT_TRUE(s.accepted());
        s.finish();

        EXPECT_FALSE(store.isLivePoint(P));
        EXPECT_TRUE(store.isLivePoint(a[3]));
        EXPECT_TRUE(store.isLivePoint(b[0]));
        bool found = false;
        for (VhPolygonID q : store.polygons(VH_LAYERS_FG))
            found = found || store.polygonCorners(q) == std::vector<VhPointID>{below[0], below[1], winner, below[3]};
        EXPECT_TRUE(found);
    }
}

// Two open grids whose borders face each other, and a small quad floating
// above the lower grid's middle border point Q. Dragging the upper grid's
// middle border point P onto Q welds it in the Top view, and in perspective
// only with No Depth on: with it off, Q hides behind the floating quad and
// P is only moved.
TEST(ExtendSession, AWeldTargetBehindANearerPolygonIsSkippedInPerspective)
{
    struct Case {
        const char *name;
        bool perspective;
        bool noDepth;
        bool welds;
    } const cases[] = {
        {"perspective", true, false, false},
        {"perspective, No Depth on", true, true, true},
        {"Top view", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        const FixtureMesh a = vhmesh::buildGrid(store, 2, 2, 1.0);
        FixtureOptions ob;
        ob.origin[2] = -1.5;
        const FixtureMesh b = vhmesh::buildGrid(store, 2, 1, 1.0, ob);
        FixtureOptions lid;
        lid.origin[0] = 0.6;
        lid.origin[1] = 1.0;
        lid.origin[2] = -0.9;
        vhmesh::buildGrid(store, 1, 1, 0.8, lid);
        const VhPointID P = a.points[1], Q = b.points[4];
        if (c.perspective) {
            const double camera[3] = {1, 6, -0.25}, target[3] = {1, 0, -0.25}, up[3] = {0, 0, 1};
            s.perspectiveView(camera, target, up);
        } else {
            s.topView(1, 0);
        }
        s.activate("VRK Extend", true, c.noDepth);
        const auto from = s.pixel(at(store, P)), to = s.pixel(at(store, Q));
        s.session.press(from.first, from.second);
        s.session.drag(to.first, to.second);
        s.session.release(to.first, to.second);
        EXPECT_TRUE(s.accepted());
        s.finish();
        EXPECT_EQ(store.isLivePoint(P), !c.welds);
        EXPECT_EQ(store.isLivePolygon(a.polygons[0]), !c.welds);
        if (!c.welds) {
            EXPECT_LT(std::fabs(at(store, P).z + 0.5), 0.05);
        }
    }
}

// Seen in perspective from above, a point of the lower grid hidden under a
// quad floating above it cannot be grabbed with No Depth off; with No Depth
// on it can.
TEST(ExtendSession, NoDepthDecidesWhetherHiddenPointsCanBeGrabbed)
{
    for (bool noDepth : {false, true}) {
        SCOPED_TRACE(noDepth);
        DragSession s;
        MeshStore &store = s.store();
        const FixtureMesh g = vhmesh::buildGrid(store, 2, 2, 1.0);
        FixtureOptions lid;
        lid.origin[0] = 0.6;
        lid.origin[1] = 1.0;
        lid.origin[2] = 0.6;
        vhmesh::buildGrid(store, 1, 1, 0.8, lid);
        const double camera[3] = {1, 6, 1}, target[3] = {1, 0, 1}, up[3] = {0, 0, 1};
        s.perspectiveView(camera, target, up);
        s.activate("VRK Extend", true, noDepth);
        const auto press = s.pixel({1, 0, 1});
        s.session.press(press.first, press.second);
        s.session.drag(press.first + 20, press.second);
        s.session.release(press.first + 20, press.second);
        EXPECT_EQ(s.accepted(), noDepth);
        s.finish();
        const V3 centre = at(store, g.points[4]);
        EXPECT_EQ(centre.x != 1.0, noDepth);
        EXPECT_EQ(centre.y, 0.0);
    }
}

} // namespace
