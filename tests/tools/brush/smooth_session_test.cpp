// VRK Smooth in sessions of the stand-in host: real strokes through the
// host's tool loop over meshes of its mesh store, in the Top view.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "session.h"

namespace {

using vhsession::Session;
using Path = std::vector<std::pair<int, int>>;

// Top view of the grid at 0.01 units per pixel: pixel (320, 240) shows
// (4, y, 4); pixels right are +x, pixels up are +z. Strokes start a little
// off the centre point, so that the cursor never lies on a grid line.
constexpr int kCentreX = 320, kCentreY = 240;
constexpr int kPressX = 323, kPressY = 243;
constexpr double kScale = 0.01;

// Open: n by n unit quads in the XZ plane facing +Y (towards the Top view);
// point (i, j) is index j * (n + 1) + i, at (i, height(i, j), j).
std::vector<VhPointID> buildGrid(vhmesh::MeshStore &store, int n, const std::function<double(int, int)> &height)
{
    std::vector<VhPointID> pts;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            const double pos[3] = {(double)i, height(i, j), (double)j};
            pts.push_back(store.addPoint(1, pos));
        }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int a = j * (n + 1) + i;
            store.addPolygon(1, VH_POLY_FACE, {pts[a], pts[a + n + 1], pts[a + n + 2], pts[a + 1]});
        }
    return pts;
}

std::vector<std::array<double, 3>> positions(const vhmesh::MeshStore &store, const std::vector<VhPointID> &pts)
{
    std::vector<std::array<double, 3>> out(pts.size());
    for (size_t i = 0; i < pts.size(); i++) store.pointPosition(pts[i], out[i].data());
    return out;
}

int count(const std::vector<std::string> &calls, const std::string &call)
{
    int n = 0;
    for (const std::string &c : calls) n += c == call;
    return n;
}

// A short wiggle around the grid's centre point.
const Path kWiggle = {{333, 243}, {323, 233}, {313, 243}, {323, 253}, {323, 243}, {328, 238}};

class SmoothSession : public ::testing::Test {
protected:
    void start(int n, const std::function<double(int, int)> &height)
    {
        pts = buildGrid(session.store(), n, height);
        const double centre[3] = {n / 2.0, 0, n / 2.0};
        ASSERT_TRUE(session.setView(vhsession::View::top(centre, kScale, 640, 480)));
    }

    void activate(const std::string &radius, const std::string &strength = "100")
    {
        ASSERT_EQ(session.activate("VRK Smooth"), 0);
        ASSERT_EQ(session.setPanelValue("Brush Radius", radius), 1);
        ASSERT_EQ(session.setPanelValue("Strength", strength), 1);
        session.clearTranscript();
    }

    Session session;
    std::vector<VhPointID> pts;
};

TEST_F(SmoothSession, RaisedPointComesDownUnderBothFalloffModes)
{
    for (const char *falloff : {"Surface", "Global"}) {
        SCOPED_TRACE(falloff);
        Session fresh;
        pts = buildGrid(fresh.store(), 8, [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; });
        const double centre[3] = {4, 0, 4};
        ASSERT_TRUE(fresh.setView(vhsession::View::top(centre, kScale, 640, 480)));
        fresh.selectAll();
        ASSERT_EQ(fresh.activate("VRK Smooth"), 0);
        ASSERT_EQ(fresh.setPanelValue("Brush Radius", "2.5"), 1);
        ASSERT_EQ(fresh.setPanelValue("Falloff Mode", falloff), 1);
        fresh.clearTranscript();
        double top[3];
        // The press's build only reads the mesh; every move's build writes.
        fresh.press(kPressX, kPressY);
        EXPECT_EQ(count(fresh.calls(), "build"), 1);
        EXPECT_EQ(fresh.store().journalSize(), 0u);
        for (const std::pair<int, int> &p : kWiggle) {
            fresh.drag(p.first, p.second);
            EXPECT_GT(fresh.store().journalSize(), 0u) << p.first << "," << p.second;
        }
        EXPECT_EQ(count(fresh.calls(), "build"), 1 + (int)kWiggle.size());
        fresh.release(kWiggle.back().first, kWiggle.back().second);
        EXPECT_EQ(count(fresh.calls(), "accept"), 1);
        fresh.store().pointPosition(pts[4 * 9 + 4], top);
        EXPECT_LT(top[1], 0.5);
        EXPECT_GE(top[1], 0.0);
        EXPECT_TRUE(fresh.violations().empty());
    }
}

TEST_F(SmoothSession, UnselectedPointsNeverMove)
{
    start(8, [](int i, int j) { return (i == 4 || i == 5) && j == 4 ? 1.0 : 0.0; });
    std::vector<size_t> left;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 4; i++) left.push_back(j * 9 + i);
    ASSERT_TRUE(session.select(left, {}));
    std::vector<std::array<double, 3>> before = positions(session.store(), pts);
    activate("3", "150");
    session.stroke(kPressX, kPressY, kWiggle);
    EXPECT_EQ(count(session.calls(), "accept"), 1);
    std::vector<std::array<double, 3>> after = positions(session.store(), pts);
    int moved = 0;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 8; i++) {
            size_t k = j * 9 + i;
            if (i > 4) EXPECT_EQ(after[k], before[k]) << i << "," << j;
            else moved += after[k] != before[k];
        }
    EXPECT_GT(moved, 0);
}

TEST_F(SmoothSession, NothingSelectedWritesNothingAndIsNotAccepted)
{
    start(6, [](int i, int j) { return i == 3 && j == 3 ? 1.0 : 0.0; });
    std::vector<std::array<double, 3>> before = positions(session.store(), pts);
    activate("3");
    for (const char *falloff : {"Surface", "Global"}) {
        ASSERT_EQ(session.setPanelValue("Falloff Mode", falloff), 1);
        session.clearTranscript();
        session.stroke(kPressX, kPressY, kWiggle);
        EXPECT_EQ(count(session.calls(), "build"), 1 + (int)kWiggle.size());
        EXPECT_EQ(count(session.calls(), "accept"), 0);
        EXPECT_EQ(session.store().journalSize(), 0u);
    }
    session.drop();
    EXPECT_EQ(positions(session.store(), pts), before);
}

TEST_F(SmoothSession, AnEmptyForegroundBuildsNothing)
{
    const double centre[3] = {0, 0, 0};
    ASSERT_TRUE(session.setView(vhsession::View::top(centre, kScale, 640, 480)));
    activate("3");
    session.stroke(kPressX, kPressY, kWiggle);
    EXPECT_EQ(count(session.calls(), "build"), 1 + (int)kWiggle.size());
    EXPECT_EQ(count(session.calls(), "accept"), 0);
    EXPECT_TRUE(session.violations().empty());
}

TEST_F(SmoothSession, NoNonFinitePositionReachesTheMesh)
{
    // A spike and a dip whose difference overflows.
    start(6, [](int i, int j) {
        if (j == 3 && i == 3) return 1.7e308;
        if (j == 3 && i == 4) return -1.7e308;
        return 0.0;
    });
    session.selectAll();
    activate("3", "150");
    for (const char *falloff : {"Surface", "Global"}) {
        ASSERT_EQ(session.setPanelValue("Falloff Mode", falloff), 1);
        session.stroke(kPressX, kPressY, kWiggle);
    }
    EXPECT_EQ(session.store().countViolations(vhmesh::ViolationKind::NonFinite), 0);
    for (const std::array<double, 3> &p : positions(session.store(), pts))
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

TEST_F(SmoothSession, TheCircleFollowsTheStrokeInItsView)
{
    start(8, [](int, int) { return 0.0; });
    session.selectAll();
    activate("0.5");
    session.press(kCentreX, kCentreY);
    session.drag(kCentreX + 100, kCentreY);
    ASSERT_EQ(session.lastDraw().size(), 65u);
    // Centre 100 pixels right of the press: (5, y, 4), radius 0.5.
    for (const vhost::DrawCall &c : session.lastDraw())
        EXPECT_NEAR(std::hypot(c.pos[0] - 5, c.pos[2] - 4), 0.5, 1e-5);
    session.drawView(2);
    EXPECT_TRUE(session.lastDraw().empty());
    session.release(kCentreX + 100, kCentreY);
}

} // namespace
