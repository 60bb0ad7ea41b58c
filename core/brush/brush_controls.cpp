/*
 * Runs the press, move, release, draw and build callbacks that the brush tools share, reaching
 * each tool's state through the pointers of its BrushFields row. brushDown sorts a press into an
 * adjust drag (radius or Strength) or a stroke, and records the press geometry. brushMove acts
 * only while dirty is clear and the test code is VH_TACT_NOTHING, so each move waits until
 * brushDraw has cleared dirty and brushSmoothingBuild has cleared the test code. brushUp turns a
 * stroke that changed the mesh into VH_TACT_ACCEPT and resets the per-drag flags. The radius and
 * strength drags also write the option globals exDistance and exStrength_Smooth.
 */
#include "core/brush/brush_controls.h"

#include <cmath>

#include "core/frame/frame.h"
#include "core/geom/geometry.h"
#include "core/frame/options.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"

// Index order follows BRUSH_RESIZE_RESET (0) and BRUSH_RESIZE_RETAIN (1).
const char *brushResizingTypeChoice_En[] = {"Reset", "Retain", nullptr};
const char *brushResizingTypeChoice_Jp[] = {
    VRK_JP("リセット", "\x83\x8A\x83\x5A\x83\x62\x83\x67"),
    VRK_JP("保持", "\x95\xDB\x8E\x9D"),
    nullptr,
};
const char *falloffModeChoice_En[] = {"Global", "Surface", nullptr};
const char *falloffModeChoice_Jp[] = {
    VRK_JP("全体", "\x91\x53\x91\xCC"),
    VRK_JP("表面", "\x95\x5C\x96\xCA"),
    nullptr,
};

namespace {

// State query mode that answers the host's symmetry setting.
constexpr int kSymmetryQueryMode = 1;

using vec::copy3;
using vec::dot3;

// Unit copy of v into out, scaled by sign; zero when v is shorter than kGeomZero.
void unitOf(const double v[3], double sign, double out[3])
{
    for (int k = 0; k < 3; k++) out[k] = sign * v[k];
    normalize3D(out);
}

// Frame record (U, V, W, P) and its mirror in the plane x = 0, which keeps
// the frame right-handed: U' = (Ux, -Uy, -Uz), V' = (-Vx, Vy, Vz),
// W' = (-Wx, Wy, Wz), P' = (-Px, Py, Pz).
void fillFrameRecords(const BrushFields &f)
{
    double *r = f.frameRecord, *m = f.mirrorRecord;
    copy3(f.viewU, r);
    copy3(f.viewV, r + 3);
    copy3(f.viewW, r + 6);
    copy3(f.brushPoint, r + 9);
    m[0] = r[0], m[1] = -r[1], m[2] = -r[2];
    // The loop negates only x of V, W and P. U instead gets y and z negated, which is its mirror
    // image times -1, so U' = V' x W' still holds, as U = V x W does in brushSetViewFrame.
    for (int i = 3; i < 12; i += 3) m[i] = -r[i], m[i + 1] = r[i + 1], m[i + 2] = r[i + 2];
}

int readSymmetry(void)
{
    if (!GLB) return 0;
    VhStateQuery *q = static_cast<VhStateQuery *>(GLB(servName_LWSTATEQUERYFUNCS, 0));
    // A missing GLB, service or mode function reads as symmetry 0.
    return q && q->mode ? q->mode(kSymmetryQueryMode) : 0;
}

// Zero maps to 1 and every nonzero value to 0, so PUSH and PULL swap.
int oppositeOperation(int operation) { return operation ? 0 : 1; }

// The adjust drag running is the Strength drag.
bool strengthDrag(const BrushTool &t) { return *t.f.modifier && t.modifierDragsStrength; }

} // namespace

// Takes long long so that the strength at press plus a large pixel delta is clamped before it
// could overflow int.
int clampBrushStrength(long long value)
{
    if (value < kBrushStrengthMin) return kBrushStrengthMin;
    if (value > kBrushStrengthMax) return kBrushStrengthMax;
    return (int)value;
}

double brushSignedRoot(const double delta[3], const double axisH[3], const double axisV[3])
{
    // h and v are the world-length parts of the drag along the unit screen axes. Example: h = 3
    // and v = -4 give s = 9 - 16 = -7 and a result of -sqrt(7), about -2.65, so a drag that is
    // mostly downward shrinks.
    double h = dot3(delta, axisH), v = dot3(delta, axisV);
    double s = (h < 0 ? -h * h : h * h) + (v < 0 ? -v * v : v * v);
    return s >= 0 ? std::sqrt(s) : -std::sqrt(-s);
}

void brushRecordPress(const BrushFields &f, const VhToolEvent *event)
{
    *f.symmetry = readSymmetry();
    // Both points start at the press: brushPoint later follows a smoothing stroke, while barOrigin
    // stays put for the bar and the Reset distance.
    copy3(event->position, f.brushPoint);
    copy3(event->position, f.barOrigin);
    *f.viewIndex = event->viewIndex;
    *f.pixelScale = std::sqrt(dot3(event->axisH, event->axisH));
    unitOf(event->axisH, 1.0, f.screenH);
    // The vertical and third axes point down and out of the screen: negated,
    // they give screen up and the view direction.
    unitOf(event->axisV, -1.0, f.screenV);
    if (f.screenThird) unitOf(event->axisThird, -1.0, f.screenThird);
}

void brushSetViewFrame(const BrushFields &f, const VhToolEvent *event)
{
    // V needs W and U needs V, so these steps run in this order. The records are filled last
    // because they read the new frame and the current brushPoint.
    unitOf(event->viewDir, 1.0, f.viewW);
    norm3D(f.viewW, event->axisH, f.viewV);
    norm3D(f.viewV, f.viewW, f.viewU);
    *f.pixelScale = std::sqrt(dot3(event->axisH, event->axisH));
    fillFrameRecords(f);
}

void brushStartRadiusDrag(const BrushTool &t)
{
    const BrushFields &f = t.f;
    // Retain keeps the press radius, and each drag step adds its signed root to it. Reset restarts
    // from one pixel, so the drag sizes the brush afresh.
    if (*f.resizeType == BRUSH_RESIZE_RETAIN) {
        *f.radiusAtPress = *f.radius;
        if (t.radiusDragPicksOperation && f.operationAtPress && f.operation) *f.operationAtPress = *f.operation;
    } else {
        *f.radius = *f.pixelScale;
    }
    exDistance = *f.radius;
    *f.dirty = 1;
}

void brushRadiusDrag(const BrushTool &t, const VhToolEvent *event)
{
    const BrushFields &f = t.f;
    double r = brushSignedRoot(event->delta, f.screenH, f.screenV);
    int *operation = t.radiusDragPicksOperation ? f.operation : nullptr;
    if (*f.resizeType == BRUSH_RESIZE_RETAIN) {
        // Example: a press radius of 0.5 and r = -0.8 give sum -0.3, so the radius becomes 0.3 and
        // the Operation becomes the opposite of the one at press.
        double sum = *f.radiusAtPress + r;
        *f.radius = std::fabs(sum);
        if (operation && f.operationAtPress)
            *operation = sum >= 0 ? *f.operationAtPress : oppositeOperation(*f.operationAtPress);
    } else if (operation) {
        *f.radius = std::fabs(r);
        *operation = r < 0 ? BRUSH_OPERATION_PUSH : BRUSH_OPERATION_PULL;
    } else {
        *f.radius = dist3D(event->position, f.barOrigin);
    }
    exDistance = *f.radius;
    if (operation && t.operationOption) *t.operationOption = *operation;
    *f.dirty = 1;
}

void brushStrengthDrag(const BrushTool &t, const VhToolEvent *event)
{
    const BrushFields &f = t.f;
    // dx is added to the value saved at press, not to the last step. Example: 40 at press and dx =
    // -60 give -20, which is clamped to kBrushStrengthMin.
    int value = clampBrushStrength((long long)*f.strengthAtPress + event->dx);
    exStrength_Smooth = value;
    if (f.strength) *f.strength = value;
    *f.dirty = 1;
}

void brushDrawCircle(const BrushFields &f, double radius)
{
    // The radius is floored at one pixel, so a zero or tiny radius still draws a visible circle.
    double r = radius > *f.pixelScale ? radius : *f.pixelScale;
    drawCircle(f.drawing, f.brushPoint, f.screenH, f.screenV, 0, r);
}

void brushFreeEngine(const BrushFields &f) { clearMeshData_Smb(f.engine); }

bool brushSmoothingStroke(const BrushTool &t)
{
    // Tools with alwaysSmoothing never set the modifier flag in brushDown, which is why both are
    // tested.
    return *t.f.dragState == BRUSH_DRAG_STROKE && (t.alwaysSmoothing || *t.f.modifier);
}

int brushDown(const BrushTool &t, const VhToolEvent *event)
{
    const BrushFields &f = t.f;
    *f.changed = 0;
    if (f.effectiveOperation) *f.effectiveOperation = 0;
    *f.modifier = 0;
    brushRecordPress(f, event);

    const bool modifier = (event->flags & VH_EVF_MODIFIER) != 0;
    const bool alternate = (event->flags & VH_EVF_ALTERNATE) != 0;
    // An alternate press starts an adjust drag when the modifier is held or the tool resizes on
    // alternate. Otherwise it falls through and starts a stroke exactly as a plain press does.
    if (alternate && (modifier || t.alternatePress == BRUSH_ALTERNATE_RESIZES)) {
        *f.dragState = BRUSH_DRAG_ADJUST;
        if (modifier) *f.modifier = 1;
        if (strengthDrag(t)) {
            *f.strengthAtPress = f.strength ? *f.strength : exStrength_Smooth;
            *f.dirty = 1;
        } else {
            brushStartRadiusDrag(t);
        }
        if (t.takeWaitingResult) *f.testCode = t.takeWaitingResult() ? VH_TACT_ACCEPT : VH_TACT_NOTHING;
        return 1;
    }

    // A stroke: a smoothing stroke, or the tool's own.
    *f.dragState = BRUSH_DRAG_STROKE;
    if (modifier && !t.alwaysSmoothing) *f.modifier = 1;
    const bool smoothing = t.alwaysSmoothing || modifier;
    if (!smoothing) {
        if (f.effectiveOperation && f.operation) {
            bool reverse = t.constrainReversesOperation && (event->flags & VH_EVF_CONSTRAIN);
            *f.effectiveOperation = reverse ? oppositeOperation(*f.operation) : *f.operation;
        }
        // The tool's own stroke gets its view frame once, at the press; a smoothing stroke
        // rebuilds it at every move instead.
        if (t.ownStrokeViewFrame) brushSetViewFrame(f, event);
    }
    const bool waited = t.takeWaitingResult && t.takeWaitingResult();
    if (t.freeOwnStrokeData) t.freeOwnStrokeData();
    // Clearing the engine at each stroke press ends the previous smoothing stroke, so the next
    // build begins by building the mesh.
    brushFreeEngine(f);
    *f.testCode = waited ? VH_TACT_CLONE : VH_TACT_UPDATE;
    return smoothing ? 1 : t.ownStrokeAnswer;
}

void brushMove(const BrushTool &t, const VhToolEvent *event)
{
    const BrushFields &f = t.f;
    // A pending redraw or build swallows the move, and the first move after both have run carries
    // the cursor's latest position.
    if (*f.dirty || *f.testCode != VH_TACT_NOTHING) return;
    if (*f.dragState == BRUSH_DRAG_STROKE) {
        if (brushSmoothingStroke(t)) {
            // brushPoint is updated first because brushSetViewFrame copies it into the frame
            // records. VH_TACT_UPDATE then requests a build and holds off further moves until that
            // build clears it.
            copy3(event->position, f.brushPoint);
            brushSetViewFrame(f, event);
            *f.testCode = VH_TACT_UPDATE;
        } else if (t.moveOwnStroke) {
            t.moveOwnStroke(event);
        }
    } else if (*f.dragState == BRUSH_DRAG_ADJUST) {
        if (strengthDrag(t))
            brushStrengthDrag(t, event);
        else
            brushRadiusDrag(t, event);
    }
}

void brushUp(const BrushTool &t, const VhToolEvent *)
{
    const BrushFields &f = t.f;
    bool redraw = true;
    if (*f.dragState == BRUSH_DRAG_STROKE) {
        bool smoothing = brushSmoothingStroke(t);
        // A smoothing stroke, or a tool without ownStrokeChanged, relies on the changed flag that
        // brushSmoothingBuild accumulates.
        bool changed = smoothing || !t.ownStrokeChanged ? *f.changed != 0 : t.ownStrokeChanged() != 0;
        if (changed) *f.testCode = VH_TACT_ACCEPT;
        // Adjust drags keep redraw true, so the next draw, with the drag state cleared, removes
        // their circle or bar.
        redraw = smoothing || t.ownStrokeRedrawsOnRelease;
    }
    if (redraw) *f.dirty = 1;
    *f.dragState = BRUSH_DRAG_NONE;
    *f.changed = 0;
    if (f.effectiveOperation) *f.effectiveOperation = 0;
    *f.modifier = 0;
}

void brushDraw(const BrushTool &t, VhWireDraw *draw)
{
    const BrushFields &f = t.f;
    *f.dirty = 0;
    // dirty is cleared and the draw access is stored on every call, even for another view or a
    // null access.
    f.drawing->draw = draw;
    if (!draw || draw->viewIndex != *f.viewIndex) return;
    if (*f.dragState == BRUSH_DRAG_ADJUST) {
        if (strengthDrag(t)) {
            int current = f.strength ? *f.strength : exStrength_Smooth;
            char text[kStrengthTextSize];
            formatStrengthText(text, sizeof text, current);
            // Both values are fractions of kBrushStrengthMax, so the bar puts the press value at
            // the press point and fills to the current value.
            drawPercentageBar(draw, f.barOrigin, f.screenH, f.screenV, text, kBrushBarWidth, *f.pixelScale,
                              (double)*f.strengthAtPress / kBrushStrengthMax, (double)current / kBrushStrengthMax,
                              kBrushBarStrokes);
        } else if (t.circle != BRUSH_CIRCLE_SMOOTHING_ONLY || *f.modifier) {
            brushDrawCircle(f, *f.radius);
            if (t.drawRadiusDragExtra) t.drawRadiusDragExtra();
        }
    } else if (*f.dragState == BRUSH_DRAG_STROKE) {
        if (brushSmoothingStroke(t) || t.circle == BRUSH_CIRCLE_EVERY_STROKE) brushDrawCircle(f, *f.radius);
    }
}

void brushSmoothingBuild(const BrushTool &t, VhMeshEditOp *edit)
{
    const BrushFields &f = t.f;
    MeshData_Smb *md = f.engine;
    md->edit = edit;
    if (!md->built) {
        md->falloffMode = *t.engineFalloffMode;
        md->strength = *t.engineStrength;
        md->fixOpenEdges = *t.engineFixOpenEdges;
        md->relaxPolygons = *t.engineRelaxPolygons;
        md->symmetry = *f.symmetry;
        md->radius = *f.radius;
        // Example: a radius of 0 still hands the engine kBrushMinRadius as its floor.
        md->radiusFloor = *f.radius > kBrushMinRadius ? *f.radius : kBrushMinRadius;
        getMeshData_Smb(md);
    } else {
        // The engine's records already hold the stroke's mesh; the scan
        // reads nothing.
        runEmptyPolygonScan(edit);
        const double *r = f.frameRecord;
        setBrushFrames_Smb(md, r, r + 3, r + 6, r + 9);
        *f.changed |= runSmoothBrush_Smb(md);
        moveAllPoints_Smb(md);
    }
    // The edit is attached only for this call and is detached before done is called.
    md->edit = nullptr;
    edit->done(edit->state, 0, FRAME_DONE_SELECTION_DEFAULT);
    *f.testCode = VH_TACT_NOTHING;
    *f.dirty = 1;
}
