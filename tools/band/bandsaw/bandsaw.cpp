// VRK BandSaw: cuts the clicked band of quads lengthwise. A press on or
// near an edge, or inside a quad, picks the band through it, walks it to
// its ends or round its loop and puts a new edge loop through it: one new
// point on every rung, two quads for every band quad, the smoothing groups
// and the per-polygon UV and Edge Weight values carried over. While the
// button is held the cut follows the mouse along the rungs; after the
// release it waits in the host's edit until the next press keeps it. With
// the modifier held the tool is the smoothing brush instead, and the
// alternate button with the modifier resizes that brush.
//
// This file: the activation, the panel and the callbacks.
#include "core/brush/brush_controls.h"
#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/band/bandsaw/bandsaw.h"

namespace bandsaw_tool {

BandSawToolState stInstData;

void TouchBandSawDone(void *inst);
const char *TouchBandSawHelp(void *inst, VhToolEvent *event);
void TouchBandSawDraw(void *inst, VhWireDraw *draw);
int TouchBandSawDown(void *inst, VhToolEvent *event);
void TouchBandSawMove(void *inst, VhToolEvent *event);
void TouchBandSawUp(void *inst, VhToolEvent *event);
int TouchBandSawCount(void *inst, VhToolEvent *event);
int TouchBandSawHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int TouchBandSawStart(void *inst, VhToolEvent *event);
int TouchBandSawAdjust(void *inst, VhToolEvent *event, int index);
int TouchBandSawDirty(void *inst);
void TouchBandSawEvent(void *inst, int code);
VhXPanelID TouchBandSawPanel(void *inst);
int TouchBandSawTest(void *inst);
const char *TouchBandSawBuild(void *inst, VhMeshEditOp *edit);
void TouchBandSawEnd(void *inst, int keep);
void *TouchBandSawGet(void *inst, unsigned long id);
int TouchBandSawSet(void *inst, unsigned long id, void *value);

namespace {

using vec::copy3;

constexpr unsigned long kIdType = 0x8002;
constexpr unsigned long kIdInterpolation = 0x8003;
// Last entries of the choice lists.
constexpr int kLastType = kBandUniform;
constexpr int kLastInterpolation = kBandSmooth;

// A choice brought into its list: one outside it becomes the first entry
// (the default), as the option store does at activation.
int clampChoice(int value, int last)
{
    return value >= 0 && value <= last ? value : 0;
}

void loadRecord(void)
{
    BandSawToolState &s = stInstData;
    s.type = clampChoice(exCuttingType_BandSaw, kLastType);
    s.interpolation = clampChoice(exInterpolation_BandSaw, kLastInterpolation);
    s.pixelSize = kBrushInitialPixelScale;
    s.startQuad = kBandNone;
}

void buildDrawingData(void)
{
    allocModelerUIDrawData(&stInstData.drawing);
}

void storeOptions(void)
{
    exCuttingType_BandSaw = stInstData.type;
    exInterpolation_BandSaw = stInstData.interpolation;
}

// Event reset: both options back to their first choices; the band goes.
void resetOptions(void)
{
    BandSawToolState &s = stInstData;
    exCuttingType_BandSaw = kBandPercent;
    exInterpolation_BandSaw = kBandLinear;
    s.type = exCuttingType_BandSaw;
    s.interpolation = exInterpolation_BandSaw;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 1;
    destroyMeshData(&s);
}

void freeToolData(void)
{
    BandSawToolState &s = stInstData;
    s.dirty = 0;
    s.repick = 0;
    s.dragState = DRAG_NONE;
    s.testCode = VH_TACT_NOTHING;
    destroyMeshData(&s);
    destroyModelerUIDrawData(&s.drawing);
}

// A new activation zeroes the record: what an earlier one left goes first.
void releaseRecord(void)
{
    destroyMeshData(&stInstData);
    destroyModelerUIDrawData(&stInstData.drawing);
}

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS, kTestHighBits, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    true, // count, handle, start, adjust
    "VRK BandSaw Tool.", FRAME_EVENT_RESET,
    loadRecord, buildDrawingData, resetOptions, storeOptions, freeToolData,
    {TouchBandSawDone, TouchBandSawDraw, TouchBandSawHelp, TouchBandSawDirty, TouchBandSawCount, TouchBandSawHandle,
     TouchBandSawStart, TouchBandSawAdjust, TouchBandSawDown, TouchBandSawMove, TouchBandSawUp, TouchBandSawEvent,
     TouchBandSawPanel},
    TouchBandSawTest, TouchBandSawBuild, TouchBandSawEnd,
    releaseRecord,
};

// The shared brush controls serve the smoothing-brush mode: its press
// fields, view frame, radius drag, circle and builds.
const BrushTool stBrush = {
    {&exDistance, &stInstData.radiusAtPress, &exResizeType, nullptr, &stInstData.strengthAtPress, &stInstData.smoothing, nullptr, nullptr,
     nullptr, stInstData.X, stInstData.Y, stInstData.Z, stInstData.click, stInstData.pressPoint, stInstData.screenH, stInstData.screenV, nullptr, stInstData.brushFrame, stInstData.brushMirror,
     &stInstData.pixelSize, &stInstData.viewIndex, &stInstData.symmetry, &stInstData.dragState, &stInstData.testCode, &stInstData.dirty, &stInstData.changed, &stInstData.engine,
     &stInstData.drawing},
    false, // the modifier alone makes a smoothing stroke
    false, // alternate + modifier resizes the smoothing brush
    false, // constrain has no effect
    true,  // a cut press sets the view frame
    false, // radius drag: distance from the press
    false, // no circle in a cut
    true,
    nullptr,
    &exFalloffMode, &exStrength_Smooth, &exBoolLockEdge_Smooth, &exBoolRelaxPoly_Smooth,
    nullptr, nullptr, nullptr, nullptr,
};

// Panel.
const char *typeList_En[] = {"Percent", "Uniform", nullptr};
const char *typeList_Jp[] = {
    VRK_JP("割合", "\x8A\x84\x8D\x87"),
    VRK_JP("均一", "\x8B\xCF\x88\xEA"),
    nullptr,
};
const char *interpolationList_En[] = {"Linear", "Smooth", nullptr};
const char *interpolationList_Jp[] = {
    VRK_JP("線形", "\x90\xFC\x8C\x60"),
    VRK_JP("スムーズ", "\x83\x58\x83\x80\x81\x5B\x83\x59"),
    nullptr,
};

VhXPanelControl panelCtl[] = {
    {PANEL_VERSION_ID, "Version", "sInfo"},
    {kIdType, "Type", "iChoice"},
    {kIdInterpolation, "Interpolation", "iChoice"},
    {0, nullptr, nullptr},
};
VhXPanelDataDesc panelDef[] = {
    {PANEL_VERSION_ID, "Version", "string"},
    {kIdType, "Type", "integer"},
    {kIdInterpolation, "Interpolation", "integer"},
    {0, nullptr, nullptr},
};

#define BANDSAW_PANEL_HINTS(types, interpolations)                 \
    {                                                              \
        VH_XPH_LABEL, 0, VRK_HINT_PTR("Vedoz UrorAve"),            \
        VH_XPH_STRLIST, kIdType, VRK_HINT_PTR(types),              \
        VH_XPH_STRLIST, kIdInterpolation, VRK_HINT_PTR(interpolations), \
        VH_XPH_DIVADD, PANEL_VERSION_ID, 0,                        \
        0,                                                         \
    }

VhXPanelHint panelHintEnglish[] = BANDSAW_PANEL_HINTS(typeList_En, interpolationList_En);
VhXPanelHint panelHintJapanese[] = BANDSAW_PANEL_HINTS(typeList_Jp, interpolationList_Jp);

const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {kIdType, VRK_JP("分割幅", "\x95\xAA\x8A\x84\x95\x9D")},
    {kIdInterpolation, VRK_JP("補間", "\x95\xE2\x8A\xD4")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHintEnglish, panelHintEnglish, panelHintJapanese,
                     panelLabelsJapanese, TouchBandSawGet, TouchBandSawSet, nullptr, nullptr};

// A press lets go of a cut waiting in the host's edit (the host is asked
// to keep it): the band and its tables are freed. Answers whether one
// waited.
bool takeWaitingCut(void)
{
    const bool waiting = stInstData.mesh.first != nullptr;
    destroyMeshData(&stInstData);
    return waiting;
}

// The click follows the mouse: position, view frame and pixel size from
// the event, and a build of the cut (or brush step) at it.
void followMouse(const VhToolEvent *event)
{
    copy3(event->position, stInstData.click);
    brushSetViewFrame(stBrush.f, event);
    stInstData.testCode = VH_TACT_UPDATE;
}

bool busy(void)
{
    return stInstData.dirty || stInstData.testCode != VH_TACT_NOTHING;
}

} // namespace

void TouchBandSawDone(void *inst)
{
    finishTool(stFrame);
}

const char *TouchBandSawHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchBandSawDirty(void *inst)
{
    return answerDirty(stFrame);
}

void TouchBandSawEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchBandSawPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchBandSawTest(void *inst)
{
    return answerTest(stFrame);
}

// A cut press answers 0 (the host may then drag the cut through the handle
// callbacks); a smoothing press answers 1.
int TouchBandSawDown(void *inst, VhToolEvent *event)
{
    BandSawToolState &s = stInstData;
    s.repick = 1;
    s.changed = 0;
    s.smoothing = 0;
    brushRecordPress(stBrush.f, event);
    const bool modifier = (event->flags & VH_EVF_MODIFIER) != 0;
    const bool alternate = (event->flags & VH_EVF_ALTERNATE) != 0;
    const bool waited = takeWaitingCut();
    if (modifier) {
        s.smoothing = 1;
        if (alternate) {
            s.dragState = DRAG_RADIUS;
            brushStartRadiusDrag(stBrush);
            s.testCode = waited ? VH_TACT_ACCEPT : VH_TACT_NOTHING;
        } else {
            s.dragState = DRAG_STROKE;
            s.testCode = waited ? VH_TACT_CLONE : VH_TACT_UPDATE;
        }
        return 1;
    }
    // A cut press; with the alternate button alone it is a cut press too.
    brushSetViewFrame(stBrush.f, event);
    s.dragState = DRAG_STROKE;
    s.testCode = waited ? VH_TACT_CLONE : VH_TACT_UPDATE;
    return 0;
}

void TouchBandSawMove(void *inst, VhToolEvent *event)
{
    if (busy()) return;
    if (stInstData.dragState == DRAG_STROKE)
        followMouse(event);
    else if (stInstData.dragState == DRAG_RADIUS)
        brushRadiusDrag(stBrush, event);
}

// A brush stroke that moved points is accepted; a cut keeps waiting.
void TouchBandSawUp(void *inst, VhToolEvent *event)
{
    BandSawToolState &s = stInstData;
    if (s.changed) {
        s.changed = 0;
        s.testCode = VH_TACT_ACCEPT;
    }
    s.dragState = DRAG_NONE;
    s.dirty = 1;
    s.repick = 0;
    s.smoothing = 0;
}

// The brush circle, in smoothing-brush mode only; the cut is shown by the
// host's edit.
void TouchBandSawDraw(void *inst, VhWireDraw *draw)
{
    BandSawToolState &s = stInstData;
    s.dirty = 0;
    s.drawing.draw = draw;
    if (!draw || draw->viewIndex != s.viewIndex || !s.smoothing || s.dragState == DRAG_NONE) return;
    brushDrawCircle(stBrush.f, exDistance);
}

// Handles: none is offered; a drag through them moves the click as a move does.
int TouchBandSawCount(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchBandSawHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    copy3(stInstData.click, pos);
    return index + 1;
}

int TouchBandSawStart(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchBandSawAdjust(void *inst, VhToolEvent *event, int index)
{
    if (busy()) return index;
    followMouse(event);
    return index;
}

const char *TouchBandSawBuild(void *inst, VhMeshEditOp *edit)
{
    BandSawToolState &s = stInstData;
    s.edit = edit;
    if (s.smoothing) {
        brushSmoothingBuild(stBrush, edit);
    } else {
        buildCut(&s, edit);
        closeToolBuild(stFrame, edit);
        s.dirty = 1;
    }
    s.edit = nullptr;
    return nullptr;
}

// End: the band goes whatever keep says, so no later build cuts with the
// ids of an edit that is over.
void TouchBandSawEnd(void *inst, int keep)
{
    BandSawToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    if (!keep) {
        s.dirty = 0;
        s.dragState = DRAG_NONE;
    }
    destroyMeshData(&s);
    endToolStroke(stFrame);
}

void *TouchBandSawGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID: return stInstData.version;
    case kIdType: return &stInstData.type;
    case kIdInterpolation: return &stInstData.interpolation;
    default: return nullptr;
    }
}

// Type and Interpolation are brought into their lists; a change applies
// from the next build on.
int TouchBandSawSet(void *inst, unsigned long id, void *value)
{
    switch (id) {
    case PANEL_VERSION_ID: break; // read-only
    case kIdType: stInstData.type = clampChoice(*static_cast<const int *>(value), kLastType); break;
    case kIdInterpolation:
        stInstData.interpolation = clampChoice(*static_cast<const int *>(value), kLastInterpolation);
        break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace bandsaw_tool

extern "C" int VRKBandSawActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(bandsaw_tool::stFrame, version, global, local);
}
