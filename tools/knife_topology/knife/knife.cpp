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
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_SURFACES | FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Knife Tool.",
    .funcs = {
        .done = VRKKnifeDone,
        .draw = VRKKnifeDraw,
        .help = VRKKnifeHelp,
        .dirty = VRKKnifeDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = VRKKnifeDown,
        .move = VRKKnifeMove,
        .up = VRKKnifeUp,
        .event = VRKKnifeEvent,
        .panel = VRKKnifePanel,
    },
    .test = VRKKnifeTest,
    .build = VRKKnifeBuild,
    .end = VRKKnifeEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Knife"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Knife"),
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
    .get = VRKKnifeGet,
    .set = VRKKnifeSet,
};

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
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void VRKKnifeEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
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
