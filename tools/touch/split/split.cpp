// VRK Split: splits polygons between the clicked points.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace split_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct SplitToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

SplitToolState stInstData;

void TouchSplitDone(void *inst);
const char *TouchSplitHelp(void *inst, VhToolEvent *event);
void TouchSplitDraw(void *inst, VhWireDraw *draw);
int TouchSplitDown(void *inst, VhToolEvent *event);
void TouchSplitMove(void *inst, VhToolEvent *event);
void TouchSplitUp(void *inst, VhToolEvent *event);
int TouchSplitDirty(void *inst);
void TouchSplitEvent(void *inst, int code);
VhXPanelID TouchSplitPanel(void *inst);
int TouchSplitTest(void *inst);
const char *TouchSplitBuild(void *inst, VhMeshEditOp *edit);
void TouchSplitEnd(void *inst, int keep);
void *TouchSplitGet(void *inst, unsigned long id);
int TouchSplitSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x3000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Split Tool.",
    .funcs = {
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

// Panel: the version row; the tool's own rows join it.
VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Split"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Split"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = TouchSplitGet,
    .set = TouchSplitSet,
};

void TouchSplitDone(void *inst)
{
    finishTool(stFrame);
}

const char *TouchSplitHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchSplitDirty(void *inst)
{
    return answerDirty(stFrame);
}

void TouchSplitEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchSplitPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchSplitTest(void *inst)
{
    return answerTest(stFrame);
}

const char *TouchSplitBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void TouchSplitEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *TouchSplitGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int TouchSplitSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void TouchSplitDraw(void *inst, VhWireDraw *draw)
{
}

int TouchSplitDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void TouchSplitMove(void *inst, VhToolEvent *event)
{
}

void TouchSplitUp(void *inst, VhToolEvent *event)
{
}

} // namespace split_tool

extern "C" int VRKSplitActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(split_tool::stFrame, version, global, local);
}
