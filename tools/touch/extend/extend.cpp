// VRK Extend: extends border edges by dragging.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace extend_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct ExtendToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

ExtendToolState stInstData;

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

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x4000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Extend Tool.",
    .funcs = {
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Extend"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Extend"),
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
    .get = DragExtendGet,
    .set = DragExtendSet,
};

void DragExtendDone(void *inst)
{
    finishTool(stFrame);
}

const char *DragExtendHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int DragExtendDirty(void *inst)
{
    return answerDirty(stFrame);
}

void DragExtendEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID DragExtendPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int DragExtendTest(void *inst)
{
    return answerTest(stFrame);
}

const char *DragExtendBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void DragExtendEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *DragExtendGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int DragExtendSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void DragExtendDraw(void *inst, VhWireDraw *draw)
{
}

int DragExtendDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void DragExtendMove(void *inst, VhToolEvent *event)
{
}

void DragExtendUp(void *inst, VhToolEvent *event)
{
}

} // namespace extend_tool

extern "C" int VRKExtendActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(extend_tool::stFrame, version, global, local);
}
