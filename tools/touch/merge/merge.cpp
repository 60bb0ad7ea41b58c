// VRK Merge: the user drags across polygons; at every accepted mouse event
// the polygon under the cursor is picked, and on release each connected
// group of picked polygons becomes one polygon along the group's outline,
// the points the group enclosed removed. Each stroke is its own edit.
//
// This file holds the callbacks, the frame row and the panel. The records
// are in merge_records.h, the collection and pick in merge_mesh.cpp and the
// merging in merge_join.cpp.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/touch/merge/merge_mesh.h"

namespace merge_tool {

MergeToolState stInstData;

void TouchMergeDone(void *inst);
const char *TouchMergeHelp(void *inst, VhToolEvent *event);
void TouchMergeDraw(void *inst, VhWireDraw *draw);
int TouchMergeDown(void *inst, VhToolEvent *event);
void TouchMergeMove(void *inst, VhToolEvent *event);
void TouchMergeUp(void *inst, VhToolEvent *event);
int TouchMergeDirty(void *inst);
void TouchMergeEvent(void *inst, int code);
VhXPanelID TouchMergePanel(void *inst);
int TouchMergeTest(void *inst);
const char *TouchMergeBuild(void *inst, VhMeshEditOp *edit);
void TouchMergeEnd(void *inst, int keep);
void *TouchMergeGet(void *inst, unsigned long id);
int TouchMergeSet(void *inst, unsigned long id, void *value);

// End: the collected mesh outlives the stroke (it is freed at the next press
// or done); an end that drops the edit leaves nothing to redraw.
void freeStrokeData(int keep)
{
    if (!keep) stInstData.dirty = 0;
}

// Done: the records go; nothing pending, nothing to redraw.
void freeToolData(void)
{
    freeMergeData(&stInstData);
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.dirty = 0;
}

// A new activation sets the record up anew: the records of the last
// stroke, which outlive the stroke's end, go first.
void releaseRecord(void) { freeMergeData(&stInstData); }

// Merge has no options: nothing to load, reset or store.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Merge Tool",
    .eventRule = FRAME_EVENT_IGNORE,
    .releaseRecord = releaseRecord,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = TouchMergeDone,
            .draw = TouchMergeDraw,
            .help = TouchMergeHelp,
            .dirty = TouchMergeDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = TouchMergeDown,
            .move = TouchMergeMove,
            .up = TouchMergeUp,
            .event = TouchMergeEvent,
            .panel = TouchMergePanel,
        },
    .test = TouchMergeTest,
    .build = TouchMergeBuild,
    .end = TouchMergeEnd,
};

// Tables of TouchMergePanel: the version alone. The hints have no Japanese form.
VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {},
};
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Merge"), VH_XPH_DIVADD, PANEL_VERSION_ID, 0, 0,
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
    .get = TouchMergeGet,
    .set = TouchMergeSet,
};

void TouchMergeDone(void *inst) { finishTool(stFrame); }

const char *TouchMergeHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int TouchMergeDirty(void *inst) { return answerDirty(stFrame); }

void TouchMergeEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID TouchMergePanel(void *inst) { return buildToolPanel(stPanel); }

int TouchMergeTest(void *inst) { return answerTest(stFrame); }

// The first build of a stroke reads the mesh; every build then picks at
// the cursor, except the one after a release that found picked polygons,
// which merges. Later builds reuse the records: the picks change nothing in
// the mesh, so there is nothing to read again.
const char *TouchMergeBuild(void *inst, VhMeshEditOp *edit)
{
    MergeToolState *st = &stInstData;
    st->edit = edit;
    bool collected = st->numPolygons > 0;
    if (collected) {
        // Collected at an earlier build of the stroke; the scan reads nothing.
        runEmptyPolygonScan(edit);
    } else {
        collected = collectMesh(st);
    }
    if (!collected) {
        clearMeshData(st);
    } else if (st->apply) {
        mergePickedGroups(st);
    } else {
        pickAtCursor(st);
    }
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    st->edit = nullptr;
    st->dirty = 1;
    return nullptr;
}

// The collected mesh outlives the stroke; it is freed at the next press or done.
void TouchMergeEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void *TouchMergeGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int TouchMergeSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only; there is nothing to store.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// The picked polygons are outlined while the button is held.
void TouchMergeDraw(void *inst, VhWireDraw *draw)
{
    MergeToolState *st = &stInstData;
    st->dirty = 0;
    if (st->button == BUTTON_NONE) return;
    for (const MergePolygon *poly = st->pickedList; poly; poly = nextPickedOf(st, poly)) {
        const double *last = polygonCorner(st, poly, poly->numCorners - 1)->pos;
        const float from[3] = {(float)last[0], (float)last[1], (float)last[2]};
        draw->moveTo(draw->data, from, 0);
        for (int i = 0; i < poly->numCorners; ++i) {
            const double *p = polygonCorner(st, poly, i)->pos;
            const float to[3] = {(float)p[0], (float)p[1], (float)p[2]};
            draw->lineTo(draw->data, to, 0);
        }
    }
}

// Cursor and view frame from a press or an accepted move.
void takeCursor(MergeToolState *st, const VhToolEvent *event)
{
    vec::copy3(event->position, st->cursor);
    makeViewFrameGeneral(event, st->X, st->Y, st->Z);
}

// A press frees the last stroke's records; after a stroke that merged it
// answers clone, so the host keeps that result and begins a new edit.
int TouchMergeDown(void *inst, VhToolEvent *event)
{
    MergeToolState *st = &stInstData;
    takeCursor(st, event);
    st->button = (event->flags & VH_EVF_ALTERNATE) ? BUTTON_ALTERNATE : BUTTON_LEFT;
    clearMeshData(st);
    st->testCode = st->mergedOnce ? VH_TACT_CLONE : VH_TACT_UPDATE;
    st->mergedOnce = 0;
    st->apply = 0;
    st->dirty = 1;
    return 1;
}

// Taken only when the last step is drawn and built, and a mesh was read.
void TouchMergeMove(void *inst, VhToolEvent *event)
{
    MergeToolState *st = &stInstData;
    if (st->dirty || st->testCode != VH_TACT_NOTHING || st->numPolygons == 0) return;
    takeCursor(st, event);
    st->testCode = VH_TACT_UPDATE;
    st->dirty = 1;
}

// A stroke that picked something merges at the next build; any other is
// rejected.
void TouchMergeUp(void *inst, VhToolEvent *event)
{
    MergeToolState *st = &stInstData;
    if (st->numPolygons > 0 && st->pickedList) {
        st->apply = 1;
        st->testCode = VH_TACT_UPDATE;
    } else {
        st->testCode = VH_TACT_REJECT;
    }
    st->dirty = 1;
    st->button = BUTTON_NONE;
}

} // namespace merge_tool

extern "C" int VRKMergeActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(merge_tool::stFrame, version, global, local);
}
