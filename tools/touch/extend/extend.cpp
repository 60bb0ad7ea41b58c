// VRK Extend: grows and closes open meshes by dragging. With the primary
// button the point nearest to the press follows the drag; a border point is
// welded onto another border point of its layer that it comes near. With
// the alternate button the open edge nearest to the press is extruded into
// a new quad. With Use BG Mesh on, new and moved positions facing the viewer
// are laid onto the background mesh.
//
// This file holds the callbacks, the frame row and the panel. The records
// are in extend_records.h, the grab in extend_grab.cpp and the writes in
// extend_apply.cpp; the mesh records, the projection and the weld are
// shared through core/touch.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/touch/extend/extend_records.h"

namespace extend_tool {

ExtendToolState stInstData;

using vec::copy3;

void DragExtendDone(void *inst);
const char *DragExtendHelp(void *inst, VhToolEvent *event);
void DragExtendDraw(void *inst, VhWireDraw *draw);
int DragExtendDown(void *inst, VhToolEvent *event);
void DragExtendMove(void *inst, VhToolEvent *event);
void DragExtendUp(void *inst, VhToolEvent *event);
int DragExtendDirty(void *inst);
void DragExtendEvent(void *inst, int code);
VhXPanelID DragExtendPanel(void *inst);
int DragExtendTest(void *inst);
const char *DragExtendBuild(void *inst, VhMeshEditOp *edit);
void DragExtendEnd(void *inst, int keep);
void *DragExtendGet(void *inst, unsigned long id);
int DragExtendSet(void *inst, unsigned long id, void *value);

void loadRecord(void)
{
    stInstData.useBGMesh = exUseBGMesh ? 1 : 0;
    stInstData.noDepth = exBoolNoDepth ? 1 : 0;
}

void storeOptions(void)
{
    exUseBGMesh = stInstData.useBGMesh;
    exBoolNoDepth = stInstData.noDepth;
}

void resetOptions(void)
{
    exBoolNoDepth = optionDefault(&exBoolNoDepth);
    exUseBGMesh = optionDefault(&exUseBGMesh);
    stInstData.noDepth = exBoolNoDepth;
    stInstData.useBGMesh = exUseBGMesh;
}

// End: the stroke's records go whatever the host keeps.
void freeStrokeData(int keep)
{
    freeStrokeRecords(&stInstData);
    stInstData.button = BUTTON_NONE;
    stInstData.dirty = 1;
}

void freeToolData(void)
{
    freeStrokeRecords(&stInstData);
    destroyMeshData(&stInstData.mesh);
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.dirty = 0;
    stInstData.button = BUTTON_NONE;
}

// A new activation sets the record up anew: what the last stroke still
// holds goes first.
void releaseRecord(void)
{
    freeStrokeRecords(&stInstData);
    destroyMeshData(&stInstData.mesh);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Extend Tool.",
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = DragExtendDone,
            .draw = DragExtendDraw,
            .help = DragExtendHelp,
            .dirty = DragExtendDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = DragExtendDown,
            .move = DragExtendMove,
            .up = DragExtendUp,
            .event = DragExtendEvent,
            .panel = DragExtendPanel,
        },
    .test = DragExtendTest,
    .build = DragExtendBuild,
    .end = DragExtendEnd,
};

// Panel.
constexpr unsigned long kIdUseBGMesh = 0x8002;
constexpr unsigned long kIdNoDepth = 0x8003;

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdUseBGMesh, .label = "Use BG Mesh", .kind = "iBoolean"},
    {.id = kIdNoDepth, .label = "No Depth", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdUseBGMesh, .label = "Use BG Mesh", .type = "integer"},
    {.id = kIdNoDepth, .label = "No Depth", .type = "integer"},
    {},
};
// The hints have no Japanese form.
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Extend Tool"), VH_XPH_DIVADD, PANEL_VERSION_ID, kIdUseBGMesh, 0, 0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdUseBGMesh,
     .label = VRK_JP("背景レイヤー有効", "\x94\x77\x8C\x69\x83\x8C\x83\x43\x83\x84\x81\x5B\x97\x4C\x8C\xF8")},
    {.id = kIdNoDepth, .label = VRK_JP("深度無効", "\x90\x5B\x93\x78\x96\xB3\x8C\xF8")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHint,
    .hint_japanese = panelHint,
    .labels_japanese = panelLabelsJapanese,
    .get = DragExtendGet,
    .set = DragExtendSet,
};

// Closes the build's edit; the result waits for its redraw.
void finishBuild(ExtendToolState *st)
{
    closeToolBuild(stFrame, st->edit, FRAME_DONE_SELECTION_DEFAULT);
    st->edit = nullptr;
    st->dirty = 1;
}

void DragExtendDone(void *inst) { finishTool(stFrame); }

const char *DragExtendHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int DragExtendDirty(void *inst) { return answerDirty(stFrame); }

void DragExtendEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID DragExtendPanel(void *inst) { return buildToolPanel(stPanel); }

int DragExtendTest(void *inst) { return answerTest(stFrame); }

void DragExtendDraw(void *inst, VhWireDraw *draw)
{
    ExtendToolState *st = &stInstData;
    st->dirty = 0;
    if (st->mode == MODE_EXTRUDE && st->extruded) {
        const float a[3] = {(float)st->newA[0], (float)st->newA[1], (float)st->newA[2]};
        const float b[3] = {(float)st->newB[0], (float)st->newB[1], (float)st->newB[2]};
        draw->moveTo(draw->data, a, 0);
        draw->lineTo(draw->data, b, 0);
    } else if (st->mode == MODE_WELD && st->welded) {
        const float t[3] = {(float)st->weldTarget[0], (float)st->weldTarget[1], (float)st->weldTarget[2]};
        draw->moveTo(draw->data, t, 0);
        draw->circle(draw->data, kWeldCircleInner, kCircleCoordMode);
        draw->circle(draw->data, kWeldCircleOuter, kCircleCoordMode);
    }
}

int DragExtendDown(void *inst, VhToolEvent *event)
{
    ExtendToolState *st = &stInstData;
    freeStrokeRecords(st);
    st->button = BUTTON_NONE;
    st->mode = MODE_NONE;
    // A press out of reach grabs nothing: the stroke has no button.
    if (!isEventInReach(event)) return 1;
    copy3(event->position, st->cursor);
    makeDragFrame(&st->frame, event);
    copy3(event->delta, st->drag);
    st->button = (event->flags & VH_EVF_ALTERNATE) ? BUTTON_ALTERNATE : BUTTON_PRIMARY;
    st->testCode = VH_TACT_UPDATE;
    return 1;
}

// A move is taken only while no redraw and no build is pending, so that
// each build applies one step for the latest position.
void DragExtendMove(void *inst, VhToolEvent *event)
{
    ExtendToolState *st = &stInstData;
    if (st->dirty || st->testCode != VH_TACT_NOTHING || st->button == BUTTON_NONE || !isEventInReach(event)) return;
    copy3(event->position, st->cursor);
    copy3(event->delta, st->drag);
    st->testCode = VH_TACT_UPDATE;
}

// Accepts what the stroke grabbed and wrote; an extrusion that never got
// its drag is not accepted.
void DragExtendUp(void *inst, VhToolEvent *event)
{
    ExtendToolState *st = &stInstData;
    const bool wrote = st->mode != MODE_NONE && (st->mode != MODE_EXTRUDE || st->extruded);
    st->testCode = wrote ? VH_TACT_ACCEPT : VH_TACT_NOTHING;
    freeStrokeRecords(st);
    st->dirty = 1;
    st->button = BUTTON_NONE;
}

const char *DragExtendBuild(void *inst, VhMeshEditOp *edit)
{
    ExtendToolState *st = &stInstData;
    st->edit = edit;
    if (st->button == BUTTON_NONE) {
        finishBuild(st);
        return nullptr;
    }
    if (!st->collected) {
        // The grab is measured round the press, so a stroke that grabbed
        // nothing at its first build grabs nothing later either.
        st->collected = 1;
        if (!collectBorderMesh(&st->mesh, edit, &st->frame, objfunc, true) || !grabAtPress(st)) {
            freeStrokeRecords(st);
            st->collected = 1;
            finishBuild(st);
            return nullptr;
        }
        // The background stays as it is for the whole edit: it is read once,
        // here, so that no later build of the stroke pays for it.
        if (st->useBGMesh) prepareBackgroundProjection(&st->background, edit, &st->frame);
    } else if (st->mode != MODE_NONE) {
        // The records of the stroke's first build hold what the drag needs;
        // the scan reads nothing.
        runEmptyPolygonScan(edit);
        clearRemoveMarks(&st->mesh);
    }
    applyDrag(st);
    finishBuild(st);
    return nullptr;
}

void DragExtendEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void *DragExtendGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID: return stInstData.version;
    case kIdUseBGMesh: return &stInstData.useBGMesh;
    case kIdNoDepth: return &stInstData.noDepth;
    default: return nullptr;
    }
}

int DragExtendSet(void *inst, unsigned long id, void *value)
{
    switch (id) {
    case PANEL_VERSION_ID: break;
    case kIdUseBGMesh: stInstData.useBGMesh = *static_cast<int *>(value) ? 1 : 0; break;
    case kIdNoDepth: stInstData.noDepth = *static_cast<int *>(value) ? 1 : 0; break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace extend_tool

extern "C" int VRKExtendActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(extend_tool::stFrame, version, global, local);
}
