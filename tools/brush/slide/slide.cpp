// VRK Slide: slides the points under the brush along the surface.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace slide_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its stroke and mesh records after them
// as the tool grows; the frame fields close the record.
struct SlideToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
};

SlideToolState stInstData;

void SlideDone(void *inst);
const char *SlideHelp(void *inst, VhToolEvent *event);
void SlideDraw(void *inst, VhWireDraw *draw);
int SlideDown(void *inst, VhToolEvent *event);
void SlideMove(void *inst, VhToolEvent *event);
void SlideUp(void *inst, VhToolEvent *event);
int SlideDirty(void *inst);
void SlideEvent(void *inst, int code);
VhXPanelID SlidePanel(void *inst);
int SlideTest(void *inst);
const char *SlideBuild(void *inst, VhMeshEditOp *edit);
void SlideEnd(void *inst, int keep);
void *SlideGet(void *inst, unsigned long id);
int SlideSet(void *inst, unsigned long id, void *value);

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY,
    .testHighBits = 0x1000000,
    .version = 1.08f, // single-precision version, same text
    .helpText = "VRK Slide Tool.",
    .funcs = {
        .done = SlideDone,
        .draw = SlideDraw,
        .help = SlideHelp,
        .dirty = SlideDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = SlideDown,
        .move = SlideMove,
        .up = SlideUp,
        .event = SlideEvent,
        .panel = SlidePanel,
    },
    .test = SlideTest,
    .build = SlideBuild,
    .end = SlideEnd,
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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Slide"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Slide"),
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
    .get = SlideGet,
    .set = SlideSet,
};

void SlideDone(void *inst)
{
    finishTool(stFrame);
}

const char *SlideHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int SlideDirty(void *inst)
{
    return answerDirty(stFrame);
}

void SlideEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID SlidePanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int SlideTest(void *inst)
{
    return answerTest(stFrame);
}

const char *SlideBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void SlideEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *SlideGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int SlideSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void SlideDraw(void *inst, VhWireDraw *draw)
{
}

int SlideDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void SlideMove(void *inst, VhToolEvent *event)
{
}

void SlideUp(void *inst, VhToolEvent *event)
{
}

} // namespace slide_tool

extern "C" int VRKSlideActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(slide_tool::stFrame, version, global, local);
}
