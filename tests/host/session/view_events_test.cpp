// Tool events made from pixels in each kind of view, and the facing rule.
#include "fake_tool.h"
#include "session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vhsession::Session;
using vhsession::View;

namespace {

struct Vec {
    double x, y, z;
};

Vec vec(const double v[3]) { return {v[0], v[1], v[2]}; }
double len(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec scaled(Vec v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vec unitOf(Vec v) { return scaled(v, 1 / len(v)); }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

#define EXPECT_VEC(actual, expected)                                                                                   \
    do {                                                                                                               \
        Vec a_ = (actual), e_ = (expected);                                                                            \
        EXPECT_NEAR(a_.x, e_.x, 1e-9);                                                                                 \
        EXPECT_NEAR(a_.y, e_.y, 1e-9);                                                                                 \
        EXPECT_NEAR(a_.z, e_.z, 1e-9);                                                                                 \
    } while (0)

struct ViewCase {
    const char *name;
    View view;
    Vec X, Y, Z;  // screen frame expected
    double pixel; // pixel size
    Vec pressPos, dragPos;
    Vec pressRay; // view direction at the press
    int index;
    int flags;
};

std::vector<ViewCase> viewCases()
{
    const double centre[3] = {1, 2, 3};
    // 200 x 100 pixels: the centre pixel is (100, 50). The press is at
    // (110, 40), ten pixels right and up; the drag goes to (90, 70).
    View front = View::front(centre, 0.5, 200, 100);
    View top = View::top(centre, 0.5, 200, 100);
    View side = View::side(centre, 0.5, 200, 100);
    side.index = 5;
    // Camera ten units along +x from the target, 90 degrees high: focal
    // length 50 pixels, pixel size 0.2 at the target.
    const double camera[3] = {11, 2, 3};
    View persp = View::perspective(camera, centre, 90, 200, 100);
    Vec ray = unitOf({-50, 10, 10});
    return {
        {"front", front, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5, {6, 7, 3}, {-4, -8, 3}, {0, 0, 1}, 0, 0},
        {"top", top, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0.5, {6, 2, 8}, {-4, 2, -7}, {0, -1, 0}, 1, VH_EVF_CONSTRAIN},
        {"side",
         side,
         {0, 0, 1},
         {0, 1, 0},
         {-1, 0, 0},
         0.5,
         {1, 7, 8},
         {1, -8, -2},
         {-1, 0, 0},
         5,
         VH_EVF_ALTERNATE | VH_EVF_MODIFIER},
        {"perspective", persp, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 0.2, {1, 4, 5}, {1, -2, 1}, ray, -1, VH_EVF_MODIFIER},
    };
}

class ViewEvents : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(ViewEvents, PressDragAndReleaseGiveTheEventFieldsOfEachView)
{
    for (const ViewCase &c : viewCases()) {
        SCOPED_TRACE(c.name);
        fake::reset();
        Session s;
        ASSERT_TRUE(s.setView(c.view));
        ASSERT_EQ(s.activate(fake::server()), VH_AFUNC_OK);
        s.press(110, 40, c.flags);
        s.drag(90, 70);
        s.release(90, 70, VH_EVF_CONSTRAIN);
        ASSERT_EQ(s.events().size(), 3u); // down, move, up

        for (const VhToolEvent &e : s.events()) {
            EXPECT_NEAR(len(vec(e.axisH)), c.pixel, 1e-12);
            EXPECT_NEAR(len(vec(e.axisV)), c.pixel, 1e-12);
            EXPECT_NEAR(len(vec(e.axisThird)), c.pixel, 1e-12);
            // The tools' orthographic recipe: X = axisH, Y = -axisV, Z = -axisThird.
            EXPECT_VEC(unitOf(vec(e.axisH)), c.X);
            EXPECT_VEC(unitOf(scaled(vec(e.axisV), -1)), c.Y);
            EXPECT_VEC(unitOf(scaled(vec(e.axisThird), -1)), c.Z);
            EXPECT_EQ(e.viewIndex, c.index);
            EXPECT_NEAR(len(vec(e.viewDir)), 1, 1e-12);
        }
        const VhToolEvent &down = s.events()[0], &move = s.events()[1], &up = s.events()[2];
        EXPECT_VEC(vec(down.position), c.pressPos);
        EXPECT_VEC(vec(down.delta), Vec({0, 0, 0}));
        EXPECT_VEC(vec(down.viewDir), c.pressRay);
        EXPECT_EQ(down.dx, 0);
        EXPECT_EQ(down.dy, 0);
        EXPECT_EQ(down.flags, c.flags);

        EXPECT_VEC(vec(move.position), c.dragPos);
        EXPECT_VEC(vec(move.delta),
                   Vec({c.dragPos.x - c.pressPos.x, c.dragPos.y - c.pressPos.y, c.dragPos.z - c.pressPos.z}));
        EXPECT_EQ(move.dx, -20);
        EXPECT_EQ(move.dy, 30); // dy grows downwards
        EXPECT_EQ(move.flags, c.flags);
        if (c.view.isPerspective()) {
            // The ray runs from the camera through the event position.
            Vec toPos = {move.position[0] - c.view.camera[0], move.position[1] - c.view.camera[1],
                         move.position[2] - c.view.camera[2]};
            EXPECT_VEC(vec(move.viewDir), unitOf(toPos));
            EXPECT_NEAR(dot({move.position[0] - 1, move.position[1] - 2, move.position[2] - 3}, c.Z), 0, 1e-12);
        } else {
            EXPECT_VEC(vec(move.viewDir), c.Z);
        }
        EXPECT_EQ(up.flags, VH_EVF_CONSTRAIN);
        EXPECT_VEC(vec(up.position), c.dragPos);

        // Model points map back to their pixels.
        double px, py;
        ASSERT_TRUE(vhsession::modelToPixel(c.view, move.position, &px, &py));
        EXPECT_NEAR(px, 90, 1e-9);
        EXPECT_NEAR(py, 70, 1e-9);
    }
}

// A quad whose corners run clockwise on screen faces the viewer in every
// view: its Newell normal points against the view direction.
TEST_F(ViewEvents, ClockwiseOnScreenFacesTheViewer)
{
    const int clockwise[4][2] = {{60, 80}, {60, 20}, {140, 20}, {140, 80}};
    for (const ViewCase &c : viewCases()) {
        SCOPED_TRACE(c.name);
        for (bool reversed : {false, true}) {
            vhmesh::MeshStore store;
            std::vector<VhPointID> corners;
            for (int k = 0; k < 4; ++k) {
                const int *p = clockwise[reversed ? 3 - k : k];
                double pos[3], ray[3];
                vhsession::pixelToModel(c.view, p[0], p[1], pos, ray);
                corners.push_back(store.addPoint(1, pos));
            }
            VhPolygonID quad = store.addPolygon(1, VH_POLY_FACE, corners);
            double n[3];
            ASSERT_TRUE(store.polygonNormal(quad, n));
            if (reversed)
                EXPECT_GT(dot(vec(n), c.Z), 0.99);
            else
                EXPECT_LT(dot(vec(n), c.Z), -0.99);
        }
    }
}

// Pixels a caller hands the session directly (scripts keep them within
// kMaxEventPixel) give their distance from the press, saturated at the
// ends of int rather than wrapped.
TEST_F(ViewEvents, PixelDeltasSaturateAtTheEndsOfInt)
{
    const double origin[3] = {0, 0, 0};
    const View front = View::front(origin, 0.5, 200, 100);
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    VhToolEvent e = vhsession::makeToolEvent(front, big, small, -2, 2, 0);
    EXPECT_EQ(e.dx, big);
    EXPECT_EQ(e.dy, small);
    e = vhsession::makeToolEvent(front, 7, -3, 2, 2, 0);
    EXPECT_EQ(e.dx, 5);
    EXPECT_EQ(e.dy, -5);
}

TEST_F(ViewEvents, DegenerateViewsAreRefused)
{
    const double origin[3] = {0, 0, 0};
    View flat = View::front(origin, 0, 100, 100);
    View empty = View::front(origin, 1, 0, 100);
    View onTarget = View::perspective(origin, origin, 45, 100, 100);
    const double camera[3] = {0, 5, 0};
    View upAlongAxis = View::perspective(camera, origin, 45, 100, 100);
    View wide = View::perspective(camera, origin, 180, 100, 100);
    wide.up[0] = 1;
    Session s;
    View before = s.view();
    for (const View &v : {flat, empty, onTarget, upAlongAxis, wide}) {
        std::string why;
        EXPECT_FALSE(s.setView(v, &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(s.view().scale, before.scale);
}

} // namespace
