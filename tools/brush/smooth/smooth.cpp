// VRK Smooth: relaxes the selected points under the brush. Every stroke is a
// smoothing-brush stroke of the shared brush controls; the tool adds its
// options, its panel and the way it stores them.
#include <cstring>

#include "core/frame/activations.h"
#include "core/brush/brush_controls.h"
#include "core/brush/drawing.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/smoothing/smoothbrush.h"
#include "core/frame/texts.h"

namespace smooth_tool {

// The tool's single instance record, handed to the host as the instance.
struct SmoothToolState {
    double radius;
    double radiusAtPress; // Retain radius drag: radius when it started
    int resizeType;       // Brush Resizing: 0 Reset, 1 Retain
    int strength;         // percent, 0..150; mirrors exStrength_Smooth
    int falloffMode;      // 0 Global, 1 Surface
    int fixOpenEdges;
    int relaxPolygons;
    // View frame of the stroke: horizontal, vertical, into the screen, and
    // the brush point (the press position, then the latest stroke position).
    double frameU[3], frameV[3], frameW[3], brushPoint[3];
    double pressPos[3];                            // origin of the percentage bar
    double screenH[3], screenV[3], screenThird[3]; // unit screen axes of the press: right, up, into the screen
    double frameRecord[12], mirrorRecord[12];      // (U, V, W, point) and its mirror at x = 0
    double pixelScale;                             // world size of one pixel; 2e-6 until the first press
    int viewIndex;                                 // view of the press; drawing happens only there
    int strengthAtPress;
    int strengthDrag; // the press started the Strength drag
    int symmetry;     // host symmetry mode read at the press
    MeshData_Smb engine;
    ModelerUIDrawData drawing;
    char version[FRAME_VERSION_CHARS];
    int dragState; // 0 none, 1 stroke, 2 radius or Strength drag
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
    int changed;   // a build of this stroke moved points
};

SmoothToolState stInstData;

void MeshSmoothBrushDone(void *inst);
const char *MeshSmoothBrushHelp(void *inst, VhToolEvent *event);
void MeshSmoothBrushDraw(void *inst, VhWireDraw *draw);
int MeshSmoothBrushDown(void *inst, VhToolEvent *event);
void MeshSmoothBrushMove(void *inst, VhToolEvent *event);
void MeshSmoothBrushUp(void *inst, VhToolEvent *event);
int MeshSmoothBrushDirty(void *inst);
void MeshSmoothBrushEvent(void *inst, int code);
VhXPanelID MeshSmoothBrushPanel(void *inst);
int MeshSmoothBrushTest(void *inst);
const char *MeshSmoothBrushBuild(void *inst, VhMeshEditOp *edit);
void MeshSmoothBrushEnd(void *inst, int keep);
void *MeshSmoothBrushGet(void *inst, unsigned long id);
int MeshSmoothBrushSet(void *inst, unsigned long id, void *value);

// The options, from the option globals; the Strength is brought into its range.
void loadRecord(void)
{
    SmoothToolState &s = stInstData;
    s.radius = exDistance;
    s.resizeType = exResizeType;
    s.falloffMode = exFalloffMode;
    s.strength = clampBrushStrength(exStrength_Smooth);
    s.fixOpenEdges = exBoolLockEdge_Smooth;
    s.relaxPolygons = exBoolRelaxPoly_Smooth;
    s.pixelScale = kBrushInitialPixelScale;
}

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

void storeOptions(void)
{
    const SmoothToolState &s = stInstData;
    exDistance = s.radius;
    exResizeType = s.resizeType;
    exFalloffMode = s.falloffMode;
    exStrength_Smooth = s.strength;
    exBoolLockEdge_Smooth = s.fixOpenEdges;
    exBoolRelaxPoly_Smooth = s.relaxPolygons;
}

// Event reset: the default options (Brush Resizing keeps its value).
void resetOptions(void)
{
    SmoothToolState &s = stInstData;
    exDistance = optionDefault(&exDistance);
    exFalloffMode = optionDefault(&exFalloffMode);
    exStrength_Smooth = optionDefault(&exStrength_Smooth);
    exBoolLockEdge_Smooth = optionDefault(&exBoolLockEdge_Smooth);
    exBoolRelaxPoly_Smooth = optionDefault(&exBoolRelaxPoly_Smooth);
    s.radius = exDistance;
    s.falloffMode = exFalloffMode;
    s.strength = exStrength_Smooth;
    s.fixOpenEdges = exBoolLockEdge_Smooth;
    s.relaxPolygons = exBoolRelaxPoly_Smooth;
}

// Event reset: the stroke ends, its engine data go (their memory is kept
// for the next stroke), nothing is pending.
void resetStroke(void)
{
    SmoothToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 1;
    s.dragState = BRUSH_DRAG_NONE;
    clearMeshData_Smb(&s.engine);
}

// End: the stroke's engine data go, whether the edit is kept or not; their
// memory is kept for the next stroke and freed when the tool is dropped.
void freeStrokeData(int keep)
{
    stInstData.dirty = 0;
    clearMeshData_Smb(&stInstData.engine);
}

// A new activation re-initialises the record: what it holds goes first.
void releaseRecord(void)
{
    destroyMeshData_Smb(&stInstData.engine);
    destroyModelerUIDrawData(&stInstData.drawing);
}

void freeToolData(void)
{
    SmoothToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 0;
    destroyMeshData_Smb(&s.engine);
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
    .helpText = "VRK Smooth Tool.",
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
            .done = MeshSmoothBrushDone,
            .draw = MeshSmoothBrushDraw,
            .help = MeshSmoothBrushHelp,
            .dirty = MeshSmoothBrushDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = MeshSmoothBrushDown,
            .move = MeshSmoothBrushMove,
            .up = MeshSmoothBrushUp,
            .event = MeshSmoothBrushEvent,
            .panel = MeshSmoothBrushPanel,
        },
    .test = MeshSmoothBrushTest,
    .build = MeshSmoothBrushBuild,
    .end = MeshSmoothBrushEnd,
};

// Every stroke smooths; the engine takes the tool's own settings.
const BrushTool stBrush = {
    .f =
        {
            .radius = &stInstData.radius,
            .radiusAtPress = &stInstData.radiusAtPress,
            .resizeType = &stInstData.resizeType,
            .strength = &stInstData.strength,
            .strengthAtPress = &stInstData.strengthAtPress,
            .modifier = &stInstData.strengthDrag,
            .viewU = stInstData.frameU,
            .viewV = stInstData.frameV,
            .viewW = stInstData.frameW,
            .brushPoint = stInstData.brushPoint,
            .barOrigin = stInstData.pressPos,
            .screenH = stInstData.screenH,
            .screenV = stInstData.screenV,
            .screenThird = stInstData.screenThird,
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
    .alwaysSmoothing = true,
    .modifierDragsStrength = true,
    .ownStrokeRedrawsOnRelease = true,
    .circle = BRUSH_CIRCLE_EVERY_STROKE,
    .engineFalloffMode = &stInstData.falloffMode,
    .engineStrength = &stInstData.strength,
    .engineFixOpenEdges = &stInstData.fixOpenEdges,
    .engineRelaxPolygons = &stInstData.relaxPolygons,
};

// ---- Panel -------------------------------------------------------------------

enum : unsigned long {
    ID_VERSION = PANEL_VERSION_ID,
    ID_RADIUS = 0x8002,
    ID_RESIZING = 0x8003,
    ID_FALLOFF = 0x8004,
    ID_STRENGTH = 0x8005,
    ID_FIX_EDGES = 0x8006,
    ID_RELAX = 0x8007,
};

VhXPanelControl panelCtl[] = {
    {.id = ID_VERSION, .label = "Version", .kind = "sInfo"},
    {.id = ID_RADIUS, .label = "Brush Radius", .kind = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .kind = "iChoice"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .kind = "iChoice"},
    {.id = ID_STRENGTH, .label = "Strength", .kind = "iSliderText"},
    {.id = ID_FIX_EDGES, .label = "Fix Open Edges", .kind = "iBoolean"},
    {.id = ID_RELAX, .label = "Relax Polygons", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = ID_VERSION, .label = "Version", .type = "string"},
    {.id = ID_RADIUS, .label = "Brush Radius", .type = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .type = "integer"},
    {.id = ID_FALLOFF, .label = "Falloff Mode", .type = "integer"},
    {.id = ID_STRENGTH, .label = "Strength", .type = "integer"},
    {.id = ID_FIX_EDGES, .label = "Fix Open Edges", .type = "integer"},
    {.id = ID_RELAX, .label = "Relax Polygons", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,     0,           VRK_HINT_PTR("VRK Smooth"),
    VH_XPH_STRLIST,   ID_RESIZING, VRK_HINT_PTR(brushResizingTypeChoice_En),
    VH_XPH_STRLIST,   ID_FALLOFF,  VRK_HINT_PTR(falloffModeChoice_En),
    VH_XPH_MIN,       ID_RADIUS,   0,
    VH_XPH_MIN,       ID_STRENGTH, kBrushStrengthMin,
    VH_XPH_MAX,       ID_STRENGTH, kBrushStrengthMax,
    VH_XPH_HINT_6802, ID_STRENGTH, 1,
    VH_XPH_DIVADD,    ID_VERSION,  ID_RESIZING,
    ID_RELAX,         0,           0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,     0,           VRK_HINT_PTR("VRK Smooth"),
    VH_XPH_STRLIST,   ID_RESIZING, VRK_HINT_PTR(brushResizingTypeChoice_Jp),
    VH_XPH_STRLIST,   ID_FALLOFF,  VRK_HINT_PTR(falloffModeChoice_Jp),
    VH_XPH_MIN,       ID_RADIUS,   0,
    VH_XPH_MIN,       ID_STRENGTH, kBrushStrengthMin,
    VH_XPH_MAX,       ID_STRENGTH, kBrushStrengthMax,
    VH_XPH_HINT_6802, ID_STRENGTH, 1,
    VH_XPH_DIVADD,    ID_VERSION,  ID_RESIZING,
    ID_RELAX,         0,           0,
};

const PanelLabel panelLabelsJapanese[] = {
    {.id = ID_VERSION, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = ID_RADIUS, .label = VRK_JP("ブラシ半径", "\x83\x75\x83\x89\x83\x56\x94\xBC\x8C\x61")},
    {.id = ID_RESIZING, .label = VRK_JP("ブラシリサイズ", "\x83\x75\x83\x89\x83\x56\x83\x8A\x83\x54\x83\x43\x83\x59")},
    {.id = ID_FALLOFF, .label = VRK_JP("減衰モード", "\x8C\xB8\x90\x8A\x83\x82\x81\x5B\x83\x68")},
    {.id = ID_STRENGTH, .label = VRK_JP("強さ", "\x8B\xAD\x82\xB3")},
    {.id = ID_FIX_EDGES,
     .label = VRK_JP("開いたエッジを固定", "\x8A\x4A\x82\xA2\x82\xBD\x83\x47\x83\x62\x83\x57\x82\xF0\x8C\xC5\x92\xE8")},
    {.id = ID_RELAX,
     .label = VRK_JP("ポリゴンを滑らかに変形",
                     "\x83\x7C\x83\x8A\x83\x53\x83\x93\x82\xF0\x8A\x8A\x82\xE7\x82\xA9\x82\xC9\x95\xCF\x8C\x60")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = MeshSmoothBrushGet,
    .set = MeshSmoothBrushSet,
};

// ---- Callbacks -----------------------------------------------------------------

void MeshSmoothBrushDone(void *inst) { finishTool(stFrame); }

const char *MeshSmoothBrushHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int MeshSmoothBrushDirty(void *inst) { return answerDirty(stFrame); }

void MeshSmoothBrushEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID MeshSmoothBrushPanel(void *inst) { return buildToolPanel(stPanel); }

int MeshSmoothBrushTest(void *inst) { return answerTest(stFrame); }

const char *MeshSmoothBrushBuild(void *inst, VhMeshEditOp *edit)
{
    brushSmoothingBuild(stBrush, edit);
    return nullptr;
}

void MeshSmoothBrushEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void MeshSmoothBrushDraw(void *inst, VhWireDraw *draw) { brushDraw(stBrush, draw); }

int MeshSmoothBrushDown(void *inst, VhToolEvent *event) { return brushDown(stBrush, event); }

void MeshSmoothBrushMove(void *inst, VhToolEvent *event) { brushMove(stBrush, event); }

void MeshSmoothBrushUp(void *inst, VhToolEvent *event) { brushUp(stBrush, event); }

void *MeshSmoothBrushGet(void *inst, unsigned long id)
{
    SmoothToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: return s.version;
    case ID_RADIUS: return &s.radius;
    case ID_RESIZING: return &s.resizeType;
    case ID_FALLOFF: return &s.falloffMode;
    case ID_STRENGTH: return &s.strength;
    case ID_FIX_EDGES: return &s.fixOpenEdges;
    case ID_RELAX: return &s.relaxPolygons;
    default: return nullptr;
    }
}

int MeshSmoothBrushSet(void *inst, unsigned long id, void *value)
{
    SmoothToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: break; // read-only
    case ID_RADIUS: {
        double radius = *static_cast<const double *>(value);
        s.radius = radius >= 0 ? radius : 0; // a NaN also gives 0
        break;
    }
    case ID_RESIZING: s.resizeType = *static_cast<const int *>(value); break;
    case ID_FALLOFF: s.falloffMode = *static_cast<const int *>(value); break;
    case ID_STRENGTH: s.strength = clampBrushStrength(*static_cast<const int *>(value)); break;
    case ID_FIX_EDGES: s.fixOpenEdges = *static_cast<const int *>(value); break;
    case ID_RELAX: s.relaxPolygons = *static_cast<const int *>(value); break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace smooth_tool

extern "C" int VRKSmoothActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(smooth_tool::stFrame, version, global, local);
}
