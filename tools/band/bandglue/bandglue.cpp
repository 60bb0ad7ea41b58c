// VRK BandGlue: removes edge loops running through bands and joins their polygons.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace bandglue_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct BandGlueToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

BandGlueToolState stInstData;

void BandGlueTouchDone(void *inst);
const char *BandGlueTouchHelp(void *inst, VhToolEvent *event);
void BandGlueTouchDraw(void *inst, VhWireDraw *draw);
int BandGlueTouchDown(void *inst, VhToolEvent *event);
void BandGlueTouchMove(void *inst, VhToolEvent *event);
void BandGlueTouchUp(void *inst, VhToolEvent *event);
int BandGlueTouchDirty(void *inst);
void BandGlueTouchEvent(void *inst, int code);
VhXPanelID BandGlueTouchPanel(void *inst);
int BandGlueTouchTest(void *inst);
const char *BandGlueTouchBuild(void *inst, VhMeshEditOp *edit);
void BandGlueTouchEnd(void *inst, int keep);
void *BandGlueTouchGet(void *inst, unsigned long id);
int BandGlueTouchSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK BandGlue Tool.",
    .funcs = {
        .done = BandGlueTouchDone,
        .draw = BandGlueTouchDraw,
        .help = BandGlueTouchHelp,
        .dirty = BandGlueTouchDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = BandGlueTouchDown,
        .move = BandGlueTouchMove,
        .up = BandGlueTouchUp,
        .event = BandGlueTouchEvent,
        .panel = BandGlueTouchPanel,
    },
    .test = BandGlueTouchTest,
    .build = BandGlueTouchBuild,
    .end = BandGlueTouchEnd,
};

// Panel: the version row; the tool's own rows join it. The hints have no
// Japanese form.
VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {},
};
VhXPanelHint panelHint[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK BandGlue"),
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHint,
    .hint_japanese = panelHint,
    .labels_japanese = panelLabelsJapanese,
    .get = BandGlueTouchGet,
    .set = BandGlueTouchSet,
};

void BandGlueTouchDone(void *inst)
{
    finishTool(stFrame);
}

const char *BandGlueTouchHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int BandGlueTouchDirty(void *inst)
{
    return answerDirty(stFrame);
}

void BandGlueTouchEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID BandGlueTouchPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int BandGlueTouchTest(void *inst)
{
    return answerTest(stFrame);
}

const char *BandGlueTouchBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void BandGlueTouchEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *BandGlueTouchGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int BandGlueTouchSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void BandGlueTouchDraw(void *inst, VhWireDraw *draw)
{
}

int BandGlueTouchDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void BandGlueTouchMove(void *inst, VhToolEvent *event)
{
}

void BandGlueTouchUp(void *inst, VhToolEvent *event)
{
}

} // namespace bandglue_tool

extern "C" int VRKBandGlueActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(bandglue_tool::stFrame, version, global, local);
}
