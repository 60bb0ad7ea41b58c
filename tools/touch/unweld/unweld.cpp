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
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_OBJECTS, 0x4000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Unweld Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // no drawing data
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh data
    {DragUnweldDone, DragUnweldDraw, DragUnweldHelp, DragUnweldDirty, nullptr, nullptr, nullptr, nullptr, DragUnweldDown, DragUnweldMove, DragUnweldUp,
     DragUnweldEvent, DragUnweldPanel},
    DragUnweldTest, DragUnweldBuild, DragUnweldEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Unweld"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, DragUnweldGet, DragUnweldSet, nullptr, nullptr};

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
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void DragUnweldEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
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
