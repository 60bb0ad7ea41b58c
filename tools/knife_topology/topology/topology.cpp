// VRK Topology: builds new polygons from strokes drawn over the background mesh.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace topology_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct TopologyToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

TopologyToolState stInstData;

void SketchMeshDone(void *inst);
const char *SketchMeshHelp(void *inst, VhToolEvent *event);
void SketchMeshDraw(void *inst, VhWireDraw *draw);
int SketchMeshDown(void *inst, VhToolEvent *event);
void SketchMeshMove(void *inst, VhToolEvent *event);
void SketchMeshUp(void *inst, VhToolEvent *event);
int SketchMeshCount(void *inst, VhToolEvent *event);
int SketchMeshHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int SketchMeshStart(void *inst, VhToolEvent *event);
int SketchMeshAdjust(void *inst, VhToolEvent *event, int index);
int SketchMeshDirty(void *inst);
void SketchMeshEvent(void *inst, int code);
VhXPanelID SketchMeshPanel(void *inst);
int SketchMeshTest(void *inst);
const char *SketchMeshBuild(void *inst, VhMeshEditOp *edit);
void SketchMeshEnd(void *inst, int keep);
void *SketchMeshGet(void *inst, unsigned long id);
int SketchMeshSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_SURFACES,
    .testHighBits = 0x30B0000,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Topology Tool.",
    .eventRule = FRAME_EVENT_RESET_DROP_REJECT,
    .handleSlots = true,
    .funcs = {
        .done = SketchMeshDone,
        .draw = SketchMeshDraw,
        .help = SketchMeshHelp,
        .dirty = SketchMeshDirty,
        .count = SketchMeshCount,
        .handle = SketchMeshHandle,
        .start = SketchMeshStart,
        .adjust = SketchMeshAdjust,
        .down = SketchMeshDown,
        .move = SketchMeshMove,
        .up = SketchMeshUp,
        .event = SketchMeshEvent,
        .panel = SketchMeshPanel,
    },
    .test = SketchMeshTest,
    .build = SketchMeshBuild,
    .end = SketchMeshEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Topology"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Topology"),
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
    .get = SketchMeshGet,
    .set = SketchMeshSet,
};

void SketchMeshDone(void *inst)
{
    finishTool(stFrame);
}

const char *SketchMeshHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int SketchMeshDirty(void *inst)
{
    return answerDirty(stFrame);
}

void SketchMeshEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID SketchMeshPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int SketchMeshTest(void *inst)
{
    return answerTest(stFrame);
}

const char *SketchMeshBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void SketchMeshEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *SketchMeshGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int SketchMeshSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void SketchMeshDraw(void *inst, VhWireDraw *draw)
{
}

int SketchMeshDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void SketchMeshMove(void *inst, VhToolEvent *event)
{
}

void SketchMeshUp(void *inst, VhToolEvent *event)
{
}

// Handle callbacks: no handles yet.
int SketchMeshCount(void *inst, VhToolEvent *event)
{
    return 0;
}

int SketchMeshHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    return index + 1;
}

int SketchMeshStart(void *inst, VhToolEvent *event)
{
    return 0;
}

int SketchMeshAdjust(void *inst, VhToolEvent *event, int index)
{
    return index;
}

} // namespace topology_tool

extern "C" int VRKTopologyActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(topology_tool::stFrame, version, global, local);
}
