// VRK Split: the user presses on a point of the foreground mesh and drags
// toward another corner of one of the polygons around it; while dragging,
// the polygon is cut in two along the chosen diagonal, and on release the
// cut is kept. With Safety on, only diagonals that lie inside the polygon
// are offered.
//
// This file: the activation, the panel and the callbacks.
#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/touch/split/split.h"

namespace split_tool {

// The one instance record; every callback below ignores its inst argument and reads and writes
// this record directly.
SplitToolState stInstData;

namespace {

using vec::copy3;

// Panel control ids, shared by panelCtl, panelDef, the hint list, the Japanese labels,
// TouchSplitGet and TouchSplitSet.
constexpr unsigned long kIdSafety = 0x8002;
constexpr unsigned long kIdNoDepth = 0x8003;

} // namespace

// Declared ahead because stFrame and stPanel below name these callbacks before their definitions.
void TouchSplitDone(void *inst);
void TouchSplitDraw(void *inst, VhWireDraw *draw);
const char *TouchSplitHelp(void *inst, VhToolEvent *event);
int TouchSplitDirty(void *inst);
int TouchSplitDown(void *inst, VhToolEvent *event);
void TouchSplitMove(void *inst, VhToolEvent *event);
void TouchSplitUp(void *inst, VhToolEvent *event);
void TouchSplitEvent(void *inst, int code);
VhXPanelID TouchSplitPanel(void *inst);
int TouchSplitTest(void *inst);
const char *TouchSplitBuild(void *inst, VhMeshEditOp *edit);
void TouchSplitEnd(void *inst, int keep);
void *TouchSplitGet(void *inst, unsigned long id);
int TouchSplitSet(void *inst, unsigned long id, void *value);

namespace {

// Copies the stored options into the record, each as 0 or 1.
void loadRecord(void)
{
    stInstData.noDepth = exBoolNoDepth ? 1 : 0;
    stInstData.safety = exBoolSafety_Split ? 1 : 0;
}

// Writes the record's option values back to the stored options; TouchSplitSet calls it after every
// accepted change.
void storeOptions(void)
{
    exBoolNoDepth = stInstData.noDepth;
    exBoolSafety_Split = stInstData.safety;
}

// Sets both stored options to their defaults and mirrors them in the record, so the panel and the
// options agree.
void resetOptions(void)
{
    exBoolNoDepth = optionDefault(&exBoolNoDepth);
    exBoolSafety_Split = optionDefault(&exBoolSafety_Split);
    stInstData.noDepth = exBoolNoDepth;
    stInstData.safety = exBoolSafety_Split;
}

// End: the edit closes here, so the next press must not ask to keep a cut
// that is no longer pending.
void freeStrokeData(int keep)
{
    if (!keep) stInstData.redraw = 0;
    // With the neighbour list empty, TouchSplitMove ignores moves and TouchSplitBuild does no cut
    // until the next press collects again.
    freeNeighbourPolygons(&stInstData);
    stInstData.split = 0;
}

// Frees the neighbour list and the map table and leaves no action and no redraw pending.
void freeToolData(void)
{
    destroyMeshData(&stInstData);
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.redraw = 0;
}

// A new activation zeroes the record: what an earlier one left goes first.
void releaseRecord(void) { destroyMeshData(&stInstData); }

// Describes the tool to the shared frame: where its instance record, action code and redraw flag
// live, and which callbacks it has; count, handle, start and adjust are left null.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.redraw,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Split Tool.",
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = TouchSplitDone,
            .draw = TouchSplitDraw,
            .help = TouchSplitHelp,
            .dirty = TouchSplitDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = TouchSplitDown,
            .move = TouchSplitMove,
            .up = TouchSplitUp,
            .event = TouchSplitEvent,
            .panel = TouchSplitPanel,
        },
    .test = TouchSplitTest,
    .build = TouchSplitBuild,
    .end = TouchSplitEnd,
};

// Panel: one hint list for both languages.
VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdSafety, .label = "Safety", .kind = "iBoolean"},
    {.id = kIdNoDepth, .label = "No Depth", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdSafety, .label = "Safety", .type = "integer"},
    {.id = kIdNoDepth, .label = "No Depth", .type = "integer"},
    {},
};
// Both languages use this one hint list; the Japanese panel differs only by the labels in
// panelLabelsJapanese.
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Split"), VH_XPH_DIVADD, PANEL_VERSION_ID, kIdSafety, 0, 0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdSafety, .label = VRK_JP("ｾｰﾌﾃｨｰﾓｰﾄﾞ有効", "\xBE\xB0\xCC\xC3\xA8\xB0\xD3\xB0\xC4\xDE\x97\x4C\x8C\xF8")},
    {.id = kIdNoDepth, .label = VRK_JP("深度無効", "\x90\x5B\x93\x78\x96\xB3\x8C\xF8")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHint,
    .hint_japanese = panelHint,
    .labels_japanese = panelLabelsJapanese,
    .get = TouchSplitGet,
    .set = TouchSplitSet,
};

// Narrows the position to float for the draw calls, moves the pen there, then draws a circle of
// kMarkRadius in mode kMarkCoordMode.
void drawMark(VhWireDraw *draw, const double at[3])
{
    const float p[3] = {(float)at[0], (float)at[1], (float)at[2]};
    draw->moveTo(draw->data, p, 0);
    draw->circle(draw->data, kMarkRadius, kMarkCoordMode);
}

} // namespace

void TouchSplitDone(void *inst) { finishTool(stFrame); }

// Draws nothing unless a button is held and the press picked a point; the line and the second
// circle appear only after a build that split a polygon.
void TouchSplitDraw(void *inst, VhWireDraw *draw)
{
    SplitToolState *st = &stInstData;
    st->redraw = 0;
    if (st->button == BUTTON_NONE || !st->clicked) return;
    drawMark(draw, st->clickedPos);
    if (!st->split) return;
    const float to[3] = {(float)st->target[0], (float)st->target[1], (float)st->target[2]};
    draw->lineTo(draw->data, to, 0);
    drawMark(draw, st->target);
}

const char *TouchSplitHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int TouchSplitDirty(void *inst) { return answerDirty(stFrame); }

// The press position and the view frame are fixed here for the whole drag; chooseDiagonal measures
// every later position against start in this X/Y frame.
int TouchSplitDown(void *inst, VhToolEvent *event)
{
    SplitToolState *st = &stInstData;
    copy3(event->position, st->current);
    copy3(event->position, st->start);
    makeViewFrameGeneral(event, st->X, st->Y, st->Z);
    st->pixelSize = getPixelSize(event);
    st->viewIndex = event->viewIndex;
    st->button = (event->flags & VH_EVF_ALTERNATE) ? BUTTON_ALTERNATE : BUTTON_LEFT;
    // Data of the previous stroke goes before fresh makes the next build collect again.
    destroyMeshData(st);
    st->clicked = nullptr;
    // The cut of the previous drag is kept, and a new edit begins.
    st->testCode = st->split ? VH_TACT_CLONE : VH_TACT_UPDATE;
    st->split = 0;
    st->redraw = 1;
    st->fresh = 1;
    return 1;
}

// A move is dropped while a redraw is pending, so builds are not queued faster than they are
// drawn, and when the press found no polygons around a point.
void TouchSplitMove(void *inst, VhToolEvent *event)
{
    SplitToolState *st = &stInstData;
    if (st->redraw || !st->neighbours) return;
    copy3(event->position, st->current);
    st->testCode = VH_TACT_UPDATE;
    st->redraw = 1;
}

// Releasing after a cut leaves it in the open edit; releasing without one rejects the edit and
// asks for a redraw.
void TouchSplitUp(void *inst, VhToolEvent *event)
{
    SplitToolState *st = &stInstData;
    if (st->split) {
        st->testCode = VH_TACT_NOTHING; // the cut stays in the open edit
        st->redraw = 0;
    } else {
        st->testCode = VH_TACT_REJECT;
        st->redraw = 1;
    }
    st->button = BUTTON_NONE;
}

void TouchSplitEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID TouchSplitPanel(void *inst) { return buildToolPanel(stPanel); }

int TouchSplitTest(void *inst) { return answerTest(stFrame); }

// Exactly one stage runs per build: the first build after a press collects; every later one cuts,
// but only when the press found polygons.
const char *TouchSplitBuild(void *inst, VhMeshEditOp *edit)
{
    SplitToolState *st = &stInstData;
    st->edit = edit;
    if (st->fresh) {
        st->fresh = 0;
        collectAtPress(st);
    } else if (st->neighbours) {
        splitAlongDrag(st);
    }
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    // A redraw is asked for after every build, so TouchSplitMove passes the next move only once
    // this build has been drawn.
    st->redraw = 1;
    st->edit = nullptr;
    return nullptr;
}

void TouchSplitEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

// Answers pointers into the record; the panel reads the 0/1 ints and the version text through
// them.
void *TouchSplitGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID: return stInstData.version;
    case kIdSafety: return &stInstData.safety;
    case kIdNoDepth: return &stInstData.noDepth;
    default: return nullptr;
    }
}

// The version is read-only but still answers success; an unknown id answers 0 without storing
// options.
int TouchSplitSet(void *inst, unsigned long id, void *value)
{
    switch (id) {
    case PANEL_VERSION_ID: break;
    // Any non-zero panel value is stored as 1.
    case kIdSafety: stInstData.safety = *static_cast<int *>(value) ? 1 : 0; break;
    case kIdNoDepth: stInstData.noDepth = *static_cast<int *>(value) ? 1 : 0; break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace split_tool

// The host's entry point: hands the tool's frame, the version and the host's global and local data
// to the shared activation.
extern "C" int VRKSplitActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(split_tool::stFrame, version, global, local);
}
