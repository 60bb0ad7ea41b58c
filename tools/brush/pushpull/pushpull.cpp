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
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Push/Pull Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // drawing data: the brush circle table
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh and drawing data
    {SmScaleBrushDone, SmScaleBrushDraw, SmScaleBrushHelp, SmScaleBrushDirty, nullptr, nullptr, nullptr, nullptr, SmScaleBrushDown, SmScaleBrushMove, SmScaleBrushUp,
     SmScaleBrushEvent, SmScaleBrushPanel},
    SmScaleBrushTest, SmScaleBrushBuild, SmScaleBrushEnd,
};

// Panel: the version row; the tool's own rows join it.
VhXPanelControl panelCtl[] = {
    {PANEL_VERSION_ID, "Version", "sInfo"},
    {0, nullptr, nullptr},
};
VhXPanelDataDesc panelDef[] = {
    {PANEL_VERSION_ID, "Version", "string"},
    {0, nullptr, nullptr},
};
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Push/Pull"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, SmScaleBrushGet, SmScaleBrushSet, nullptr, nullptr};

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
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void SmScaleBrushEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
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
