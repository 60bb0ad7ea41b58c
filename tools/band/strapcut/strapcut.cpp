// Strapcut: cuts lengthwise the band of quads running through two selected
// adjacent quads, at once on activation. The cut lies at the same fraction
// of every rung (Type Percent) or the same distance along it (Type
// Uniform), measured from the rungs' start (Direction Left) or end (Right).
// A left drag changes Percentage, a right drag Max Length, and every change
// cuts the band again; UV, Edge Weight, RGBA and RGB values are carried.
//
// This file: the activation, the panel and the callbacks.
#include <math.h>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "tools/band/strapcut/strapcut.h"

namespace strapcut_tool {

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

namespace {

constexpr unsigned long kIdPercent = 0x8002;
constexpr unsigned long kIdMaxLength = 0x8003;
constexpr unsigned long kIdAutoSetting = 0x8004;
constexpr unsigned long kIdType = 0x8005;
constexpr unsigned long kIdInterpolation = 0x8006;
constexpr unsigned long kIdDirection = 0x8007;

// Limits of the options, from the option table.
constexpr double kPercentMin = optionMinimum(&exPercent_Strapcut);
constexpr double kPercentMax = optionMaximum(&exPercent_Strapcut);
constexpr double kMaxLengthMin = optionMinimum(&exMaxLength_Strapcut);
constexpr double kMaxLengthMax = optionMaximum(&exMaxLength_Strapcut);

// A value brought into min..max; a value that is not a number takes the
// fallback (the option's default).
double clampReal(double value, double min, double max, double fallback)
{
    if (isnan(value)) return fallback;
    return value < min ? min : value > max ? max : value;
}

// A choice outside its list takes the option's default.
int clampChoice(int value, int last, int fallback) { return value >= 0 && value <= last ? value : fallback; }

void loadRecord(void)
{
    StrapcutToolState &s = stInstData;
    s.percent = exPercent_Strapcut;
    s.maxLength = exMaxLength_Strapcut;
    s.autoSetting = exAutoMaxLen_Strapcut;
    s.type = exCuttingType_Strapcut;
    s.interpolation = exInterpolation_Strapcut;
    s.direction = exDirection_Strapcut;
}

void storeOptions(void)
{
    const StrapcutToolState &s = stInstData;
    exPercent_Strapcut = s.percent;
    exMaxLength_Strapcut = s.maxLength;
    exAutoMaxLen_Strapcut = s.autoSetting;
    exCuttingType_Strapcut = s.type;
    exInterpolation_Strapcut = s.interpolation;
    exDirection_Strapcut = s.direction;
}

// Event reset: the defaults into the option globals and the record.
void resetOptions(void)
{
    exPercent_Strapcut = optionDefault(&exPercent_Strapcut);
    exMaxLength_Strapcut = optionDefault(&exMaxLength_Strapcut);
    exAutoMaxLen_Strapcut = optionDefault(&exAutoMaxLen_Strapcut);
    exCuttingType_Strapcut = optionDefault(&exCuttingType_Strapcut);
    exInterpolation_Strapcut = optionDefault(&exInterpolation_Strapcut);
    exDirection_Strapcut = optionDefault(&exDirection_Strapcut);
    loadRecord();
}

// Event reset, after the options: the band is forgotten and searched again
// by the cut the reset asks for.
void resetStroke(void)
{
    StrapcutToolState &s = stInstData;
    s.testCode = VH_TACT_UPDATE;
    s.dirty = 1;
    s.bandBuilt = 0;
    s.noBand = 0;
    clearMeshData(&s);
}

// End, kept or not: the band is forgotten.
void freeStrokeData(int)
{
    StrapcutToolState &s = stInstData;
    s.bandBuilt = 0;
    s.noBand = 0;
    s.dirty = 0;
    clearMeshData(&s);
}

void freeToolData(void)
{
    StrapcutToolState &s = stInstData;
    s.bandBuilt = 0;
    s.noBand = 0;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 0;
    destroyMeshData(&s);
}

// A new activation zeroes the record: what an earlier one left goes first.
void releaseRecord(void) { destroyMeshData(&stInstData); }

} // namespace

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
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .resetStroke = resetStroke,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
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
const char *const helpNoBandJapanese = VRK_JP(
    "２つの隣接する四角ポリゴンを選択してからツールを実行してください。",
    "\x82\x51\x82\xC2\x82\xCC\x97\xD7\x90\xDA\x82\xB7\x82\xE9\x8E\x6C\x8A\x70\x83\x7C\x83\x8A\x83\x53\x83\x93\x82\xF0\x91\x49\x91\xF0\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x83\x63\x81\x5B\x83\x8B\x82\xF0\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42");
const char *const helpDrag = "Click and drag to adjust Percentage. Right click and drag for Max Length adjustment.";
const char *const helpDragJapanese = VRK_JP(
    "クリック＆ドラッグで割合を調節できます。また、右クリック＆ドラッグで最大幅長を調節することもできます。",
    "\x83\x4E\x83\x8A\x83\x62\x83\x4E\x81\x95\x83\x68\x83\x89\x83\x62\x83\x4F\x82\xC5\x8A\x84\x8D\x87\x82\xF0\x92\xB2\x90\xDF\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x42\x82\xDC\x82\xBD\x81\x41\x89\x45\x83\x4E\x83\x8A\x83\x62\x83\x4E\x81\x95\x83\x68\x83\x89\x83\x62\x83\x4F\x82\xC5\x8D\xC5\x91\xE5\x95\x9D\x92\xB7\x82\xF0\x92\xB2\x90\xDF\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xE0\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x42");

// Panel.
const char *typeList_En[] = {"Percent", "Uniform", nullptr};
const char *typeList_Jp[] = {
    VRK_JP("割合", "\x8A\x84\x8D\x87"),
    VRK_JP("均一", "\x8B\xCF\x88\xEA"),
    nullptr,
};
const char *interpolationList_En[] = {"Linear", "Smooth", nullptr};
const char *interpolationList_Jp[] = {
    VRK_JP("線形", "\x90\xFC\x8C\x60"),
    VRK_JP("スムーズ", "\x83\x58\x83\x80\x81\x5B\x83\x59"),
    nullptr,
};
const char *directionList_En[] = {"Left", "Right", nullptr};
const char *directionList_Jp[] = {
    VRK_JP("左", "\x8D\xB6"),
    VRK_JP("右", "\x89\x45"),
    nullptr,
};
// Max Length and Auto Setting are enabled only while Type is Uniform.
int pop1_enable[] = {0, 1};

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdPercent, .label = "Percentage", .kind = "percent"},
    {.id = kIdMaxLength, .label = "Max Length", .kind = "distance"},
    {.id = kIdAutoSetting, .label = "Auto Setting", .kind = "iBoolean"},
    {.id = kIdType, .label = "Type", .kind = "iChoice"},
    {.id = kIdInterpolation, .label = "Interpolation", .kind = "iChoice"},
    {.id = kIdDirection, .label = "Direction", .kind = "iChoice"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdPercent, .label = "Percentage", .type = "percent"},
    {.id = kIdMaxLength, .label = "Max Length", .type = "distance"},
    {.id = kIdAutoSetting, .label = "Auto Setting", .type = "integer"},
    {.id = kIdType, .label = "Type", .type = "integer"},
    {.id = kIdInterpolation, .label = "Interpolation", .type = "integer"},
    {.id = kIdDirection, .label = "Direction", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("Strapcut"),
    VH_XPH_MIN,
    kIdPercent,
    (VhXPanelHint)kPercentMin,
    VH_XPH_MAX,
    kIdPercent,
    (VhXPanelHint)kPercentMax,
    VH_XPH_MIN,
    kIdMaxLength,
    (VhXPanelHint)kMaxLengthMin,
    VH_XPH_MAX,
    kIdMaxLength,
    (VhXPanelHint)kMaxLengthMax,
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(typeList_En),
    VH_XPH_STRLIST,
    kIdInterpolation,
    VRK_HINT_PTR(interpolationList_En),
    VH_XPH_STRLIST,
    kIdDirection,
    VRK_HINT_PTR(directionList_En),
    VH_XPH_ENABLEMAP,
    kIdType,
    VRK_HINT_PTR(pop1_enable),
    kIdMaxLength,
    kIdAutoSetting,
    0,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdAutoSetting,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("Strapcut"),
    VH_XPH_MIN,
    kIdPercent,
    (VhXPanelHint)kPercentMin,
    VH_XPH_MAX,
    kIdPercent,
    (VhXPanelHint)kPercentMax,
    VH_XPH_MIN,
    kIdMaxLength,
    (VhXPanelHint)kMaxLengthMin,
    VH_XPH_MAX,
    kIdMaxLength,
    (VhXPanelHint)kMaxLengthMax,
    VH_XPH_STRLIST,
    kIdType,
    VRK_HINT_PTR(typeList_Jp),
    VH_XPH_STRLIST,
    kIdInterpolation,
    VRK_HINT_PTR(interpolationList_Jp),
    VH_XPH_STRLIST,
    kIdDirection,
    VRK_HINT_PTR(directionList_Jp),
    VH_XPH_ENABLEMAP,
    kIdType,
    VRK_HINT_PTR(pop1_enable),
    kIdMaxLength,
    kIdAutoSetting,
    0,
    VH_XPH_DIVADD,
    PANEL_VERSION_ID,
    kIdAutoSetting,
    0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdPercent, .label = VRK_JP("割合", "\x8A\x84\x8D\x87")},
    {.id = kIdMaxLength, .label = VRK_JP("最大幅長", "\x8D\xC5\x91\xE5\x95\x9D\x92\xB7")},
    {.id = kIdAutoSetting, .label = VRK_JP("自動設定", "\x8E\xA9\x93\xAE\x90\xDD\x92\xE8")},
    {.id = kIdType, .label = VRK_JP("分割幅", "\x95\xAA\x8A\x84\x95\x9D")},
    {.id = kIdInterpolation, .label = VRK_JP("補間", "\x95\xE2\x8A\xD4")},
    {.id = kIdDirection, .label = VRK_JP("方向", "\x95\xFB\x8C\xFC")},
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

void StrapcutDone(void *inst) { finishTool(stFrame); }

const char *StrapcutHelp(void *inst, VhToolEvent *event)
{
    bool japanese = isJapaneseHost();
    if (stInstData.noBand) return japanese ? helpNoBandJapanese : helpNoBand;
    return japanese ? helpDragJapanese : helpDrag;
}

int StrapcutDirty(void *inst) { return answerDirty(stFrame); }

void StrapcutEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID StrapcutPanel(void *inst) { return buildToolPanel(stPanel); }

int StrapcutTest(void *inst) { return answerTest(stFrame); }

const char *StrapcutBuild(void *inst, VhMeshEditOp *edit)
{
    StrapcutToolState &s = stInstData;
    s.edit = edit;
    buildStrapcut(&s, edit);
    s.edit = nullptr;
    return nullptr;
}

void StrapcutEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void *StrapcutGet(void *inst, unsigned long id)
{
    StrapcutToolState &s = stInstData;
    switch (id) {
    case PANEL_VERSION_ID: return s.version;
    case kIdPercent: return &s.percent;
    case kIdMaxLength: return &s.maxLength;
    case kIdAutoSetting: return &s.autoSetting;
    case kIdType: return &s.type;
    case kIdInterpolation: return &s.interpolation;
    case kIdDirection: return &s.direction;
    default: return nullptr;
    }
}

// Percentage and Max Length are clamped to their ranges (a value that is not
// a number takes the default); a choice outside its list takes its default.
// Every change asks for a new cut.
int StrapcutSet(void *inst, unsigned long id, void *value)
{
    StrapcutToolState &s = stInstData;
    const double real = id == kIdPercent || id == kIdMaxLength ? *static_cast<const double *>(value) : 0.0;
    const int choice = id >= kIdAutoSetting && id <= kIdDirection ? *static_cast<const int *>(value) : 0;
    switch (id) {
    case PANEL_VERSION_ID: break; // read-only
    case kIdPercent: s.percent = clampReal(real, kPercentMin, kPercentMax, optionDefault(&exPercent_Strapcut)); break;
    case kIdMaxLength:
        s.maxLength = clampReal(real, kMaxLengthMin, kMaxLengthMax, optionDefault(&exMaxLength_Strapcut));
        break;
    case kIdAutoSetting: s.autoSetting = choice != 0; break;
    case kIdType:
        s.type = clampChoice(choice, optionMaximum(&exCuttingType_Strapcut), optionDefault(&exCuttingType_Strapcut));
        break;
    case kIdInterpolation:
        s.interpolation =
            clampChoice(choice, optionMaximum(&exInterpolation_Strapcut), optionDefault(&exInterpolation_Strapcut));
        break;
    case kIdDirection:
        s.direction = clampChoice(choice, optionMaximum(&exDirection_Strapcut), optionDefault(&exDirection_Strapcut));
        break;
    default: return 0;
    }
    storeOptions();
    s.testCode = VH_TACT_UPDATE;
    return 1;
}

// A press starts a drag of Percentage (left) or Max Length (right) from
// their values now and asks for a cut.
int StrapcutDown(void *inst, VhToolEvent *event)
{
    StrapcutToolState &s = stInstData;
    s.rightDrag = (event->flags & VH_EVF_ALTERNATE) != 0;
    s.percentAtPress = s.percent;
    s.maxLengthAtPress = s.maxLength;
    if (s.maxLength > 0) {
        s.maxLengthStep = kMaxLengthStepShare * s.maxLength;
    } else {
        s.maxLengthAtPress = 0;
        s.maxLengthStep = kMaxLengthFallbackStep;
    }
    s.testCode = VH_TACT_UPDATE;
    return 1;
}

// A drag step changes the option by the horizontal pixels since the press;
// taken only while no redraw or build is pending.
void StrapcutMove(void *inst, VhToolEvent *event)
{
    StrapcutToolState &s = stInstData;
    if (s.dirty || s.testCode != VH_TACT_NOTHING) return;
    if (s.rightDrag)
        s.maxLength = clampReal(s.maxLengthAtPress + event->dx * s.maxLengthStep, kMaxLengthMin, kMaxLengthMax,
                                s.maxLengthAtPress);
    else
        s.percent =
            clampReal(s.percentAtPress + event->dx * kPercentPerPixel, kPercentMin, kPercentMax, s.percentAtPress);
    exPercent_Strapcut = s.percent;
    exMaxLength_Strapcut = s.maxLength;
    s.testCode = VH_TACT_UPDATE;
}

void StrapcutUp(void *inst, VhToolEvent *event) {}

// Nothing is drawn: the cut is shown by the host's edit.
void StrapcutDraw(void *inst, VhWireDraw *draw) { stInstData.dirty = 0; }

} // namespace strapcut_tool

extern "C" int StrapcutActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(strapcut_tool::stFrame, version, global, local);
}
