// VRK BandGlue: removes edge loops running through bands and joins the
// polygons on both sides of them. The tool's record, panel and callbacks:
// a plain drag collects the polygons under the cursor and its release
// glues across the loops through them; with the modifier the stroke is the
// smoothing brush, and with the modifier and the alternate button it
// resizes that brush. The scan, the pick and the glue are in the other
// sources of this folder (bandglue.h).
#include <string.h>

#include "core/brush/brush_controls.h"
#include "core/brush/drawing.h"
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/smoothing/smoothbrush.h"
#include "tools/band/bandglue/bandglue.h"

namespace bandglue_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool has no options of its own: its brush reads exDistance and the
// Smooth tool's options.
struct BandGlueToolState {
    // View frame of the press, of the latest move in a stroke: right, up
    // and view direction.
    double X[3], Y[3], Z[3];
    double cursor[3];                         // the press position, then the latest move's: brush point and pick origin
    double barOrigin[3];                      // the press position (the radius drag measures from it)
    double screenH[3], screenV[3];            // unit horizontal and negated vertical view axes of the press
    double frameRecord[12], mirrorRecord[12]; // handed to the engine in smoothing strokes
    double pixelScale;                        // world size of one pixel; 2e-6 until the first press
    int viewIndex;                            // view of the press; drawing happens only there
    int smoothing;                            // the press held the modifier: smoothing brush (or its radius drag)
    double radiusAtPress;
    int strengthAtPress; // unused: the brush tools' Strength drag has no place here
    VhMeshEditOp *edit;  // the operation of the current build
    GlueMesh mesh;       // scan tables and collected polygons of the glue stroke
    int symmetry;        // host symmetry mode read at the press
    MeshData_Smb engine;
    ModelerUIDrawData drawing;
    char version[FRAME_VERSION_CHARS];
    int dragState; // BRUSH_DRAG_*: a glue or brush stroke, or the radius drag
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
    int apply;     // the next build glues
    int pending;   // a glue result waits in the host's edit
    int changed;   // a smoothing build of this stroke moved points
};

BandGlueToolState stInstData;

void BandGlueTouchDone(void *inst);
const char *BandGlueTouchHelp(void *inst, VhToolEvent *event);
void BandGlueTouchDraw(void *inst, VhWireDraw *draw);
int BandGlueTouchDown(void *inst, VhToolEvent *event);
void BandGlueTouchMove(void *inst, VhToolEvent *event);
void BandGlueTouchUp(void *inst, VhToolEvent *event);
int BandGlueTouchDirty(void *inst);
void BandGlueTouchEvent(void *inst, int code);
VhXPanelID BandGlueTouchPanel(void *inst);
int BandGlueTouchTest(void *inst);
const char *BandGlueTouchBuild(void *inst, VhMeshEditOp *edit);
void BandGlueTouchEnd(void *inst, int keep);
void *BandGlueTouchGet(void *inst, unsigned long id);
int BandGlueTouchSet(void *inst, unsigned long id, void *value);

// ---- Frame -------------------------------------------------------------------------

void loadRecord(void) { stInstData.pixelScale = kBrushInitialPixelScale; }

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

// Ends the scan tables and the smoothing engine's stroke; their arrays are
// kept for the next stroke.
void freeStroke(void)
{
    clearGlueMesh(&stInstData.mesh);
    clearMeshData_Smb(&stInstData.engine);
}

// freeStroke, and frees the arrays kept between strokes.
void freeStrokeMemory(void)
{
    freeGlueMesh(&stInstData.mesh);
    destroyMeshData_Smb(&stInstData.engine);
}

// Event reset: no options to restore; the stroke goes. A glue result
// waiting in the host's edit has been seen and is asked to be kept
// (accept), since the next press no longer knows it waits.
void resetStroke(void)
{
    BandGlueToolState &s = stInstData;
    s.dragState = BRUSH_DRAG_NONE;
    s.dirty = 0;
    s.testCode = s.pending ? VH_TACT_ACCEPT : VH_TACT_NOTHING;
    s.apply = 0;
    s.pending = 0;
    freeStroke();
}

// End: with keep everything stays; without it the stroke and what waits go.
void freeStrokeData(int keep)
{
    if (keep) return;
    BandGlueToolState &s = stInstData;
    s.dirty = 0;
    s.dragState = BRUSH_DRAG_NONE;
    s.apply = 0;
    s.pending = 0;
    freeStroke();
}

// A new activation re-initialises the record: what it holds goes first.
void releaseRecord(void)
{
    freeStrokeMemory();
    destroyModelerUIDrawData(&stInstData.drawing);
}

// Done: as a reset, but with nothing left to ask of the host.
void freeToolData(void)
{
    resetStroke();
    stInstData.testCode = VH_TACT_NOTHING;
    freeStrokeMemory();
    destroyModelerUIDrawData(&stInstData.drawing);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK BandGlue Tool.",
    .loadRecord = loadRecord,
    .buildDrawingData = buildDrawingData,
    .releaseRecord = releaseRecord,
    .resetStroke = resetStroke,
    .freeStrokeData = freeStrokeData, // end stores no options
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = BandGlueTouchDone,
            .draw = BandGlueTouchDraw,
            .help = BandGlueTouchHelp,
            .dirty = BandGlueTouchDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = BandGlueTouchDown,
            .move = BandGlueTouchMove,
            .up = BandGlueTouchUp,
            .event = BandGlueTouchEvent,
            .panel = BandGlueTouchPanel,
        },
    .test = BandGlueTouchTest,
    .build = BandGlueTouchBuild,
    .end = BandGlueTouchEnd,
};

// ---- Brush ---------------------------------------------------------------------------

void freeOwnStroke(void) { clearGlueMesh(&stInstData.mesh); }

// Lets go of a glue result that waits in the host's edit; true when one did.
bool takeWaitingResult(void)
{
    const bool waited = stInstData.pending != 0;
    stInstData.pending = 0;
    stInstData.apply = 0;
    return waited;
}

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
            .brushPoint = stInstData.cursor,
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
    .modifierDragsStrength = false,
    .alternatePress = BRUSH_ALTERNATE_OWN_STROKE,
    .ownStrokeViewFrame = true,
    .takeWaitingResult = takeWaitingResult,
    .ownStrokeRedrawsOnRelease = true,
    .circle = BRUSH_CIRCLE_SMOOTHING_ONLY,
    .engineFalloffMode = &exFalloffMode,
    .engineStrength = &exStrength_Smooth,
    .engineFixOpenEdges = &exBoolLockEdge_Smooth,
    .engineRelaxPolygons = &exBoolRelaxPoly_Smooth,
    .freeOwnStrokeData = freeOwnStroke,
};

// ---- Panel -----------------------------------------------------------------------------

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {},
};
// The hints have no Japanese form.
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK BandGlue"), VH_XPH_DIVADD, PANEL_VERSION_ID, 0, 0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHint,
    .hint_japanese = panelHint,
    .labels_japanese = panelLabelsJapanese,
    .get = BandGlueTouchGet,
    .set = BandGlueTouchSet,
};

// ---- Callbacks ---------------------------------------------------------------------------

void BandGlueTouchDone(void *inst) { finishTool(stFrame); }

const char *BandGlueTouchHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int BandGlueTouchDirty(void *inst) { return answerDirty(stFrame); }

void BandGlueTouchEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID BandGlueTouchPanel(void *inst) { return buildToolPanel(stPanel); }

int BandGlueTouchTest(void *inst) { return answerTest(stFrame); }

void *BandGlueTouchGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int BandGlueTouchSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

int BandGlueTouchDown(void *inst, VhToolEvent *event)
{
    // The shared press: with the modifier the smoothing brush, or with the
    // alternate button as well its radius drag; else a glue stroke, the
    // alternate button making no difference. Each lets go of a waiting glue
    // result and asks the host to keep it.
    brushDown(stBrush, event);
    if (!(event->flags & VH_EVF_MODIFIER)) stInstData.dirty = 1;
    return 1;
}

void BandGlueTouchMove(void *inst, VhToolEvent *event)
{
    BandGlueToolState &s = stInstData;
    if (s.dirty || s.testCode != VH_TACT_NOTHING) return;
    if (s.smoothing) {
        brushMove(stBrush, event);
        return;
    }
    // The glue stroke picks again at the next build, once the mesh is scanned.
    if (!hasGlueTables(&s.mesh)) return;
    memcpy(s.cursor, event->position, sizeof s.cursor);
    brushSetViewFrame(stBrush.f, event);
    s.testCode = VH_TACT_UPDATE;
    s.dirty = 1;
}

void BandGlueTouchUp(void *inst, VhToolEvent *event)
{
    BandGlueToolState &s = stInstData;
    if (s.smoothing) {
        brushUp(stBrush, event);
        return;
    }
    if (hasGlueTables(&s.mesh) && s.mesh.numCollected > 0) {
        s.testCode = VH_TACT_UPDATE;
        s.apply = 1;
    } else {
        s.testCode = VH_TACT_REJECT;
    }
    s.dirty = 1;
    s.dragState = BRUSH_DRAG_NONE;
    s.changed = 0;
    s.smoothing = 0;
}

// Outlines of the collected polygons, the latest collected first.
void drawCollected(VhWireDraw *draw)
{
    const GlueMesh &m = stInstData.mesh;
    if (!hasGlueTables(&m)) return;
    for (int k = m.numCollected - 1; k >= 0; --k) {
        const GluePolygon &poly = m.polygons[m.collected[k]];
        for (int i = -1; i < poly.numCorners; ++i) {
            const double *p = m.points[polygonCorner(&m, poly, i)].position;
            const float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
            if (i < 0)
                draw->moveTo(draw->data, pos, 0);
            else
                draw->lineTo(draw->data, pos, 0);
        }
    }
}

void BandGlueTouchDraw(void *inst, VhWireDraw *draw)
{
    const BandGlueToolState &s = stInstData;
    brushDraw(stBrush, draw);
    if (!draw || draw->viewIndex != s.viewIndex || s.smoothing || s.dragState == BRUSH_DRAG_NONE) return;
    drawCollected(draw);
}

const char *BandGlueTouchBuild(void *inst, VhMeshEditOp *edit)
{
    BandGlueToolState &s = stInstData;
    if (s.smoothing) {
        brushSmoothingBuild(stBrush, edit);
        return nullptr;
    }
    // A glue stroke picks at every build and glues at the build after its
    // release; a build that finds neither only closes the edit.
    if (s.apply || s.dragState != BRUSH_DRAG_NONE) {
        s.edit = edit;
        if (!hasGlueTables(&s.mesh)) scanGlueMesh(&s.mesh, edit, objfunc);
        if (hasGlueTables(&s.mesh)) {
            if (s.apply) {
                if (glueCollected(&s.mesh, edit)) s.pending = 1;
            } else {
                collectGluePolygon(&s.mesh, s.cursor, s.X, s.Y, s.Z);
            }
        }
        s.apply = 0;
        s.edit = nullptr;
    }
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    s.dirty = 1;
    return nullptr;
}

void BandGlueTouchEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

} // namespace bandglue_tool

extern "C" int VRKBandGlueActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(bandglue_tool::stFrame, version, global, local);
}
