// VRK Smooth in sessions of the stand-in host: real strokes through the
// host's tool loop over meshes of its mesh store, in the Top view, with the
// mesh checks after every build and every step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace {

using vhtest::Point3;
using vhtest::ToolSession;

// Top view of the grid at 0.01 units per pixel: pixel (320, 240) shows
// (4, y, 4); pixels right are +x, pixels up are +z. Strokes start a little
// off the centre point, so that the cursor never lies on a grid line.
constexpr int kCentreX = 320, kCentreY = 240;
constexpr int kPressX = 323, kPressY = 243;
constexpr double kScale = 0.01;

// A short wiggle around the grid's centre point.
const vhtest::PixelPath kWiggle = {{333, 243}, {323, 233}, {313, 243}, {323, 253}, {323, 243}, {328, 238}};
const vhtest::Stroke kWiggleStroke = {/*press*/ {kPressX, kPressY}, /*path*/ kWiggle};

class SmoothSession : public ::testing::Test {
protected:
    // A fresh session (its own module, so the options start from their
    // defaults) in the Top view centred on (centre, y, centre).
    void open(double centre)
    {
        h.reset();
        h.emplace();
        const double c[3] = {centre, 0, centre};
        ASSERT_TRUE(h->setView(vhsession::View::top(c, kScale, 640, 480)));
    }

    // A fresh session over n by n unit quads at the given heights, the
    // view centred on the grid.
    void start(int n, const std::function<double(int, int)> &height)
    {
        open(n / 2.0);
        pts = vhtest::buildHeightGrid(h->store(), n, n, height).points;
    }

    void activate(const std::string &radius, const std::string &strength = "100")
    {
        ASSERT_EQ(h->activate("VRK Smooth"), 0);
        ASSERT_TRUE(h->setPanelValues({{"Brush Radius", radius}, {"Strength", strength}}));
        h->clearTranscript();
    }

    std::optional<ToolSession> h;
    std::vector<VhPointID> pts;
};

TEST_F(SmoothSession, RaisedPointComesDownUnderBothFalloffModes)
{
    for (const char *falloff : {"Surface", "Global"}) {
        SCOPED_TRACE(falloff);
        start(8, [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; });
        h->session().selectAll();
        ASSERT_EQ(h->activate("VRK Smooth"), 0);
        ASSERT_TRUE(h->setPanelValues({{"Brush Radius", "2.5"}, {"Falloff Mode", falloff}}));
        h->clearTranscript();
        // The press's build only reads the mesh; every move's build writes.
        h->press(kPressX, kPressY);
        EXPECT_EQ(h->count("build"), 1);
        EXPECT_EQ(h->store().journalSize(), 0u);
        for (const vhtest::PixelStep &p : kWiggle) {
            h->drag(p.x, p.y);
            EXPECT_GT(h->store().journalSize(), 0u) << p.x << "," << p.y;
        }
        EXPECT_EQ(h->count("build"), 1 + (int)kWiggle.size());
        h->release(kWiggle.back().x, kWiggle.back().y);
        EXPECT_EQ(h->count("accept"), 1);
        const Point3 top = h->position(pts[4 * 9 + 4]);
        EXPECT_LT(top[1], 0.5);
        EXPECT_GE(top[1], 0.0);
        EXPECT_TRUE(h->violations().empty());
        EXPECT_TRUE(h->finish());
    }
}

TEST_F(SmoothSession, UnselectedPointsNeverMove)
{
    start(8, [](int i, int j) { return (i == 4 || i == 5) && j == 4 ? 1.0 : 0.0; });
    std::vector<size_t> left;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 4; i++) left.push_back(j * 9 + i);
    ASSERT_TRUE(h->session().select(left, {}));
    const std::vector<Point3> before = h->positions(pts);
    activate("3", "150");
    h->stroke(kWiggleStroke);
    EXPECT_EQ(h->count("accept"), 1);
    const std::vector<Point3> after = h->positions(pts);
    int moved = 0;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 8; i++) {
            size_t k = j * 9 + i;
            if (i > 4)
                EXPECT_EQ(after[k], before[k]) << i << "," << j;
            else
                moved += after[k] != before[k];
        }
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(h->finish());
}

TEST_F(SmoothSession, NothingSelectedWritesNothingAndIsNotAccepted)
{
    start(6, [](int i, int j) { return i == 3 && j == 3 ? 1.0 : 0.0; });
    const std::vector<Point3> before = h->positions(pts);
    activate("3");
    for (const char *falloff : {"Surface", "Global"}) {
        ASSERT_EQ(h->setPanelValue("Falloff Mode", falloff), 1);
        h->clearTranscript();
        h->stroke(kWiggleStroke);
        EXPECT_EQ(h->count("build"), 1 + (int)kWiggle.size());
        EXPECT_EQ(h->count("accept"), 0);
        EXPECT_EQ(h->store().journalSize(), 0u);
    }
    EXPECT_TRUE(h->finish());
    EXPECT_EQ(h->positions(pts), before);
}

TEST_F(SmoothSession, AnEmptyForegroundBuildsNothing)
{
    open(0);
    activate("3");
    h->stroke(kWiggleStroke);
    EXPECT_EQ(h->count("build"), 1 + (int)kWiggle.size());
    EXPECT_EQ(h->count("accept"), 0);
    EXPECT_TRUE(h->violations().empty());
    EXPECT_TRUE(h->finish());
}

TEST_F(SmoothSession, NoNonFinitePositionReachesTheMesh)
{
    // A spike and a dip whose difference overflows.
    start(6, [](int i, int j) {
        if (j == 3 && i == 3) return 1.7e308;
        if (j == 3 && i == 4) return -1.7e308;
        return 0.0;
    });
    h->session().selectAll();
    activate("3", "150");
    for (const char *falloff : {"Surface", "Global"}) {
        ASSERT_EQ(h->setPanelValue("Falloff Mode", falloff), 1);
        h->stroke(kWiggleStroke);
    }
    EXPECT_EQ(h->store().countViolations(vhmesh::ViolationKind::NonFinite), 0);
    for (const Point3 &p : h->positions(pts))
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    EXPECT_TRUE(h->finish());
}

TEST_F(SmoothSession, TheCircleFollowsTheStrokeInItsView)
{
    start(8, [](int, int) { return 0.0; });
    h->session().selectAll();
    activate("0.5");
    h->press(kCentreX, kCentreY);
    h->drag(kCentreX + 100, kCentreY);
    ASSERT_EQ(h->session().lastDraw().size(), 65u);
    // Centre 100 pixels right of the press: (5, y, 4), radius 0.5.
    for (const vhost::DrawCall &c : h->session().lastDraw())
        EXPECT_NEAR(std::hypot(c.pos[0] - 5, c.pos[2] - 4), 0.5, 1e-5);
    h->session().drawView(2);
    EXPECT_TRUE(h->session().lastDraw().empty());
    h->release(kCentreX + 100, kCentreY);
    EXPECT_TRUE(h->finish());
}

} // namespace
