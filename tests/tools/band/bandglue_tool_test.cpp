// VRK BandGlue's other strokes through the tool harness: with the modifier
// the stroke is the smoothing brush, and with the modifier and the
// alternate button it resizes that brush; what a press asks of a glue
// result that waits in the host's edit; a reset in the middle of a glue
// stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace {

using vhtest::Point3;
using vhtest::ToolSession;

// A flat 8 by 8 grid of unit quads over the XZ plane with its middle point
// raised, seen from above; every point selected or none.
struct BumpScene {
    vhmesh::FixtureMesh grid;
    size_t bump = 4 * 9 + 4;

    BumpScene(ToolSession &h, bool selected)
    {
        grid = vhtest::buildHeightGrid(h.store(), 8, 8, [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; },
                                       {/*x0*/ 0, /*z0*/ 0, /*layer*/ 1, /*selected*/ selected});
    }
};

std::pair<int, int> pixel(ToolSession &h, const Point3 &p)
{
    int x = 0, y = 0;
    EXPECT_TRUE(h.pixelOf(p, &x, &y));
    return {x, y};
}

// Radius of the circle last drawn: its 64 line ends, seen in the XZ plane,
// lie round their mean. NaN when no circle was drawn.
double drawnRadius(ToolSession &h)
{
    const std::vector<vhost::DrawCall> &calls = h.session().lastDraw();
    if (calls.size() != 65) return NAN;
    double cx = 0, cz = 0;
    for (size_t k = 1; k < calls.size(); ++k) cx += calls[k].pos[0] / 64, cz += calls[k].pos[2] / 64;
    double r = 0;
    for (size_t k = 1; k < calls.size(); ++k) r += std::hypot(calls[k].pos[0] - cx, calls[k].pos[2] - cz) / 64;
    return r;
}

// With the modifier the stroke smooths the selected points under the brush
// and the release accepts it; nothing selected, nothing moves and the
// release accepts nothing. The brush circle is drawn while it runs.
TEST(BandGlueTool, ModifierStrokeIsTheSmoothingBrush)
{
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "all selected" : "nothing selected");
        ToolSession h;
        BumpScene scene(h, selected);
        ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
        ASSERT_EQ(h.activate("VRK BandGlue"), VH_AFUNC_OK);
        const size_t polygons = h.store().polygonCount();
        const auto at = pixel(h, {4, 0, 4});
        vhtest::Stroke s;
        s.press = {at.first, at.second, VH_EVF_MODIFIER};
        s.path = {{at.first + 3, at.second}, {at.first, at.second + 3}, {at.first - 3, at.second}};
        s.release = false;
        EXPECT_EQ(h.stroke(s), 1);
        EXPECT_EQ(h.testCodesAfter("down").front(), VH_TACT_UPDATE);
        EXPECT_NEAR(drawnRadius(h), 1.5, 1e-3); // the default radius
        h.release(at.first - 3, at.second);
        if (selected) {
            EXPECT_LT(h.positionAt(scene.bump)[1], 0.9);
            EXPECT_EQ(h.count("accept"), 1);
        } else {
            EXPECT_EQ(h.positionAt(scene.bump)[1], 1.0);
            EXPECT_EQ(h.count("accept"), 0);
        }
        EXPECT_EQ(h.store().polygonCount(), polygons);
        EXPECT_TRUE(h.finish());
    }
}

// With the modifier and the alternate button the drag only resizes the
// brush: the radius becomes the distance from the press (Brush Resizing
// Reset), the circle shows it, and the mesh is left alone. The next
// smoothing stroke's circle has that radius.
TEST(BandGlueTool, ModifierAndAlternateOnlyResizeTheBrush)
{
    ToolSession h;
    BumpScene scene(h, true);
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
    ASSERT_EQ(h.activate("VRK BandGlue"), VH_AFUNC_OK);
    const std::string before = vhmesh::describeMesh(h.store());
    const auto from = pixel(h, {2, 0, 2});
    const auto to = pixel(h, {4.5, 0, 2});
    h.press(from.first, from.second, VH_EVF_MODIFIER | VH_EVF_ALTERNATE);
    EXPECT_EQ(h.testCodesAfter("down").front(), VH_TACT_NOTHING);
    h.drag(to.first, to.second);
    EXPECT_NEAR(drawnRadius(h), 2.5, 0.02);
    h.release(to.first, to.second);
    EXPECT_EQ(vhmesh::describeMesh(h.store()), before);
    EXPECT_EQ(h.count("accept"), 0);

    const auto at = pixel(h, {6, 0, 6});
    h.press(at.first, at.second, VH_EVF_MODIFIER);
    h.drag(at.first + 2, at.second);
    EXPECT_NEAR(drawnRadius(h), 2.5, 0.02);
    h.release(at.first + 2, at.second);
    EXPECT_TRUE(h.finish());
}

// A glue result waits in the host's edit until the next press keeps it: a
// stroke press (glue or smoothing) asks to keep it and go on in a new edit
// (clone), a radius drag press asks to accept it. Either way it stays.
TEST(BandGlueTool, NextPressKeepsAWaitingGlue)
{
    struct Case {
        const char *name;
        int flags;
        int answer;
    } const cases[] = {
        {"glue stroke", 0, VH_TACT_CLONE},
        {"glue stroke with the alternate button", VH_EVF_ALTERNATE, VH_TACT_CLONE},
        {"smoothing stroke", VH_EVF_MODIFIER, VH_TACT_CLONE},
        {"radius drag", VH_EVF_MODIFIER | VH_EVF_ALTERNATE, VH_TACT_ACCEPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolSession h;
        const vhmesh::FixtureMesh grid = vhtest::buildHeightGrid(h.store(), 2, 2, nullptr);
        ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
        ASSERT_EQ(h.activate("VRK BandGlue"), VH_AFUNC_OK);
        // Across the loop z = 1 in the first column.
        const auto lower = pixel(h, {0.5, 0, 0.5}), upper = pixel(h, {0.5, 0, 1.5});
        h.stroke({{lower.first, lower.second}, {{upper.first, upper.second}}});
        ASSERT_EQ(h.store().polygonCount(), 2u);
        h.clearTranscript();
        h.press(lower.first, lower.second, c.flags);
        EXPECT_EQ(h.testCodesAfter("down").front(), c.answer);
        h.release(lower.first, lower.second);
        EXPECT_EQ(h.store().polygonCount(), 2u);
        EXPECT_FALSE(h.store().isLivePoint(grid.points[4]));
        EXPECT_TRUE(h.finish());
    }
}

// A reset in the middle of a glue stroke drops what it collected: its
// release glues nothing and the mesh stays as it was.
TEST(BandGlueTool, ResetDropsTheCollectedPolygons)
{
    ToolSession h;
    vhtest::buildHeightGrid(h.store(), 2, 2, nullptr);
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
    ASSERT_EQ(h.activate("VRK BandGlue"), VH_AFUNC_OK);
    const std::string before = vhmesh::describeMesh(h.store());
    const auto lower = pixel(h, {0.5, 0, 0.5}), upper = pixel(h, {0.5, 0, 1.5});
    h.press(lower.first, lower.second);
    h.drag(upper.first, upper.second);
    h.sendEvent(VH_EVCODE_RESET);
    h.release(upper.first, upper.second);
    EXPECT_EQ(vhmesh::describeMesh(h.store()), before);
    EXPECT_TRUE(h.finish());
}

} // namespace
