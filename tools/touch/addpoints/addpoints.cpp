// VRK Add Points: inserts points on the clicked edges.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace addpoints_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct AddPointsToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

AddPointsToolState stInstData;

void AddPointsDone(void *inst);
const char *AddPointsHelp(void *inst, VhToolEvent *event);
void AddPointsDraw(void *inst, VhWireDraw *draw);
int AddPointsDown(void *inst, VhToolEvent *event);
void AddPointsMove(void *inst, VhToolEvent *event);
void AddPointsUp(void *inst, VhToolEvent *event);
int AddPointsDirty(void *inst);
void AddPointsEvent(void *inst, int code);
VhXPanelID AddPointsPanel(void *inst);
int AddPointsTest(void *inst);
const char *AddPointsBuild(void *inst, VhMeshEditOp *edit);
void AddPointsEnd(void *inst, int keep);
void *AddPointsGet(void *inst, unsigned long id);
int AddPointsSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_OBJECTS, 0x3000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Add Points Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // no drawing data
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh data
    {AddPointsDone, AddPointsDraw, AddPointsHelp, AddPointsDirty, nullptr, nullptr, nullptr, nullptr, AddPointsDown, AddPointsMove, AddPointsUp,
     AddPointsEvent, AddPointsPanel},
    AddPointsTest, AddPointsBuild, AddPointsEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Add Points"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, AddPointsGet, AddPointsSet, nullptr, nullptr};

void AddPointsDone(void *inst)
{
    finishTool(stFrame);
}

const char *AddPointsHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int AddPointsDirty(void *inst)
{
    return answerDirty(stFrame);
}

void AddPointsEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID AddPointsPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int AddPointsTest(void *inst)
{
    return answerTest(stFrame);
}

const char *AddPointsBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void AddPointsEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
}

void *AddPointsGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int AddPointsSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void AddPointsDraw(void *inst, VhWireDraw *draw)
{
}

int AddPointsDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void AddPointsMove(void *inst, VhToolEvent *event)
{
}

void AddPointsUp(void *inst, VhToolEvent *event)
{
}

} // namespace addpoints_tool

extern "C" int VRKAddPointsActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(addpoints_tool::stFrame, version, global, local);
}
