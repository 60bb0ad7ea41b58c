// VRK Grab: the points under the brush follow the mouse (Move) or turn
// about the view direction (Twist), the mirror side following under
// symmetry, optionally with the surface around them relaxed so that it
// keeps its detail. The tool's record, options, panel and callbacks; the
// stroke's stages are in the other sources of this folder (grab.h).
#include <cstring>

#include "core/brush/brush_controls.h"
#include "core/brush/drawing.h"
#include "core/brush/falloff.h"
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/smoothing/smoothbrush.h"
#include "tools/brush/grab/grab.h"

namespace grab_tool {

// Range of Stiffness: the option's own limits.
constexpr int kStiffnessMin = optionMinimum(&exSSliderVal_Grab);
constexpr int kStiffnessMax = optionMaximum(&exSSliderVal_Grab);
// Slider values are taken as fractions.
constexpr double kSliderScale = 0.01;

// The tool's single instance record, handed to the host as the instance.
struct GrabToolState {
    // Options.
    double radius;
    int resizeType;       // Brush Resizing: 0 Reset, 1 Retain
    int operation;        // OPERATION_*
    int falloffMode;      // FALLOFF_*
    int slider1, slider2; // curve sliders, 0..100
    int maintainSurface;  // Maintain Surf Detail
    double gain;          // from Stiffness
    int count;            // from Stiffness: count - 1 relaxation iterations
    int stiffness;        // 0..100
    int fixOutside;       // Fix pnts out of range
    FalloffCurve curve;   // from the curve sliders
    // Brush fields.
    double radiusAtPress;
    int strengthAtPress;
    int effectiveOperation;                   // Operation of the running stroke (constrain reverses it)
    int modifier;                             // the press held the modifier: Strength drag or smoothing stroke
    double viewU[3], viewV[3], viewW[3];      // view frame of the press (the latest event in a smoothing stroke)
    double brushPoint[3];                     // the press position (the latest position in a smoothing stroke)
    double barOrigin[3];                      // the press position
    double screenH[3], screenV[3];            // unit horizontal and negated vertical view axes of the press
    double frameRecord[12], mirrorRecord[12]; // (U, V, W, brush point) and its mirror at x = 0
    double pixelScale;                        // world size of one pixel; 2e-6 until the first press
    int viewIndex;                            // view of the press; drawing happens only there
    int symmetry;                             // host symmetry mode read at the press
    GrabMesh mesh;                            // the stroke mesh, from the stroke's first build
    MeshData_Smb engine;                      // smoothing-brush mode
    ModelerUIDrawData drawing;
    char version[FRAME_VERSION_CHARS];
    int dragState; // BRUSH_DRAG_*
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
    int changed;   // a smoothing build of this stroke moved points
};

GrabToolState stInstData;

void DideZivAvizDone(void *inst);
const char *DideZivAvizHelp(void *inst, VhToolEvent *event);
void DideZivAvizDraw(void *inst, VhWireDraw *draw);
int DideZivAvizDown(void *inst, VhToolEvent *event);
void DideZivAvizMove(void *inst, VhToolEvent *event);
void DideZivAvizUp(void *inst, VhToolEvent *event);
int DideZivAvizDirty(void *inst);
void DideZivAvizEvent(void *inst, int code);
VhXPanelID DideZivAvizPanel(void *inst);
int DideZivAvizTest(void *inst);
const char *DideZivAvizBuild(void *inst, VhMeshEditOp *edit);
void DideZivAvizEnd(void *inst, int keep);
void *DideZivAvizGet(void *inst, unsigned long id);
int DideZivAvizSet(void *inst, unsigned long id, void *value);

// ---- Option mappings -----------------------------------------------------------

void getStiffnessParmBySliderValue(double *gain, int *count, double x)
{
    if (x <= 0.0) {
        *gain = 0.3;
        *count = 8;
    } else if (x < 0.2) {
        double t = x / 0.2;
        *gain = 0.3;
        *count = (int)(8.0 + 12.0 * t);
    } else if (x < 0.4) {
        double t = (x - 0.2) / 0.2;
        *gain = 0.3 + 0.02 * t;
        *count = (int)(20.0 + 20.0 * t);
    } else if (x < 0.6) {
        double t = (x - 0.4) / 0.2;
        *gain = 0.32 + 0.32 * t;
        *count = (int)(40.0 + 20.0 * t);
    } else if (x < 0.8) {
        double t = (x - 0.6) / 0.2;
        *gain = 0.64 + 0.16 * t;
        *count = (int)(60.0 + 68.0 * t);
    } else if (x < 1.0) {
        double t = (x - 0.8) / 0.2;
        *gain = 0.8 + 0.2 * t;
        *count = (int)(128.0 + 128.0 * t);
    } else {
        *gain = 1.0;
        *count = 256;
    }
}

namespace {

int clampStiffness(int v) { return v < kStiffnessMin ? kStiffnessMin : (v > kStiffnessMax ? kStiffnessMax : v); }

void updateStiffness(GrabToolState &s) { getStiffnessParmBySliderValue(&s.gain, &s.count, s.stiffness * kSliderScale); }

} // namespace

// ---- Frame ---------------------------------------------------------------------

void loadRecord(void)
{
    GrabToolState &s = stInstData;
    s.radius = exDistance;
    s.resizeType = exResizeType;
    s.falloffMode = exFalloffMode;
    s.operation = exOperation_Grab;
    s.slider1 = exSlider1_Grab;
    s.slider2 = exslider2_Grab;
    s.maintainSurface = exBoolMaintainSurf_Grab;
    s.stiffness = exSSliderVal_Grab;
    s.fixOutside = exBoolFixNonDef_Grab;
    updateStiffness(s);
    setFalloffCurveBySliders(&s.curve, s.slider1, s.slider2);
    s.pixelScale = kBrushInitialPixelScale;
}

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

void storeOptions(void)
{
    const GrabToolState &s = stInstData;
    exDistance = s.radius;
    exResizeType = s.resizeType;
    exFalloffMode = s.falloffMode;
    exOperation_Grab = s.operation;
    exSlider1_Grab = s.slider1;
    exslider2_Grab = s.slider2;
    exBoolMaintainSurf_Grab = s.maintainSurface;
    exSSliderVal_Grab = s.stiffness;
    exBoolFixNonDef_Grab = s.fixOutside;
}

// Ends the stroke mesh (its n-gon workspace goes) and the smoothing
// engine's stroke; their arrays are kept for the next stroke.
void freeStroke(void)
{
    clearGrabMesh(&stInstData.mesh);
    clearMeshData_Smb(&stInstData.engine);
}

// freeStroke, and frees the arrays kept between strokes.
void freeStrokeMemory(void)
{
    destroyGrabMesh(&stInstData.mesh);
    destroyMeshData_Smb(&stInstData.engine);
}

// Event reset: the default options (Brush Resizing keeps its value) ...
void resetOptions(void)
{
    GrabToolState &s = stInstData;
    exDistance = optionDefault(&exDistance);
    exFalloffMode = optionDefault(&exFalloffMode);
    exOperation_Grab = optionDefault(&exOperation_Grab);
    exSlider1_Grab = optionDefault(&exSlider1_Grab);
    exslider2_Grab = optionDefault(&exslider2_Grab);
    exBoolMaintainSurf_Grab = optionDefault(&exBoolMaintainSurf_Grab);
    exSSliderVal_Grab = optionDefault(&exSSliderVal_Grab);
    exBoolFixNonDef_Grab = optionDefault(&exBoolFixNonDef_Grab);
    s.radius = exDistance;
    s.falloffMode = exFalloffMode;
    s.operation = exOperation_Grab;
    s.slider1 = exSlider1_Grab;
    s.slider2 = exslider2_Grab;
    s.maintainSurface = exBoolMaintainSurf_Grab;
    s.stiffness = exSSliderVal_Grab;
    s.fixOutside = exBoolFixNonDef_Grab;
    updateStiffness(s);
}

// ... and no stroke.
void resetStroke(void)
{
    GrabToolState &s = stInstData;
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
    GrabToolState &s = stInstData;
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
    .helpText = "VRK Grab Tool",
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
            .done = DideZivAvizDone,
            .draw = DideZivAvizDraw,
            .help = DideZivAvizHelp,
            .dirty = DideZivAvizDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = DideZivAvizDown,
            .move = DideZivAvizMove,
            .up = DideZivAvizUp,
            .event = DideZivAvizEvent,
            .panel = DideZivAvizPanel,
        },
    .test = DideZivAvizTest,
    .build = DideZivAvizBuild,
    .end = DideZivAvizEnd,
};

// ---- The grab stroke -----------------------------------------------------------

void freeOwnStroke(void) { clearGrabMesh(&stInstData.mesh); }

// A move of the grab stroke: the weighted points follow the drag from their
// start positions; nothing happens while no point is weighted.
void moveGrab(const VhToolEvent *event)
{
    GrabToolState &s = stInstData;
    GrabMesh &m = s.mesh;
    if (!m.built || m.numWeighted == 0) return;
    GrabMoveParams params;
    params.operation = s.effectiveOperation;
    for (int k = 0; k < 3; k++) params.drag[k] = event->delta[k];
    params.dx = event->dx;
    params.frame = s.frameRecord;
    params.mirror = s.mirrorRecord;
    params.maintainSurface = s.maintainSurface;
    params.fixOutside = s.fixOutside;
    params.gain = s.gain;
    params.count = s.count;
    moveGrabPoints(&m, params);
    s.testCode = VH_TACT_UPDATE;
}

int grabStrokeChanged(void) { return stInstData.mesh.numWeighted > 0; }

// Constrain reverses the Operation for a stroke; the press sets the view
// frame; the circle shows in smoothing strokes and radius drags only, and
// the release of a grab stroke asks for no redraw.
const BrushTool stBrush = {
    .f =
        {
            .radius = &stInstData.radius,
            .radiusAtPress = &stInstData.radiusAtPress,
            .resizeType = &stInstData.resizeType,
            .strengthAtPress = &stInstData.strengthAtPress,
            .modifier = &stInstData.modifier,
            .operation = &stInstData.operation,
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
    .ownStrokeViewFrame = true,
    .circle = BRUSH_CIRCLE_SMOOTHING,
    .engineFalloffMode = &stInstData.falloffMode,
    .engineStrength = &exStrength_Smooth,
    .engineFixOpenEdges = &exBoolLockEdge_Smooth,
    .engineRelaxPolygons = &exBoolRelaxPoly_Smooth,
    .freeOwnStrokeData = freeOwnStroke,
    .moveOwnStroke = moveGrab,
    .ownStrokeChanged = grabStrokeChanged,
};

// First build of a grab stroke: the stroke mesh, the pick and the weights.
// The mesh counts as built once collected, whatever the pick found; an
// empty foreground is tried again at the next build.
void startGrab(VhMeshEditOp *edit)
{
    GrabToolState &s = stInstData;
    GrabMesh &m = s.mesh;
    if (!buildGrabMesh(&m, edit)) return;
    setFalloffCurveBySliders(&s.curve, s.slider1, s.slider2);
    pickAndWeight(&m, s.frameRecord, s.mirrorRecord, s.symmetry, s.falloffMode, s.curve, s.radius, s.pixelScale);
    m.built = 1;
}

// ---- Panel ---------------------------------------------------------------------

const FalloffControls stCurveControls = {&stInstData.slider1, &stInstData.slider2, &stInstData.curve};

void presetCmdFunc(VhXPanelID panel, unsigned long id, int index)
{
    runFalloffPresetCommand(stCurveControls, panel, index);
}

void drawThumFunc(VhXPanelID panel, unsigned long id, VhXPanelDrAreaID area, int w, int h)
{
    drawFalloffThumbnail(stCurveControls, area, w, h);
}

enum : unsigned long {
    ID_VERSION = PANEL_VERSION_ID,
    ID_RADIUS = 0x8002,
    ID_RESIZING = 0x8003,
    ID_OPERATION = 0x8004,
    ID_FALLOFF = 0x8005,
    ID_SLIDER1 = 0x8006,
    ID_SLIDER2 = 0x8007,
    ID_PRESETS = 0x8008,
    ID_CURVE = 0x8009,
    ID_MAINTAIN = 0x800a,
    ID_STIFFNESS = 0x800b,
    ID_FIX = 0x800c,
};

const char *operationChoice_En[] = {"Move", "Twist", nullptr};
const char *operationChoice_Jp[] = {
    VRK_JP("移動", "\x88\xDA\x93\xAE"),
    VRK_JP("ツイスト", "\x83\x63\x83\x43\x83\x58\x83\x67"),
    nullptr,
};

// Maintain Surf Detail enables Stiffness and Fix pnts out of range.
const int stMaintainEnableMap[2] = {0, 1};

VhXPanelControl panelCtl[] = {
    {.id = ID_VERSION, .label = "Version", .kind = "sInfo"},
    {.id = ID_RADIUS, .label = "Brush Radius", .kind = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .kind = "iChoice"},
    {.id = ID_OPERATION, .label = "Operation", .kind = "iChoice"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .kind = "iChoice"},
    {.id = ID_CURVE, .label = "Curve", .kind = "dThumbnail"},
    {.id = ID_PRESETS, .label = "Presets", .kind = "vPopCmd"},
    {.id = ID_SLIDER1, .label = "", .kind = "iSlider"},
    {.id = ID_SLIDER2, .label = "", .kind = "iSlider"},
    {.id = ID_MAINTAIN, .label = "Maintain Surf Detail", .kind = "iBoolean"},
    {.id = ID_STIFFNESS, .label = "Stiffness", .kind = "iSliderText"},
    {.id = ID_FIX, .label = "Fix pnts out of range", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = ID_VERSION, .label = "Version", .type = "string"},
    {.id = ID_RADIUS, .label = "Brush Radius", .type = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .type = "integer"},
    {.id = ID_OPERATION, .label = "Operation", .type = "integer"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .type = "integer"},
    {.id = ID_CURVE, .label = "Curve", .type = "integer"},
    {.id = ID_SLIDER1, .label = "", .type = "integer"},
    {.id = ID_SLIDER2, .label = "", .type = "integer"},
    {.id = ID_MAINTAIN, .label = "Maintain Surf Detail", .type = "integer"},
    {.id = ID_STIFFNESS, .label = "Stiffness", .type = "integer"},
    {.id = ID_FIX, .label = "Fix pnts out of range", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Grab"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_En),
    VH_XPH_STRLIST,
    ID_OPERATION,
    VRK_HINT_PTR(operationChoice_En),
    VH_XPH_STRLIST,
    ID_FALLOFF,
    VRK_HINT_PTR(falloffModeChoice_En),
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VRK_FALLOFF_HINTS(ID_SLIDER1, ID_SLIDER2, ID_CURVE, ID_PRESETS, falloffPresetList_En, presetCmdFunc, drawThumFunc),
    VH_XPH_ENABLEMAP,
    ID_MAINTAIN,
    VRK_HINT_PTR(stMaintainEnableMap),
    ID_STIFFNESS,
    ID_FIX,
    0,
    VH_XPH_MIN,
    ID_STIFFNESS,
    kStiffnessMin,
    VH_XPH_MAX,
    ID_STIFFNESS,
    kStiffnessMax,
    VH_XPH_HINT_6802,
    ID_STIFFNESS,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_OPERATION,
    ID_SLIDER2,
    ID_FIX,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Grab"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_Jp),
    VH_XPH_STRLIST,
    ID_OPERATION,
    VRK_HINT_PTR(operationChoice_Jp),
    VH_XPH_STRLIST,
    ID_FALLOFF,
    VRK_HINT_PTR(falloffModeChoice_Jp),
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VRK_FALLOFF_HINTS(ID_SLIDER1, ID_SLIDER2, ID_CURVE, ID_PRESETS, falloffPresetList_Jp, presetCmdFunc, drawThumFunc),
    VH_XPH_ENABLEMAP,
    ID_MAINTAIN,
    VRK_HINT_PTR(stMaintainEnableMap),
    ID_STIFFNESS,
    ID_FIX,
    0,
    VH_XPH_MIN,
    ID_STIFFNESS,
    kStiffnessMin,
    VH_XPH_MAX,
    ID_STIFFNESS,
    kStiffnessMax,
    VH_XPH_HINT_6802,
    ID_STIFFNESS,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_OPERATION,
    ID_SLIDER2,
    ID_FIX,
    0,
    0,
};

const PanelLabel panelLabelsJapanese[] = {
    {.id = ID_VERSION, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = ID_RADIUS, .label = VRK_JP("ブラシ半径", "\x83\x75\x83\x89\x83\x56\x94\xBC\x8C\x61")},
    {.id = ID_RESIZING, .label = VRK_JP("ブラシリサイズ", "\x83\x75\x83\x89\x83\x56\x83\x8A\x83\x54\x83\x43\x83\x59")},
    {.id = ID_OPERATION, .label = VRK_JP("操作", "\x91\x80\x8D\xEC")},
    {.id = ID_FALLOFF, .label = VRK_JP("減衰モード", "\x8C\xB8\x90\x8A\x83\x82\x81\x5B\x83\x68")},
    {.id = ID_PRESETS, .label = VRK_JP("プリセット", "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67")},
    {.id = ID_MAINTAIN, .label = VRK_JP("表面形状を保持", "\x95\x5C\x96\xCA\x8C\x60\x8F\xF3\x82\xF0\x95\xDB\x8E\x9D")},
    {.id = ID_STIFFNESS, .label = VRK_JP("硬さ", "\x8D\x64\x82\xB3")},
    {.id = ID_FIX,
     .label = VRK_JP("ﾌﾞﾗｼ範囲外の頂点を固定",
                     "\xCC\xDE\xD7\xBC\x94\xCD\x88\xCD\x8A\x4F\x82\xCC\x92\xB8\x93\x5F\x82\xF0\x8C\xC5\x92\xE8")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = DideZivAvizGet,
    .set = DideZivAvizSet,
};

// Asks the host to redraw this tool's panel (the thumbnail follows).
void refreshPanel(void)
{
    if (xpanf && xpanf->viewRefresh && stPanel.created) xpanf->viewRefresh(stPanel.created);
}

// ---- Callbacks -----------------------------------------------------------------

void DideZivAvizDone(void *inst) { finishTool(stFrame); }

const char *DideZivAvizHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int DideZivAvizDirty(void *inst) { return answerDirty(stFrame); }

void DideZivAvizEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID DideZivAvizPanel(void *inst) { return buildToolPanel(stPanel); }

int DideZivAvizTest(void *inst) { return answerTest(stFrame); }

const char *DideZivAvizBuild(void *inst, VhMeshEditOp *edit)
{
    GrabToolState &s = stInstData;
    if (s.modifier) {
        brushSmoothingBuild(stBrush, edit);
        return nullptr;
    }
    GrabMesh &m = s.mesh;
    if (m.built) {
        // The stroke mesh holds what later builds need; the scan reads nothing.
        runEmptyPolygonScan(edit);
        writeGrabMesh(&m, edit);
    } else {
        startGrab(edit);
    }
    m.edit = nullptr;
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    s.dirty = 1;
    return nullptr;
}

void DideZivAvizEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void DideZivAvizDraw(void *inst, VhWireDraw *draw) { brushDraw(stBrush, draw); }

int DideZivAvizDown(void *inst, VhToolEvent *event) { return brushDown(stBrush, event); }

void DideZivAvizMove(void *inst, VhToolEvent *event) { brushMove(stBrush, event); }

void DideZivAvizUp(void *inst, VhToolEvent *event) { brushUp(stBrush, event); }

void *DideZivAvizGet(void *inst, unsigned long id)
{
    GrabToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: return s.version;
    case ID_RADIUS: return &s.radius;
    case ID_RESIZING: return &s.resizeType;
    case ID_OPERATION: return &s.operation;
    case ID_FALLOFF: return &s.falloffMode;
    case ID_SLIDER1: return &s.slider1;
    case ID_SLIDER2: return &s.slider2;
    case ID_MAINTAIN: return &s.maintainSurface;
    case ID_STIFFNESS: return &s.stiffness;
    case ID_FIX: return &s.fixOutside;
    default: return nullptr;
    }
}

int DideZivAvizSet(void *inst, unsigned long id, void *value)
{
    GrabToolState &s = stInstData;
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
    case ID_SLIDER1:
        s.slider1 = *static_cast<const int *>(value);
        refreshPanel();
        break;
    case ID_SLIDER2:
        s.slider2 = *static_cast<const int *>(value);
        refreshPanel();
        break;
    case ID_MAINTAIN: s.maintainSurface = *static_cast<const int *>(value); break;
    case ID_STIFFNESS:
        s.stiffness = clampStiffness(*static_cast<const int *>(value));
        updateStiffness(s);
        refreshPanel();
        break;
    case ID_FIX: s.fixOutside = *static_cast<const int *>(value); break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace grab_tool

extern "C" int VRKGrabActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(grab_tool::stFrame, version, global, local);
}
