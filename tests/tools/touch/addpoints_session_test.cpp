// VRK Add Points through the stand-in host's sessions: points inserted into
// shared edges, lines, curves and slits, the facing and the edge weights of
// the rebuilt polygons, Split mode's cuts, and clicks that find no edge.
#include "touch_scene.h"

#include <algorithm>

namespace {

using touch_test::kBothKinds;
using touch_test::sameCycle;
using touch_test::TouchScene;
using touch_test::XY;
using vhmesh::MeshStore;
using vhsession::ViewKind;

constexpr float kExactValue = 1e-6f;

void expectNear(XY got, XY want, double tol, const std::string &what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

// Two quads side by side (left a PTCH) sharing the edge (1, 0)-(1, 1), which
// the left quad runs downwards and the right one upwards, with a UV seam
// along it and a different edge weight on every side. A point dragged onto
// that edge lands in both quads, in their own directions, with the UV of
// each side and the weight of the edge it splits on both halves.
TEST(AddPointsSession, SharedEdgeOfTwoQuadsCarriesUVAndEdgeWeightOnBothSides)
{
    for (ViewKind kind : kBothKinds) {
        SCOPED_TRACE(touch_test::kindName(kind));
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}});
        const VhPolygonID left = s.polygon({p[0], p[3], p[4], p[1]}, VH_POLY_PTCH);
        const VhPolygonID right = s.polygon({p[1], p[4], p[5], p[2]});
        const float leftW[4] = {0.1f, 0.2f, 0.7f, 0.4f}, rightW[4] = {0.3f, 0.5f, 0.6f, 0.8f};
        const std::vector<VhPointID> lc = s.corners(left), rc = s.corners(right);
        for (int k = 0; k < 4; ++k) {
            s.setEdgeWeight(left, lc[k], leftW[k]);
            s.setEdgeWeight(right, rc[k], rightW[k]);
        }
        s.setUV(left, p[0], 0, 0), s.setUV(left, p[3], 0, 1), s.setUV(left, p[4], 0.5f, 1),
            s.setUV(left, p[1], 0.5f, 0);
        s.setUV(right, p[1], 0.6f, 0), s.setUV(right, p[4], 0.6f, 1), s.setUV(right, p[5], 1, 1),
            s.setUV(right, p[2], 1, 0);
        s.view(kind, {1, 0.5});
        s.activate("VRK Add Points");
        ASSERT_EQ(s.session.setPanelValue("Mode", "Add"), 1);
        s.drag({1.02, 0.3}, {1.01, 0.5});
        s.finish();

        const std::vector<VhPointID> added = s.newPoints(p);
        ASSERT_EQ(added.size(), 1u);
        const VhPointID q = added[0];
        expectNear(s.at(q), {1, 0.5}, kind == ViewKind::Front ? 1e-12 : 0.01, "new point");
        const double t = s.at(q).y;
        ASSERT_EQ(s.polygons().size(), 2u);
        const VhPolygonID l = s.polygonWith({p[0], p[3], p[4], p[1], q});
        const VhPolygonID r = s.polygonWith({p[1], p[4], p[5], p[2], q});
        ASSERT_TRUE(l && r);
        // Each begins anew at its first square corner after the new point.
        EXPECT_EQ(s.corners(l), (std::vector<VhPointID>{p[1], p[0], p[3], p[4], q}));
        EXPECT_EQ(s.corners(r), (std::vector<VhPointID>{p[4], p[5], p[2], p[1], q}));
        EXPECT_EQ(s.store().polygonType(l), VH_POLY_FACE); // a PTCH of five corners
        EXPECT_EQ(s.store().polygonType(r), VH_POLY_FACE);
        EXPECT_LT(s.facing(l), 0);
        EXPECT_LT(s.facing(r), 0);

        // Each corner keeps its weight; the new point carries the weight of
        // the side it splits, which the polygon's corner before it held.
        EXPECT_NEAR(s.edgeWeight(l, p[4]), 0.7f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(l, q), 0.7f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(l, p[1]), 0.4f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(l, p[0]), 0.1f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(r, p[1]), 0.3f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(r, q), 0.3f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(r, p[4]), 0.5f, kExactValue);

        // UV: the seam stays; the new point interpolates on each side.
        EXPECT_NEAR(s.uv(l, q)[0], 0.5f, kExactValue);
        EXPECT_NEAR(s.uv(l, q)[1], t, 1e-6);
        EXPECT_NEAR(s.uv(r, q)[0], 0.6f, kExactValue);
        EXPECT_NEAR(s.uv(r, q)[1], t, 1e-6);
        EXPECT_NEAR(s.uv(l, p[4])[0], 0.5f, kExactValue);
        EXPECT_NEAR(s.uv(r, p[4])[0], 0.6f, kExactValue);
    }
}

// Two-corner polygons: a line becomes two lines (each with the line's
// smoothing group), a two-point curve gets the point between its points,
// and an open curve's closing side is no edge of it to insert into. A curve
// that runs the edge a second time the other way gets the point in both
// runs; a second run the same way keeps only the first.
TEST(AddPointsSession, LinesAndCurves)
{
    struct Case {
        const char *name;
        uint32_t type;
        std::vector<XY> points;
        std::vector<int> corners; // the polygon's corners by point index (empty: the points in order)
        XY click;
        std::vector<std::vector<int>> result; // corner cycles by point index (-1: the new point)
    };
    const std::vector<XY> bend = {{0, 0}, {2, 0}, {2, 2}};
    const Case cases[] = {
        {"two-point line", VH_POLY_FACE, {{0, 0}, {2, 0}}, {}, {1, 0}, {{0, -1}, {-1, 1}}},
        {"two-point curve", VH_POLY_CURV, {{0, 0}, {2, 0}}, {}, {1, 0}, {{0, -1, 1}}},
        {"open curve, inner side", VH_POLY_CURV, {{0, 0}, {2, 0}, {2, 2}}, {}, {2, 1}, {{0, 1, -1, 2}}},
        {"open curve, closing side", VH_POLY_CURV, {{0, 0}, {2, 0}, {2, 2}}, {}, {1, 1}, {{0, 1, 2}}},
        {"curve there and back", VH_POLY_CURV, bend, {0, 1, 2, 1, 0}, {1, 0}, {{0, -1, 1, 2, 1, -1, 0}}},
        {"curve twice the same way", VH_POLY_CURV, bend, {0, 1, 2, 0, 1}, {1, 0}, {{0, -1, 1, 2, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        const std::vector<VhPointID> p = s.points(c.points);
        std::vector<VhPointID> corners = p;
        if (!c.corners.empty()) {
            corners.clear();
            for (int k : c.corners) corners.push_back(p[k]);
        }
        const VhPolygonID poly = s.polygon(corners, c.type);
        ASSERT_TRUE(s.store().setPolygonTag(poly, VH_PTAG_SMGP, "3"));
        s.view(ViewKind::Front, {1, 1});
        s.activate("VRK Add Points");
        s.drag({c.click.x + 0.03, c.click.y + 0.02}, c.click);
        s.finish();

        const std::vector<VhPointID> added = s.newPoints(p);
        const bool inserted = c.result.size() > 1 || c.result[0].size() > corners.size();
        ASSERT_EQ(added.size(), inserted ? 1u : 0u);
        std::vector<VhPolygonID> polys = s.polygons();
        ASSERT_EQ(polys.size(), c.result.size());
        for (const std::vector<int> &cycle : c.result) {
            std::vector<VhPointID> want;
            for (int k : cycle) want.push_back(k < 0 ? added[0] : p[k]);
            bool found = false;
            for (VhPolygonID got : polys)
                if (s.corners(got) == want) {
                    found = true;
                    EXPECT_EQ(s.store().polygonType(got), c.type);
                    ASSERT_TRUE(s.store().polygonTag(got, VH_PTAG_SMGP));
                    EXPECT_STREQ(s.store().polygonTag(got, VH_PTAG_SMGP), "3");
                }
            EXPECT_TRUE(found);
        }
    }
}

// A polygon that joins a hole by a slit runs the slit's edge twice, once
// each way: the new point goes into both runs.
TEST(AddPointsSession, SlitGetsThePointInBothRuns)
{
    TouchScene s;
    // Outer square clockwise, the hole counter-clockwise, joined at (0, 0)-(1, 1).
    const std::vector<VhPointID> o = s.points({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    const std::vector<VhPointID> h = s.points({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    s.polygon({o[0], h[0], h[1], h[2], h[3], h[0], o[0], o[1], o[2], o[3]});
    s.view(ViewKind::Front, {2, 2});
    s.activate("VRK Add Points");
    ASSERT_EQ(s.session.setPanelValue("Mode", "Add"), 1);
    s.drag({0.53, 0.5}, {0.5, 0.5});
    s.finish();

    std::vector<VhPointID> before = o;
    before.insert(before.end(), h.begin(), h.end());
    const std::vector<VhPointID> added = s.newPoints(before);
    ASSERT_EQ(added.size(), 1u);
    const VhPointID q = added[0];
    ASSERT_EQ(s.polygons().size(), 1u);
    EXPECT_TRUE(
        sameCycle(s.corners(s.polygons()[0]), {o[0], q, h[0], h[1], h[2], h[3], h[0], q, o[0], o[1], o[2], o[3]}));
    EXPECT_LT(s.facing(s.polygons()[0]), 0);
}

// A concave polygon whose first corner is reflex: its working table is
// turned round for the 2-D tests, but the rebuilt polygon keeps the source's
// direction, so it faces the same way and every edge keeps its weight.
TEST(AddPointsSession, ConcavePolygonWithReflexFirstCornerKeepsItsFacing)
{
    for (ViewKind kind : kBothKinds) {
        SCOPED_TRACE(touch_test::kindName(kind));
        TouchScene s;
        // A chevron, clockwise, its notch corner first.
        const std::vector<VhPointID> p = s.points({{2, 1}, {0, 0}, {2, 3}, {4, 0}});
        const VhPolygonID poly = s.polygon(p);
        const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        for (int k = 0; k < 4; ++k) s.setEdgeWeight(poly, p[k], w[k]);
        const double facing = s.facing(poly);
        ASSERT_LT(facing, 0);
        s.view(kind, {2, 1.5});
        s.activate("VRK Add Points");
        s.drag({3.03, 1.52}, {3, 1.5});
        s.finish();

        const std::vector<VhPointID> added = s.newPoints(p);
        ASSERT_EQ(added.size(), 1u);
        const VhPointID q = added[0];
        ASSERT_EQ(s.polygons().size(), 1u);
        const VhPolygonID got = s.polygons()[0];
        EXPECT_TRUE(sameCycle(s.corners(got), {p[0], p[1], p[2], q, p[3]}));
        EXPECT_LT(s.facing(got), 0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.edgeWeight(got, p[k]), w[k], kExactValue) << k;
        EXPECT_NEAR(s.edgeWeight(got, q), w[2], kExactValue);
    }
}

// Split mode cuts a polygon along the new point and the point added before
// it when the line between them lies inside; Add mode, an adjacent partner,
// a line outside the polygon or a list emptied from the panel cut nothing.
TEST(AddPointsSession, SplitModeCutsAlongTheNewAndThePreviousPoint)
{
    const std::vector<XY> square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    const std::vector<XY> chevron = {{0, 0}, {2, 3}, {4, 0}, {2, 1}};
    struct Case {
        const char *name;
        std::vector<XY> polygon;
        const char *mode;
        XY first, second;
        std::vector<const char *> modesBetween; // panel Mode sets between the clicks
        std::vector<size_t> cornerCounts;       // of the polygons afterwards, sorted
        bool resetBetween = false;              // the event reset (Mode back to Split) between the clicks
    } const cases[] = {
        {"opposite sides of a quad", square, "Split", {1, 0}, {1, 2}, {}, {4, 4}},
        {"adjacent sides of a quad", square, "Split", {0, 1}, {1, 2}, {}, {3, 5}},
        {"Add mode", square, "Add", {1, 0}, {1, 2}, {}, {6}},
        {"the new point next to the previous one", square, "Split", {1, 0}, {1.5, 0}, {}, {6}},
        {"Split set again keeps the list", square, "Split", {1, 0}, {1, 2}, {"Split"}, {4, 4}},
        {"Add and back to Split empties the list", square, "Split", {1, 0}, {1, 2}, {"Add", "Split"}, {6}},
        {"line outside a concave polygon", chevron, "Split", {3, 0.5}, {1, 0.5}, {}, {6}},
        {"Add mode remembers nothing for a reset to Split", square, "Add", {1, 0}, {1, 2}, {}, {6}, true},
    };
    for (const Case &c : cases)
        for (ViewKind kind : kBothKinds) {
            SCOPED_TRACE(std::string(c.name) + " in " + touch_test::kindName(kind));
            TouchScene s;
            const std::vector<VhPointID> p = s.points(c.polygon);
            const VhPolygonID poly = s.polygon(p);
            const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
            for (int k = 0; k < 4; ++k) s.setEdgeWeight(poly, p[k], w[k]);
            s.view(kind, {c.polygon == square ? 1.0 : 2.0, 1});
            s.activate("VRK Add Points");
            ASSERT_EQ(s.session.setPanelValue("Mode", c.mode), 1);
            s.drag({c.first.x + 0.03, c.first.y + 0.02}, c.first);
            for (const char *mode : c.modesBetween) ASSERT_EQ(s.session.setPanelValue("Mode", mode), 1);
            if (c.resetBetween) s.session.sendEvent(VH_EVCODE_RESET);
            s.drag({c.second.x + 0.03, c.second.y + 0.02}, c.second);
            s.finish();

            ASSERT_EQ(s.newPoints(p).size(), 2u);
            std::vector<size_t> counts;
            for (VhPolygonID got : s.polygons()) {
                counts.push_back(s.corners(got).size());
                EXPECT_LT(s.facing(got), 0);
            }
            std::sort(counts.begin(), counts.end());
            EXPECT_EQ(counts, c.cornerCounts);
        }
}

// The cut of a quad along two added points: every side keeps its weight on
// both halves, and the diagonal has none on either.
TEST(AddPointsSession, SplitHalvesKeepTheSidesWeightsAndLeaveTheDiagonalBare)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    const VhPolygonID poly = s.polygon(p);
    const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f}; // left, top, right, bottom
    for (int k = 0; k < 4; ++k) s.setEdgeWeight(poly, p[k], w[k]);
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Add Points");
    s.drag({1.03, 0.02}, {1, 0});
    const std::vector<VhPointID> first = s.newPoints(p);
    ASSERT_EQ(first.size(), 1u);
    s.drag({1.03, 2.02}, {1, 2});
    s.finish();

    std::vector<VhPointID> old = p;
    old.push_back(first[0]);
    const std::vector<VhPointID> second = s.newPoints(old);
    ASSERT_EQ(second.size(), 1u);
    const VhPointID b = first[0], t = second[0];
    const VhPolygonID l = s.polygonWith({p[0], p[1], t, b}), r = s.polygonWith({b, t, p[2], p[3]});
    ASSERT_TRUE(l && r);
    EXPECT_TRUE(sameCycle(s.corners(l), {p[0], p[1], t, b}));
    EXPECT_TRUE(sameCycle(s.corners(r), {b, t, p[2], p[3]}));
    EXPECT_NEAR(s.edgeWeight(l, p[0]), 0.1f, kExactValue);
    EXPECT_NEAR(s.edgeWeight(l, p[1]), 0.2f, kExactValue);
    EXPECT_TRUE(std::isnan(s.edgeWeight(l, t)));
    EXPECT_NEAR(s.edgeWeight(l, b), 0.4f, kExactValue);
    EXPECT_TRUE(std::isnan(s.edgeWeight(r, b)));
    EXPECT_NEAR(s.edgeWeight(r, t), 0.2f, kExactValue);
    EXPECT_NEAR(s.edgeWeight(r, p[2]), 0.3f, kExactValue);
    EXPECT_NEAR(s.edgeWeight(r, p[3]), 0.4f, kExactValue);
}

// A click more than 12 pixels from every edge, on an edge's end point, or
// (zoomed in a million times) where the new point would lie within 4e-6 of
// a corner makes nothing and is not accepted; one 11 pixels from an edge is.
TEST(AddPointsSession, ClickAwayFromEveryEdgeChangesNothing)
{
    struct Case {
        const char *name;
        XY at;
        double scale;
        XY centre;
        bool accepted;
    } const cases[] = {
        {"inside, 13 pixels from the left side", {0.13, 1}, 0.01, {1, 1}, false},
        {"outside, 13 pixels right of the right side", {2.13, 1}, 0.01, {1, 1}, false},
        {"on a corner", {2, 2}, 0.01, {1, 1}, false},
        {"3e-6 below the top right corner", {2 - 1e-6, 2 - 3e-6}, 1e-6, {2, 2}, false},
        {"3e-6 above the bottom right corner", {2 - 1e-6, 3e-6}, 1e-6, {2, 0}, false},
        {"5e-6 below the top right corner", {2 - 1e-6, 2 - 5e-6}, 1e-6, {2, 2}, true},
        {"11 pixels from the left side", {0.11, 1}, 0.01, {1, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
        s.polygon(p);
        const std::string before = vhmesh::describeMesh(s.store());
        s.view(ViewKind::Front, c.centre, c.scale);
        s.activate("VRK Add Points");
        s.session.clearTranscript();
        s.drag(c.at, c.at);
        const std::vector<std::string> calls = s.session.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "accept"), c.accepted ? 1 : 0);
        s.finish();
        if (!c.accepted) {
            EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
        } else {
            ASSERT_EQ(s.newPoints(p).size(), 1u);
            const XY q = s.at(s.newPoints(p)[0]);
            EXPECT_NEAR(q.x, std::round(c.at.x), 1e-12);
            EXPECT_NEAR(q.y, c.at.y, 1e-9);
        }
    }
}

// The added-point list forgets points that no longer exist: when the newest
// one is gone (its edit undone), the next cut joins the point added before it.
TEST(AddPointsSession, SplitModeSkipsAnAddedPointThatIsGone)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {4, 0}, {6, 0}});
    s.polygon({p[0], p[1], p[2], p[3]});
    const VhPolygonID line = s.polygon({p[4], p[5]});
    s.view(ViewKind::Front, {3, 1});
    s.activate("VRK Add Points");
    s.drag({1.03, 0.02}, {1, 0}); // into the quad's bottom side
    s.drag({5.03, 0.02}, {5, 0}); // into the line
    ASSERT_EQ(s.newPoints(p).size(), 2u);
    ASSERT_EQ(s.polygons().size(), 3u);

    // Undo the line's point behind the tool's back: the line comes back whole.
    MeshStore &store = s.store();
    VhMeshEditOp *op = store.beginBuild();
    ASSERT_TRUE(op);
    VhPointID inLine = nullptr;
    for (VhPolygonID poly : s.polygons()) {
        const std::vector<VhPointID> c = s.corners(poly);
        if (c.size() != 2) continue;
        op->remPoly(op->state, poly);
        inLine = c[0] == p[4] ? c[1] : c[0];
    }
    op->remPoint(op->state, inLine);
    const VhPointID ends[2] = {p[4], p[5]};
    op->addPoly(op->state, VH_POLY_FACE, nullptr, "Default", 2, ends);
    op->done(op->state, 0, 0);
    store.endBuild();
    store.accept();
    (void)line;

    s.drag({1.03, 2.02}, {1, 2}); // into the quad's top side: cut to the first point
    s.finish();
    std::vector<size_t> counts;
    for (VhPolygonID poly : s.polygons()) counts.push_back(s.corners(poly).size());
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<size_t>{2, 4, 4}));
}

// A move that comes while a redraw is pending is not taken: the release
// that found no edge asks for a redraw, and a move before it asks for no
// build.
TEST(AddPointsSession, MovesWaitForTheRedraw)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    s.polygon(p);
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Add Points");
    int x, y;
    ASSERT_TRUE(s.pixel({1, 1}, &x, &y)); // far from every edge
    s.session.press(x, y);
    vhost::Tool *tool = s.session.tool();
    VhToolEvent ev = vhsession::makeToolEvent(s.session.view(), x, y, x, y, 0);
    tool->up(&ev);
    ASSERT_EQ(tool->dirty(), VH_DIRTY_REDRAW);
    tool->move(&ev);
    EXPECT_EQ(tool->test() & 0xFFFF, VH_TACT_NOTHING);
    tool->draw(0);
    tool->move(&ev);
    EXPECT_EQ(tool->test() & 0xFFFF, VH_TACT_UPDATE);
    s.session.release(x, y);
    s.finish();
}

// While the button is held the tool draws the new point's two circles, and
// in Split mode the line to the point it cuts to.
TEST(AddPointsSession, DrawsTheNewPointAndTheCut)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    s.polygon(p);
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Add Points");
    s.drag({1.03, 0.02}, {1, 0});
    int x, y;
    ASSERT_TRUE(s.pixel({1, 2}, &x, &y));
    s.session.press(x, y);
    const std::vector<vhost::DrawCall> &draw = s.session.lastDraw();
    ASSERT_EQ(draw.size(), 4u);
    EXPECT_EQ(draw[0].kind, vhost::DrawCall::MoveTo);
    EXPECT_NEAR(draw[0].pos[0], 1, 1e-6);
    EXPECT_NEAR(draw[0].pos[1], 2, 1e-6);
    EXPECT_EQ(draw[1].kind, vhost::DrawCall::Circle);
    EXPECT_EQ(draw[1].radius, 0.16);
    EXPECT_EQ(draw[1].mode, 101);
    EXPECT_EQ(draw[2].radius, 0.32);
    EXPECT_EQ(draw[3].kind, vhost::DrawCall::LineTo);
    EXPECT_NEAR(draw[3].pos[0], 1, 1e-6);
    EXPECT_NEAR(draw[3].pos[1], 0, 1e-6);
    s.session.release(x, y);
    s.finish();
}

} // namespace
