// VRK Knife through the stand-in host: stroke capture and preparation, the
// test codes around a cut, and cuts on meshes of the host's store with the
// store's checks after every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "knife_support.h"

namespace {

using knife_test::KnifeSession;
using knife_test::lastTestAnswerAfter;
using knife_test::Path;
using vhost::DrawCall;

constexpr double kPi = 3.14159265358979323846;
// Top view, 0.01 units per pixel, pixel (320, 240) at the origin: pixel
// (px, py) shows the point x = (px - 320) / 100, z = (240 - py) / 100.
const double kCentre[3] = {0, 0, 0};
vhsession::View topView() { return vhsession::View::top(kCentre, 0.01, 640, 480); }

std::vector<DrawCall> callsOf(const std::vector<DrawCall> &draw, DrawCall::Kind kind)
{
    std::vector<DrawCall> out;
    for (const DrawCall &c : draw)
        if (c.kind == kind) out.push_back(c);
    return out;
}

int countCalls(const std::vector<DrawCall> &draw, DrawCall::Kind kind) { return (int)callsOf(draw, kind).size(); }

// A session over an 8 x 8 grid of unit quads centred on the origin.
struct GridSession : KnifeSession {
    explicit GridSession(const char *mode = "Split", const char *type = "Curve", int cells = 8, double cell = 1.0)
    {
        vhmesh::FixtureOptions o;
        o.origin[0] = o.origin[2] = -cells * cell / 2;
        vhmesh::buildGrid(store(), cells, cells, cell, o);
        selectAll();
        start(topView());
        set("Mode", mode);
        set("Type", type);
    }
    size_t polygons() { return store().polygonCount(VH_LAYERS_FG); }
};

// ---------------------------------------------------------------------------
// Stroke capture
// ---------------------------------------------------------------------------

// A Line drawn at 40 degrees with the constrain flag held at the press is
// drawn (and cut) at 45 degrees with its length kept; the flag held only
// while dragging changes nothing.
TEST(KnifeStroke, LineConstrainSnapsTo15DegreeSteps)
{
    struct Case {
        int pressFlags, dragFlags;
        double angle; // expected, degrees
    };
    const Case cases[] = {{VH_EVF_CONSTRAIN, -1, 45.0}, {0, VH_EVF_CONSTRAIN, 40.0}};
    for (const Case &c : cases) {
        GridSession k("Split", "Line");
        const double a = 40.0 * kPi / 180.0, length = 150.0;
        const int px = 320 + (int)std::lround(length * std::cos(a)), py = 240 - (int)std::lround(length * std::sin(a));
        k.session.press(320, 240, c.pressFlags);
        k.session.drag(px, py, c.dragFlags);
        const auto lines = callsOf(k.session.lastDraw(), DrawCall::LineTo);
        ASSERT_EQ(lines.size(), 1u);
        const double x = lines[0].pos[0], z = lines[0].pos[2];
        const double pixelLength = std::hypot(px - 320, 240 - py) / 100.0;
        EXPECT_NEAR(std::atan2(z, x) * 180.0 / kPi, c.angle, c.angle == 45.0 ? 1e-4 : 0.3);
        EXPECT_NEAR(std::hypot(x, z), pixelLength, 1e-5);
        EXPECT_EQ(countCalls(k.session.lastDraw(), DrawCall::Circle), 2);
        k.session.release(px, py);
        EXPECT_EQ(k.problems(), "");
    }
}

// Curve samples need a move of more than 4 pixels from the last sample; a
// Line's second point comes only beyond 4 pixels from the press.
TEST(KnifeStroke, SamplesNeedMovesLongerThanFourPixels)
{
    GridSession k("Split", "Curve");
    k.session.press(100, 240);
    // Steps of 3 pixels: every second one passes 4 pixels from the last sample.
    for (int i = 1; i <= 10; ++i) k.session.drag(100 + 3 * i, 240);
    EXPECT_EQ(countCalls(k.session.lastDraw(), DrawCall::LineTo), 5);
    k.session.release(130, 240);

    GridSession line("Split", "Line");
    line.session.press(100, 240);
    line.session.drag(104, 240);
    EXPECT_EQ(countCalls(line.session.lastDraw(), DrawCall::LineTo), 0);
    line.session.drag(103, 237); // 5 pixels from the press
    EXPECT_EQ(countCalls(line.session.lastDraw(), DrawCall::LineTo), 1);
    line.session.release(103, 237);
}

// The mesh's polygons as sorted corner lists (rounded), for comparing cuts.
std::vector<std::vector<std::vector<long>>> meshShape(const vhmesh::MeshStore &store)
{
    std::vector<std::vector<std::vector<long>>> out;
    for (const auto &s : knife_test::shapes(store)) {
        std::vector<std::vector<long>> corners;
        for (const auto &q : s.corners)
            corners.push_back({std::lround(q[0] * 1e6), std::lround(q[1] * 1e6), std::lround(q[2] * 1e6)});
        std::sort(corners.begin(), corners.end());
        out.push_back(corners);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A Curve is closed when it ends within 22 pixels of its start after once
// leaving it by more: the closing circles are drawn and the cut closes on
// the start, as if the stroke had ended there. One that ends farther away,
// or never left its start, stays open.
TEST(KnifeStroke, CurveClosesWithin22PixelsOfItsStart)
{
    auto circlePath = [](double radius, int endGap) {
        Path p;
        for (int i = 0; i <= 24; ++i) {
            const double a = 2 * kPi * i / 24;
            p.push_back({320 + (int)std::lround(radius * std::cos(a)), 240 - (int)std::lround(radius * std::sin(a))});
        }
        p.back().first -= endGap;
        p.back().second -= endGap / 2;
        return p;
    };
    auto cut = [&](const Path &p, int *circles) {
        GridSession k("Split", "Curve", 8, 1.0);
        k.set("Reduction Threshold", "0");
        k.session.press(p[0].first, p[0].second);
        for (size_t i = 1; i < p.size(); ++i) k.session.drag(p[i].first, p[i].second);
        *circles = countCalls(k.session.lastDraw(), DrawCall::Circle);
        const auto first = callsOf(k.session.lastDraw(), DrawCall::Circle);
        if (*circles) {
            EXPECT_EQ(first[0].radius, 0.48);
            EXPECT_EQ(first[1].radius, 0.96);
            EXPECT_EQ(first[0].mode, 101);
        }
        k.session.release(p.back().first, p.back().second);
        EXPECT_EQ(k.problems(), "");
        return meshShape(k.store());
    };
    int circles = 0;
    const auto exact = cut(circlePath(150, 0), &circles);
    EXPECT_EQ(circles, 2);
    struct Case {
        const char *name;
        double radius;
        int endGap;
        bool closed;
    };
    const Case cases[] = {
        {"back within 22 pixels", 150, 18, true},
        {"ends 30 pixels away", 150, 30, false},
        {"never left the start", 10, 0, false},
    };
    for (const Case &c : cases) {
        const auto shape = cut(circlePath(c.radius, c.endGap), &circles);
        EXPECT_EQ(circles, c.closed ? 2 : 0) << c.name;
        EXPECT_EQ(shape == exact, c.closed) << c.name;
    }
}

// A stroke from (60, 300) right to a bend at (300, 300), then on by six
// steps of (dx, -dy) pixels: its second leg turns by atan(dy / dx).
Path bentPath(int dx, int dy)
{
    Path p;
    for (int x = 60; x <= 300; x += 48) p.push_back({x, 300});
    for (int i = 1; i <= 6; ++i) p.push_back({300 + i * dx, 300 - i * dy});
    return p;
}

// The straight run of bentPath, then six steps of 48 pixels along an arc
// turning by 8 degrees at each.
Path arcPath()
{
    Path p = bentPath(0, 0);
    p.resize(6);
    double x = 300, y = 300;
    for (int i = 1; i <= 6; ++i) {
        x += 48 * std::cos(i * 8 * kPi / 180);
        y -= 48 * std::sin(i * 8 * kPi / 180);
        p.push_back({(int)std::lround(x), (int)std::lround(y)});
    }
    return p;
}

// Reduction drops the samples that turn less than its angle limit from
// the direction kept, (1 - sqrt(1 - R / 100)) x 45 degrees: at 100 a gently
// bent stroke across one big quad cuts it along a straight line (two quads),
// at 0 along every sample. A bend of 16.3 degrees stays at 50 (limit 13.2),
// one of 9.1 degrees goes; a bend of 26.6 degrees stays at 70 (limit 20.4).
// On an arc turning 8 degrees a step the turns add up from the direction
// kept, so at 50 every second sample stays.
TEST(KnifeStroke, ReductionThresholdDropsGentleTurns)
{
    Path wave;
    for (int i = 0; i <= 10; ++i) {
        const int x = 60 + 52 * i;
        wave.push_back({x, 240 + (int)std::lround(12 * std::sin(i * kPi / 10))});
    }
    struct Case {
        const char *reduction;
        Path path;
        size_t most;          // corners of the larger piece: 4 for a straight cut
        bool atLeast = false; // most is a lower bound
    };
    const Case cases[] = {
        {.reduction = "100", .path = wave, .most = 4},
        {.reduction = "0", .path = wave, .most = 8, .atLeast = true},
        {.reduction = "50", .path = bentPath(48, 14), .most = 5},
        {.reduction = "50", .path = bentPath(50, 8), .most = 4},
        {.reduction = "70", .path = bentPath(40, 20), .most = 5},
        {.reduction = "50", .path = arcPath(), .most = 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reduction);
        KnifeSession k;
        vhmesh::FixtureOptions o;
        o.origin[0] = o.origin[2] = -2;
        vhmesh::buildGrid(k.store(), 1, 1, 4.0, o);
        k.selectAll();
        k.start(topView());
        k.set("Mode", "Split");
        k.set("Type", "Curve");
        k.set("Reduction Threshold", c.reduction);
        k.stroke(c.path);
        EXPECT_EQ(k.problems(), "");
        ASSERT_EQ(k.store().polygonCount(VH_LAYERS_FG), 2u);
        size_t most = 0;
        for (const auto &s : knife_test::shapes(k.store())) most = std::max(most, s.corners.size());
        if (c.atLeast)
            EXPECT_GE(most, c.most);
        else
            EXPECT_EQ(most, c.most);
    }
}

// Strokes the preparation refuses cut nothing, and the build still closes
// the edit: a figure-eight, a closed stroke of three samples, an open stroke
// crossing itself with its ends, a click.
TEST(KnifeStroke, RefusedStrokesCutNothing)
{
    struct Case {
        const char *name;
        Path path;
    };
    Path eight;
    for (int i = 0; i <= 32; ++i) {
        const double a = 2 * kPi * i / 32;
        eight.push_back({320 + (int)std::lround(150 * std::sin(a)), 240 - (int)std::lround(80 * std::sin(2 * a))});
    }
    const Case cases[] = {
        {"figure eight", eight},
        {"three samples back at the start", {{320, 240}, {400, 240}, {330, 240}}},
        {"an open stroke whose first and last segments cross", {{200, 240}, {440, 240}, {320, 140}, {320, 340}}},
        {"a click", {{320, 240}}},
    };
    for (const Case &c : cases) {
        GridSession k("Split", "Curve");
        k.set("Reduction Threshold", "0");
        const std::string before = vhmesh::describeMesh(k.store());
        k.stroke(c.path);
        EXPECT_EQ(k.problems(), "") << c.name;
        EXPECT_EQ(k.session.buildCount(), 1) << c.name;
        EXPECT_EQ(vhmesh::describeMesh(k.store()), before) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Test codes and options
// ---------------------------------------------------------------------------

// The mouse-up of a second cut asks for a clone (4), so the host keeps the
// first cut's edit before building the second.
TEST(KnifeStroke, SecondCutInARowAsksForAClone)
{
    GridSession k("Split", "Line");
    k.stroke({{100, 250}, {540, 250}});
    EXPECT_EQ(lastTestAnswerAfter(k, "up"), 0x1000001);
    const size_t afterFirst = k.polygons();
    EXPECT_GT(afterFirst, 64u);
    k.stroke({{310, 20}, {310, 460}});
    EXPECT_EQ(lastTestAnswerAfter(k, "up"), 0x1000004);
    EXPECT_GT(k.polygons(), afterFirst);
    EXPECT_EQ(k.problems(), "");
}

// Event reset restores Solid, Curve, 2, " (self) " and no triangulation and
// asks for an accept; a drag going on when it comes ends with it, so the
// next move finds no stroke to extend.
TEST(KnifeStroke, EventResetRestoresDefaultsAndEndsTheDrag)
{
    GridSession k("Split", "Line");
    k.set("Reduction Threshold", "40");
    k.set("Auto Triangulation", "1");
    k.session.press(100, 250);
    k.session.drag(200, 250);
    k.session.sendEvent(VH_EVCODE_RESET);
    EXPECT_EQ(lastTestAnswerAfter(k, "event"), 0x1000002);
    vhost::Panel *panel = k.session.panel();
    EXPECT_EQ(panel->valueIntByLabel("Mode"), 2);
    EXPECT_EQ(panel->valueIntByLabel("Type"), 1);
    EXPECT_EQ(panel->valueIntByLabel("Reduction Threshold"), 2);
    EXPECT_EQ(panel->valueIntByLabel("Surface"), 0);
    EXPECT_EQ(panel->valueIntByLabel("Auto Triangulation"), 0);
    const std::string before = vhmesh::describeMesh(k.store());
    k.session.drag(300, 250);
    k.session.drag(400, 260);
    k.session.release(400, 260);
    EXPECT_EQ(vhmesh::describeMesh(k.store()), before);
    // The release of the ended drag asks for no build.
    EXPECT_EQ(k.session.buildCount(), 0);
    EXPECT_EQ(k.problems(), "");
}

} // namespace

namespace {

// The panel: its rows, choices and limits, the Surface popup listing the
// object's surfaces after " (self) " with the tool's instance as its data,
// and the enable maps (Surface only in Solid, Reduction only for Curve).
TEST(KnifePanel, RowsChoicesAndSurfacePopup)
{
    KnifeSession k;
    vhmesh::buildCube(k.store(), 2.0);
    k.store().addSurface("Cap");
    k.start(topView());
    vhost::Panel *panel = k.session.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title, "VRK Knife");
    const std::vector<std::pair<unsigned long, std::string>> kinds = {{0x8001, "sInfo"},      {0x8002, "iChoice"},
                                                                      {0x8003, "iChoice"},    {0x8004, "iSliderText"},
                                                                      {0x8005, "iPopChoice"}, {0x8006, "iBoolean"}};
    for (const auto &row : kinds) {
        ASSERT_NE(panel->control(row.first), nullptr) << row.first;
        EXPECT_EQ(panel->control(row.first)->kind, row.second) << row.first;
    }
    EXPECT_EQ(panel->control(0x8002)->choices, (std::vector<std::string>{"Split", "Skin", "Solid"}));
    EXPECT_EQ(panel->control(0x8003)->choices, (std::vector<std::string>{"Line", "Curve"}));
    EXPECT_EQ(panel->control(0x8004)->minValue, 0);
    EXPECT_EQ(panel->control(0x8004)->maxValue, 100);
    EXPECT_TRUE(panel->control(0x8001)->dividerAfter);
    EXPECT_TRUE(panel->control(0x8005)->dividerAfter);
    const vhost::PanelControl &surface = *panel->control(0x8005);
    EXPECT_EQ(panel->popupChoices(surface), (std::vector<std::string>{" (self) ", "Default", "Cap"}));
    EXPECT_EQ(surface.controlData, k.session.tool()->instance());
    const struct {
        const char *mode, *type;
        bool surface, reduction;
    } enables[] = {{"Split", "Line", false, false}, {"Solid", "Curve", true, true}, {"Skin", "Curve", false, true}};
    for (const auto &e : enables) {
        k.set("Mode", e.mode);
        k.set("Type", e.type);
        EXPECT_EQ(panel->enabled(0x8005), e.surface) << e.mode;
        EXPECT_EQ(panel->enabled(0x8004), e.reduction) << e.type;
    }
    // Reduction is kept within 0..100; a surface index past the list reads
    // back as " (self) ".
    EXPECT_EQ(k.session.setPanelValue("Reduction Threshold", "250"), 1);
    EXPECT_EQ(panel->valueIntByLabel("Reduction Threshold"), 100);
    EXPECT_EQ(k.session.setPanelValue("Surface", "7"), 1);
    EXPECT_EQ(panel->valueIntByLabel("Surface"), 0);
}

} // namespace

namespace {

// A reset that comes between the callbacks of a drag, with no end after
// it, still ends the drag: the release asks for nothing more.
TEST(KnifeStroke, ResetAloneEndsTheDrag)
{
    GridSession k("Split", "Line");
    vhost::Tool *tool = k.session.tool();
    const vhsession::View view = topView();
    VhToolEvent press = vhsession::makeToolEvent(view, 100, 250, 100, 250, 0);
    VhToolEvent drag = vhsession::makeToolEvent(view, 300, 250, 100, 250, 0);
    tool->down(&press);
    tool->draw(view.index);
    tool->move(&drag);
    tool->event(VH_EVCODE_RESET);
    EXPECT_EQ(tool->test(), 0x1000002);
    tool->draw(view.index);
    tool->move(&drag);
    tool->up(&drag);
    EXPECT_EQ(tool->test(), 0x1000002);
}

} // namespace
