// VRK Merge: joins each connected group of polygons picked by a drag into one
// polygon along the group's outline.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace merge_tool {

// The tool's single instance record, handed to the host as the instance.
// The collected mesh, cursor, view frame and map table join it with the
// tool's own work; the frame fields close the record.
struct MergeToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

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

// Done: nothing pending, nothing to redraw.
void freeToolData(void)
{
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.dirty = 0;
}

// Merge has no options: nothing to load, reset or store.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Merge Tool",
    .eventRule = FRAME_EVENT_IGNORE,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs = {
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Merge"),
    VH_XPH_DIVADD, PANEL_VERSION_ID, 0,
    0,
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

void TouchMergeDone(void *inst)
{
    finishTool(stFrame);
}

const char *TouchMergeHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchMergeDirty(void *inst)
{
    return answerDirty(stFrame);
}

void TouchMergeEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchMergePanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchMergeTest(void *inst)
{
    return answerTest(stFrame);
}

const char *TouchMergeBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    stInstData.dirty = 1;
    return nullptr;
}

void TouchMergeEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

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

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void TouchMergeDraw(void *inst, VhWireDraw *draw)
{
}

int TouchMergeDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void TouchMergeMove(void *inst, VhToolEvent *event)
{
}

void TouchMergeUp(void *inst, VhToolEvent *event)
{
}

} // namespace merge_tool

extern "C" int VRKMergeActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(merge_tool::stFrame, version, global, local);
}
