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
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x3000000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Add Points Tool.",
    .funcs = {
        .done = AddPointsDone,
        .draw = AddPointsDraw,
        .help = AddPointsHelp,
        .dirty = AddPointsDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = AddPointsDown,
        .move = AddPointsMove,
        .up = AddPointsUp,
        .event = AddPointsEvent,
        .panel = AddPointsPanel,
    },
    .test = AddPointsTest,
    .build = AddPointsBuild,
    .end = AddPointsEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Add Points"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Add Points"),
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
    .get = AddPointsGet,
    .set = AddPointsSet,
};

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
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void AddPointsEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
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
