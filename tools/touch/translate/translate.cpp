// VRK Translate: the user clicks a polygon of the foreground mesh and drags;
// the connected piece under the click is moved, rotated, sized, stretched,
// cloned or deleted. The first build of a drag reads the mesh into the tool's
// own records and picks the piece; every build writes the whole result again
// from the positions read at the first build.
//
// This file holds the callbacks, the frame row and the panel. The records
// are in translate_records.h, the drag maths in translate_drag.cpp, the mesh
// collection and pick in translate_mesh.cpp and the writes in
// translate_apply.cpp.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "core/touch/touch_pick.h"
#include "tools/touch/translate/translate_drag.h"
#include "tools/touch/translate/translate_mesh.h"

namespace translate_tool {

TranslateToolState stInstData;

using vec::copy3;

// Returns the edit to the host with the default selection and drops the pointer, so the edit is
// only held during a build. Setting redraw makes TouchTranslateAdjust and TouchTranslateMove
// ignore events until TouchTranslateDraw clears it, so drag updates wait for the host to draw the
// last build.
void finishBuild(TranslateToolState *st)
{
    st->edit->done(st->edit->state, 0, FRAME_DONE_SELECTION_DEFAULT);
    st->edit = nullptr;
    st->testCode = VH_TACT_NOTHING;
    st->redraw = 1;
}

void TouchTranslateDone(void *inst);
void TouchTranslateDraw(void *inst, VhWireDraw *draw);
const char *TouchTranslateHelp(void *inst, VhToolEvent *event);
int TouchTranslateDirty(void *inst);
int TouchTranslateCount(void *inst, VhToolEvent *event);
int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int TouchTranslateStart(void *inst, VhToolEvent *event);
int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index);
int TouchTranslateDown(void *inst, VhToolEvent *event);
void TouchTranslateMove(void *inst, VhToolEvent *event);
void TouchTranslateUp(void *inst, VhToolEvent *event);
void TouchTranslateEvent(void *inst, int code);
VhXPanelID TouchTranslatePanel(void *inst);
int TouchTranslateTest(void *inst);
const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit);
void TouchTranslateEnd(void *inst, int keep);
void *TouchTranslateGet(void *inst, unsigned long id);
int TouchTranslateSet(void *inst, unsigned long id, void *value);

// Any value outside 0 to OP_COUNT - 1 falls back to OP_MOVE; for example -1 becomes OP_MOVE. Both
// the stored option and the panel pass through here.
int clampOperation(int operation) { return operation >= 0 && operation < OP_COUNT ? operation : OP_MOVE; }

// Copies the option globals into the record when it is set up. disableBackside is reduced to 0 or
// 1, and the delete marker starts fresh.
void loadRecord(void)
{
    stInstData.operation = clampOperation(exMode_Translate);
    stInstData.disableBackside = exDisableBack_Translate ? 1 : 0;
    initDeleteMarker(&stInstData.marker);
}

// Writes the record's options back to the globals. TouchTranslateSet calls it after each accepted
// change, so the globals always follow the panel.
void storeOptions(void)
{
    exMode_Translate = stInstData.operation;
    exDisableBack_Translate = stInstData.disableBackside;
}

// Sets both the globals and the record from the option defaults, so the panel and the globals
// agree after a reset.
void resetOptions(void)
{
    exMode_Translate = optionDefault(&exMode_Translate);
    exDisableBack_Translate = optionDefault(&exDisableBack_Translate);
    stInstData.operation = exMode_Translate;
    stInstData.disableBackside = exDisableBack_Translate;
}

// Clears every stroke flag and destroys the mesh records. The next build therefore starts with no
// pick and no pending action.
void freeToolData(void)
{
    stInstData.applied = 0;
    stInstData.button = BUTTON_NONE;
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.redraw = 0;
    stInstData.newStroke = 0;
    destroyMeshData(&stInstData);
}

// End: an end that drops the edit drops the last drag's records too.
void freeStrokeData(int keep)
{
    // When the edit is kept, applied and the records stay. The next TouchTranslateDown sees
    // applied, clears them and asks for VH_TACT_CLONE.
    if (keep) return;
    stInstData.applied = 0;
    stInstData.redraw = 0;
    stInstData.button = BUTTON_NONE;
    clearMeshData(&stInstData);
}

// A new activation sets the record up anew: the records of the last drag,
// kept by an end that keeps the edit, go first.
void releaseRecord(void) { destroyMeshData(&stInstData); }

// The host-facing table: dirty points at redraw and testCode at the record's pending action. The
// hook fields tie the option and record functions above to the frame's activation, reset, end and
// done paths.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.redraw,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Translate Tool.",
    .handleSlots = true,
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = TouchTranslateDone,
            .draw = TouchTranslateDraw,
            .help = TouchTranslateHelp,
            .dirty = TouchTranslateDirty,
            .count = TouchTranslateCount,
            .handle = TouchTranslateHandle,
            .start = TouchTranslateStart,
            .adjust = TouchTranslateAdjust,
            .down = TouchTranslateDown,
            .move = TouchTranslateMove,
            .up = TouchTranslateUp,
            .event = TouchTranslateEvent,
            .panel = TouchTranslatePanel,
        },
    .test = TouchTranslateTest,
    .build = TouchTranslateBuild,
    .end = TouchTranslateEnd,
};

// Panel.
constexpr unsigned long kIdOperation = 0x8002;
constexpr unsigned long kIdDisableBackside = 0x8003;

// TouchTranslateSet stores the chosen integer straight into operation, so entry i here is read as
// operation i. The Japanese list must keep the same order and length, and both lists end with
// nullptr.
const char *translateModeChoice_En[] = {"Move", "Rotate", "Size", "Stretch", "Clone", "Delete", nullptr};
const char *translateModeChoice_Jp[] = {
    VRK_JP("移動", "\x88\xDA\x93\xAE"),
    VRK_JP("回転", "\x89\xF1\x93\x5D"),
    VRK_JP("拡大縮小", "\x8A\x67\x91\xE5\x8F\x6B\x8F\xAC"),
    VRK_JP("ストレッチ", "\x83\x58\x83\x67\x83\x8C\x83\x62\x83\x60"),
    VRK_JP("複製", "\x95\xA1\x90\xBB"),
    VRK_JP("除去", "\x8F\x9C\x8B\x8E"),
    nullptr,
};

// The ids here must match panelDef and the cases in TouchTranslateGet and TouchTranslateSet. The
// empty entry ends each table.
VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdOperation, .label = "Operation", .kind = "iChoice"},
    {.id = kIdDisableBackside, .label = "Disable Backside", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdOperation, .label = "Operation", .type = "integer"},
    {.id = kIdDisableBackside, .label = "Disable Backside", .type = "integer"},
    {},
};
// Ends with two zeros. The Japanese table below differs only in the string list it points at.
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Translate"),
    VH_XPH_STRLIST,
    kIdOperation,
    VRK_HINT_PTR(translateModeChoice_En),
    VH_XPH_HINT_CB02,
    kIdOperation,
    1,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdOperation,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Translate"),
    VH_XPH_STRLIST,
    kIdOperation,
    VRK_HINT_PTR(translateModeChoice_Jp),
    VH_XPH_HINT_CB02,
    kIdOperation,
    1,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdOperation,
    0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdOperation, .label = VRK_JP("操作", "\x91\x80\x8D\xEC")},
    {.id = kIdDisableBackside,
     .label = VRK_JP("裏面を無効にする", "\x97\xA0\x96\xCA\x82\xF0\x96\xB3\x8C\xF8\x82\xC9\x82\xB7\x82\xE9")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = TouchTranslateGet,
    .set = TouchTranslateSet,
};

void TouchTranslateDone(void *inst) { finishTool(stFrame); }

// Clearing redraw first reopens TouchTranslateAdjust and TouchTranslateMove. Outlines are drawn
// only while a delete press is held. Each picked polygon is closed by starting at its last corner:
// for corners a, b, c it moves to c, then draws lines to a, b and c.
void TouchTranslateDraw(void *inst, VhWireDraw *draw)
{
    TranslateToolState *st = &stInstData;
    st->redraw = 0;
    if (st->button == BUTTON_NONE || st->effectiveOperation != OP_DELETE) return;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        const double *last = poly->corners[poly->numCorners - 1]->pos;
        const float from[3] = {(float)last[0], (float)last[1], (float)last[2]};
        draw->moveTo(draw->data, from, 0);
        for (int i = 0; i < poly->numCorners; ++i) {
            const double *p = poly->corners[i]->pos;
            const float to[3] = {(float)p[0], (float)p[1], (float)p[2]};
            draw->lineTo(draw->data, to, 0);
        }
    }
}

const char *TouchTranslateHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int TouchTranslateDirty(void *inst) { return answerDirty(stFrame); }

int TouchTranslateCount(void *inst, VhToolEvent *event) { return 0; }

// Reports the drag's current position as the handle and returns the next index.
int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    copy3(stInstData.drag.current, pos);
    return index + 1;
}

int TouchTranslateStart(void *inst, VhToolEvent *event) { return 0; }

int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index)
{
    TranslateToolState *st = &stInstData;
    // A drag out of reach leaves the piece where the last one put it.
    if (st->redraw || !isEventInReach(event)) return index;
    // adjustDrag returns an updated copy of the drag. VH_TACT_UPDATE asks for a build, which
    // rewrites the result from the positions read at the first build.
    st->drag = adjustDrag(st->drag, st->effectiveOperation, *event);
    st->testCode = VH_TACT_UPDATE;
    return index;
}

// Chooses the operation for this stroke. The alternate button turns Clone or Delete into Delete
// and anything else into Rotate; for example, Size becomes Rotate. The modifier key with the left
// button forces Clone. Backface handling applies only in the perspective view.
int TouchTranslateDown(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    st->newStroke = 1;
    st->effectiveOperation = st->operation;
    st->drag = beginDrag(*event);
    st->backface = st->drag.viewIndex == VH_VIEW_PERSPECTIVE && st->disableBackside;
    if (event->flags & VH_EVF_ALTERNATE) {
        st->button = BUTTON_ALTERNATE;
        st->effectiveOperation = st->operation == OP_CLONE || st->operation == OP_DELETE ? OP_DELETE : OP_ROTATE;
    } else {
        st->button = BUTTON_LEFT;
        if (event->flags & VH_EVF_MODIFIER) st->effectiveOperation = OP_CLONE;
    }
    // A result kept from the last stroke is dropped from the records, and the host is asked for
    // VH_TACT_CLONE instead of an update.
    if (st->applied) {
        st->applied = 0;
        clearMeshData(st);
        st->testCode = VH_TACT_CLONE;
    } else {
        st->testCode = VH_TACT_UPDATE;
    }
    // Returns 1 only for delete.
    return st->effectiveOperation == OP_DELETE ? 1 : 0;
}

void TouchTranslateMove(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    // Ignored while a build waits to be drawn. moveDrag updates only the position and the view
    // frame; delta is recomputed in TouchTranslateAdjust.
    if (st->redraw) return;
    st->drag = moveDrag(st->drag, *event);
    st->testCode = VH_TACT_UPDATE;
}

void TouchTranslateUp(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    // A delete that picked points either consumes a marker made during the stroke, asking for
    // VH_TACT_CLONE, or marks the result as applied. Delete records are cleared in both cases.
    // Resetting button makes both Draw and applyDrag's delete branch do nothing until the next
    // press.
    if (st->effectiveOperation == OP_DELETE) {
        if (st->pickedPoints) {
            if (st->marker.made) {
                st->marker.made = 0;
                st->testCode = VH_TACT_CLONE;
            } else {
                st->applied = 1;
            }
        }
        clearMeshData(st);
    }
    st->redraw = 1;
    st->button = BUTTON_NONE;
    st->newStroke = 0;
}

void TouchTranslateEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID TouchTranslatePanel(void *inst) { return buildToolPanel(stPanel); }

int TouchTranslateTest(void *inst) { return answerTest(stFrame); }

const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit)
{
    TranslateToolState *st = &stInstData;
    st->edit = edit;
    // Only the first build of a stroke reads the mesh. If collecting fails, the build ends without
    // writing. Delete does not pick here, because applyDelete repicks at every build.
    if (st->newStroke) {
        if (!collectMesh(st)) {
            finishBuild(st);
            return nullptr;
        }
        if (st->effectiveOperation != OP_DELETE) pickPieceAtDown(st);
        st->newStroke = 0;
    } else {
        // Later builds rescan the delete markers. For delete they also clear the picked flags so
        // that applyDelete's pick starts clean.
        scanDeleteMarkers(edit, &st->marker);
        if (st->effectiveOperation == OP_DELETE) clearPickedFlags(st);
    }
    applyDrag(st);
    finishBuild(st);
    return nullptr;
}

void TouchTranslateEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

// Returns pointers into the record for the host to read.
void *TouchTranslateGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID: return stInstData.version;
    case kIdOperation: return &stInstData.operation;
    case kIdDisableBackside: return &stInstData.disableBackside;
    default: return nullptr;
    }
}

int TouchTranslateSet(void *inst, unsigned long id, void *value)
{
    switch (id) {
    // The version row is accepted but left unchanged. Unknown ids return 0 without touching the
    // globals.
    case PANEL_VERSION_ID: break;
    case kIdOperation: stInstData.operation = clampOperation(*static_cast<int *>(value)); break;
    case kIdDisableBackside: stInstData.disableBackside = *static_cast<int *>(value) ? 1 : 0; break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace translate_tool

// The host's entry point; everything is routed through the frame table.
extern "C" int VRKTranslateActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(translate_tool::stFrame, version, global, local);
}
