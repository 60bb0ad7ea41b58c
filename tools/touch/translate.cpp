// VRK Translate: moves, rotates, sizes, stretches, clones or deletes the clicked mesh part.
#include "core/activations.h"
#include "core/frame.h"
#include "core/panel.h"
#include "core/texts.h"

namespace translate_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct TranslateToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

TranslateToolState stInstData;

void TouchTranslateDone(void *inst);
const char *TouchTranslateHelp(void *inst, VhToolEvent *event);
void TouchTranslateDraw(void *inst, VhWireDraw *draw);
int TouchTranslateDown(void *inst, VhToolEvent *event);
void TouchTranslateMove(void *inst, VhToolEvent *event);
void TouchTranslateUp(void *inst, VhToolEvent *event);
int TouchTranslateCount(void *inst, VhToolEvent *event);
int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int TouchTranslateStart(void *inst, VhToolEvent *event);
int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index);
int TouchTranslateDirty(void *inst);
void TouchTranslateEvent(void *inst, int code);
VhXPanelID TouchTranslatePanel(void *inst);
int TouchTranslateTest(void *inst);
const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit);
void TouchTranslateEnd(void *inst, int keep);
void *TouchTranslateGet(void *inst, unsigned long id);
int TouchTranslateSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    &stInstData, sizeof stInstData, stInstData.version, &stInstData.testCode, &stInstData.dirty,
    FRAME_NEEDS_OBJECTS, 0x1000000, FRAME_TOOL_VERSION, VH_TACT_NOTHING,
    true, // count, handle, start, adjust (the tool's handle callbacks)
    "VRK Translate Tool.", FRAME_EVENT_RESET,
    nullptr, // options and fixed fields into the record
    nullptr, // no drawing data
    nullptr, // event reset: default options
    nullptr, // end: options back into the option globals
    nullptr, // done: mesh data
    {TouchTranslateDone, TouchTranslateDraw, TouchTranslateHelp, TouchTranslateDirty, TouchTranslateCount, TouchTranslateHandle, TouchTranslateStart, TouchTranslateAdjust, TouchTranslateDown, TouchTranslateMove, TouchTranslateUp,
     TouchTranslateEvent, TouchTranslatePanel},
    TouchTranslateTest, TouchTranslateBuild, TouchTranslateEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Translate"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {PANEL_VERSION_ID, VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {0, nullptr},
};
ToolPanel stPanel = {panelCtl, panelDef, panelHint, panelHint, panelHint, panelLabelsJapanese, TouchTranslateGet, TouchTranslateSet, nullptr, nullptr};

void TouchTranslateDone(void *inst)
{
    finishTool(stFrame);
}

const char *TouchTranslateHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchTranslateDirty(void *inst)
{
    return answerDirty(stFrame);
}

void TouchTranslateEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchTranslatePanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchTranslateTest(void *inst)
{
    return answerTest(stFrame);
}

const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit);
    return nullptr;
}

void TouchTranslateEnd(void *inst, int keep)
{
    endToolStroke(stFrame);
}

void *TouchTranslateGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int TouchTranslateSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void TouchTranslateDraw(void *inst, VhWireDraw *draw)
{
}

int TouchTranslateDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void TouchTranslateMove(void *inst, VhToolEvent *event)
{
}

void TouchTranslateUp(void *inst, VhToolEvent *event)
{
}

// Handle callbacks: no handles yet.
int TouchTranslateCount(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    return index + 1;
}

int TouchTranslateStart(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index)
{
    return index;
}

} // namespace translate_tool

extern "C" int VRKTranslateActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(translate_tool::stFrame, version, global, local);
}
