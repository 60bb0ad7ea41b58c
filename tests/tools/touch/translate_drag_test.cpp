// VRK Translate's drag maths on plain drag values, without a host: the
// rotation's fixed point and turn direction, and the stretch lock.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tools/touch/translate/translate_drag.h"

namespace {

using namespace translate_tool;

constexpr double kPixel = 0.01;
constexpr double kPi = 3.14159265358979323846;

// A front view (x right, y up, looking down -Z) or a perspective view
// looking down -Z, with the cursor at (x, y) in the plane z = 10.
VhToolEvent event(double x, double y, bool perspective = false, int flags = 0)
{
    VhToolEvent ev{};
    ev.position[0] = x;
    ev.position[1] = y;
    ev.position[2] = 10;
    ev.viewDir[2] = -1;
    ev.axisH[0] = kPixel;
    ev.axisV[1] = -kPixel;
    ev.axisThird[2] = kPixel;
    ev.viewIndex = perspective ? VH_VIEW_PERSPECTIVE : 0;
    ev.flags = flags;
    return ev;
}

// Picked point records chained in order.
std::vector<TranslatePoint> chain(const std::vector<std::array<double, 3>> &positions)
{
    std::vector<TranslatePoint> points(positions.size());
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = TranslatePoint{};
        for (int k = 0; k < 3; ++k) points[i].pos[k] = positions[i][k];
        if (i > 0) points[i - 1].nextPicked = &points[i];
    }
    return points;
}

std::array<double, 3> moved(const TranslateDrag &d, int operation, const TranslatePoint &p)
{
    std::array<double, 3> out;
    transformedPosition(d, operation, p.pos, out.data());
    return out;
}

void expectNear(const std::array<double, 3> &got, const std::array<double, 3> &want, const std::string &what)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " component " << k;
}

// A regular hexagon of radius 2 round (3, -1, 0) facing the viewer: its
// bounding sphere is centred on that point. The press lies 2 to the right
// of it, where the trackball vector lies in the screen plane; each drag
// goes round the centre to the given angle, and the piece turns by that
// angle about the centre, counter-clockwise on screen for a positive one.
TEST(TranslateDrag, OrthographicRotateTurnsAboutTheCentreWithTheDrag)
{
    const double cx = 3, cy = -1;
    std::vector<std::array<double, 3>> hexagon;
    for (int i = 0; i < 6; ++i) hexagon.push_back({cx + 2 * std::cos(kPi / 3 * i), cy + 2 * std::sin(kPi / 3 * i), 0});
    std::vector<TranslatePoint> piece = chain(hexagon);

    TranslateDrag d = beginDrag(event(cx + 2, cy));
    d = placeDragOnPiece(d, OP_ROTATE, &piece[0], 10, 10, 10);
    expectNear({d.centre[0], d.centre[1], d.centre[2]}, {cx, cy, 0}, "centre");

    // Each angle is reached from the last: the frame follows the piece.
    for (double degrees : {30.0, 100.0, -45.0, 170.0}) {
        const double a = degrees * kPi / 180;
        d = adjustDrag(d, OP_ROTATE, event(cx + 2 * std::cos(a), cy + 2 * std::sin(a)));
        for (const TranslatePoint &p : piece) {
            const double x = p.pos[0] - cx, y = p.pos[1] - cy;
            expectNear(moved(d, OP_ROTATE, p),
                       {cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a), 0},
                       "turned to " + std::to_string(degrees));
        }
    }
}

// The centre is the bounding sphere grown over the points in chain order,
// not the middle of the box: for the right triangle (0, 0), (4, 0), (0, 3)
// the box middle (2, 1.5) is where the pass starts (radius 2); each corner
// outside drags it half-way to enclosing that corner. A quarter turn moves
// every corner about that point.
TEST(TranslateDrag, RotateTurnsAboutTheGrownBoundingSphere)
{
    std::vector<TranslatePoint> piece = chain({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}});
    const double cx = 1.8707136306860381, cy = 1.3263963130611798; // the pass above, corner by corner
    TranslateDrag d = beginDrag(event(cx + 2.5, cy));
    d = placeDragOnPiece(d, OP_ROTATE, &piece[0], 10, 10, 10);
    expectNear({d.centre[0], d.centre[1], d.centre[2]}, {cx, cy, 0}, "centre");
    d = adjustDrag(d, OP_ROTATE, event(cx, cy + 2.5));
    for (const TranslatePoint &p : piece)
        expectNear(moved(d, OP_ROTATE, p), {cx - (p.pos[1] - cy), cy + (p.pos[0] - cx), 0}, "quarter turn");
}

// In a perspective view the trackball turns the piece out of the screen.
// Pressing on the centre of a piece of half extent 2 and dragging a screen
// distance f towards a direction turns the side facing the viewer towards
// that direction (in the world) by f / 2 * 90 degrees, at most 90, about the
// axis through the centre perpendicular to both.
TEST(TranslateDrag, PerspectiveRotateTurnsTheNearSideTowardsTheDrag)
{
    const std::vector<std::array<double, 3>> axes = {{-2, 0, 0}, {2, 0, 0}, {0, -2, 0},
                                                     {0, 2, 0},  {0, 0, 2}, {0, 0, -2}};
    struct Case {
        double x, y;  // the drag's end on screen
        double angle; // expected turn
    } cases[] = {
        {1, 0, kPi / 4}, {0, 1, kPi / 4}, {0.6, 0.8, kPi / 4}, {-0.6, 0.8, kPi / 4}, {0, -3, kPi / 2},
    };
    for (const Case &c : cases) {
        std::vector<TranslatePoint> piece = chain(axes);
        TranslateDrag d = beginDrag(event(0, 0, true));
        d = placeDragOnPiece(d, OP_ROTATE, &piece[0], 8, 8, 12);
        ASSERT_DOUBLE_EQ(d.halfExtent, 2.0);
        d = adjustDrag(d, OP_ROTATE, event(c.x, c.y, true));
        // Rotation about k = unit(z x (x, y, 0)) by the angle (Rodrigues).
        const double len = std::hypot(c.x, c.y);
        const double k[3] = {-c.y / len, c.x / len, 0};
        const double ca = std::cos(c.angle), sa = std::sin(c.angle);
        for (const TranslatePoint &p : piece) {
            const double *v = p.pos;
            const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
            const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
            std::array<double, 3> want;
            for (int n = 0; n < 3; ++n) want[n] = v[n] * ca + kxv[n] * sa + k[n] * kv * (1 - ca);
            expectNear(moved(d, OP_ROTATE, p), want, "drag to " + std::to_string(c.x) + ", " + std::to_string(c.y));
        }
    }
}

// Constrained stretch in an orthographic view, on a piece with X half
// extent 2 and Y half extent 1. Until the drag is longer than 24 pixels
// the lock is chosen afresh at every move; then it holds for the drag.
TEST(TranslateDrag, ConstrainedStretchLocksItsAxisPast24Pixels)
{
    struct Step {
        double dx, dy; // drag from the press, model units (0.01 per pixel)
        unsigned char lock;
        double sx, sy;
    };
    const std::vector<Step> steps = {
        {0.12, 0.12, LOCK_DIAGONAL, 1.06, 1.06},     // 17 pixels: tentative; even, from X
        {0.20, 0.00, LOCK_X, 1.1, 1.0},              // 20 pixels: still tentative
        {0.00, 0.30, LOCK_Y | LOCK_FIXED, 1.0, 1.3}, // 30 pixels: fixed on Y
        {0.50, 0.10, LOCK_Y | LOCK_FIXED, 1.0, 1.1}, // projected onto Y
    };
    TranslateDrag d = beginDrag(event(0, 0, false, VH_EVF_CONSTRAIN));
    d.halfExtentX = 2;
    d.halfExtentY = 1;
    for (const Step &st : steps) {
        d = adjustDrag(d, OP_STRETCH, event(st.dx, st.dy));
        EXPECT_EQ(d.stretchLock, st.lock) << st.dx << " " << st.dy;
        EXPECT_NEAR(d.sx, st.sx, 1e-12) << st.dx << " " << st.dy;
        EXPECT_NEAR(d.sy, st.sy, 1e-12) << st.dx << " " << st.dy;
        EXPECT_EQ(d.sz, 1.0);
    }
}

TEST(TranslateDrag, StretchAxisByTheDragsDirection)
{
    // Within 22.5 degrees of a diagonal the stretch is diagonal. A
    // perspective view is never constrained.
    struct Case {
        double degrees;
        bool perspective;
        unsigned char lock;
    } cases[] = {
        {23, false, LOCK_DIAGONAL | LOCK_FIXED}, {22, false, LOCK_X | LOCK_FIXED},
        {67, false, LOCK_DIAGONAL | LOCK_FIXED}, {68, false, LOCK_Y | LOCK_FIXED},
        {158, false, LOCK_X | LOCK_FIXED},       {23, true, 0},
    };
    for (const Case &c : cases) {
        TranslateDrag d = beginDrag(event(0, 0, c.perspective, VH_EVF_CONSTRAIN));
        d.halfExtentX = d.halfExtentY = 1;
        const double a = c.degrees * kPi / 180;
        d = adjustDrag(d, OP_STRETCH, event(0.5 * std::cos(a), 0.5 * std::sin(a), c.perspective));
        EXPECT_EQ(d.stretchLock, c.lock) << c.degrees;
        if (!c.perspective) continue;
        EXPECT_NEAR(d.sx, 1 + 0.5 * std::cos(a), 1e-12);
        EXPECT_NEAR(d.sy, 1 - 0.5 * std::sin(a), 1e-12); // the perspective frame's Y points down
    }
}

} // namespace
