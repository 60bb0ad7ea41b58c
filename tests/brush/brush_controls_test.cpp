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
#include "mesh_store.h"

namespace {

// A tool record with every brush field, and a tool row bound to it.
struct Record {
    // The default radius of 1.5 is what the Strength drag must leave alone, and what a Retain
    // radius drag adds to: a 4-unit drag to the right gives 5.5.
    double radius = 1.5, radiusAtPress = 0;
    // Strength starts at 100, so a Strength drag's press stores 100 in strengthAtPress, and each
    // later drag adds the move's dx to that.
    int resizeType = BRUSH_RESIZE_RESET, strength = 100, strengthAtPress = 0, modifier = 0;
    int operation = BRUSH_OPERATION_PULL, operationAtPress = 0, effectiveOperation = 0;
    // These arrays are filled by brushDown and brushMove, not read first. frame and mirror each
    // hold three axis triples followed by a position, in that order.
    double U[3], V[3], W[3], point[3], bar[3], H[3], Vs[3], T[3], frame[12], mirror[12];
    // The press replaces this with the length of the event's horizontal axis, which is kPixel in
    // these tests.
    double pixel = kBrushInitialPixelScale;
    int view = 0, symmetry = 0, drag = 0, test = 0, dirty = 0, changed = 0;
    // The drawing data is allocated only in the tests that draw. The engine is destroyed by the
    // one test whose smoothing build fills it.
    MeshData_Smb engine{};
    ModelerUIDrawData drawing{};
    // Starting at -1 lets the radius-drag test tell whether a move wrote the Operation back to the
    // tool's option. Only push/pull tools do.
    int opOption = -1;
    int falloffMode = 1, fixOpenEdges = 1, relaxPolygons = 1;

    // The fields are addresses of this Record's own members, so a Record must stay where it is for
    // as long as any BrushTool made from it is used.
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

    // pushPull turns on three things together: Constrain reversing the Operation, radius drags
    // choosing the Operation, and a circle on every stroke. Otherwise the circle shows only for
    // smoothing strokes. engineStrength points at the same int as strength, so a Strength drag
    // changes both at once.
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

// Each event axis is this long, so one screen pixel spans 0.01 world units. A Reset radius drag
// starts at this size.
constexpr double kPixel = 0.01;
// Every event's position is this point plus its delta, so a delta is measured from the press.
const double kPress[3] = {1, 2, 3};

// Orthographic view: screen right +X, screen down +Z, looking along -Y.
VhToolEvent eventAt(const double delta[3], int flags = 0, int dx = 0, int view = 0)
{
    // Zeroing the event clears flags, dx and any axis component that is not set below.
    VhToolEvent e{};
    for (int k = 0; k < 3; k++) {
        e.delta[k] = delta[k];
        e.position[k] = kPress[k] + delta[k];
    }
    e.viewDir[1] = -1;
    // axisV points along +Z, which is screen down. The press therefore stores screen up as (0, 0,
    // -1), which StrokePressAndRelease checks.
    e.axisH[0] = kPixel;
    e.axisV[2] = kPixel;
    e.axisThird[1] = kPixel;
    // dx is the horizontal pixel count that a Strength drag adds to strengthAtPress.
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

// A radius drag measures right as positive and up as positive. Reset takes the distance from the
// press. Retain adds the signed sum of squares of the two screen components to the radius it had,
// then takes the absolute value.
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
        // Worked values: reset with (3, 0, -4) gives hypot 5. Retain with (3, 0, 4) gives 3² - 4²
        // = -7, and |2 - √7| ≈ 0.646. Retain with (-5, 0, 0) gives |2 - 5| = 3. Retain with (0, 0,
        // -2) is up 2, so 2 + 2 = 4.
        double radius;
        // On a push/pull tool the sign picks the Operation. Left or negative means push, up or
        // positive means pull. With Retain, 1 + (-3) = -2 crosses zero, giving radius 2 and push,
        // while 1 + 1 stays pull.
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
        // Alternate alone makes the press a radius adjustment rather than a stroke.
        VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE);
        r.test = 7; // left unchanged by an adjust press
        // An adjust press answers 1.
        ASSERT_EQ(brushDown(t, &press), 1);
        EXPECT_EQ(r.drag, BRUSH_DRAG_ADJUST);
        EXPECT_EQ(r.test, 7);
        // Reset starts from one pixel; Retain from the radius it had.
        EXPECT_DOUBLE_EQ(r.radius, c.resize == BRUSH_RESIZE_RESET ? kPixel : c.radiusBefore);
        // exDistance is a global copy of the radius, checked after the press and again after the
        // move.
        EXPECT_EQ(exDistance, r.radius);
        // A move is applied only once dirty and test are both cleared, as
        // MovesWaitForTheRedrawAndTheBuild shows. The press set dirty, so both are cleared here.
        r.test = 0;
        r.dirty = 0;
        VhToolEvent move = eventAt(c.delta);
        brushMove(t, &move);
        EXPECT_NEAR(r.radius, c.radius, 1e-12);
        EXPECT_EQ(exDistance, r.radius);
        EXPECT_EQ(r.operation, c.operation);
        // Only push/pull tools write the chosen Operation back to the option. Other tools leave it
        // at -1.
        EXPECT_EQ(r.opOption, c.pushPull ? c.operation : -1);
        // The applied move sets dirty to ask for a redraw.
        EXPECT_EQ(r.dirty, 1);
    }
}

// A Strength drag sets strengthAtPress + dx, clamped to 0..150. For example 100 + 30 = 130, 100 -
// 101 gives 0, and 100 + 500 gives 150. INT_MAX and INT_MIN check that the clamp holds at the int
// limits.
TEST_F(BrushControls, StrengthDragClampsForAnyDelta)
{
    struct Case {
        int dx, strength;
    } cases[] = {{30, 130}, {-100, 0}, {50, 150}, {500, 150}, {-101, 0}, {INT_MAX, 150}, {INT_MIN, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        Record r;
        BrushTool t = r.tool();
        // With modifierDragsStrength set, Alternate with Modifier drags Strength and leaves the
        // radius alone.
        VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
        brushDown(t, &press);
        EXPECT_EQ(r.modifier, 1);
        EXPECT_EQ(r.strengthAtPress, 100);
        EXPECT_EQ(r.radius, 1.5); // the radius stays
        r.dirty = 0;
        VhToolEvent move = eventAt(kNoDelta, 0, c.dx);
        brushMove(t, &move);
        EXPECT_EQ(r.strength, c.strength);
        // The global smoothing strength must track the clamped value too.
        EXPECT_EQ(exStrength_Smooth, c.strength);
        EXPECT_EQ(r.dirty, 1);
    }
}

// Without modifierDragsStrength, the same press becomes a Reset radius drag on the smoothing
// brush. It starts from one pixel, a 2-unit right drag gives radius 2, and dx 200 leaves Strength
// at 100.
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
    // The press left dirty set, so this move is ignored.
    brushMove(t, &move); // the press asked for a redraw
    EXPECT_EQ(r.radius, 1.5);
    r.dirty = 0;
    // A pending update also holds moves back, even with dirty cleared.
    r.test = VH_TACT_UPDATE;
    brushMove(t, &move);
    EXPECT_EQ(r.radius, 1.5);
    r.test = 0;
    brushMove(t, &move);
    // With both cleared the move applies: Retain adds 4 to 1.5.
    EXPECT_EQ(r.radius, 5.5);
}

// A stroke press sets test to UPDATE and clears changed. At release, test becomes ACCEPT only if
// the stroke set changed; otherwise it stays UPDATE. Release also clears drag, changed, modifier
// and effectiveOperation.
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
        // Set before the press to show that the press clears it.
        r.changed = 1;
        VhToolEvent press = eventAt(kNoDelta, c.flags);
        ASSERT_EQ(brushDown(t, &press), 1);
        EXPECT_EQ(r.drag, BRUSH_DRAG_STROKE);
        EXPECT_EQ(r.test, VH_TACT_UPDATE);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.modifier, c.modifier);
        EXPECT_EQ(brushSmoothingStroke(t), c.modifier == 1);
        if (!c.modifier) {
            // effectiveOperation is checked only for own strokes. Constrain reverses pull to push
            // only on a push/pull tool.
            EXPECT_EQ(r.effectiveOperation, c.effective);
        }
        EXPECT_EQ(r.view, 0);
        EXPECT_DOUBLE_EQ(r.pixel, kPixel);
        EXPECT_EQ(r.Vs[2], -1.0); // negated vertical axis: screen up

        // Mimics a stroke that did or did not change the mesh, to see which answer the release
        // gives.
        r.changed = c.changed;
        brushUp(t, &press);
        EXPECT_EQ(r.test, c.test);
        EXPECT_EQ(r.drag, BRUSH_DRAG_NONE);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.modifier, 0);
        EXPECT_EQ(r.effectiveOperation, 0);
    }
}

// A smoothing move writes the frame at kPress + step = (1.5, 2, 3.25). The mirror reflects across
// x = 0, negating the x of the third axis and of the position. It also reverses the first axis, so
// in both frames the first axis crossed with the second gives the third.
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
    // The applied move asks for an update.
    EXPECT_EQ(r.test, VH_TACT_UPDATE);
    const double s = std::sqrt(0.5);
    const double expected[12] = {s, s, 0, 0, 0, 1, s, -s, 0, 1.5, 2, 3.25};
    const double mirrored[12] = {s, -s, 0, 0, 0, 1, -s, -s, 0, -1.5, 2, 3.25};
    for (int i = 0; i < 12; i++) {
        EXPECT_NEAR(r.frame[i], expected[i], 1e-15) << i;
        EXPECT_NEAR(r.mirror[i], mirrored[i], 1e-15) << i;
    }
}

// The press normalises the event axes and keeps their length as the pixel scale. Right is axisH /
// |axisH|, up is -axisV / |axisV|, and into the screen is -axisThird / |axisThird|.
TEST_F(BrushControls, PressStoresTheScreenAxesRightUpAndIntoTheScreen)
{
    // An oblique view: the event's vertical and third axes point down and out
    // of the screen, both one pixel long.
    const double s = std::sqrt(0.5);
    Record r;
    BrushTool t = r.tool();
    VhToolEvent press = eventAt(kNoDelta);
    // Each axis is kPixel long, so every stored axis has unit length after dividing by 0.01.
    const double h[3] = {kPixel, 0, 0}, v[3] = {0, kPixel * s, kPixel * s}, third[3] = {0, -kPixel * s, kPixel * s};
    for (int k = 0; k < 3; k++) press.axisH[k] = h[k], press.axisV[k] = v[k], press.axisThird[k] = third[k];
    brushDown(t, &press);
    const double right[3] = {1, 0, 0}, up[3] = {0, -s, -s}, into[3] = {0, s, -s};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(r.H[k], right[k], 1e-15) << k;
        EXPECT_NEAR(r.Vs[k], up[k], 1e-15) << k;
        EXPECT_NEAR(r.T[k], into[k], 1e-15) << k;
    }
    EXPECT_DOUBLE_EQ(r.pixel, kPixel);
}

// ---- Drawing ---------------------------------------------------------------------

struct Drawn {
    std::vector<std::vector<float>> moves, lines;
    std::vector<std::string> texts;
};

// These callbacks append each drawn point to the Drawn record passed as data.
void recMove(void *d, const float p[3], int) { static_cast<Drawn *>(d)->moves.push_back({p[0], p[1], p[2]}); }
void recLine(void *d, const float p[3], int) { static_cast<Drawn *>(d)->lines.push_back({p[0], p[1], p[2]}); }
void recText(void *d, const char *text, int) { static_cast<Drawn *>(d)->texts.push_back(text); }

// Runs brushDraw for one view index and returns every moveTo, lineTo and text call in order.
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

// The press is made in view 2, so view 1 draws nothing. With Retain and radius 0, the circle is
// still drawn at one pixel: each of its kCirclePointCount points lies kPixel from the press in the
// XZ screen plane.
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
    // A plain press on this non-push/pull tool is an own stroke, and its circle mode is smoothing,
    // so no circle is drawn.
    VhToolEvent stroke = eventAt(kNoDelta, 0, 0, 2);
    brushDown(t, &stroke);
    EXPECT_TRUE(drawIn(t, 2).lines.empty());
    stroke.flags = VH_EVF_MODIFIER;
    // The Modifier press is a smoothing stroke, which does show the circle. After release nothing
    // is drawn.
    brushDown(t, &stroke);
    EXPECT_EQ(drawIn(t, 2).lines.size(), (size_t)kCirclePointCount);
    brushUp(t, &stroke);
    EXPECT_TRUE(drawIn(t, 2).lines.empty());
    destroyModelerUIDrawData(&r.drawing);
}

// Strength 40 dragged by dx 1000 clamps to 150. The label shows the clamped value, and the bar is
// a 4-line frame plus kBrushBarStrokes fill strokes.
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
        // The fill's moveTo calls start after two earlier moves, and its lineTo calls after the
        // four frame lines. Each pair spans the full bar width in world units.
        const std::vector<float> &a = d.moves[2 + k], &b = d.lines[4 + k];
        EXPECT_NEAR(b[0] - a[0], kBrushBarWidth * kPixel, 1e-5);
    }
    // The start value (40/150 of the width) lies at the press.
    EXPECT_NEAR(d.moves[2][0], kPress[0] - kPixel * (40.0 / 150 * kBrushBarWidth + 0.25), 1e-5);
}

// ---- Band tools' press rules ---------------------------------------------------

// A result of the tool's own waiting in the host's edit, let go at a press.
bool waiting = false;
// Counts how many times a press asks for the waiting result. Every band press must ask exactly
// once.
int waitingAsked = 0;
// Returns the waiting flag and clears it, so a second ask in the same press would see false.
bool takeWaiting(void)
{
    waitingAsked++;
    bool was = waiting;
    waiting = false;
    return was;
}

// BandSaw's and BandGlue's column of the shared rules.
BrushTool bandTool(Record &r, bool saw)
{
    // Alternate alone starts the tool's own stroke, not a radius drag. A plain press answers 0 for
    // BandSaw and 1 for BandGlue. The circle shows only for smoothing presses.
    return {
        .f = r.fields(),
        .alternatePress = BRUSH_ALTERNATE_OWN_STROKE,
        .ownStrokeViewFrame = true,
        .ownStrokeAnswer = saw ? 0 : 1,
        .takeWaitingResult = takeWaiting,
        .ownStrokeRedrawsOnRelease = true,
        .circle = BRUSH_CIRCLE_SMOOTHING_ONLY,
        .engineFalloffMode = &r.falloffMode,
        .engineStrength = &r.strength,
        .engineFixOpenEdges = &r.fixOpenEdges,
        .engineRelaxPolygons = &r.relaxPolygons,
    };
}

// A waiting result makes strokes answer CLONE, and a Modifier radius drag ACCEPT. With nothing
// waiting, strokes give UPDATE and the radius drag gives NOTHING. Only Modifier presses set
// modifier and draw the circle.
TEST_F(BrushControls, BandToolPressesAnswerByTheirOwnRules)
{
    constexpr int ALT = VH_EVF_ALTERNATE, MOD = VH_EVF_MODIFIER;
    struct Case {
        const char *name;
        bool saw;
        int flags;
        bool waiting;
        int answer, drag, modifier, test;
        bool circle;
    } cases[] = {
        {"saw: cut press", true, 0, false, 0, BRUSH_DRAG_STROKE, 0, VH_TACT_UPDATE, false},
        {"saw: cut press keeps the waiting cut", true, 0, true, 0, BRUSH_DRAG_STROKE, 0, VH_TACT_CLONE, false},
        {"saw: alternate cut press keeps the waiting cut", true, ALT, true, 0, BRUSH_DRAG_STROKE, 0, VH_TACT_CLONE,
         false},
        {"saw: smoothing stroke", true, MOD, false, 1, BRUSH_DRAG_STROKE, 1, VH_TACT_UPDATE, true},
        {"saw: smoothing stroke keeps the waiting cut", true, MOD, true, 1, BRUSH_DRAG_STROKE, 1, VH_TACT_CLONE, true},
        {"saw: smoothing radius drag accepts the cut", true, ALT | MOD, true, 1, BRUSH_DRAG_ADJUST, 1, VH_TACT_ACCEPT,
         true},
        {"saw: smoothing radius drag, nothing waits", true, ALT | MOD, false, 1, BRUSH_DRAG_ADJUST, 1, VH_TACT_NOTHING,
         true},
        {"glue: glue stroke", false, 0, true, 1, BRUSH_DRAG_STROKE, 0, VH_TACT_CLONE, false},
        {"glue: alternate glue stroke", false, ALT, false, 1, BRUSH_DRAG_STROKE, 0, VH_TACT_UPDATE, false},
        {"glue: smoothing radius drag accepts the glue", false, ALT | MOD, true, 1, BRUSH_DRAG_ADJUST, 1,
         VH_TACT_ACCEPT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        // Seeded with 7 so that each case shows the press set test itself.
        r.test = 7;
        allocModelerUIDrawData(&r.drawing);
        BrushTool t = bandTool(r, c.saw);
        waiting = c.waiting;
        waitingAsked = 0;
        VhToolEvent press = eventAt(kNoDelta, c.flags);
        EXPECT_EQ(brushDown(t, &press), c.answer);
        EXPECT_EQ(waitingAsked, 1);
        EXPECT_FALSE(waiting);
        EXPECT_EQ(r.drag, c.drag);
        EXPECT_EQ(r.modifier, c.modifier);
        EXPECT_EQ(r.test, c.test);
        EXPECT_EQ(drawIn(t, 0).lines.size(), c.circle ? (size_t)kCirclePointCount : 0u);
        destroyModelerUIDrawData(&r.drawing);
    }
}

// Moves handed to a band tool's own stroke.
int cutMoves = 0;
void countCutMove(const VhToolEvent *) { cutMoves++; }

// An alternate-only press of BandSaw is a cut press: its drag moves the cut
// and leaves the radius as it is, drawing no circle.
TEST_F(BrushControls, BandSawAlternateCutDragMovesTheCutNotTheRadius)
{
    // Runs under both resize types, since neither may touch the radius on a cut drag.
    for (int resize : {BRUSH_RESIZE_RESET, BRUSH_RESIZE_RETAIN}) {
        SCOPED_TRACE(resize);
        Record r;
        r.resizeType = resize;
        r.radius = 2;
        r.radiusAtPress = 0.5; // left by an earlier smoothing radius drag
        // Set to 2 so the test can check that the move leaves the global radius unchanged.
        exDistance = 2;
        allocModelerUIDrawData(&r.drawing);
        BrushTool t = bandTool(r, true);
        t.moveOwnStroke = countCutMove;
        cutMoves = 0;
        VhToolEvent press = eventAt(kNoDelta, VH_EVF_ALTERNATE);
        EXPECT_EQ(brushDown(t, &press), 0);
        r.dirty = 0;
        // Dirty is cleared and test set to NOTHING so that the move is handed on.
        r.test = VH_TACT_NOTHING;
        const double right[3] = {3, 0, 0};
        VhToolEvent move = eventAt(right);
        brushMove(t, &move);
        // The move went to the tool's own stroke exactly once, and the radius stayed at 2.
        EXPECT_EQ(cutMoves, 1);
        EXPECT_EQ(r.radius, 2);
        EXPECT_EQ(exDistance, 2);
        EXPECT_TRUE(drawIn(t, 0).lines.empty());
        destroyModelerUIDrawData(&r.drawing);
    }
}

// ---- Smoothing build -------------------------------------------------------------

TEST_F(BrushControls, EveryLaterSmoothingBuildRunsAStep)
{
    // A flat 5 x 5 grid in the XY plane with its centre point raised, seen
    // from above; the brush covers it all.
    vhmesh::MeshStore store;
    std::vector<VhPointID> ids;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) {
            // Points run row by row, so index 12 is the centre (2, 2). It alone is raised to z =
            // 1.
            const double p[3] = {i - 2.0, j - 2.0, i == 2 && j == 2 ? 1.0 : 0.0};
            ids.push_back(store.addPoint(1, p, true));
        }
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            int k = j * 5 + i;
            // Each quad joins point k, its right neighbour, the point above that, and the point
            // above k. In a 5-wide row, "above" is k + 5.
            store.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + 6], ids[k + 5]});
        }
    // Reads the z coordinate of the centre point, the one a smoothing step should lower.
    auto centreHeight = [&] {
        double p[3];
        store.pointPosition(ids[12], p);
        return p[2];
    };
    // Wraps brushSmoothingBuild in one begin/end pair of the store, requiring that both succeed.
    auto build = [&](const BrushTool &t) {
        VhMeshEditOp *edit = store.beginBuild();
        ASSERT_NE(edit, nullptr);
        brushSmoothingBuild(t, edit);
        EXPECT_TRUE(store.endBuild());
    };

    Record r;
    r.radius = 3;
    BrushTool t = r.tool();
    VhToolEvent above{};
    above.position[0] = 0.3, above.position[1] = 0.2, above.position[2] = 10; // off the grid lines
    // Looking down -Z with screen right +X and screen down -Y. Each axis is one pixel long.
    above.viewDir[2] = -1;
    above.axisH[0] = kPixel;
    above.axisV[1] = -kPixel;
    above.axisThird[2] = kPixel;
    // Modifier makes the press a smoothing stroke, and radius 3 covers the whole grid.
    above.flags = VH_EVF_MODIFIER;
    brushDown(t, &above);
    build(t); // builds the engine's mesh, moves nothing
    EXPECT_EQ(centreHeight(), 1.0);
    // The first build left test at NOTHING, as the later assert shows, so clearing dirty lets the
    // move through.
    r.dirty = 0;
    brushMove(t, &above);
    ASSERT_EQ(r.test, VH_TACT_UPDATE);
    build(t);
    // One smoothing step has pulled the raised centre down from 1.
    const double once = centreHeight();
    EXPECT_LT(once, 1.0);
    // The host builds again with nothing pending: one more step.
    ASSERT_EQ(r.test, VH_TACT_NOTHING);
    // Cleared so that the next build can be seen setting it.
    r.changed = 0;
    build(t);
    EXPECT_LT(centreHeight(), once);
    // Each later build with nothing pending still runs a step, lowers the centre further, and
    // marks the record changed.
    EXPECT_EQ(r.changed, 1);
    // The smoothing builds filled the engine's mesh data, which is destroyed here.
    destroyMeshData_Smb(&r.engine);
}

} // namespace
