// VRK Grab: drags the points under the brush.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace grab_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct GrabToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

GrabToolState stInstData;

void DideZivAvizDone(void *inst);
const char *DideZivAvizHelp(void *inst, VhToolEvent *event);
void DideZivAvizDraw(void *inst, VhWireDraw *draw);
int DideZivAvizDown(void *inst, VhToolEvent *event);
void DideZivAvizMove(void *inst, VhToolEvent *event);
void DideZivAvizUp(void *inst, VhToolEvent *event);
int DideZivAvizDirty(void *inst);
void DideZivAvizEvent(void *inst, int code);
VhXPanelID DideZivAvizPanel(void *inst);
int DideZivAvizTest(void *inst);
const char *DideZivAvizBuild(void *inst, VhMeshEditOp *edit);
void DideZivAvizEnd(void *inst, int keep);
void *DideZivAvizGet(void *inst, unsigned long id);
int DideZivAvizSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Grab Tool",
    .funcs = {
        .done = DideZivAvizDone,
        .draw = DideZivAvizDraw,
        .help = DideZivAvizHelp,
        .dirty = DideZivAvizDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = DideZivAvizDown,
        .move = DideZivAvizMove,
        .up = DideZivAvizUp,
        .event = DideZivAvizEvent,
        .panel = DideZivAvizPanel,
    },
    .test = DideZivAvizTest,
    .build = DideZivAvizBuild,
    .end = DideZivAvizEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Grab"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Grab"),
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
    .get = DideZivAvizGet,
    .set = DideZivAvizSet,
};

void DideZivAvizDone(void *inst)
{
    finishTool(stFrame);
}

const char *DideZivAvizHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int DideZivAvizDirty(void *inst)
{
    return answerDirty(stFrame);
}

void DideZivAvizEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID DideZivAvizPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int DideZivAvizTest(void *inst)
{
    return answerTest(stFrame);
}

const char *DideZivAvizBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void DideZivAvizEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *DideZivAvizGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int DideZivAvizSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void DideZivAvizDraw(void *inst, VhWireDraw *draw)
{
}

int DideZivAvizDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void DideZivAvizMove(void *inst, VhToolEvent *event)
{
}

void DideZivAvizUp(void *inst, VhToolEvent *event)
{
}

} // namespace grab_tool

extern "C" int VRKGrabActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(grab_tool::stFrame, version, global, local);
}
