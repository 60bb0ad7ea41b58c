// VRK BandSaw through the stand-in host's sessions: a click near an edge
// starts the cut there and a drag moves it; a second press keeps the first
// cut; a view edge-on to the band; the smoothing-brush and radius-drag
// presses; event reset; bursts of moves; the end of an edit.
#include "band_scene.h"

#include <algorithm>

#include "band_fixtures.h"
#include "catalogue.h"
#include "view.h"

namespace {

using band_test::BandScene;
using band_test::P3;
using vhsession::ViewKind;

const ViewKind kBothKinds[] = {ViewKind::Front, ViewKind::Perspective};
const char *kindName(ViewKind kind) { return vhsession::viewKindName(kind); }

constexpr double kPixel = 0.012; // the annulus scenes' orthographic pixel
// Wire-draw calls of the brush circle: a move to its last point, 64 lines.
constexpr size_t kCircleCalls = 65;
// How far a click's pixel may put the cut from the point aimed at.
constexpr double kPixelSlack = 0.015;

// The annulus (two rings of 8 quads, radii 1, 1.5, 2) in the plane z = 0.
struct AnnulusScene : BandScene {
    band_test::Fixture f;
    explicit AnnulusScene(ViewKind kind = ViewKind::Front)
    {
        f = band_test::annulus(store(), 8);
        view(kind, {0, 0, 0}, kPixel);
        activate("VRK BandSaw");
    }
    // Radii of the new points (which must all lie on the quads' plane).
    std::vector<double> radii(const std::vector<VhPointID> &before)
    {
        std::vector<double> out;
        for (VhPointID p : newPoints(before)) {
            const P3 v = at(p);
            EXPECT_NEAR(v.z, 0, 1e-12);
            out.push_back(std::hypot(v.x, v.y));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

void expectRing(const std::vector<double> &radii, size_t n, double radius, const std::string &what)
{
    ASSERT_EQ(radii.size(), n) << what;
    for (double r : radii) {
        EXPECT_NEAR(r, radii.front(), 1e-9) << what;
        EXPECT_NEAR(r, radius, kPixelSlack) << what;
    }
}

// A press next to a radial edge of the inner ring cuts the ring where the
// click projects onto that edge; each drag step moves the loop with it.
TEST(BandSawSession, ClickNearAnEdgeCutsThereAndTheDragMovesIt)
{
    for (ViewKind kind : kBothKinds)
        for (const char *type : {"Percent", "Uniform"}) {
            SCOPED_TRACE(std::string(kindName(kind)) + ", " + type);
            AnnulusScene s(kind);
            ASSERT_EQ(s.session.setPanelValue("Type", type), 1);
            EXPECT_EQ(s.press({1.2, 0.05, 0}), 0) << "a cut press answers 0";
            expectRing(s.radii(s.f.points), 8, 1.2, "at the press");
            EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), 24u);
            s.drag({1.3, 0.05, 0});
            expectRing(s.radii(s.f.points), 8, 1.3, "first drag step");
            s.drag({1.4, -0.05, 0});
            expectRing(s.radii(s.f.points), 8, 1.4, "second drag step");
            s.release({1.4, -0.05, 0});
            EXPECT_EQ(s.count("accept"), 0) << "a cut is not accepted on release";
            s.finish();
            expectRing(s.radii(s.f.points), 8, 1.4, "kept at the drop");
            for (VhPolygonID old : {s.f.polygons[0], s.f.polygons[7]}) EXPECT_FALSE(s.store().isLivePolygon(old));
        }
}

// On rungs of different lengths Percent cuts each at the same fraction and
// Uniform at the same distance from the side nearer the click. With the
// first quad selected, the clicked rung's first polygon cannot start the
// band and its second one does; the band stops at the selected quad.
TEST(BandSawSession, TypeAndTheSideNearerTheClick)
{
    const double heights[4] = {1, 2, 2, 1};
    constexpr double kNone = -1;
    struct Case {
        const char *type;
        double clickY;  // on the rung at x = 1, of length 2
        double want[4]; // the new points' heights on the rungs x = 0..3 (kNone: no point)
        bool firstQuadSelected = false;
        size_t polygons = 8; // afterwards
    } const cases[] = {
        {.type = "Percent", .clickY = 0.3, .want = {0.15, 0.3, 0.3, 0.15}},
        {.type = "Uniform", .clickY = 0.3, .want = {0.3, 0.3, 0.3, 0.3}},
        {.type = "Percent", .clickY = 1.7, .want = {0.85, 1.7, 1.7, 0.85}},
        {.type = "Uniform", .clickY = 1.7, .want = {0.7, 1.7, 1.7, 0.7}},
        {.type = "Uniform", .clickY = 0.3, .want = {kNone, 0.3, 0.3, 0.3}, .firstQuadSelected = true, .polygons = 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.clickY) +
                     (c.firstQuadSelected ? ", first quad selected" : ""));
        BandScene s;
        const band_test::Fixture f = band_test::stripBetweenTriangles(s.store(), heights);
        if (c.firstQuadSelected) {
            ASSERT_TRUE(s.session.select({}, {0}));
        }
        s.view(ViewKind::Front, {1.5, 1, 0});
        s.activate("VRK BandSaw");
        ASSERT_EQ(s.session.setPanelValue("Type", c.type), 1);
        s.stroke({1.04, c.clickY, 0}, {});
        s.finish();
        const std::vector<VhPointID> made = s.newPoints(f.points);
        size_t expected = 0;
        for (double w : c.want) expected += w != kNone;
        ASSERT_EQ(made.size(), expected);
        for (VhPointID p : made) {
            const P3 v = s.at(p);
            EXPECT_NEAR(v.y, c.want[(int)std::lround(v.x)], 2 * band_test::kScale) << "rung at x = " << v.x;
        }
        EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), c.polygons);
    }
}

// A second cut press keeps the first loop (clone) and cuts a second one.
TEST(BandSawSession, SecondPressKeepsTheFirstCut)
{
    AnnulusScene s;
    s.stroke({1.2, 0.05, 0}, {});
    s.stroke({1.4, 0.05, 0}, {});
    EXPECT_EQ(s.count("clone"), 1);
    s.finish();
    const std::vector<double> r = s.radii(s.f.points);
    ASSERT_EQ(r.size(), 16u);
    expectRing(std::vector<double>(r.begin(), r.begin() + 8), 8, 1.2, "first loop");
    expectRing(std::vector<double>(r.begin() + 8, r.end()), 8, 1.4, "second loop");
    EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), 32u);
}

// A press inside a quad away from its edges: the nearest side is a rung.
TEST(BandSawSession, ClickInsideAQuadTakesItsNearestSideAsARung)
{
    AnnulusScene s;
    // Inside the inner quad between 0 and 45 degrees: nearest the inner
    // side, more than 12 pixels from every side.
    s.stroke({1.2 * std::cos(0.4), 1.2 * std::sin(0.4), 0}, {});
    s.finish();
    // The band runs across the annulus: its rungs are the three circles'
    // sides between 0 and 45 degrees.
    const std::vector<double> r = s.radii(s.f.points);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), 18u);
}

// Inside a quad of a strip, away from its edges: the nearest side is a
// rung, measured from its end nearer the click, so the cut passes through
// the click; a quad in front hides the edges behind it from the pick.
TEST(BandSawSession, ClickInsideAQuadCutsThroughTheClick)
{
    const double heights[4] = {1, 1, 1, 1};
    for (bool occluded : {false, true})
        for (double y : {0.35, 0.6}) {
            SCOPED_TRACE(std::string(occluded ? "behind a quad, " : "") + "at height " + std::to_string(y));
            BandScene s;
            const band_test::Fixture f = band_test::stripBetweenTriangles(s.store(), heights);
            std::vector<VhPointID> before = f.points;
            if (occluded) {
                // A quad nearer the viewer over the strip's edge at x = 1.
                std::vector<VhPointID> q;
                for (P3 c : {P3{0.5, -0.5, -1}, P3{0.5, 1.5, -1}, P3{1.6, 1.5, -1}, P3{1.6, -0.5, -1}}) {
                    const double pos[3] = {c.x, c.y, c.z};
                    q.push_back(s.store().addPoint(1, pos));
                }
                s.store().addPolygon(1, VH_POLY_FACE, q);
                before.insert(before.end(), q.begin(), q.end());
            }
            s.view(ViewKind::Front, {1.5, 0.5, 0});
            s.activate("VRK BandSaw");
            s.stroke({occluded ? 1.05 : 1.3, y, 0}, {});
            s.finish();
            const std::vector<VhPointID> made = s.newPoints(before);
            if (occluded) {
                // The front quad is cut; the strip behind it stays whole.
                ASSERT_EQ(made.size(), 2u);
                for (VhPointID p : made) EXPECT_EQ(s.at(p).z, -1);
                for (VhPolygonID poly : f.polygons) EXPECT_TRUE(s.store().isLivePolygon(poly));
                continue;
            }
            ASSERT_EQ(made.size(), 4u);
            for (VhPointID p : made) EXPECT_NEAR(s.at(p).y, y, band_test::kScale);
        }
}

// Open on borders: three quads in the plane z = 0 sheared by half a unit,
// bottom points b_k = (k, 0) = points[k], top points t_k = (k + 0.5, 1) =
// points[4 + k], quads (b_k, b_k+1, t_k+1, t_k).
band_test::Fixture shearedStrip(vhmesh::MeshStore &store)
{
    band_test::Fixture f;
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 4; ++k) {
            const double pos[3] = {k + 0.5 * level, (double)level, 0};
            f.points.push_back(store.addPoint(1, pos));
        }
    const std::vector<VhPointID> &p = f.points;
    for (int k = 0; k < 3; ++k)
        f.polygons.push_back(store.addPolygon(1, VH_POLY_FACE, {p[k], p[k + 1], p[4 + k + 1], p[4 + k]}));
    return f;
}

// Inside a sheared quad, nearer a slanted side than the top and bottom:
// the slanted sides are the rungs, measured along them from the bottom, so
// every rung is cut at the click's height.
TEST(BandSawSession, ClickInsideAShearedQuadCutsEveryRungAtItsHeight)
{
    for (double y : {0.3, 0.7}) {
        SCOPED_TRACE(y);
        BandScene s;
        const band_test::Fixture f = shearedStrip(s.store());
        s.view(ViewKind::Front, {1.75, 0.5, 0});
        s.activate("VRK BandSaw");
        // 0.2 right of the middle quad's left rung: 0.18 from it, 0.3 or
        // more from the bottom and the top.
        s.stroke({1.2 + 0.5 * y, y, 0}, {});
        s.finish();
        const std::vector<VhPointID> made = s.newPoints(f.points);
        ASSERT_EQ(made.size(), 4u);
        std::vector<double> xs;
        for (VhPointID p : made) {
            EXPECT_NEAR(s.at(p).y, y, band_test::kScale);
            xs.push_back(s.at(p).x - 0.5 * s.at(p).y); // the rung's bottom end
        }
        std::sort(xs.begin(), xs.end());
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(xs[k], k, 1e-9) << "on the rung from b" << k;
    }
}

// Clicks inside a square as near its left side as its bottom. Beyond 12
// pixels of both, the earlier of two equally near sides (the left, from the
// last corner to the first) is the rung; within 12 pixels, of two equally
// near edges the one met later in the edge list (the left, made first and
// listed last) is picked and is the rung. Either way the cut runs across at
// the click's height.
TEST(BandSawSession, OfTwoEquallyNearSidesOrEdgesTheLeftIsTheRung)
{
    for (double at : {0.25, 0.0625}) {
        SCOPED_TRACE(at);
        BandScene s;
        std::vector<VhPointID> q;
        for (P3 c : {P3{0, 0, 0}, P3{1, 0, 0}, P3{1, 1, 0}, P3{0, 1, 0}}) {
            const double pos[3] = {c.x, c.y, c.z};
            q.push_back(s.store().addPoint(1, pos));
        }
        s.store().addPolygon(1, VH_POLY_FACE, q);
        // The view's centre is the click, so that both distances are exact.
        s.view(ViewKind::Front, {at, at, 0});
        s.activate("VRK BandSaw");
        s.stroke({at, at, 0}, {});
        s.finish();
        const std::vector<VhPointID> made = s.newPoints(q);
        ASSERT_EQ(made.size(), 2u);
        std::vector<double> xs;
        for (VhPointID p : made) {
            EXPECT_NEAR(s.at(p).y, at, 1e-9);
            xs.push_back(s.at(p).x);
        }
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, (std::vector<double>{0, 1}));
    }
}

// The figure of eight on the front of a closed slab comes back across its
// centre quad: a click near the rung between the centre and the first lobe,
// a click inside the centre and a drag along that rung each cut the band
// once per quad, ending it in the two quads that lead back into the centre,
// and the slab stays closed.
TEST(BandSawSession, SelfCrossingBandKeepsAClosedMeshClosed)
{
    struct Case {
        const char *name;
        P3 press;
        std::vector<P3> path;
    } const cases[] = {
        {.name = "click near the rung", .press = {1.04, 0.5, 0}, .path = {}},
        {.name = "click inside the centre", .press = {0.5, 0.3, 0}, .path = {}},
        {.name = "drag along the rung", .press = {1.04, 0.3, 0}, .path = {{1.04, 0.5, 0}, {1.04, 0.7, 0}}},
    };
    const unsigned edgeTags = vhtest::kTagClosed | vhtest::kTagOpen | vhtest::kTagNonManifold | vhtest::kTagFlipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BandScene s;
        const band_test::Fixture f = band_test::figureEightSlab(s.store());
        ASSERT_EQ(vhtest::measureMeshTags(s.store()), vhtest::kTagClosed);
        s.view(ViewKind::Front, {0.5, 0.5, 0});
        s.activate("VRK BandSaw");
        s.stroke(c.press, c.path);
        s.finish();
        EXPECT_EQ(s.newPoints(f.points).size(), 8u);
        EXPECT_EQ(vhtest::measureMeshTags(s.store()) & edgeTags, vhtest::kTagClosed);
    }
}

// Seen edge-on the start quad's plane holds the view direction: the click
// cannot be measured, the cut takes the middle of the rungs and no value
// that is not a number reaches the host, also while dragging.
TEST(BandSawSession, EdgeOnViewCutsTheMiddleAndNeverWritesNaN)
{
    BandScene s;
    const band_test::Fixture f = band_test::ringOfQuads(s.store(), 8);
    s.view(ViewKind::Top, {0, 0.5, 0});
    s.activate("VRK BandSaw");
    const double a = M_PI / 8, r = std::cos(a) + 0.03;
    s.stroke({r * std::cos(a), 0.5, r * std::sin(a)}, {{r * std::cos(a) + 0.05, 0.5, r * std::sin(a) + 0.1}});
    s.finish();
    const std::vector<VhPointID> made = s.newPoints(f.points);
    ASSERT_EQ(made.size(), 2u);
    for (VhPointID p : made) {
        const P3 v = s.at(p);
        EXPECT_NEAR(v.x, (1 + std::cos(2 * a)) / 2, 1e-12);
        EXPECT_NEAR(v.z, std::sin(2 * a) / 2, 1e-12);
    }
}

// Radius of a drawn brush circle: half the distance between opposite points.
double circleRadius(const std::vector<vhost::DrawCall> &calls)
{
    const float *a = calls[1].pos, *b = calls[1 + kCircleCalls / 2].pos;
    return std::hypot(std::hypot(a[0] - b[0], a[1] - b[1]), a[2] - b[2]) / 2;
}

// A press with the modifier while a cut waits keeps the cut (clone) and
// starts a smoothing stroke, whose first build moves nothing and which is
// accepted on release when it moved points.
TEST(BandSawSession, SmoothingStrokeKeepsTheWaitingCut)
{
    AnnulusScene s;
    std::vector<size_t> all(s.f.points.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    ASSERT_TRUE(s.session.select(all, {}));
    s.stroke({1.2, 0.05, 0}, {});
    const std::vector<VhPointID> cut = s.store().points(VH_LAYERS_FG);
    std::vector<P3> before;
    for (VhPointID p : cut) before.push_back(s.at(p));
    EXPECT_EQ(s.press({1.5, 0.3, 0}, VH_EVF_MODIFIER), 1);
    EXPECT_EQ(s.count("clone"), 1);
    for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(s.at(cut[i]).x, before[i].x) << "the first build moves nothing";
        EXPECT_EQ(s.at(cut[i]).y, before[i].y) << "the first build moves nothing";
    }
    EXPECT_EQ(s.session.lastDraw().size(), kCircleCalls) << "the brush circle";
    s.drag({1.6, 0.4, 0});
    s.drag({1.7, 0.5, 0});
    s.release({1.7, 0.5, 0});
    EXPECT_EQ(s.count("accept"), 1);
    s.finish();
    int moved = 0;
    for (size_t i = 0; i < cut.size(); ++i) moved += s.at(cut[i]).x != before[i].x || s.at(cut[i]).y != before[i].y;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), 24u) << "the cut stays";
}

// The alternate button with the modifier accepts a waiting cut and resizes
// the smoothing brush, whose circle is at least a pixel wide; the
// alternate button alone is a plain cut press and draws no circle.
TEST(BandSawSession, RadiusDragAndAlternateCutPress)
{
    {
        AnnulusScene s;
        s.stroke({1.2, 0.05, 0}, {});
        s.press({0.5, 0.5, 0}, VH_EVF_MODIFIER | VH_EVF_ALTERNATE);
        EXPECT_EQ(s.count("accept"), 1);
        EXPECT_EQ(s.count("clone"), 0);
        const std::vector<vhost::DrawCall> &press = s.session.lastDraw();
        ASSERT_EQ(press.size(), kCircleCalls);
        EXPECT_NEAR(circleRadius(press), kPixel, 1e-6) << "one pixel";
        s.drag({0.8, 0.9, 0});
        const std::vector<vhost::DrawCall> &drag = s.session.lastDraw();
        ASSERT_EQ(drag.size(), kCircleCalls);
        EXPECT_NEAR(circleRadius(drag), 0.5, 2 * kPixel);
        s.release({0.8, 0.9, 0});
        EXPECT_TRUE(s.session.lastDraw().empty());
        s.finish();
        expectRing(s.radii(s.f.points), 8, 1.2, "the accepted cut");
    }
    {
        AnnulusScene s;
        EXPECT_EQ(s.press({1.2, 0.05, 0}, VH_EVF_ALTERNATE), 0);
        s.drag({1.3, 0.05, 0});
        EXPECT_TRUE(s.session.lastDraw().empty());
        expectRing(s.radii(s.f.points), 8, 1.3, "the cut follows the alternate drag");
        s.release({1.3, 0.05, 0});
        s.finish();
    }
}

// Event reset restores the options and lets go of the band, but the cut
// waiting in the edit is kept (accepted): a later adjustment without a new
// press cuts nothing more, and the next press starts a second cut beside
// the first.
TEST(BandSawSession, EventResetKeepsTheWaitingCut)
{
    AnnulusScene s;
    ASSERT_EQ(s.session.setPanelValue("Interpolation", "Smooth"), 1);
    s.stroke({1.2, 0.05, 0}, {});
    s.session.sendEvent(VH_EVCODE_RESET);
    EXPECT_EQ(s.session.panel()->valueIntByLabel("Interpolation"), 0);
    EXPECT_EQ(s.count("accept"), 1) << "the reset keeps the waiting cut";
    EXPECT_EQ(s.session.tool()->test() & 0xFFFF, VH_TACT_NOTHING);
    const std::vector<VhPointID> afterFirst = s.store().points(VH_LAYERS_FG);
    ASSERT_EQ(afterFirst.size(), s.f.points.size() + 8);
    const std::pair<int, int> at = s.pixel({1.4, 0.05, 0});
    VhToolEvent e = vhsession::makeToolEvent(s.session.view(), at.first, at.second, at.first, at.second, 0);
    s.session.tool()->funcs().adjust(s.session.tool()->instance(), &e, 0);
    s.session.settle();
    s.checks.check(s.session, "adjust after the reset");
    EXPECT_TRUE(s.newPoints(afterFirst).empty()) << "no cut without a new press";
    s.stroke({1.4, 0.05, 0}, {});
    EXPECT_EQ(s.count("clone"), 0) << "the reset's accept already began a new edit";
    s.finish();
    EXPECT_EQ(s.newPoints(s.f.points).size(), 16u) << "both cuts";
    expectRing(s.radii(afterFirst), 8, 1.4, "the cut after the reset");
}

// The host hands over every move; the tool takes one only when it has been
// built and drawn, so a burst of moves cuts at its first step.
TEST(BandSawSession, BurstOfMovesTakesTheFirst)
{
    AnnulusScene s;
    s.press({1.2, 0.05, 0});
    std::vector<std::pair<int, int>> burst;
    for (double x : {1.3, 1.35, 1.4}) burst.push_back(s.pixel({x, 0.05, 0}));
    s.session.dragBurst(burst);
    expectRing(s.radii(s.f.points), 8, 1.3, "the burst's first step");
    s.release({1.4, 0.05, 0});
    s.finish();
}

// When the host ends the edit and keeps it, the band goes with it: a later
// adjustment cuts nothing with the ids of the edit that is over.
TEST(BandSawSession, EndKeepingTheEditFreesTheBand)
{
    AnnulusScene s;
    s.stroke({1.2, 0.05, 0}, {});
    s.store().accept();
    s.session.tool()->end(1);
    const std::pair<int, int> at = s.pixel({1.4, 0.05, 0});
    VhToolEvent e = vhsession::makeToolEvent(s.session.view(), at.first, at.second, at.first, at.second, 0);
    s.session.tool()->funcs().adjust(s.session.tool()->instance(), &e, 0);
    s.session.settle();
    s.checks.check(s.session, "adjust after the end");
    s.finish();
    expectRing(s.radii(s.f.points), 8, 1.2, "only the kept cut");
}

// A press on nothing cuts nothing and never asks for a clone later.
TEST(BandSawSession, PressOnNothingCutsNothing)
{
    AnnulusScene s;
    s.stroke({0.1, 0.1, 0}, {{0.2, 0.1, 0}});
    EXPECT_TRUE(s.newPoints(s.f.points).empty());
    s.stroke({1.2, 0.05, 0}, {});
    EXPECT_EQ(s.count("clone"), 0);
    s.finish();
    expectRing(s.radii(s.f.points), 8, 1.2, "the second press's cut");
}

} // namespace
