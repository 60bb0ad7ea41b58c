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
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Grab Tool", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // drawing data: the brush circle table
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh and drawing data
    {DideZivAvizDone, DideZivAvizDraw, DideZivAvizHelp, DideZivAvizDirty, nullptr, nullptr, nullptr, nullptr, DideZivAvizDown, DideZivAvizMove, DideZivAvizUp,
     DideZivAvizEvent, DideZivAvizPanel},
    DideZivAvizTest, DideZivAvizBuild, DideZivAvizEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Grab"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, DideZivAvizGet, DideZivAvizSet, nullptr, nullptr};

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
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void DideZivAvizEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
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
