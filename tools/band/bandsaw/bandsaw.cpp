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
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK BandSaw Tool.",
    .handleSlots = true,
    .funcs = {
        .done = TouchBandSawDone,
        .draw = TouchBandSawDraw,
        .help = TouchBandSawHelp,
        .dirty = TouchBandSawDirty,
        .count = TouchBandSawCount,
        .handle = TouchBandSawHandle,
        .start = TouchBandSawStart,
        .adjust = TouchBandSawAdjust,
        .down = TouchBandSawDown,
        .move = TouchBandSawMove,
        .up = TouchBandSawUp,
        .event = TouchBandSawEvent,
        .panel = TouchBandSawPanel,
    },
    .test = TouchBandSawTest,
    .build = TouchBandSawBuild,
    .end = TouchBandSawEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK BandSaw"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK BandSaw"),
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
    .get = TouchBandSawGet,
    .set = TouchBandSawSet,
};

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
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void TouchBandSawEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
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
