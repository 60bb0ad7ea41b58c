// VRK Topology: builds new polygons from strokes drawn over the background
// mesh. Each stroke is laid onto the visible background surface as the
// viewer sees it; where strokes cross the tool makes a point, and every
// closed cell of the stroke network becomes a polygon of the chosen type and
// surface. The strokes live in the tool and the polygons are made again at
// every build, so they follow each new segment, erased stroke and option
// change until the edit is kept. Dragging with the alternate button erases
// the strokes it touches.
//
// This file holds the tool's callbacks and panel; topology_strokes.cpp lays
// the strokes, topology_cells.cpp makes the polygons.
#include <string.h>

#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/surface_popup.h"
#include "core/frame/texts.h"
#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "core/touch/touch_pick.h"
#include "tools/knife_topology/topology/topology_cells.h"
#include "tools/knife_topology/topology/topology_records.h"
#include "tools/knife_topology/topology/topology_strokes.h"

namespace topology_tool {

TopologyToolState stInstData;

namespace {

using vec::copy3;
using vec::cross3;

constexpr unsigned long kIdType = 0x8002;
constexpr unsigned long kIdSurface = 0x8003;

// Frees the strokes, the pieces and the copy of the background.
void freeAllToolData(TopologyToolState *st)
{
    destroyAllStrokeData(st);
    destroyAllCrossEdges(st);
    freeBackgroundCache(&st->background);
}

// A chosen surface that the current object no longer has sets the surface
// index back to 0, the host's default surface.
void checkSurfaceIndex(TopologyToolState *st)
{
    if (!getSurfaceIDAtIndex(st->surfaceIndex)) st->surfaceIndex = 0;
}

// The surface given to the new polygons: none (the host's default) for
// entry 0, a surface that is gone or one the host gives no name.
const char *chosenSurfaceName(TopologyToolState *st)
{
    checkSurfaceIndex(st);
    return st->surfaceIndex ? getSurfaceNameAtIndex(st->surfaceIndex) : nullptr;
}

// The erase search at an event: the stroke nearest the cursor on the screen
// within kEraseRadiusPixels goes, and the next build remakes the polygons.
void eraseNearStroke(TopologyToolState *st, const VhToolEvent *event)
{
    copy3(event->position, st->origin);
    copy3(event->viewDir, st->Z);
    normalize3D(st->Z);
    double h[3];
    copy3(event->axisH, h);
    normalize3D(h);
    norm3D(st->Z, h, st->Y);
    cross3(st->Y, st->Z, st->X);
    st->pixelSize = getPixelSize(event);
    SketchStroke *stroke = searchNearStroke(st, kEraseRadiusPixels * st->pixelSize);
    if (!stroke) return;
    remove1Stroke(st, stroke);
    st->buildMode = BUILD_ERASED;
    st->testCode = VH_TACT_UPDATE;
    st->dirty = 1;
}

void loadRecord(void)
{
    stInstData.type = clampPolygonKind(exType_Topology);
    stInstData.surfaceIndex = exSurfIndex_Topology > 0 ? exSurfIndex_Topology : 0;
}

void storeOptions(void)
{
    exType_Topology = stInstData.type;
    exSurfIndex_Topology = stInstData.surfaceIndex;
}

// Event reset: default options ...
void resetOptions(void)
{
    TopologyToolState *st = &stInstData;
    exType_Topology = optionDefault(&exType_Topology);
    exSurfIndex_Topology = optionDefault(&exSurfIndex_Topology);
    st->type = clampPolygonKind(exType_Topology);
    st->surfaceIndex = exSurfIndex_Topology;
}

// ... and no strokes; the next build removes the polygons.
void resetStroke(void)
{
    TopologyToolState *st = &stInstData;
    destroyAllStrokeData(st);
    st->pressMode = PRESS_IDLE;
    st->dirty = 1;
    st->testCode = VH_TACT_UPDATE;
}

// End: the edit closes; the strokes and the copy of the background go.
void freeStrokeData(int keep)
{
    TopologyToolState *st = &stInstData;
    st->dirty = 0;
    st->pressMode = PRESS_IDLE;
    freeAllToolData(st);
}

void freeToolData(void)
{
    TopologyToolState *st = &stInstData;
    st->testCode = VH_TACT_NOTHING;
    st->dirty = 0;
    st->pressMode = PRESS_IDLE;
    freeAllToolData(st);
}

// A new activation sets the record up anew: what an earlier one left goes
// first.
void releaseRecord(void) { freeAllToolData(&stInstData); }

} // namespace

void SketchMeshDone(void *inst);
const char *SketchMeshHelp(void *inst, VhToolEvent *event);
void SketchMeshDraw(void *inst, VhWireDraw *draw);
int SketchMeshDown(void *inst, VhToolEvent *event);
void SketchMeshMove(void *inst, VhToolEvent *event);
void SketchMeshUp(void *inst, VhToolEvent *event);
int SketchMeshCount(void *inst, VhToolEvent *event);
int SketchMeshHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int SketchMeshStart(void *inst, VhToolEvent *event);
int SketchMeshAdjust(void *inst, VhToolEvent *event, int index);
int SketchMeshDirty(void *inst);
void SketchMeshEvent(void *inst, int code);
VhXPanelID SketchMeshPanel(void *inst);
int SketchMeshTest(void *inst);
const char *SketchMeshBuild(void *inst, VhMeshEditOp *edit);
void SketchMeshEnd(void *inst, int keep);
void *SketchMeshGet(void *inst, unsigned long id);
int SketchMeshSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_SURFACES,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Topology Tool.",
    .eventRule = FRAME_EVENT_RESET_DROP_REJECT,
    .handleSlots = true,
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .resetStroke = resetStroke,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = SketchMeshDone,
            .draw = SketchMeshDraw,
            .help = SketchMeshHelp,
            .dirty = SketchMeshDirty,
            .count = SketchMeshCount,
            .handle = SketchMeshHandle,
            .start = SketchMeshStart,
            .adjust = SketchMeshAdjust,
            .down = SketchMeshDown,
            .move = SketchMeshMove,
            .up = SketchMeshUp,
            .event = SketchMeshEvent,
            .panel = SketchMeshPanel,
        },
    .test = SketchMeshTest,
    .build = SketchMeshBuild,
    .end = SketchMeshEnd,
};

// Panel.
const char *polyTypeChoice_En[] = {"Faces", "SubPatches", "CC Patches", nullptr};
const char *polyTypeChoice_Jp[] = {
    VRK_JP("ポリゴン", "\x83\x7C\x83\x8A\x83\x53\x83\x93"),
    VRK_JP("サブパッチ", "\x83\x54\x83\x75\x83\x70\x83\x62\x83\x60"),
    VRK_JP("キャットマル", "\x83\x4C\x83\x83\x83\x62\x83\x67\x83\x7D\x83\x8B"),
    nullptr,
};

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdType, .label = "Type", .kind = "iPopChoice"},
    {.id = kIdSurface, .label = "Surface", .kind = "iPopChoice"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdType, .label = "Type", .type = "integer"},
    {.id = kIdSurface, .label = "Surface", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Topology"),
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(polyTypeChoice_En),
    VH_XPH_POPFUNCS,
    kIdSurface,
    VRK_HINT_PTR(popCnt_Surf),
    VRK_HINT_PTR(popNameDefault_Surf),
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Topology"),
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(polyTypeChoice_Jp),
    VH_XPH_POPFUNCS,
    kIdSurface,
    VRK_HINT_PTR(popCnt_Surf),
    VRK_HINT_PTR(popNameDefault_Surf),
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdType, .label = VRK_JP("ポリゴン種", "\x83\x7C\x83\x8A\x83\x53\x83\x93\x8E\xED")},
    {.id = kIdSurface, .label = VRK_JP("サーフェイス", "\x83\x54\x81\x5B\x83\x74\x83\x46\x83\x43\x83\x58")},
    {},
};

// The Surface popup reads the instance record through its control data.
void attachSurfaceData(VhXPanelID panel)
{
    if (xpanf->setControlData) xpanf->setControlData(panel, kIdSurface, &stInstData);
}

ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = SketchMeshGet,
    .set = SketchMeshSet,
    .attachControlData = attachSurfaceData,
};

void SketchMeshDone(void *inst) { finishTool(stFrame); }

const char *SketchMeshHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int SketchMeshDirty(void *inst) { return answerDirty(stFrame); }

void SketchMeshEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID SketchMeshPanel(void *inst) { return buildToolPanel(stPanel); }

int SketchMeshTest(void *inst) { return answerTest(stFrame); }

// Every stroke as a polyline, in every view.
void SketchMeshDraw(void *inst, VhWireDraw *draw)
{
    TopologyToolState *st = &stInstData;
    st->dirty = 0;
    for (const SketchStroke *s = st->firstStroke; s; s = s->next) {
        for (const LineStroke *p = s->first; p; p = p->next) {
            const float at[3] = {(float)p->pos[0], (float)p->pos[1], (float)p->pos[2]};
            if (p == s->first)
                draw->moveTo(draw->data, at, 0);
            else
                draw->lineTo(draw->data, at, 0);
        }
    }
}

// A plain press starts a stroke through the handle callbacks (answer 0); the
// alternate button erases (answer 1).
int SketchMeshDown(void *inst, VhToolEvent *event)
{
    TopologyToolState *st = &stInstData;
    st->pressMode = PRESS_IDLE;
    st->currentStroke = nullptr;
    checkSurfaceIndex(st);
    if (!(event->flags & VH_EVF_ALTERNATE)) {
        st->pressMode = PRESS_STROKE;
        return 0;
    }
    st->pressMode = PRESS_ERASE;
    eraseNearStroke(st, event);
    return 1;
}

// An erase drag erases at each move taken; none is taken while a redraw or a
// build is pending.
void SketchMeshMove(void *inst, VhToolEvent *event)
{
    TopologyToolState *st = &stInstData;
    if (st->pressMode != PRESS_ERASE || st->dirty || st->testCode == VH_TACT_UPDATE) return;
    eraseNearStroke(st, event);
}

void SketchMeshUp(void *inst, VhToolEvent *event) { stInstData.pressMode = PRESS_IDLE; }

int SketchMeshCount(void *inst, VhToolEvent *event) { return 0; }

int SketchMeshHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    copy3(stInstData.handle, pos);
    return index + 1;
}

// A stroke press: the view frame and the stroke direction; the next build
// snaps the stroke's start onto the background.
int SketchMeshStart(void *inst, VhToolEvent *event)
{
    TopologyToolState *st = &stInstData;
    makeViewFrameGeneral(event, st->X, st->Y, st->Z);
    st->pixelSize = getPixelSize(event);
    for (int k = 0; k < 3; ++k) st->strokeDir[k] = -event->axisThird[k];
    normalize3D(st->strokeDir);
    copy3(event->position, st->handle);
    st->currentStroke = nullptr;
    st->buildMode = BUILD_STROKE_START;
    st->testCode = VH_TACT_UPDATE;
    st->dirty = 1;
    return 0;
}

// A drag step adds the segment from the last point to the cursor; none is
// taken while a redraw or a build is pending.
int SketchMeshAdjust(void *inst, VhToolEvent *event, int index)
{
    TopologyToolState *st = &stInstData;
    if (st->dirty || st->testCode == VH_TACT_UPDATE) return index;
    copy3(st->current, st->previous);
    copy3(event->position, st->handle);
    copy3(event->position, st->current);
    st->buildMode = BUILD_SEGMENT;
    st->testCode = VH_TACT_UPDATE;
    st->dirty = 1;
    return index;
}

// Every build starts from the unedited mesh: the pending stroke step, the
// crossings when the strokes changed, then every cell again.
const char *SketchMeshBuild(void *inst, VhMeshEditOp *edit)
{
    TopologyToolState *st = &stInstData;
    st->edit = edit;
    const int mode = st->buildMode;
    if (mode == BUILD_STROKE_START)
        snapStrokeStart(st, edit);
    else if (mode == BUILD_SEGMENT)
        layStrokeSegment(st, edit);
    st->buildMode = BUILD_NOTHING;
    if (mode == BUILD_SEGMENT || mode == BUILD_ERASED || st->crossingsStale) rebuildCrossings(st, edit);
    if (st->firstStroke) makeMeshes(st, edit, chosenSurfaceName(st));
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    st->edit = nullptr;
    st->dirty = 1;
    return nullptr;
}

void SketchMeshEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void *SketchMeshGet(void *inst, unsigned long id)
{
    TopologyToolState *st = &stInstData;
    switch (id) {
    case PANEL_VERSION_ID: return st->version;
    case kIdType: return &st->type;
    case kIdSurface: checkSurfaceIndex(st); return &st->surfaceIndex;
    default: return nullptr;
    }
}

// A set remakes the polygons with the new options at once.
int SketchMeshSet(void *inst, unsigned long id, void *value)
{
    TopologyToolState *st = &stInstData;
    switch (id) {
    case PANEL_VERSION_ID: break;
    case kIdType: st->type = clampPolygonKind(*static_cast<int *>(value)); break;
    case kIdSurface: {
        const int index = *static_cast<int *>(value);
        st->surfaceIndex = index > 0 ? index : 0;
        break;
    }
    default: return 0;
    }
    storeOptions();
    st->buildMode = BUILD_NOTHING;
    st->testCode = VH_TACT_UPDATE;
    st->dirty = 1;
    return 1;
}

} // namespace topology_tool

extern "C" int VRKTopologyActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(topology_tool::stFrame, version, global, local);
}
