// VRK Unweld: unwelds points by dragging.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace unweld_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct UnweldToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

UnweldToolState stInstData;

void DragUnweldDone(void *inst);
const char *DragUnweldHelp(void *inst, VhToolEvent *event);
void DragUnweldDraw(void *inst, VhWireDraw *draw);
int DragUnweldDown(void *inst, VhToolEvent *event);
void DragUnweldMove(void *inst, VhToolEvent *event);
void DragUnweldUp(void *inst, VhToolEvent *event);
int DragUnweldDirty(void *inst);
void DragUnweldEvent(void *inst, int code);
VhXPanelID DragUnweldPanel(void *inst);
int DragUnweldTest(void *inst);
const char *DragUnweldBuild(void *inst, VhMeshEditOp *edit);
void DragUnweldEnd(void *inst, int keep);
void *DragUnweldGet(void *inst, unsigned long id);
int DragUnweldSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x4000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Unweld Tool.",
    .funcs = {
        .done = DragUnweldDone,
        .draw = DragUnweldDraw,
        .help = DragUnweldHelp,
        .dirty = DragUnweldDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = DragUnweldDown,
        .move = DragUnweldMove,
        .up = DragUnweldUp,
        .event = DragUnweldEvent,
        .panel = DragUnweldPanel,
    },
    .test = DragUnweldTest,
    .build = DragUnweldBuild,
    .end = DragUnweldEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Unweld"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Unweld"),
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
    .get = DragUnweldGet,
    .set = DragUnweldSet,
};

void DragUnweldDone(void *inst)
{
    finishTool(stFrame);
}

const char *DragUnweldHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int DragUnweldDirty(void *inst)
{
    return answerDirty(stFrame);
}

void DragUnweldEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID DragUnweldPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int DragUnweldTest(void *inst)
{
    return answerTest(stFrame);
}

const char *DragUnweldBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void DragUnweldEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *DragUnweldGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int DragUnweldSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void DragUnweldDraw(void *inst, VhWireDraw *draw)
{
}

int DragUnweldDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void DragUnweldMove(void *inst, VhToolEvent *event)
{
}

void DragUnweldUp(void *inst, VhToolEvent *event)
{
}

} // namespace unweld_tool

extern "C" int VRKUnweldActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(unweld_tool::stFrame, version, global, local);
}
