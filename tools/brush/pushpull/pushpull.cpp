// VRK Push/Pull: pushes or pulls the points under the brush along their normals.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace pushpull_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct PushPullToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

PushPullToolState stInstData;

void SmScaleBrushDone(void *inst);
const char *SmScaleBrushHelp(void *inst, VhToolEvent *event);
void SmScaleBrushDraw(void *inst, VhWireDraw *draw);
int SmScaleBrushDown(void *inst, VhToolEvent *event);
void SmScaleBrushMove(void *inst, VhToolEvent *event);
void SmScaleBrushUp(void *inst, VhToolEvent *event);
int SmScaleBrushDirty(void *inst);
void SmScaleBrushEvent(void *inst, int code);
VhXPanelID SmScaleBrushPanel(void *inst);
int SmScaleBrushTest(void *inst);
const char *SmScaleBrushBuild(void *inst, VhMeshEditOp *edit);
void SmScaleBrushEnd(void *inst, int keep);
void *SmScaleBrushGet(void *inst, unsigned long id);
int SmScaleBrushSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Push/Pull Tool.",
    .funcs = {
        .done = SmScaleBrushDone,
        .draw = SmScaleBrushDraw,
        .help = SmScaleBrushHelp,
        .dirty = SmScaleBrushDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = SmScaleBrushDown,
        .move = SmScaleBrushMove,
        .up = SmScaleBrushUp,
        .event = SmScaleBrushEvent,
        .panel = SmScaleBrushPanel,
    },
    .test = SmScaleBrushTest,
    .build = SmScaleBrushBuild,
    .end = SmScaleBrushEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Push/Pull"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Push/Pull"),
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
    .get = SmScaleBrushGet,
    .set = SmScaleBrushSet,
};

void SmScaleBrushDone(void *inst)
{
    finishTool(stFrame);
}

const char *SmScaleBrushHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int SmScaleBrushDirty(void *inst)
{
    return answerDirty(stFrame);
}

void SmScaleBrushEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID SmScaleBrushPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int SmScaleBrushTest(void *inst)
{
    return answerTest(stFrame);
}

const char *SmScaleBrushBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void SmScaleBrushEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *SmScaleBrushGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int SmScaleBrushSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void SmScaleBrushDraw(void *inst, VhWireDraw *draw)
{
}

int SmScaleBrushDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void SmScaleBrushMove(void *inst, VhToolEvent *event)
{
}

void SmScaleBrushUp(void *inst, VhToolEvent *event)
{
}

} // namespace pushpull_tool

extern "C" int VRKPushPullActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(pushpull_tool::stFrame, version, global, local);
}
