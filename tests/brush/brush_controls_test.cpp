// The shared brush controls on a stand-in tool record: press, the radius and
// Strength drags, the move gate, release and drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/brush/brush_controls.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"

namespace {

// A tool record with every brush field, and a tool row bound to it.
struct Record {
    double radius = 1.5, radiusAtPress = 0;
    int resizeType = BRUSH_RESIZE_RESET, strength = 100, strengthAtPress = 0, modifier = 0;
    int operation = BRUSH_OPERATION_PULL, operationAtPress = 0, effectiveOperation = 0;
    double U[3], V[3], W[3], point[3], bar[3], H[3], Vs[3], T[3], frame[12], mirror[12];
    double pixel = kBrushInitialPixelScale;
    int view = 0, symmetry = 0, drag = 0, test = 0, dirty = 0, changed = 0;
    MeshData_Smb engine{};
    ModelerUIDrawData drawing{};
    int opOption = -1;
    int falloffMode = 1, fixOpenEdges = 1, relaxPolygons = 1;

    BrushFields fields()
    {
        return {
            .radius = &radius,
            .radiusAtPress = &radiusAtPress,
            .resizeType = &resizeType,
            .strength = &strength,
            .strengthAtPress = &strengthAtPress,
            .modifier = &modifier,
            .operation = &operation,
            .operationAtPress = &operationAtPress,
            .effectiveOperation = &effectiveOperation,
            .viewU = U,
            .viewV = V,
            .viewW = W,
            .brushPoint = point,
            .barOrigin = bar,
            .screenH = H,
            .screenV = Vs,
            .screenThird = T,
            .frameRecord = frame,
            .mirrorRecord = mirror,
            .pixelScale = &pixel,
            .viewIndex = &view,
            .symmetry = &symmetry,
            .dragState = &drag,
            .testCode = &test,
            .dirty = &dirty,
            .changed = &changed,
            .engine = &engine,
            .drawing = &drawing,
        };
    }

    BrushTool tool(bool pushPull = false)
    {
        return {
            .f = fields(),
            .modifierDragsStrength = true,
            .constrainReversesOperation = pushPull,
            .radiusDragPicksOperation = pushPull,
            .operationOption = &opOption,
            .circle = pushPull ? BRUSH_CIRCLE_EVERY_STROKE : BRUSH_CIRCLE_SMOOTHING,
            .engineFalloffMode = &falloffMode,
            .engineStrength = &strength,
            .engineFixOpenEdges = &fixOpenEdges,
            .engineRelaxPolygons = &relaxPolygons,
        };
    }
};

constexpr double kPixel = 0.01;
const double kPress[3] = {1, 2, 3};

// Orthographic view: screen right +X, screen down +Z, looking along -Y.
VhToolEvent eventAt(const double delta[3], int flags = 0, int dx = 0, int view = 0)
{
    VhToolEvent e{};
    for (int k = 0; k < 3; k++) {
        e.delta[k] = delta[k];
        e.position[k] = kPress[k] + delta[k];
    }
    e.viewDir[1] = -1;
    e.axisH[0] = kPixel;
    e.axisV[2] = kPixel;
    e.axisThird[1] = kPixel;
    e.dx = dx;
    e.viewIndex = view;
    e.flags = flags;
    return e;
}

const double kNoDelta[3] = {0, 0, 0};

// No host: the press reads symmetry off.
class BrushControls : public ::testing::Test {
protected:
    void SetUp() override { GLB = nullptr; }
};

TEST_F(BrushControls, RadiusDrag)
{
    // Screen right is +X, screen up is -Z (the negated vertical axis).
    struct Case {
        const char *name;
        bool pushPull;
        int resize;
        double radiusBefore;
        int operationBefore;
        double delta[3];
        double radius;
        int operation;
    } cases[] = {
        {"reset: distance from the press", false, BRUSH_RESIZE_RESET, 9, 1, {3, 0, -4}, 5, 1},
        {"reset: left of the press", false, BRUSH_RESIZE_RESET, 9, 1, {-2, 0, 0}, 2, 1},
        {"retain: grows by the drag", false, BRUSH_RESIZE_RETAIN, 2, 1, {1, 0, 0}, 3, 1},
        {"retain: shrinks past zero", false, BRUSH_RESIZE_RETAIN, 2, 1, {-5, 0, 0}, 3, 1},
        {"retain: signed squares", false, BRUSH_RESIZE_RETAIN, 2, 1, {3, 0, 4}, std::fabs(2 - std::sqrt(7.0)), 1},
        {"retain: upwards grows", false, BRUSH_RESIZE_RETAIN, 2, 1, {0, 0, -2}, 4, 1},
        {"push/pull reset: left pushes", true, BRUSH_RESIZE_RESET, 9, 1, {-2, 0, 0}, 2, BRUSH_OPERATION_PUSH},
        {"push/pull reset: up pulls", true, BRUSH_RESIZE_RESET, 9, 0, {0, 0, -3}, 3, BRUSH_OPERATION_PULL},
        {"push/pull retain: crossing flips", true, BRUSH_RESIZE_RETAIN, 1, 1, {-3, 0, 0}, 2, BRUSH_OPERATION_PUSH},
        {"push/pull retain: keeps", true, BRUSH_RESIZE_RETAIN, 1, 1, {1, 0, 0}, 2, BRUSH_OPERATION_PULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r.resizeType = c.resize;
        r.radius = c.radiusBefore;
        r.operation = c.operationBefore;
        BrushTool t = r.tool(c.pushPull);
        VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE);
        r.test = 7; // left unchanged by an adjust press
        ASSERT_EQ(brushDown(t, &press), 1);
        EXPECT_EQ(r.drag, BRUSH_DRAG_ADJUST);
        EXPECT_EQ(r.test, 7);
        // Reset starts from one pixel; Retain from the radius it had.
        EXPECT_DOUBLE_EQ(r.radius, c.resize == BRUSH_RESIZE_RESET ? kPixel : c.radiusBefore);
        EXPECT_EQ(exDistance, r.radius);
        r.test = 0;
        r.dirty = 0;
        VhToolEvent move = eventAt(c.delta);
        brushMove(t, &move);
        EXPECT_NEAR(r.radius, c.radius, 1e-12);
        EXPECT_EQ(exDistance, r.radius);
        EXPECT_EQ(r.operation, c.operation);
        EXPECT_EQ(r.opOption, c.pushPull ? c.operation : -1);
        EXPECT_EQ(r.dirty, 1);
    }
}

TEST_F(BrushControls, StrengthDragClampsForAnyDelta)
{
    struct Case {
        int dx, strength;
    } cases[] = {{30, 130}, {-100, 0}, {50, 150}, {500, 150}, {-101, 0}, {INT_MAX, 150}, {INT_MIN, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        Record r;
        BrushTool t = r.tool();
        VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
        brushDown(t, &press);
        EXPECT_EQ(r.modifier, 1);
        EXPECT_EQ(r.strengthAtPress, 100);
        EXPECT_EQ(r.radius, 1.5); // the radius stays
        r.dirty = 0;
        VhToolEvent move = eventAt(kNoDelta, 0, c.dx);
        brushMove(t, &move);
        EXPECT_EQ(r.strength, c.strength);
        EXPECT_EQ(exStrength_Smooth, c.strength);
        EXPECT_EQ(r.dirty, 1);
    }
}

TEST_F(BrushControls, AlternateAndModifierResizeTheSmoothingBrushWhereTheToolSaysSo)
{
    Record r;
    BrushTool t = r.tool();
    t.modifierDragsStrength = false;
    VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
    brushDown(t, &press);
    EXPECT_EQ(r.modifier, 1);
    EXPECT_EQ(r.radius, kPixel);
    r.dirty = 0;
    const double right[3] = {2, 0, 0};
    VhToolEvent move = eventAt(right, 0, 200);
    brushMove(t, &move);
    EXPECT_EQ(r.radius, 2);
    EXPECT_EQ(r.strength, 100);
}

TEST_F(BrushControls, MovesWaitForTheRedrawAndTheBuild)
{
    Record r;
    r.resizeType = BRUSH_RESIZE_RETAIN;
    BrushTool t = r.tool();
    VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE);
    brushDown(t, &press);
    const double far[3] = {4, 0, 0};
    VhToolEvent move = eventAt(far);
    brushMove(t, &move); // the press asked for a redraw
    EXPECT_EQ(r.radius, 1.5);
    r.dirty = 0;
    r.test = VH_TACT_UPDATE;
    brushMove(t, &move);
    EXPECT_EQ(r.radius, 1.5);
    r.test = 0;
    brushMove(t, &move);
    EXPECT_EQ(r.radius, 5.5);
}

TEST_F(BrushControls, StrokePressAndRelease)
{
    struct Case {
        const char *name;
        bool pushPull;
        int flags;
        int changed;
        int modifier, effective, test;
    } cases[] = {
        {"own stroke", true, 0, 1, 0, BRUSH_OPERATION_PULL, VH_TACT_ACCEPT},
        {"constrain flips the Operation", true, VH_EVF_CONSTRAIN, 0, 0, BRUSH_OPERATION_PUSH, VH_TACT_UPDATE},
        {"constrain means nothing elsewhere", false, VH_EVF_CONSTRAIN, 0, 0, BRUSH_OPERATION_PULL, VH_TACT_UPDATE},
        {"modifier: smoothing stroke", true, VH_EVF_MODIFIER, 1, 1, 0, VH_TACT_ACCEPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        BrushTool t = r.tool(c.pushPull);
        r.changed = 1;
        VhToolEvent press = eventAt(kNoDelta, c.flags);
        ASSERT_EQ(brushDown(t, &press), 1);
        EXPECT_EQ(r.drag, BRUSH_DRAG_STROKE);
        EXPECT_EQ(r.test, VH_TACT_UPDATE);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.modifier, c.modifier);
        EXPECT_EQ(brushSmoothingStroke(t), c.modifier == 1);
        if (!c.modifier) {
            EXPECT_EQ(r.effectiveOperation, c.effective);
        }
        EXPECT_EQ(r.view, 0);
        EXPECT_DOUBLE_EQ(r.pixel, kPixel);
        EXPECT_EQ(r.Vs[2], -1.0); // negated vertical axis: screen up

        r.changed = c.changed;
        brushUp(t, &press);
        EXPECT_EQ(r.test, c.test);
        EXPECT_EQ(r.drag, BRUSH_DRAG_NONE);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.modifier, 0);
        EXPECT_EQ(r.effectiveOperation, 0);
    }
}

TEST_F(BrushControls, SmoothingMoveSetsTheFrameAndItsMirror)
{
    Record r;
    BrushTool t = r.tool();
    VhToolEvent press = eventAt(kNoDelta, VH_EVF_MODIFIER);
    brushDown(t, &press);
    r.test = 0;
    const double step[3] = {0.5, 0, 0.25};
    VhToolEvent move = eventAt(step);
    move.viewDir[0] = 1; // oblique view: W = unit(1, -1, 0)
    brushMove(t, &move);
    EXPECT_EQ(r.test, VH_TACT_UPDATE);
    const double s = std::sqrt(0.5);
    const double expected[12] = {s, s, 0, 0, 0, 1, s, -s, 0, 1.5, 2, 3.25};
    const double mirrored[12] = {s, -s, 0, 0, 0, 1, -s, -s, 0, -1.5, 2, 3.25};
    for (int i = 0; i < 12; i++) {
        EXPECT_NEAR(r.frame[i], expected[i], 1e-15) << i;
        EXPECT_NEAR(r.mirror[i], mirrored[i], 1e-15) << i;
    }
}

// ---- Drawing ---------------------------------------------------------------------

struct Drawn {
    std::vector<std::vector<float>> moves, lines;
    std::vector<std::string> texts;
};

void recMove(void *d, const float p[3], int) { static_cast<Drawn *>(d)->moves.push_back({p[0], p[1], p[2]}); }
void recLine(void *d, const float p[3], int) { static_cast<Drawn *>(d)->lines.push_back({p[0], p[1], p[2]}); }
void recText(void *d, const char *text, int) { static_cast<Drawn *>(d)->texts.push_back(text); }

Drawn drawIn(const BrushTool &t, int view)
{
    Drawn out;
    VhWireDraw w{};
    w.data = &out;
    w.moveTo = recMove;
    w.lineTo = recLine;
    w.text = recText;
    w.viewIndex = view;
    brushDraw(t, &w);
    return out;
}

TEST_F(BrushControls, CircleOnlyInTheViewOfThePressAndNeverBelowAPixel)
{
    Record r;
    r.resizeType = BRUSH_RESIZE_RETAIN;
    r.radius = 0;
    allocModelerUIDrawData(&r.drawing);
    BrushTool t = r.tool();
    VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE, 0, 2);
    brushDown(t, &press);
    EXPECT_TRUE(drawIn(t, 1).lines.empty());
    EXPECT_EQ(r.dirty, 0); // the draw call clears it anyway
    Drawn d = drawIn(t, 2);
    ASSERT_EQ(d.lines.size(), (size_t)kCirclePointCount);
    for (const std::vector<float> &p : d.lines)
        EXPECT_NEAR(std::hypot(p[0] - kPress[0], p[2] - kPress[2]), kPixel, 1e-6);

    // Own strokes show no circle unless the tool says so; smoothing strokes do.
    brushUp(t, &press);
    VhToolEvent stroke = eventAt(kNoDelta, 0, 0, 2);
    brushDown(t, &stroke);
    EXPECT_TRUE(drawIn(t, 2).lines.empty());
    stroke.flags = VH_EVF_MODIFIER;
    brushDown(t, &stroke);
    EXPECT_EQ(drawIn(t, 2).lines.size(), (size_t)kCirclePointCount);
    brushUp(t, &stroke);
    EXPECT_TRUE(drawIn(t, 2).lines.empty());
    destroyModelerUIDrawData(&r.drawing);
}

TEST_F(BrushControls, StrengthBarShowsTheClampedValue)
{
    Record r;
    r.strength = 40;
    BrushTool t = r.tool();
    VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
    brushDown(t, &press);
    r.dirty = 0;
    VhToolEvent move = eventAt(kNoDelta, 0, 1000);
    brushMove(t, &move);
    Drawn d = drawIn(t, 0);
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0], "Strength: 150 ");
    // Frame of four lines, then eight fill strokes of the full width.
    ASSERT_EQ(d.lines.size(), 4u + kBrushBarStrokes);
    for (int k = 0; k < kBrushBarStrokes; k++) {
        const std::vector<float> &a = d.moves[2 + k], &b = d.lines[4 + k];
        EXPECT_NEAR(b[0] - a[0], kBrushBarWidth * kPixel, 1e-5);
    }
    // The start value (40/150 of the width) lies at the press.
    EXPECT_NEAR(d.moves[2][0], kPress[0] - kPixel * (40.0 / 150 * kBrushBarWidth + 0.25), 1e-5);
}

} // namespace
