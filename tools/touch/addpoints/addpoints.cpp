// VRK Add Points: the user presses near an edge of the foreground mesh;
// while the button is held a new point follows the mouse along the nearest
// edge, and on release it is kept. Every polygon of the edge is rebuilt with
// the new point. In Split mode the tool remembers the points it added, and a
// polygon that has the new point and the previously added one as corners is
// cut in two along the line between them when that line lies inside it.
//
// This file: the activation, the panel and the callbacks.
#include <string.h>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/touch/addpoints/addpoints.h"

namespace addpoints_tool {

AddPointsToolState stInstData;

namespace {

using vec::copy3;

constexpr unsigned long kIdNoDepth = 0x8002;
constexpr unsigned long kIdMode = 0x8003;
// Value of the host's hint 0x3d00cb02 on the Mode row.
constexpr int kModeHintValue = 0;

} // namespace

void AddPointsDone(void *inst);
void AddPointsDraw(void *inst, VhWireDraw *draw);
const char *AddPointsHelp(void *inst, VhToolEvent *event);
int AddPointsDirty(void *inst);
int AddPointsDown(void *inst, VhToolEvent *event);
void AddPointsMove(void *inst, VhToolEvent *event);
void AddPointsUp(void *inst, VhToolEvent *event);
void AddPointsEvent(void *inst, int code);
VhXPanelID AddPointsPanel(void *inst);
int AddPointsTest(void *inst);
const char *AddPointsBuild(void *inst, VhMeshEditOp *edit);
void AddPointsEnd(void *inst, int keep);
void *AddPointsGet(void *inst, unsigned long id);
int AddPointsSet(void *inst, unsigned long id, void *value);

namespace {

int clampMode(int mode) { return mode >= 0 && mode < MODE_COUNT ? mode : MODE_SPLIT; }

void loadRecord(void)
{
    stInstData.noDepth = exBoolNoDepth ? 1 : 0;
    stInstData.mode = clampMode(exMode_AddPoints);
}

void storeOptions(void)
{
    exBoolNoDepth = stInstData.noDepth;
    exMode_AddPoints = stInstData.mode;
}

// Event reset: No Depth off and Mode Split; the added-point list stays.
void resetOptions(void)
{
    exBoolNoDepth = optionDefault(&exBoolNoDepth);
    exMode_AddPoints = optionDefault(&exMode_AddPoints);
    stInstData.noDepth = exBoolNoDepth;
    stInstData.mode = exMode_AddPoints;
}

// End: the press records serve only the builds of one press; their memory
// is kept for the next press and freed when the tool is done.
void freeStrokeData(int keep)
{
    stInstData.button = BUTTON_NONE;
    stInstData.redraw = 0;
    resetPressMesh(&stInstData.mesh);
}

void freeToolData(void)
{
    AddPointsToolState *st = &stInstData;
    destroyMeshData(st);
    freePendingPoints(st);
    st->newPoint = nullptr;
    st->layer = 0;
    st->line = 0;
    st->testCode = VH_TACT_NOTHING;
    st->redraw = 0;
    st->button = BUTTON_NONE;
}

// A new activation zeroes the record: what an earlier one left goes first.
void releaseRecord(void)
{
    destroyMeshData(&stInstData);
    freePendingPoints(&stInstData);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.redraw,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Add Points Tool.",
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = AddPointsDone,
            .draw = AddPointsDraw,
            .help = AddPointsHelp,
            .dirty = AddPointsDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = AddPointsDown,
            .move = AddPointsMove,
            .up = AddPointsUp,
            .event = AddPointsEvent,
            .panel = AddPointsPanel,
        },
    .test = AddPointsTest,
    .build = AddPointsBuild,
    .end = AddPointsEnd,
};

// Panel.
const char *modeList_En[] = {"Add", "Split", nullptr};
const char *modeList_Jp[] = {
    VRK_JP("追加", "\x92\xC7\x89\xC1"),
    VRK_JP("分割", "\x95\xAA\x8A\x84"),
    nullptr,
};

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdMode, .label = "Mode", .kind = "iChoice"},
    {.id = kIdNoDepth, .label = "No Depth", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdMode, .label = "Mode", .type = "integer"},
    {.id = kIdNoDepth, .label = "No Depth", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Add Points"),
    VH_XPH_STRLIST,
    kIdMode,
    VRK_HINT_PTR(modeList_En),
    VH_XPH_HINT_CB02,
    kIdMode,
    kModeHintValue,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdMode,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Add Points"),
    VH_XPH_STRLIST,
    kIdMode,
    VRK_HINT_PTR(modeList_Jp),
    VH_XPH_HINT_CB02,
    kIdMode,
    kModeHintValue,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdMode,
    0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdMode, .label = VRK_JP("操作", "\x91\x80\x8D\xEC")},
    {.id = kIdNoDepth, .label = VRK_JP("深度無効", "\x90\x5B\x93\x78\x96\xB3\x8C\xF8")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = AddPointsGet,
    .set = AddPointsSet,
};

// Frame and pixel size from an event, by the general recipe in every view.
void takeEventFrame(AddPointsToolState *st, const VhToolEvent *event)
{
    copy3(event->position, st->click);
    makeViewFrameGeneral(event, st->X, st->Y, st->Z);
    st->pixelSize = getPixelSize(event);
}

} // namespace

void AddPointsDone(void *inst) { finishTool(stFrame); }

void AddPointsDraw(void *inst, VhWireDraw *draw)
{
    AddPointsToolState *st = &stInstData;
    st->redraw = 0;
    if (!st->newPoint) return;
    const float at[3] = {(float)st->newPos[0], (float)st->newPos[1], (float)st->newPos[2]};
    draw->moveTo(draw->data, at, 0);
    draw->circle(draw->data, kMarkInnerRadius, kMarkCoordMode);
    draw->circle(draw->data, kMarkOuterRadius, kMarkCoordMode);
    if (st->line) {
        const float to[3] = {(float)st->prevPos[0], (float)st->prevPos[1], (float)st->prevPos[2]};
        draw->lineTo(draw->data, to, 0);
    }
}

const char *AddPointsHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int AddPointsDirty(void *inst) { return answerDirty(stFrame); }

int AddPointsDown(void *inst, VhToolEvent *event)
{
    AddPointsToolState *st = &stInstData;
    st->newPoint = nullptr;
    st->layer = 0;
    st->line = 0;
    st->fresh = 1;
    freeAttributeMaps(&st->maps);
    resetPressMesh(&st->mesh);
    takeEventFrame(st, event);
    st->viewIndex = event->viewIndex;
    st->button = (event->flags & VH_EVF_ALTERNATE) ? BUTTON_ALTERNATE : BUTTON_LEFT;
    st->testCode = VH_TACT_UPDATE;
    return 1;
}

void AddPointsMove(void *inst, VhToolEvent *event)
{
    AddPointsToolState *st = &stInstData;
    if (st->redraw) return;
    takeEventFrame(st, event);
    st->testCode = VH_TACT_UPDATE;
}

void AddPointsUp(void *inst, VhToolEvent *event)
{
    AddPointsToolState *st = &stInstData;
    if (st->newPoint) {
        // A point the list cannot hold is still kept; it only cannot be a
        // split partner.
        if (st->mode == MODE_SPLIT) (void)appendPendingPoint(st, st->newPoint, st->layer);
        st->testCode = VH_TACT_ACCEPT;
    }
    st->newPoint = nullptr;
    st->layer = 0;
    st->line = 0;
    st->button = BUTTON_NONE;
    st->redraw = 1;
}

void AddPointsEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID AddPointsPanel(void *inst) { return buildToolPanel(stPanel); }

int AddPointsTest(void *inst) { return answerTest(stFrame); }

const char *AddPointsBuild(void *inst, VhMeshEditOp *edit)
{
    AddPointsToolState *st = &stInstData;
    st->edit = edit;
    st->newPoint = nullptr;
    st->layer = 0;
    st->line = 0;
    if (st->fresh) {
        if (!readAttributeMaps(&st->maps, edit, objfunc)) freeAttributeMaps(&st->maps);
        // Also forgets the newest added points that no longer exist.
        gatherPressMesh(st);
        st->fresh = 0;
    }
    if (st->button != BUTTON_NONE) {
        st->tolerance = kPickPixels * st->pixelSize;
        st->front.polygon = nullptr;
        st->front.depth = kNothingFound;
        st->bestEdge = nullptr;
        st->bestA = st->bestB = nullptr;
        st->bestDist = kNothingFound;
        st->bestT = 0;
        if (usesFrontPolygon(st->noDepth, st->viewIndex)) findFrontPolygon(st);
        pickNearestEdge(st);
        if (st->bestEdge) insertPointIntoEdge(st);
    }
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    st->redraw = 1;
    st->edit = nullptr;
    return nullptr;
}

void AddPointsEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void *AddPointsGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID: return stInstData.version;
    case kIdNoDepth: return &stInstData.noDepth;
    case kIdMode: return &stInstData.mode;
    default: return nullptr;
    }
}

int AddPointsSet(void *inst, unsigned long id, void *value)
{
    AddPointsToolState *st = &stInstData;
    switch (id) {
    case PANEL_VERSION_ID: break;
    case kIdMode: {
        const int mode = clampMode(*static_cast<int *>(value));
        if (!(mode == MODE_SPLIT && st->mode == MODE_SPLIT)) freePendingPoints(st);
        st->mode = mode;
        break;
    }
    case kIdNoDepth: st->noDepth = *static_cast<int *>(value) ? 1 : 0; break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace addpoints_tool

extern "C" int VRKAddPointsActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(addpoints_tool::stFrame, version, global, local);
}
