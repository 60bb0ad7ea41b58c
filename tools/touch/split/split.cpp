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
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_OBJECTS, 0x3000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Split Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // no drawing data
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh data
    {TouchSplitDone, TouchSplitDraw, TouchSplitHelp, TouchSplitDirty, nullptr, nullptr, nullptr, nullptr, TouchSplitDown, TouchSplitMove, TouchSplitUp,
     TouchSplitEvent, TouchSplitPanel},
    TouchSplitTest, TouchSplitBuild, TouchSplitEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Split"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, TouchSplitGet, TouchSplitSet, nullptr, nullptr};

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
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void TouchSplitEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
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
