// VRK Knife: cuts the foreground mesh with a sheet swept from a stroke.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace knife_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct KnifeToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

KnifeToolState stInstData;

void VRKKnifeDone(void *inst);
const char *VRKKnifeHelp(void *inst, VhToolEvent *event);
void VRKKnifeDraw(void *inst, VhWireDraw *draw);
int VRKKnifeDown(void *inst, VhToolEvent *event);
void VRKKnifeMove(void *inst, VhToolEvent *event);
void VRKKnifeUp(void *inst, VhToolEvent *event);
int VRKKnifeDirty(void *inst);
void VRKKnifeEvent(void *inst, int code);
VhXPanelID VRKKnifePanel(void *inst);
int VRKKnifeTest(void *inst);
const char *VRKKnifeBuild(void *inst, VhMeshEditOp *edit);
void VRKKnifeEnd(void *inst, int keep);
void *VRKKnifeGet(void *inst, unsigned long id);
int VRKKnifeSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_SURFACES | FRAME_NEEDS_OBJECTS, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    false, // count, handle, start, adjust stay empty
    "VRK Knife Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // no drawing data
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh data
    {VRKKnifeDone, VRKKnifeDraw, VRKKnifeHelp, VRKKnifeDirty, nullptr, nullptr, nullptr, nullptr, VRKKnifeDown, VRKKnifeMove, VRKKnifeUp,
     VRKKnifeEvent, VRKKnifePanel},
    VRKKnifeTest, VRKKnifeBuild, VRKKnifeEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Knife"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, VRKKnifeGet, VRKKnifeSet, nullptr, nullptr};

void VRKKnifeDone(void *inst)
{
    finishTool(stFrame);
}

const char *VRKKnifeHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int VRKKnifeDirty(void *inst)
{
    return answerDirty(stFrame);
}

void VRKKnifeEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID VRKKnifePanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int VRKKnifeTest(void *inst)
{
    return answerTest(stFrame);
}

const char *VRKKnifeBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void VRKKnifeEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
}

void *VRKKnifeGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int VRKKnifeSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void VRKKnifeDraw(void *inst, VhWireDraw *draw)
{
}

int VRKKnifeDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void VRKKnifeMove(void *inst, VhToolEvent *event)
{
}

void VRKKnifeUp(void *inst, VhToolEvent *event)
{
}

} // namespace knife_tool

extern "C" int VRKKnifeActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(knife_tool::stFrame, version, global, local);
}
