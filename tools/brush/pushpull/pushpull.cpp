// VRK Push/Pull: while the mouse is dragged, each build moves the selected
// points under the brush along their normals, outwards (Pull) or inwards
// (Push). The tool's record, options, panel and callbacks; the stroke's
// stages are in the other sources of this folder (pushpull.h).
#include <cstring>

#include "core/brush/brush_controls.h"
#include "core/brush/drawing.h"
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "core/smoothing/smoothbrush.h"
#include "tools/brush/pushpull/pushpull.h"

namespace pushpull_tool {

// Range of Strength: the option's own limits.
constexpr int kStrengthMin = optionMinimum(&exStrength_PushPull);
constexpr int kStrengthMax = optionMaximum(&exStrength_PushPull);
// Alignment of the Operation label drawn at the brush point in the radius drag.
constexpr int kOperationLabelAlign = 1;

// The tool's single instance record, handed to the host as the instance.
struct PushPullToolState {
    // Options.
    double radius;
    int resizeType;  // Brush Resizing: 0 Reset, 1 Retain
    int operation;   // OPERATION_*
    int falloffMode; // FALLOFF_*
    int strength;    // 0..100
    // Brush fields.
    int operationAtPress;                     // Retain radius drag: Operation when it started
    double radiusAtPress;                     // Retain radius drag: radius when it started
    int effectiveOperation;                   // Operation of the running stroke (constrain reverses it)
    int modifier;                             // the press held the modifier: Strength drag or smoothing stroke
    int strengthAtPress;                      // Strength drag: exStrength_Smooth when it started
    double screenH[3], screenV[3];            // unit horizontal and negated vertical view axes of the press
    double viewU[3], viewV[3], viewW[3];      // view frame of the latest event
    double brushPoint[3];                     // the press position, then the latest move's
    double barOrigin[3];                      // the press position
    double frameRecord[12], mirrorRecord[12]; // (U, V, W, brush point) and its mirror at x = 0
    double pixelScale;                        // world size of one pixel; 2e-6 until the first press
    int viewIndex;                            // view of the press; drawing happens only there
    int symmetry;                             // host symmetry mode read at the press
    PushPullMesh mesh;                        // the stroke mesh, from the stroke's first build
    MeshData_Smb engine;                      // smoothing-brush mode
    ModelerUIDrawData drawing;
    char version[FRAME_VERSION_CHARS];
    int dragState; // BRUSH_DRAG_*
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
    int changed;   // a build of this stroke weighted a point
};

PushPullToolState stInstData;

void SmScaleBrushDone(void *inst);
const char *SmScaleBrushHelp(void *inst, VhToolEvent *event);
void SmScaleBrushDraw(void *inst, VhWireDraw *draw);
int SmScaleBrushDown(void *inst, VhToolEvent *event);
void SmScaleBrushMove(void *inst, VhToolEvent *event);
void SmScaleBrushUp(void *inst, VhToolEvent *event);
int SmScaleBrushDirty(void *inst);
void SmScaleBrushEvent(void *inst, int code);
VhXPanelID SmScaleBrushPanel(void *inst);
int SmScaleBrushTest(void *inst);
const char *SmScaleBrushBuild(void *inst, VhMeshEditOp *edit);
void SmScaleBrushEnd(void *inst, int keep);
void *SmScaleBrushGet(void *inst, unsigned long id);
int SmScaleBrushSet(void *inst, unsigned long id, void *value);

namespace {

int clampStrength(int v) { return v < kStrengthMin ? kStrengthMin : (v > kStrengthMax ? kStrengthMax : v); }

} // namespace

// ---- Frame ---------------------------------------------------------------------

void loadRecord(void)
{
    PushPullToolState &s = stInstData;
    s.radius = exDistance;
    s.resizeType = exResizeType;
    s.operation = exOperation_PushPull;
    s.falloffMode = exFalloffMode;
    s.strength = exStrength_PushPull;
    s.pixelScale = kBrushInitialPixelScale;
}

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

void storeOptions(void)
{
    const PushPullToolState &s = stInstData;
    exDistance = s.radius;
    exResizeType = s.resizeType;
    exOperation_PushPull = s.operation;
    exFalloffMode = s.falloffMode;
    exStrength_PushPull = s.strength;
}

// Ends the stroke mesh and the smoothing engine's stroke; their arrays are
// kept for the next stroke.
void freeStroke(void)
{
    clearPushPullMesh(&stInstData.mesh);
    clearMeshData_Smb(&stInstData.engine);
}

// freeStroke, and frees the arrays kept between strokes.
void freeStrokeMemory(void)
{
    destroyPushPullMesh(&stInstData.mesh);
    destroyMeshData_Smb(&stInstData.engine);
}

// Event reset: the default options (Brush Resizing keeps its value) ...
void resetOptions(void)
{
    PushPullToolState &s = stInstData;
    exDistance = optionDefault(&exDistance);
    exFalloffMode = optionDefault(&exFalloffMode);
    exOperation_PushPull = optionDefault(&exOperation_PushPull);
    exStrength_PushPull = optionDefault(&exStrength_PushPull);
    s.radius = exDistance;
    s.falloffMode = exFalloffMode;
    s.operation = exOperation_PushPull;
    s.strength = exStrength_PushPull;
}

// ... and no stroke.
void resetStroke(void)
{
    PushPullToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 1;
    s.dragState = BRUSH_DRAG_NONE;
    freeStroke();
}

// End: the stroke's data go.
void freeStrokeData(int keep)
{
    stInstData.dirty = 1;
    stInstData.dragState = BRUSH_DRAG_NONE;
    freeStroke();
}

// A new activation re-initialises the record: what it holds goes first.
void releaseRecord(void)
{
    freeStrokeMemory();
    destroyModelerUIDrawData(&stInstData.drawing);
}

void freeToolData(void)
{
    PushPullToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 0;
    s.dragState = BRUSH_DRAG_NONE;
    freeStrokeMemory();
    destroyModelerUIDrawData(&s.drawing);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Push/Pull Tool.",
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
            .done = SmScaleBrushDone,
            .draw = SmScaleBrushDraw,
            .help = SmScaleBrushHelp,
            .dirty = SmScaleBrushDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = SmScaleBrushDown,
            .move = SmScaleBrushMove,
            .up = SmScaleBrushUp,
            .event = SmScaleBrushEvent,
            .panel = SmScaleBrushPanel,
        },
    .test = SmScaleBrushTest,
    .build = SmScaleBrushBuild,
    .end = SmScaleBrushEnd,
};

// ---- The push/pull stroke ------------------------------------------------------

void freeOwnStroke(void) { clearPushPullMesh(&stInstData.mesh); }

// Every accepted move of a stroke, in both modes: the brush goes to the
// event, the view frame follows it, and the next build steps there.
void moveStroke(const VhToolEvent *event);

// "[ Pull ]" or "[ Push ]" at the brush point, after the radius drag's circle.
void drawOperationLabel(void)
{
    const PushPullToolState &s = stInstData;
    VhWireDraw *draw = s.drawing.draw;
    if (!draw || !draw->moveTo || !draw->text) return;
    const float at[3] = {(float)s.brushPoint[0], (float)s.brushPoint[1], (float)s.brushPoint[2]};
    draw->moveTo(draw->data, at, 0);
    draw->text(draw->data, s.operation == OPERATION_PULL ? "[ Pull ]" : "[ Push ]", kOperationLabelAlign);
}

// Constrain reverses the Operation for a stroke; the radius drag picks the
// Operation too; the circle shows in every stroke.
const BrushTool stBrush = {
    .f =
        {
            .radius = &stInstData.radius,
            .radiusAtPress = &stInstData.radiusAtPress,
            .resizeType = &stInstData.resizeType,
            .strengthAtPress = &stInstData.strengthAtPress,
            .modifier = &stInstData.modifier,
            .operation = &stInstData.operation,
            .operationAtPress = &stInstData.operationAtPress,
            .effectiveOperation = &stInstData.effectiveOperation,
            .viewU = stInstData.viewU,
            .viewV = stInstData.viewV,
            .viewW = stInstData.viewW,
            .brushPoint = stInstData.brushPoint,
            .barOrigin = stInstData.barOrigin,
            .screenH = stInstData.screenH,
            .screenV = stInstData.screenV,
            .frameRecord = stInstData.frameRecord,
            .mirrorRecord = stInstData.mirrorRecord,
            .pixelScale = &stInstData.pixelScale,
            .viewIndex = &stInstData.viewIndex,
            .symmetry = &stInstData.symmetry,
            .dragState = &stInstData.dragState,
            .testCode = &stInstData.testCode,
            .dirty = &stInstData.dirty,
            .changed = &stInstData.changed,
            .engine = &stInstData.engine,
            .drawing = &stInstData.drawing,
        },
    .modifierDragsStrength = true,
    .constrainReversesOperation = true,
    .radiusDragPicksOperation = true,
    .operationOption = &exOperation_PushPull,
    .ownStrokeRedrawsOnRelease = true,
    .circle = BRUSH_CIRCLE_EVERY_STROKE,
    .engineFalloffMode = &stInstData.falloffMode,
    .engineStrength = &exStrength_Smooth,
    .engineFixOpenEdges = &exBoolLockEdge_Smooth,
    .engineRelaxPolygons = &exBoolRelaxPoly_Smooth,
    .freeOwnStrokeData = freeOwnStroke,
    .moveOwnStroke = moveStroke,
    .drawRadiusDragExtra = drawOperationLabel,
};

void moveStroke(const VhToolEvent *event)
{
    PushPullToolState &s = stInstData;
    vec::copy3(event->position, s.brushPoint);
    brushSetViewFrame(stBrush.f, event);
    s.testCode = VH_TACT_UPDATE;
}

// One build of the tool's own stroke: the first collects the mesh and takes
// the radius, moving nothing (an empty foreground is tried again at the
// next build); every later one steps once at the latest brush point and
// writes every point the stroke has moved.
void buildStroke(VhMeshEditOp *edit)
{
    PushPullToolState &s = stInstData;
    PushPullMesh &m = s.mesh;
    if (!m.engine.built) {
        buildPushPullMesh(&m, edit, s.radius);
        return;
    }
    // The stroke's records hold the mesh; the scan reads nothing.
    runEmptyPolygonScan(edit);
    PushPullStep step;
    step.frame = s.frameRecord;
    step.symmetry = s.symmetry;
    step.falloffMode = s.falloffMode;
    step.operation = s.effectiveOperation;
    step.step = s.strength * s.pixelScale * kStepPerStrength;
    if (pushPullStep(&m, step)) s.changed = 1;
    writePushPullMesh(&m, edit);
}

// ---- Panel ---------------------------------------------------------------------

enum : unsigned long {
    ID_VERSION = PANEL_VERSION_ID,
    ID_RADIUS = 0x8002,
    ID_RESIZING = 0x8003,
    ID_OPERATION = 0x8004,
    ID_FALLOFF = 0x8005,
    ID_STRENGTH = 0x8006,
};

const char *modeChoice_En[] = {"Push", "Pull", nullptr};
const char *modeChoice_Jp[] = {
    VRK_JP("凹ませる", "\x89\x9A\x82\xDC\x82\xB9\x82\xE9"),
    VRK_JP("膨らませる", "\x96\x63\x82\xE7\x82\xDC\x82\xB9\x82\xE9"),
    nullptr,
};

VhXPanelControl panelCtl[] = {
    {.id = ID_VERSION, .label = "Version", .kind = "sInfo"},
    {.id = ID_RADIUS, .label = "Brush Radius", .kind = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .kind = "iChoice"},
    {.id = ID_OPERATION, .label = "Operation", .kind = "iChoice"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .kind = "iChoice"},
    {.id = ID_STRENGTH, .label = "Strength", .kind = "iSliderText"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = ID_VERSION, .label = "Version", .type = "string"},
    {.id = ID_RADIUS, .label = "Brush Radius", .type = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .type = "integer"},
    {.id = ID_OPERATION, .label = "Operation", .type = "integer"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .type = "integer"},
    {.id = ID_STRENGTH, .label = "Strength", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Push Pull"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_En),
    VH_XPH_STRLIST,
    ID_OPERATION,
    VRK_HINT_PTR(modeChoice_En),
    VH_XPH_STRLIST,
    ID_FALLOFF,
    VRK_HINT_PTR(falloffModeChoice_En),
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VH_XPH_MIN,
    ID_STRENGTH,
    kStrengthMin,
    VH_XPH_MAX,
    ID_STRENGTH,
    kStrengthMax,
    VH_XPH_HINT_6802,
    ID_STRENGTH,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_OPERATION,
    ID_STRENGTH,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Push Pull"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_Jp),
    VH_XPH_STRLIST,
    ID_OPERATION,
    VRK_HINT_PTR(modeChoice_Jp),
    VH_XPH_STRLIST,
    ID_FALLOFF,
    VRK_HINT_PTR(falloffModeChoice_Jp),
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VH_XPH_MIN,
    ID_STRENGTH,
    kStrengthMin,
    VH_XPH_MAX,
    ID_STRENGTH,
    kStrengthMax,
    VH_XPH_HINT_6802,
    ID_STRENGTH,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_OPERATION,
    ID_STRENGTH,
    0,
    0,
};

const PanelLabel panelLabelsJapanese[] = {
    {.id = ID_VERSION, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = ID_RADIUS, .label = VRK_JP("ブラシ半径", "\x83\x75\x83\x89\x83\x56\x94\xBC\x8C\x61")},
    {.id = ID_RESIZING, .label = VRK_JP("ブラシリサイズ", "\x83\x75\x83\x89\x83\x56\x83\x8A\x83\x54\x83\x43\x83\x59")},
    {.id = ID_OPERATION, .label = VRK_JP("操作", "\x91\x80\x8D\xEC")},
    {.id = ID_FALLOFF, .label = VRK_JP("減衰モード", "\x8C\xB8\x90\x8A\x83\x82\x81\x5B\x83\x68")},
    {.id = ID_STRENGTH, .label = VRK_JP("強さ", "\x8B\xAD\x82\xB3")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = SmScaleBrushGet,
    .set = SmScaleBrushSet,
};

// ---- Callbacks -----------------------------------------------------------------

void SmScaleBrushDone(void *inst) { finishTool(stFrame); }

const char *SmScaleBrushHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int SmScaleBrushDirty(void *inst) { return answerDirty(stFrame); }

void SmScaleBrushEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID SmScaleBrushPanel(void *inst) { return buildToolPanel(stPanel); }

int SmScaleBrushTest(void *inst) { return answerTest(stFrame); }

const char *SmScaleBrushBuild(void *inst, VhMeshEditOp *edit)
{
    PushPullToolState &s = stInstData;
    if (s.modifier) {
        brushSmoothingBuild(stBrush, edit);
        return nullptr;
    }
    buildStroke(edit);
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    s.dirty = 1;
    return nullptr;
}

void SmScaleBrushEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void SmScaleBrushDraw(void *inst, VhWireDraw *draw) { brushDraw(stBrush, draw); }

int SmScaleBrushDown(void *inst, VhToolEvent *event) { return brushDown(stBrush, event); }

void SmScaleBrushMove(void *inst, VhToolEvent *event) { brushMove(stBrush, event); }

void SmScaleBrushUp(void *inst, VhToolEvent *event) { brushUp(stBrush, event); }

void *SmScaleBrushGet(void *inst, unsigned long id)
{
    PushPullToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: return s.version;
    case ID_RADIUS: return &s.radius;
    case ID_RESIZING: return &s.resizeType;
    case ID_OPERATION: return &s.operation;
    case ID_FALLOFF: return &s.falloffMode;
    case ID_STRENGTH: return &s.strength;
    default: return nullptr;
    }
}

int SmScaleBrushSet(void *inst, unsigned long id, void *value)
{
    PushPullToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: break; // read-only
    case ID_RADIUS: {
        double radius = *static_cast<const double *>(value);
        s.radius = radius >= 0 ? radius : 0; // a NaN also gives 0
        break;
    }
    case ID_RESIZING: s.resizeType = *static_cast<const int *>(value); break;
    case ID_OPERATION: s.operation = *static_cast<const int *>(value); break;
    case ID_FALLOFF: s.falloffMode = *static_cast<const int *>(value); break;
    case ID_STRENGTH: s.strength = clampStrength(*static_cast<const int *>(value)); break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace pushpull_tool

extern "C" int VRKPushPullActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(pushpull_tool::stFrame, version, global, local);
}
