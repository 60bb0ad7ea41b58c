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
int clampChoice(int value, int last) { return value >= 0 && value <= last ? value : 0; }

void loadRecord(void)
{
    BandSawToolState &s = stInstData;
    s.type = clampChoice(exCuttingType_BandSaw, kLastType);
    s.interpolation = clampChoice(exInterpolation_BandSaw, kLastInterpolation);
    s.pixelSize = kBrushInitialPixelScale;
    s.startQuad = kBandNone;
}

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

void storeOptions(void)
{
    exCuttingType_BandSaw = stInstData.type;
    exInterpolation_BandSaw = stInstData.interpolation;
}

// Event reset: both options back to their defaults.
void resetOptions(void)
{
    BandSawToolState &s = stInstData;
    exCuttingType_BandSaw = optionDefault(&exCuttingType_BandSaw);
    exInterpolation_BandSaw = optionDefault(&exInterpolation_BandSaw);
    s.type = exCuttingType_BandSaw;
    s.interpolation = exInterpolation_BandSaw;
}

// Event reset, after the options: nothing pending, a redraw, and the band
// goes, so a later build without a new press cuts nothing.
void resetStroke(void)
{
    BandSawToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 1;
    clearMeshData(&s);
}

// End: the band goes whatever keep says, so no later build cuts with the
// ids of an edit that is over.
void freeStrokeData(int keep)
{
    BandSawToolState &s = stInstData;
    if (!keep) {
        s.dirty = 0;
        s.dragState = BRUSH_DRAG_NONE;
    }
    clearMeshData(&s);
}

void freeToolData(void)
{
    BandSawToolState &s = stInstData;
    s.dirty = 0;
    s.repick = 0;
    s.dragState = BRUSH_DRAG_NONE;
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
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK BandSaw Tool.",
    .handleSlots = true,
    .loadRecord = loadRecord,
    .buildDrawingData = buildDrawingData,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .resetStroke = resetStroke,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = TouchBandSawDone,
            .draw = TouchBandSawDraw,
            .help = TouchBandSawHelp,
            .dirty = TouchBandSawDirty,
            .count = TouchBandSawCount,
            .handle = TouchBandSawHandle,
            .start = TouchBandSawStart,
            .adjust = TouchBandSawAdjust,
            .down = TouchBandSawDown,
            .move = TouchBandSawMove,
            .up = TouchBandSawUp,
            .event = TouchBandSawEvent,
            .panel = TouchBandSawPanel,
        },
    .test = TouchBandSawTest,
    .build = TouchBandSawBuild,
    .end = TouchBandSawEnd,
};

// A press lets go of a cut waiting in the host's edit (the host is asked
// to keep it): the band, its tables and the engine's mesh are freed.
// Answers whether one waited.
bool takeWaitingCut(void)
{
    const bool waiting = stInstData.mesh.first != nullptr;
    clearMeshData(&stInstData);
    return waiting;
}

// The click follows the mouse: position, view frame and pixel size from
// the event, and a build of the cut at it.
void followMouse(const VhToolEvent *event);

// The shared brush controls serve the smoothing-brush mode (its press, view
// frame, radius drag, circle and builds) and start the cut's press.
const BrushTool stBrush = {
    .f =
        {
            .radius = &exDistance,
            .radiusAtPress = &stInstData.radiusAtPress,
            .resizeType = &exResizeType,
            .strengthAtPress = &stInstData.strengthAtPress,
            .modifier = &stInstData.smoothing,
            .viewU = stInstData.X,
            .viewV = stInstData.Y,
            .viewW = stInstData.Z,
            .brushPoint = stInstData.click,
            .barOrigin = stInstData.pressPoint,
            .screenH = stInstData.screenH,
            .screenV = stInstData.screenV,
            .frameRecord = stInstData.brushFrame,
            .mirrorRecord = stInstData.brushMirror,
            .pixelScale = &stInstData.pixelSize,
            .viewIndex = &stInstData.viewIndex,
            .symmetry = &stInstData.symmetry,
            .dragState = &stInstData.dragState,
            .testCode = &stInstData.testCode,
            .dirty = &stInstData.dirty,
            .changed = &stInstData.changed,
            .engine = &stInstData.engine,
            .drawing = &stInstData.drawing,
        },
    // An alternate-only press is a plain cut press: its drag moves the cut
    // and never changes the radius unseen.
    .alternatePress = BRUSH_ALTERNATE_OWN_STROKE,
    .ownStrokeViewFrame = true,
    .ownStrokeAnswer = 0,
    .takeWaitingResult = takeWaitingCut,
    .ownStrokeRedrawsOnRelease = true,
    .circle = BRUSH_CIRCLE_SMOOTHING_ONLY,
    .engineFalloffMode = &exFalloffMode,
    .engineStrength = &exStrength_Smooth,
    .engineFixOpenEdges = &exBoolLockEdge_Smooth,
    .engineRelaxPolygons = &exBoolRelaxPoly_Smooth,
    .moveOwnStroke = followMouse,
};

void followMouse(const VhToolEvent *event)
{
    copy3(event->position, stInstData.click);
    brushSetViewFrame(stBrush.f, event);
    stInstData.testCode = VH_TACT_UPDATE;
}

bool busy(void) { return stInstData.dirty || stInstData.testCode != VH_TACT_NOTHING; }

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
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdType, .label = "Type", .kind = "iChoice"},
    {.id = kIdInterpolation, .label = "Interpolation", .kind = "iChoice"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdType, .label = "Type", .type = "integer"},
    {.id = kIdInterpolation, .label = "Interpolation", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("Vedoz UrorAve"),
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(typeList_En),
    VH_XPH_STRLIST,
    kIdInterpolation,
    VRK_HINT_PTR(interpolationList_En),
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("Vedoz UrorAve"),
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(typeList_Jp),
    VH_XPH_STRLIST,
    kIdInterpolation,
    VRK_HINT_PTR(interpolationList_Jp),
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdType, .label = VRK_JP("分割幅", "\x95\xAA\x8A\x84\x95\x9D")},
    {.id = kIdInterpolation, .label = VRK_JP("補間", "\x95\xE2\x8A\xD4")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = TouchBandSawGet,
    .set = TouchBandSawSet,
};

} // namespace

void TouchBandSawDone(void *inst) { finishTool(stFrame); }

const char *TouchBandSawHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int TouchBandSawDirty(void *inst) { return answerDirty(stFrame); }

void TouchBandSawEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID TouchBandSawPanel(void *inst) { return buildToolPanel(stPanel); }

int TouchBandSawTest(void *inst) { return answerTest(stFrame); }

// A cut press answers 0 (the host may then drag the cut through the handle
// callbacks); a smoothing or radius press answers 1. Every press lets go of
// a waiting cut: a radius press asks the host to accept it, a stroke press
// to clone it.
int TouchBandSawDown(void *inst, VhToolEvent *event)
{
    stInstData.repick = 1;
    return brushDown(stBrush, event);
}

void TouchBandSawMove(void *inst, VhToolEvent *event) { brushMove(stBrush, event); }

// A brush stroke that moved points is accepted; a cut keeps waiting.
void TouchBandSawUp(void *inst, VhToolEvent *event)
{
    brushUp(stBrush, event);
    stInstData.repick = 0;
}

// The brush circle, in smoothing-brush mode only; the cut is shown by the
// host's edit.
void TouchBandSawDraw(void *inst, VhWireDraw *draw) { brushDraw(stBrush, draw); }

// Handles: none is offered; a drag through them moves the click as a move does.
int TouchBandSawCount(void *inst, VhToolEvent *event) { return 0; }

int TouchBandSawHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    copy3(stInstData.click, pos);
    return index + 1;
}

int TouchBandSawStart(void *inst, VhToolEvent *event) { return 0; }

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
        closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
        s.dirty = 1;
    }
    s.edit = nullptr;
    return nullptr;
}

void TouchBandSawEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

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
