// VRK Split through the stand-in host's sessions: cuts along the dragged
// diagonal with the polygon's maps carried, the Safety test, two cuts in a
// row, and presses that find nothing to cut.
#include "touch_scene.h"

#include <algorithm>

namespace {

using touch_test::kBothKinds;
using touch_test::sameCycle;
using touch_test::TouchScene;
using touch_test::XY;
using vhsession::ViewKind;

constexpr float kExactValue = 1e-6f;

int countCalls(const vhsession::Session &session, const std::string &call)
{
    const std::vector<std::string> calls = session.calls();
    return (int)std::count(calls.begin(), calls.end(), call);
}

// A quad dragged across from one corner to the opposite one becomes two
// triangles running the quad's way round: every corner keeps its UV, every
// side its weight, and the diagonal has no weight on either side.
TEST(SplitSession, QuadCutFromCornerToOppositeCorner)
{
    for (ViewKind kind : kBothKinds) {
        SCOPED_TRACE(touch_test::kindName(kind));
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
        const VhPolygonID quad = s.polygon(p, VH_POLY_PTCH);
        ASSERT_TRUE(s.store().setPolygonTag(quad, VH_PTAG_SMGP, "2"));
        const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        for (int k = 0; k < 4; ++k) {
            s.setEdgeWeight(quad, p[k], w[k]);
            s.setUV(quad, p[k], 0.25f * k, 1 - 0.25f * k);
        }
        s.view(kind, {1, 1});
        s.activate("VRK Split");
        s.drag({0, 0}, {2, 2});

        // While dragging it showed the clicked corner, the diagonal and the target.
        const std::vector<vhost::DrawCall> &draw = s.session.lastDraw();
        ASSERT_EQ(draw.size(), 5u);
        EXPECT_EQ(draw[0].kind, vhost::DrawCall::MoveTo);
        EXPECT_EQ(draw[1].kind, vhost::DrawCall::Circle);
        EXPECT_EQ(draw[1].radius, 0.25);
        EXPECT_EQ(draw[1].mode, 101);
        EXPECT_EQ(draw[2].kind, vhost::DrawCall::LineTo);
        EXPECT_NEAR(draw[2].pos[0], 2, 1e-6);
        EXPECT_NEAR(draw[2].pos[1], 2, 1e-6);
        EXPECT_EQ(draw[4].kind, vhost::DrawCall::Circle);
        s.finish();

        ASSERT_EQ(s.polygons().size(), 2u);
        const VhPolygonID a = s.polygonWith({p[0], p[1], p[2]}), b = s.polygonWith({p[2], p[3], p[0]});
        ASSERT_TRUE(a && b);
        // Each half begins at its square corner.
        EXPECT_EQ(s.corners(a), (std::vector<VhPointID>{p[1], p[2], p[0]}));
        EXPECT_EQ(s.corners(b), (std::vector<VhPointID>{p[3], p[0], p[2]}));
        for (VhPolygonID half : {a, b}) {
            EXPECT_LT(s.facing(half), 0);
            EXPECT_EQ(s.store().polygonType(half), VH_POLY_PTCH);
            ASSERT_TRUE(s.store().polygonTag(half, VH_PTAG_SMGP));
            EXPECT_STREQ(s.store().polygonTag(half, VH_PTAG_SMGP), "2");
            for (VhPointID c : s.corners(half)) {
                const int k = (int)(std::find(p.begin(), p.end(), c) - p.begin());
                EXPECT_NEAR(s.uv(half, c)[0], 0.25f * k, kExactValue);
                EXPECT_NEAR(s.uv(half, c)[1], 1 - 0.25f * k, kExactValue);
            }
        }
        EXPECT_NEAR(s.edgeWeight(a, p[0]), 0.1f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(a, p[1]), 0.2f, kExactValue);
        EXPECT_TRUE(std::isnan(s.edgeWeight(a, p[2])));
        EXPECT_NEAR(s.edgeWeight(b, p[2]), 0.3f, kExactValue);
        EXPECT_NEAR(s.edgeWeight(b, p[3]), 0.4f, kExactValue);
        EXPECT_TRUE(std::isnan(s.edgeWeight(b, p[0])));
    }
}

// Which diagonal a drag chooses, and when it chooses none.
TEST(SplitSession, DragChoosesTheDiagonal)
{
    const std::vector<XY> pentagon = {{0, 0}, {0, 2}, {1, 3}, {2, 2}, {2, 0}};
    const std::vector<XY> square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    // A chevron whose notch corner (2, 1) puts the line (0, 0)-(4, 0) outside it.
    const std::vector<XY> chevron = {{0, 0}, {2, 3}, {4, 0}, {2, 1}};
    // The same chevron with its notch corner first: its working table is
    // turned round, and the halves must still run the chevron's way.
    const std::vector<XY> notchFirst = {{2, 1}, {0, 0}, {2, 3}, {4, 0}};
    struct Case {
        const char *name;
        std::vector<XY> polygon;
        bool safety;
        XY to;                                // the drag runs from corner 0 to here
        std::vector<std::vector<int>> halves; // corner cycles; empty: no cut
        bool outside = false;                 // the cut runs outside: the second half is the notch, turned over
    } const cases[] = {
        {"pentagon, toward the far right corner", pentagon, false, {2, 2}, {{0, 1, 2, 3}, {3, 4, 0}}},
        {"pentagon, toward the top corner", pentagon, false, {1, 3}, {{0, 1, 2}, {2, 3, 4, 0}}},
        {"pentagon, short of both corners", pentagon, false, {0.5, 0.6}, {}},
        {"quad, the mouse short of half the drag from the corner", square, false, {1.2, 1.2}, {}},
        {"quad, the mouse past half the drag", square, false, {1.4, 1.4}, {{0, 1, 2}, {2, 3, 0}}},
        {"quad, the corner near the mouse but beside the drag line", square, false, {2, 1.7}, {}},
        {"quad, the corner near the mouse within the band", square, false, {2, 1.8}, {{0, 1, 2}, {2, 3, 0}}},
        {"concave, Safety off: a cut outside the polygon", chevron, false, {4, 0}, {{0, 1, 2}, {2, 3, 0}}, true},
        {"concave, Safety on: refused", chevron, true, {4, 0}, {}},
        {"concave, notch corner first, Safety on: from the notch inside",
         notchFirst,
         true,
         {2, 3},
         {{0, 1, 2}, {2, 3, 0}}},
    };
    for (const Case &c : cases)
        for (ViewKind kind : kBothKinds) {
            SCOPED_TRACE(std::string(c.name) + " in " + touch_test::kindName(kind));
            TouchScene s;
            const std::vector<VhPointID> p = s.points(c.polygon);
            s.polygon(p);
            const std::string before = vhmesh::describeMesh(s.store());
            s.view(kind, {c.polygon == chevron || c.polygon == notchFirst ? 2.0 : 1.0, 1.5});
            s.activate("VRK Split");
            ASSERT_EQ(s.session.setPanelValue("Safety", c.safety ? "1" : "0"), 1);
            s.session.clearTranscript();
            s.drag(c.polygon[0], c.to);
            EXPECT_EQ(countCalls(s.session, "reject"), c.halves.empty() ? 1 : 0);
            s.finish();
            if (c.halves.empty()) {
                EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
                continue;
            }
            ASSERT_EQ(s.polygons().size(), c.halves.size());
            for (const std::vector<int> &cycle : c.halves) {
                const bool notch = c.outside && &cycle == &c.halves.back();
                std::vector<VhPointID> want;
                for (int k : cycle) want.push_back(p[k]);
                const VhPolygonID got = s.polygonWith(std::set<VhPointID>(want.begin(), want.end()));
                ASSERT_TRUE(got);
                EXPECT_TRUE(sameCycle(s.corners(got), want));
                EXPECT_EQ(s.facing(got) < 0, !notch);
            }
        }
}

// Two cuts in a row: the second press answers clone, which keeps the first
// cut and opens a new edit for the second.
TEST(SplitSession, SecondDragKeepsTheFirstCut)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}});
    s.polygon({p[0], p[3], p[4], p[1]});
    s.polygon({p[1], p[4], p[5], p[2]});
    s.view(ViewKind::Front, {1, 0.5});
    s.activate("VRK Split");
    s.drag({0, 0}, {1, 1});
    ASSERT_EQ(s.polygons().size(), 3u);
    s.session.clearTranscript();
    int x, y;
    ASSERT_TRUE(s.pixel({2, 0}, &x, &y));
    s.session.press(x, y);
    // The first test after the press answers clone.
    const std::vector<std::string> calls = s.session.calls();
    const auto test = std::find(calls.begin(), calls.end(), "test");
    ASSERT_NE(test, calls.end());
    EXPECT_EQ(s.session.transcript()[test - calls.begin()].text, "test -> 0x3000004");
    EXPECT_EQ(countCalls(s.session, "clone"), 1);
    int x1, y1;
    ASSERT_TRUE(s.pixel({1, 1}, &x1, &y1));
    s.session.drag((x + x1) / 2, (y + y1) / 2);
    s.session.drag(x1, y1);
    s.session.release(x1, y1);
    s.finish();
    EXPECT_EQ(s.polygons().size(), 4u);
    EXPECT_TRUE(s.polygonWith({p[0], p[3], p[4]}) && s.polygonWith({p[4], p[1], p[0]}));
    EXPECT_TRUE(s.polygonWith({p[2], p[1], p[4]}) && s.polygonWith({p[4], p[5], p[2]}));
}

// An end closes the edit that holds the cut: the next press starts afresh
// instead of asking the host to keep a cut that is no longer pending.
TEST(SplitSession, EndForgetsTheCut)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    s.polygon(p);
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Split");
    s.drag({0, 0}, {2, 2});
    ASSERT_EQ(s.polygons().size(), 2u);
    // The host ends the tool keeping the edit (as when it closes the edit for
    // an undo or another command) without dropping it.
    s.session.tool()->end(1);
    s.store().accept();
    s.session.clearTranscript();
    int x, y;
    ASSERT_TRUE(s.pixel({0, 2}, &x, &y));
    s.session.press(x, y);
    EXPECT_EQ(countCalls(s.session, "clone"), 0) << s.session.transcriptText();
    s.session.release(x, y);
    s.finish();
    EXPECT_EQ(s.polygons().size(), 2u);
}

// The press takes the nearest of the points within 16 pixels, whichever the
// host lists first.
TEST(SplitSession, NearestPointIsTaken)
{
    for (bool nearerFirst : {true, false}) {
        SCOPED_TRACE(nearerFirst ? "nearer point listed first" : "nearer point listed last");
        TouchScene s;
        // A thin quad: its two bottom corners lie 10 pixels apart.
        const std::vector<XY> corners = {{0, 0}, {0, 2}, {0.1, 2}, {0.1, 0}};
        std::vector<VhPointID> p(4);
        for (int k : nearerFirst ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{3, 2, 1, 0})
            p[k] = s.point(corners[k]);
        s.polygon(p);
        s.view(ViewKind::Front, {0.05, 1});
        s.activate("VRK Split");
        s.drag({0.03, 0}, {0.1, 2}); // from the corner 3 pixels away to the one opposite it
        s.finish();
        EXPECT_TRUE(s.polygonWith({p[0], p[1], p[2]}) && s.polygonWith({p[2], p[3], p[0]}));
    }
}

// Two quads share the clicked point and the side from it to (1, 0); their
// far corners lie either side of the drag line, equally near the mouse.
// The polygons are tried newest found first and the first of equals stays:
// the quad the host lists later is cut, whichever side it lies on.
TEST(SplitSession, OfTwoEquallyNearCornersTheLaterListedQuadIsCut)
{
    for (bool belowFirst : {true, false}) {
        SCOPED_TRACE(belowFirst ? "the quad below listed first" : "the quad above listed first");
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {1, 0}, {0.5, -1}, {2, -0.125}, {2, 0.125}, {0.5, 1}});
        const std::vector<VhPointID> below = {p[0], p[2], p[3], p[1]}, above = {p[0], p[1], p[4], p[5]};
        s.polygon(belowFirst ? below : above);
        s.polygon(belowFirst ? above : below);
        s.view(ViewKind::Front, {1, 0});
        s.activate("VRK Split");
        s.drag({0, 0}, {2, 0}); // 0.125 from both far corners, within the band
        s.finish();
        ASSERT_EQ(s.polygons().size(), 3u);
        const VhPointID cutTo = belowFirst ? p[4] : p[3];
        EXPECT_TRUE(s.polygonWith({p[0], p[1], cutTo})) << "the later quad is cut";
        const std::vector<VhPointID> &earlier = belowFirst ? below : above;
        EXPECT_TRUE(s.polygonWith(std::set<VhPointID>(earlier.begin(), earlier.end())))
            << "the earlier quad stays whole";
    }
}

// The press takes the nearest point that a polygon of more than 3 corners
// uses: a nearer point with only triangles around it is passed over.
TEST(SplitSession, PointsWithOnlyTrianglesArePassedOver)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {-0.1, 0}, {-0.5, 1}, {-0.5, -1}});
    s.polygon({p[0], p[1], p[2], p[3]});
    s.polygon({p[4], p[6], p[5]}); // the point 10 pixels left of the quad's corner has only this triangle
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Split");
    s.drag({-0.07, 0}, {2, 2});
    s.finish();
    EXPECT_EQ(s.polygons().size(), 3u);
    EXPECT_TRUE(s.polygonWith({p[0], p[1], p[2]}) && s.polygonWith({p[2], p[3], p[0]}));
}

// A move that comes while a redraw is pending is not taken: the drag goes
// on from the last move taken.
TEST(SplitSession, MovesWaitForTheRedraw)
{
    TouchScene s;
    const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    s.polygon(p);
    s.view(ViewKind::Front, {1, 1});
    s.activate("VRK Split");
    int x0, y0, xa, ya, xb, yb;
    ASSERT_TRUE(s.pixel({0, 0}, &x0, &y0));
    ASSERT_TRUE(s.pixel({0.3, 0}, &xa, &ya)); // toward no corner
    ASSERT_TRUE(s.pixel({2, 2}, &xb, &yb));   // onto the opposite corner
    s.session.press(x0, y0);
    vhost::Tool *tool = s.session.tool();
    VhToolEvent a = vhsession::makeToolEvent(s.session.view(), xa, ya, x0, y0, 0);
    VhToolEvent b = vhsession::makeToolEvent(s.session.view(), xb, yb, x0, y0, 0);
    tool->move(&a);
    ASSERT_EQ(tool->dirty(), VH_DIRTY_REDRAW);
    tool->move(&b); // not taken
    s.session.settle();
    EXPECT_EQ(s.polygons().size(), 1u);
    s.session.release(xa, ya);
    s.finish();
    EXPECT_EQ(s.polygons().size(), 1u);
}

// Presses that find nothing to cut: no point within 16 pixels, a point with
// only triangles around it, and a release without a drag. Only the press
// builds (the moves are not taken), and the release rejects the empty edit.
TEST(SplitSession, NothingToCut)
{
    enum Mesh { kQuad, kTriangles, kSlit };
    struct Case {
        const char *name;
        Mesh mesh;
        XY press, to;
    } const cases[] = {
        {"17 pixels from every point", kQuad, {0.17, 0}, {2, 2}},
        {"a point among triangles", kTriangles, {1, 1}, {2, 2}},
        {"no drag", kQuad, {0, 0}, {0, 0}},
        // The polygon runs through the pressed point twice: the other visit
        // lies a pixel from the mouse, but gives no diagonal.
        {"a pixel's drag at a point the polygon visits twice", kSlit, {0, 0}, {0.01, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1, 1}});
        if (c.mesh == kTriangles) {
            for (int k = 0; k < 4; ++k) s.polygon({p[4], p[k], p[(k + 1) % 4]});
        } else if (c.mesh == kSlit) {
            // The square with a triangular hole, joined to it by a slit from (0, 0).
            const std::vector<VhPointID> h = s.points({{0.5, 0.5}, {1.5, 0.5}, {1, 1.5}});
            s.polygon({p[0], h[0], h[1], h[2], h[0], p[0], p[1], p[2], p[3]});
        } else {
            s.polygon({p[0], p[1], p[2], p[3]});
        }
        const std::string before = vhmesh::describeMesh(s.store());
        s.view(ViewKind::Front, {1, 1});
        s.activate("VRK Split");
        s.session.clearTranscript();
        int x0, y0, x1, y1;
        ASSERT_TRUE(s.pixel(c.press, &x0, &y0));
        ASSERT_TRUE(s.pixel(c.to, &x1, &y1));
        if (x0 == x1 && y0 == y1)
            s.session.stroke(x0, y0, {});
        else
            s.session.stroke(x0, y0, {{x1, y1}});
        EXPECT_EQ(countCalls(s.session, "reject"), 1);
        if (c.mesh != kSlit) {
            EXPECT_EQ(countCalls(s.session, "build"), 1) << s.session.transcriptText();
        }
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
    }
}

} // namespace
