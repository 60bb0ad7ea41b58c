// VRK Smooth: relaxes the points under the brush.
#include "core/activations.h"
#include "core/frame.h"
#include "core/panel.h"
#include "core/texts.h"

namespace smooth_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct SmoothToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

SmoothToolState stInstData;

void MeshSmoothBrushDone(void *inst);
const char *MeshSmoothBrushHelp(void *inst, VhToolEvent *event);
void MeshSmoothBrushDraw(void *inst, VhWireDraw *draw);
int MeshSmoothBrushDown(void *inst, VhToolEvent *event);
void MeshSmoothBrushMove(void *inst, VhToolEvent *event);
void MeshSmoothBrushUp(void *inst, VhToolEvent *event);
int MeshSmoothBrushDirty(void *inst);
void MeshSmoothBrushEvent(void *inst, int code);
VhXPanelID MeshSmoothBrushPanel(void *inst);
int MeshSmoothBrushTest(void *inst);
const char *MeshSmoothBrushBuild(void *inst, VhMeshEditOp *edit);
void MeshSmoothBrushEnd(void *inst, int keep);
void *MeshSmoothBrushGet(void *inst, unsigned long id);
int MeshSmoothBrushSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Smooth Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // drawing data: the brush circle table
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh and drawing data
    {MeshSmoothBrushDone, MeshSmoothBrushDraw, MeshSmoothBrushHelp, MeshSmoothBrushDirty, nullptr, nullptr, nullptr, nullptr, MeshSmoothBrushDown, MeshSmoothBrushMove, MeshSmoothBrushUp,
     MeshSmoothBrushEvent, MeshSmoothBrushPanel},
    MeshSmoothBrushTest, MeshSmoothBrushBuild, MeshSmoothBrushEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Smooth"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, MeshSmoothBrushGet, MeshSmoothBrushSet, nullptr, nullptr};

void MeshSmoothBrushDone(void *inst)
{
    finishTool(stFrame);
}

const char *MeshSmoothBrushHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int MeshSmoothBrushDirty(void *inst)
{
    return answerDirty(stFrame);
}

void MeshSmoothBrushEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID MeshSmoothBrushPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int MeshSmoothBrushTest(void *inst)
{
    return answerTest(stFrame);
}

const char *MeshSmoothBrushBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void MeshSmoothBrushEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
}

void *MeshSmoothBrushGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int MeshSmoothBrushSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void MeshSmoothBrushDraw(void *inst, VhWireDraw *draw)
{
}

int MeshSmoothBrushDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void MeshSmoothBrushMove(void *inst, VhToolEvent *event)
{
}

void MeshSmoothBrushUp(void *inst, VhToolEvent *event)
{
}

} // namespace smooth_tool

extern "C" int VRKSmoothActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(smooth_tool::stFrame, version, global, local);
}
