// Strapcut: cuts lengthwise the band of quads running through two selected
// adjacent quads.
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"

namespace strapcut_tool {

// The tool's single instance record, handed to the host as the instance.
// The tool's options come first and its band records after them as the tool
// grows; the frame fields close the record.
struct StrapcutToolState {
    char version[FRAME_VERSION_CHARS];
    int testCode; // pending action code (VH_TACT_*)
    int dirty;    // a redraw is pending
    int noBand;   // the last band search found nothing; selects the help text
};

StrapcutToolState stInstData;

void StrapcutDone(void *inst);
const char *StrapcutHelp(void *inst, VhToolEvent *event);
void StrapcutDraw(void *inst, VhWireDraw *draw);
int StrapcutDown(void *inst, VhToolEvent *event);
void StrapcutMove(void *inst, VhToolEvent *event);
void StrapcutUp(void *inst, VhToolEvent *event);
int StrapcutDirty(void *inst);
void StrapcutEvent(void *inst, int code);
VhXPanelID StrapcutPanel(void *inst);
int StrapcutTest(void *inst);
const char *StrapcutBuild(void *inst, VhMeshEditOp *edit);
void StrapcutEnd(void *inst, int keep);
void *StrapcutGet(void *inst, unsigned long id);
int StrapcutSet(void *inst, unsigned long id, void *value);

// Strapcut starts with an update pending, so the host cuts at once.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_OBJECTS,
    .testHighBits = 0x1000000,
    .version = 1.2,
    .helpText = nullptr, // by the no-band flag and the language
    .eventRule = FRAME_EVENT_RESET_DROP_REJECT,
    .firstTestCode = VH_TACT_UPDATE,
    .funcs = {
        .done = StrapcutDone,
        .draw = StrapcutDraw,
        .help = StrapcutHelp,
        .dirty = StrapcutDirty,
        .count = nullptr,
        .handle = nullptr,
        .start = nullptr,
        .adjust = nullptr,
        .down = StrapcutDown,
        .move = StrapcutMove,
        .up = StrapcutUp,
        .event = StrapcutEvent,
        .panel = StrapcutPanel,
    },
    .test = StrapcutTest,
    .build = StrapcutBuild,
    .end = StrapcutEnd,
};

const char *const helpNoBand = "Please select 2 adjacent quads sharing a single edge and start the tool.";
const char *const helpNoBandJapanese = VRK_JP("２つの隣接する四角ポリゴンを選択してからツールを実行してください。", "\x82\x51\x82\xC2\x82\xCC\x97\xD7\x90\xDA\x82\xB7\x82\xE9\x8E\x6C\x8A\x70\x83\x7C\x83\x8A\x83\x53\x83\x93\x82\xF0\x91\x49\x91\xF0\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x83\x63\x81\x5B\x83\x8B\x82\xF0\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42");
const char *const helpDrag = "Click and drag to adjust Percentage. Right click and drag for Max Length adjustment.";
const char *const helpDragJapanese =
    VRK_JP("クリック＆ドラッグで割合を調節できます。また、右クリック＆ドラッグで最大幅長を調節することもできます。", "\x83\x4E\x83\x8A\x83\x62\x83\x4E\x81\x95\x83\x68\x83\x89\x83\x62\x83\x4F\x82\xC5\x8A\x84\x8D\x87\x82\xF0\x92\xB2\x90\xDF\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x42\x82\xDC\x82\xBD\x81\x41\x89\x45\x83\x4E\x83\x8A\x83\x62\x83\x4E\x81\x95\x83\x68\x83\x89\x83\x62\x83\x4F\x82\xC5\x8D\xC5\x91\xE5\x95\x9D\x92\xB7\x82\xF0\x92\xB2\x90\xDF\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xE0\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x42");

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
    VH_XPH_LABEL, 0, VRK_HINT_PTR("Strapcut"),
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("Strapcut"),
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
    .get = StrapcutGet,
    .set = StrapcutSet,
};

void StrapcutDone(void *inst)
{
    finishTool(stFrame);
}

const char *StrapcutHelp(void *inst, VhToolEvent *event)
{
    bool japanese = isJapaneseHost();
    if (stInstData.noBand) return japanese ? helpNoBandJapanese : helpNoBand;
    return japanese ? helpDragJapanese : helpDrag;
}

int StrapcutDirty(void *inst)
{
    return answerDirty(stFrame);
}

void StrapcutEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID StrapcutPanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int StrapcutTest(void *inst)
{
    return answerTest(stFrame);
}

const char *StrapcutBuild(void *inst, VhMeshEditOp *edit)
{
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    return nullptr;
}

void StrapcutEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *StrapcutGet(void *inst, unsigned long id)
{
    if (id == PANEL_VERSION_ID) return stInstData.version;
    return nullptr;
}

int StrapcutSet(void *inst, unsigned long id, void *value)
{
    // The version text is read-only.
    return id == PANEL_VERSION_ID ? 1 : 0;
}

// Stroke callbacks: the tool's pick and drag join them with its own work.
// Until then a press asks for nothing and draws nothing.
void StrapcutDraw(void *inst, VhWireDraw *draw)
{
}

int StrapcutDown(void *inst, VhToolEvent *event)
{
    return 1;
}

void StrapcutMove(void *inst, VhToolEvent *event)
{
}

void StrapcutUp(void *inst, VhToolEvent *event)
{
}

} // namespace strapcut_tool

extern "C" int StrapcutActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(strapcut_tool::stFrame, version, global, local);
}
