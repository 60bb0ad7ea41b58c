// VRK BandSaw: cuts the clicked band of quads lengthwise.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace bandsaw_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct BandSawToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

BandSawToolState stInstData;

void TouchBandSawDone(void *inst);
const char *TouchBandSawHelp(void *inst, VhToolEvent *event);
void TouchBandSawDraw(void *inst, VhWireDraw *draw);
int TouchBandSawDown(void *inst, VhToolEvent *event);
void TouchBandSawMove(void *inst, VhToolEvent *event);
void TouchBandSawUp(void *inst, VhToolEvent *event);
int TouchBandSawCount(void *inst, VhToolEvent *event);
int TouchBandSawHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int TouchBandSawStart(void *inst, VhToolEvent *event);
int TouchBandSawAdjust(void *inst, VhToolEvent *event, int index);
int TouchBandSawDirty(void *inst);
void TouchBandSawEvent(void *inst, int code);
VhXPanelID TouchBandSawPanel(void *inst);
int TouchBandSawTest(void *inst);
const char *TouchBandSawBuild(void *inst, VhMeshEditOp *edit);
void TouchBandSawEnd(void *inst, int keep);
void *TouchBandSawGet(void *inst, unsigned long id);
int TouchBandSawSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    true, // count, handle, start, adjust (the tool's handle callbacks)
    "VRK BandSaw Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // drawing data: the brush circle table
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh and drawing data
    {TouchBandSawDone, TouchBandSawDraw, TouchBandSawHelp, TouchBandSawDirty, TouchBandSawCount, TouchBandSawHandle, TouchBandSawStart, TouchBandSawAdjust, TouchBandSawDown, TouchBandSawMove, TouchBandSawUp,
     TouchBandSawEvent, TouchBandSawPanel},
    TouchBandSawTest, TouchBandSawBuild, TouchBandSawEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK BandSaw"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, TouchBandSawGet, TouchBandSawSet, nullptr, nullptr};

void TouchBandSawDone(void *inst)
{
    finishTool(stFrame);
}

const char *TouchBandSawHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchBandSawDirty(void *inst)
{
    return answerDirty(stFrame);
}

void TouchBandSawEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchBandSawPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchBandSawTest(void *inst)
{
    return answerTest(stFrame);
}

const char *TouchBandSawBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void TouchBandSawEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
}

void *TouchBandSawGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int TouchBandSawSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void TouchBandSawDraw(void *inst, VhWireDraw *draw)
{
}

int TouchBandSawDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void TouchBandSawMove(void *inst, VhToolEvent *event)
{
}

void TouchBandSawUp(void *inst, VhToolEvent *event)
{
}

// Handle callbacks: no handles yet.
int TouchBandSawCount(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchBandSawHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    return index + 1;
}

int TouchBandSawStart(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchBandSawAdjust(void *inst, VhToolEvent *event, int index)
{
    return index;
}

} // namespace bandsaw_tool

extern "C" int VRKBandSawActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(bandsaw_tool::stFrame, version, global, local);
}
