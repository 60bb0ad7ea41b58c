// Activation and callback frame of the fifteen tools, driven directly with a
// fake global function, a fake XPanel recorder and a fake edit operation.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "vh_host.h"

namespace {

// Short names for the frame's service flags, so each row of the tool table below stays on one
// line.
enum : unsigned { SQ = FRAME_NEEDS_STATEQUERY, SURF = FRAME_NEEDS_SURFACES, OBJ = FRAME_NEEDS_OBJECTS };

// One tool as the tests expect it. The test code right after activation is highBits | firstTest,
// and after a build or end it falls back to highBits. services names the host services activation
// must ask for, version is the text the panel's version control answers, and title is the label
// hint.
struct ToolCase {
    const char *name;
    VhActivateFunc *activate;
    unsigned services;
    int highBits;
    int firstTest;
    const char *version;
    const char *help; // English help right after activation
    const char *title;
    bool dropRejects; // event code 0 rejects the pending edit
    bool ignoresEvents;
};

// Kept apart because the help test compares against it, and a Japanese form is expected for
// another language.
const char *const strapcutDragHelp =
    "Click and drag to adjust Percentage. Right click and drag for Max Length adjustment.";

// Several tests pick rows by index (0 Slide, 4 Translate, 7 Merge, 14 Strapcut), so reordering or
// inserting rows breaks them. Strapcut is the only row whose firstTest is not zero.
const ToolCase tools[] = {
    {"Slide", VRKSlideActivate, SQ, 0x1000000, 0, "1.08", "VRK Slide Tool.", "VRK Slide", false, false},
    {"Grab", VRKGrabActivate, SQ, 0x1000000, 0, "1.08", "VRK Grab Tool", "VRK Grab", false, false},
    {"Smooth", VRKSmoothActivate, SQ, 0x1000000, 0, "1.08", "VRK Smooth Tool.", "VRK Smooth", false, false},
    {"PushPull", VRKPushPullActivate, SQ, 0x1000000, 0, "1.08", "VRK Push/Pull Tool.", "VRK Push Pull", false, false},
    {"Translate", VRKTranslateActivate, OBJ, 0x1000000, 0, "1.08", "VRK Translate Tool.", "VRK Translate", false,
     false},
    {"AddPoints", VRKAddPointsActivate, OBJ, 0x3000000, 0, "1.08", "VRK Add Points Tool.", "VRK Add Points", false,
     false},
    {"Split", VRKSplitActivate, OBJ, 0x3000000, 0, "1.08", "VRK Split Tool.", "VRK Split", false, false},
    {"Merge", VRKMergeActivate, OBJ, 0x1000000, 0, "1.08", "VRK Merge Tool", "VRK Merge", false, true},
    {"Extend", VRKExtendActivate, OBJ, 0x4000000, 0, "1.08", "VRK Extend Tool.", "VRK Extend Tool", false, false},
    {"Unweld", VRKUnweldActivate, OBJ, 0x4000000, 0, "1.08", "VRK Unweld Tool.", "VRK Unweld Tool", false, false},
    {"BandSaw", VRKBandSawActivate, SQ | OBJ, 0x1000000, 0, "1.08", "VRK BandSaw Tool.", "Vedoz UrorAve", false, false},
    {"BandGlue", VRKBandGlueActivate, SQ | OBJ, 0x1000000, 0, "1.08", "VRK BandGlue Tool.", "VRK BandGlue", false,
     false},
    {"Knife", VRKKnifeActivate, SQ | SURF | OBJ, 0x1000000, 0, "1.08", "VRK Knife Tool.", "VRK Knife", false, false},
    {"Topology", VRKTopologyActivate, SQ | SURF, 0x30B0000, 0, "1.08", "VRK Topology Tool.", "VRK Topology", true,
     false},
    {"Strapcut", StrapcutActivate, SQ | OBJ, 0x1000000, 1, "1.20", strapcutDragHelp, "Strapcut", true, false},
};

// ---- Fake host -----------------------------------------------------------

struct PanelCalls {
    // Records what the fake XPanel service was handed, so a test can inspect the controls, hints
    // and data descriptions a tool built. hintId starts at 99 so that a hint call with id 0 shows
    // up. failCreate makes create answer null.
    bool failCreate = false;
    int creates = 0, hints = 0, describes = 0;
    int createType = 0;
    VhXPanelControl *controls = nullptr;
    VhXPanelHint *hintList = nullptr;
    unsigned long hintId = 99;
    VhXPanelDataDesc *data = nullptr;
    VhXPanelGetFunc *get = nullptr;
    VhXPanelSetFunc *set = nullptr;
};

// build and language feed the number services. Any name in withheld answers null, so one missing
// service can be simulated at a time.
struct FakeHost {
    int build = 3211;
    int language = 1033;
    std::set<std::string> withheld;
    std::vector<std::string> asked;
    PanelCalls panel;
    VhXPanelFuncs xpanel{};
    VhStateQuery stateQuery{};
    VhObjectFuncs objects{};
    VhSurfaceFuncs surfaces{};
};

// Global because the host callbacks are plain function pointers with no context argument to reach
// a fixture.
FakeHost host;
// Only its address matters: it is the panel id the fake create hands back, and tests compare panel
// answers against it.
int panelToken;

VhXPanelID fakeCreate(int type, VhXPanelControl *controls)
{
    // The create is counted even when it fails, so a test can see that a panel was attempted.
    host.panel.creates++;
    host.panel.createType = type;
    host.panel.controls = controls;
    return host.panel.failCreate ? nullptr : &panelToken;
}

int fakeHint(VhXPanelID, unsigned long id, VhXPanelHint *hints)
{
    host.panel.hints++;
    host.panel.hintId = id;
    host.panel.hintList = hints;
    return 1;
}

int fakeDescribe(VhXPanelID, VhXPanelDataDesc *data, VhXPanelGetFunc *get, VhXPanelSetFunc *set)
{
    host.panel.describes++;
    host.panel.data = data;
    host.panel.get = get;
    host.panel.set = set;
    return 1;
}

// Every request is logged before withheld is consulted, so the order checks also see a service
// that was refused.
void *fakeGlobal(const char *name, int useMode)
{
    std::string service = name;
    host.asked.push_back(service);
    if (host.withheld.count(service)) return nullptr;
    // Product and locale numbers carry unrelated bits around the fields read.
    if (service == VH_PRODUCT_INFO) return (void *)(uintptr_t)(0x50000u | (unsigned)host.build << 4 | 0x7u);
    // The language sits in the low 16 bits, with 0x30000 set above it.
    if (service == VH_LOCALE_INFO) return (void *)(uintptr_t)(0x30000u | (unsigned)host.language);
    if (service == VH_XPANEL_SERVICE) return &host.xpanel;
    if (service == VH_STATEQUERY_OLD || service == VH_STATEQUERY_NEW) return &host.stateQuery;
    if (service == VH_OBJECTFUNCS_OLD || service == VH_OBJECTFUNCS_NEW) return &host.objects;
    if (service == VH_SURFACEFUNCS_OLD || service == VH_SURFACEFUNCS_NEW) return &host.surfaces;
    return nullptr;
}

// Clears the call records and reinstalls the three XPanel callbacks. The state query, object and
// surface tables stay zero-filled; only their addresses are compared.
void resetHost(int build, int language)
{
    host.build = build;
    host.language = language;
    host.withheld.clear();
    host.asked.clear();
    // Assigning a fresh PanelCalls also clears failCreate, so a failure set by one test never
    // reaches the next.
    host.panel = PanelCalls();
    host.xpanel.create = fakeCreate;
    host.xpanel.hint = fakeHint;
    host.xpanel.describe = fakeDescribe;
}

// Service names the tool asked for, in order, without the number services.
std::vector<std::string> servicesAsked()
{
    // Product, locale and directory requests are dropped, so the list can be compared exactly with
    // expectedServices.
    std::vector<std::string> out;
    for (const std::string &name : host.asked)
        if (name != VH_PRODUCT_INFO && name != VH_LOCALE_INFO && name != VH_DIRECTORY_INFO) out.push_back(name);
    return out;
}

std::vector<std::string> expectedServices(unsigned services, bool newer)
{
    // The order is fixed: XPanel first, then state query, surfaces, objects. The activation test
    // compares in order, so a tool that asks for the same services in another order fails it.
    std::vector<std::string> out = {VH_XPANEL_SERVICE};
    if (services & SQ) out.push_back(newer ? VH_STATEQUERY_NEW : VH_STATEQUERY_OLD);
    if (services & SURF) out.push_back(newer ? VH_SURFACEFUNCS_NEW : VH_SURFACEFUNCS_OLD);
    if (services & OBJ) out.push_back(newer ? VH_OBJECTFUNCS_NEW : VH_OBJECTFUNCS_OLD);
    return out;
}

// The host's tool record with its function table.
struct ToolRecord {
    // Activation writes the tool callbacks through record.tool, which the constructor points at
    // funcs, so tests read them back from funcs.
    VhToolFuncs funcs{};
    VhMeshEditToolRecord record{};
    ToolRecord() { record.tool = &funcs; }
};

int activate(const ToolCase &tool, ToolRecord &rec)
{
    // Always passes the current interface version and a null last argument.
    // WrongVersionTouchesNothing calls tool.activate itself to pass other versions.
    return tool.activate(VH_TOOL_INTERFACE_VERSION, fakeGlobal, &rec.record, nullptr);
}

// Edit operation whose done call is recorded.
struct DoneCall {
    // Fields start at -1 and null so that a done call passing 0 can be told apart from no call at
    // all.
    int calls = 0, error = -1, mode = -1;
    void *state = nullptr;
} doneCall;

void fakeDone(VhEditState state, int error, int mode)
{
    doneCall.calls++;
    doneCall.state = state;
    doneCall.error = error;
    doneCall.mode = mode;
}

// An empty foreground mesh for the builds that look at it.
int emptyCount(VhEditState, int, int) { return 0; }
// Scans visit nothing and counts answer 0, so builds that walk the foreground mesh find it empty.
int emptyPointScan(VhEditState, VhPointScanFunc *, void *, int) { return 0; }
int emptyPolyScan(VhEditState, VhPolyScanFunc *, void *, int) { return 0; }
// No vertex map can be selected: every lookup answers null.
VhVMapHandle noVMap(VhEditState, VhVMapHandle, uint32_t, const char *) { return nullptr; }

void fillEmptyMesh(VhMeshEditOp &edit)
{
    edit.pointCount = emptyCount;
    edit.polyCount = emptyCount;
    edit.pointScan = emptyPointScan;
    edit.polyScan = emptyPolyScan;
    edit.selectVMap = noVMap;
}

// Reads every global option into one vector of doubles, so a single comparison shows whether any
// option changed. The order only has to match between the two snapshots being compared.
std::vector<double> snapshotOptions()
{
    return {exDistance,
            (double)exResizeType,
            (double)exFalloffMode,
            (double)exUseBGMesh,
            (double)exBoolNoDepth,
            (double)exMethodType_Slide,
            (double)exBoolSmooth_Slide,
            (double)exSlider1_Slide,
            (double)exSlider2_Slide,
            (double)exMakeWrinkles_Slide,
            (double)exSSliderVal_Slide,
            (double)exWrnkSliderVal_Slide,
            (double)exOperation_Grab,
            (double)exSlider1_Grab,
            (double)exslider2_Grab,
            (double)exBoolMaintainSurf_Grab,
            (double)exSSliderVal_Grab,
            (double)exBoolFixNonDef_Grab,
            (double)exStrength_Smooth,
            (double)exBoolLockEdge_Smooth,
            (double)exBoolRelaxPoly_Smooth,
            (double)exOperation_PushPull,
            (double)exStrength_PushPull,
            (double)exMode_Translate,
            (double)exDisableBack_Translate,
            (double)exMode_AddPoints,
            (double)exBoolSafety_Split,
            (double)exCuttingType_BandSaw,
            (double)exInterpolation_BandSaw,
            (double)exMode_Knife,
            (double)exType_Knife,
            (double)exReduction_Knife,
            (double)exBoolTriangulation_Knife,
            (double)exType_Topology,
            exPercent_Strapcut,
            exMaxLength_Strapcut,
            (double)exAutoMaxLen_Strapcut,
            (double)exCuttingType_Strapcut,
            (double)exInterpolation_Strapcut,
            (double)exDirection_Strapcut,
            (double)exSurfIndex_Knife,
            (double)exSurfIndex_Topology};
}

// Shift-JIS bytes as UTF-8, through the C library's code page 932.
std::string fromShiftJis(const char *text)
{
    // If the C library lacks CP932 or the bytes do not convert, a marker text is returned instead
    // of failing, so the comparison prints a readable mismatch.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return "<no CP932>";
    // Sized at three output bytes per input byte plus four. A CP932 character takes one or two
    // bytes and needs at most three in UTF-8, so the buffer cannot run short.
    std::string in = text, out(in.size() * 3 + 4, '\0');
    char *src = &in[0], *dst = &out[0];
    size_t srcLeft = in.size(), dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == (size_t)-1) return "<bad Shift-JIS>";
    out.resize(out.size() - dstLeft);
    return out;
}

// ---- Activation ----------------------------------------------------------

TEST(Frame, ActivationFillsTheToolAtBothBuilds)
{
    // Build 3210 must ask for the old service names and 3211 for the new ones (expectedServices
    // switches at build > 3210).
    for (int build : {3210, 3211}) {
        for (const ToolCase &tool : tools) {
            SCOPED_TRACE(std::string(tool.name) + " build " + std::to_string(build));
            resetHost(build, 1033);
            ToolRecord rec;
            ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
            EXPECT_EQ(servicesAsked(), expectedServices(tool.services, build > 3210));
            // The global function and build number must be stored by activation itself, not only
            // read by it.
            EXPECT_EQ(GLB, fakeGlobal);
            EXPECT_EQ(stBuildNumber, build);

            void *inst = rec.record.instance;
            ASSERT_NE(inst, nullptr);
            const VhToolFuncs &f = rec.funcs;
            ASSERT_TRUE(f.done && f.help && f.dirty && f.event && f.panel);
            ASSERT_TRUE(rec.record.test && rec.record.build && rec.record.end);
            // Only Translate, BandSaw and Topology register handle callbacks.
            std::string name = tool.name;
            // The other tools must leave these four slots null.
            if (name != "Translate" && name != "BandSaw" && name != "Topology") {
                EXPECT_TRUE(!f.count && !f.handle && !f.start && !f.adjust);
            }

            // Right after activation only Strapcut adds a pending code (firstTest 1) to its high
            // bits.
            EXPECT_EQ(rec.record.test(inst), tool.highBits | tool.firstTest);
            EXPECT_EQ(f.dirty(inst), VH_DIRTY_REDRAW);
            EXPECT_STREQ(f.help(inst, nullptr), tool.help);

            ASSERT_EQ(f.panel(inst), &panelToken);
            // The version text must already answer after activation plus one panel call, with no
            // other calls between.
            EXPECT_STREQ(static_cast<const char *>(host.panel.get(inst, PANEL_VERSION_ID)), tool.version);
        }
    }
}

TEST(Frame, WrongVersionTouchesNothing)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        resetHost(3211, 1033);
        ToolRecord rec;
        // The record is preset with a marker, so any write by a rejected activation shows up.
        rec.record.instance = &panelToken;
        // Versions 0, 3 and 5 must all be refused before any service is requested.
        for (int version : {0, 3, 5})
            EXPECT_EQ(tool.activate(version, fakeGlobal, &rec.record, nullptr), VH_AFUNC_BADVERSION);
        EXPECT_TRUE(host.asked.empty());
        EXPECT_EQ(rec.record.instance, &panelToken);
        EXPECT_EQ(rec.funcs.done, nullptr);
        EXPECT_EQ(rec.record.test, nullptr);
    }
}

TEST(Frame, EachMissingServiceFailsActivation)
{
    for (const ToolCase &tool : tools) {
        for (int build : {3210, 3211}) {
            // Each expected service is withheld in turn, at both builds, so every request on each
            // tool's path is checked for a null answer.
            for (const std::string &missing : expectedServices(tool.services, build > 3210)) {
                SCOPED_TRACE(std::string(tool.name) + " without " + missing);
                resetHost(build, 1033);
                host.withheld = {missing};
                ToolRecord rec;
                EXPECT_EQ(activate(tool, rec), VH_AFUNC_BADGLOBAL);
                // The global function and build number are still set, while instance and test stay
                // null.
                EXPECT_EQ(GLB, fakeGlobal);
                EXPECT_EQ(stBuildNumber, build);
                EXPECT_EQ(rec.record.instance, nullptr);
                EXPECT_EQ(rec.record.test, nullptr);
            }
        }
    }
}

TEST(Frame, FailedActivationKeepsRecordAndServices)
{
    const ToolCase &strapcut = tools[14];
    resetHost(3211, 1033);
    ToolRecord rec;
    ASSERT_EQ(activate(strapcut, rec), VH_AFUNC_OK);
    VhMeshEditOp edit{};
    edit.done = fakeDone;
    fillEmptyMesh(edit);
    rec.record.build(rec.record.instance, &edit);
    // The build has closed the edit, so only the high bits remain.
    ASSERT_EQ(rec.record.test(rec.record.instance), 0x1000000);
    VhStateQuery *keptQuery = query;
    VhObjectFuncs *keptObjects = objfunc;

    host.withheld = {VH_OBJECTFUNCS_NEW};
    ToolRecord again;
    // Withholding the object services makes a second activation fail after the state query and
    // XPanel were fetched.
    EXPECT_EQ(activate(strapcut, again), VH_AFUNC_BADGLOBAL);
    // The first instance keeps its test code, and the stored service pointers stay those of the
    // successful activation.
    EXPECT_EQ(rec.record.test(rec.record.instance), 0x1000000); // not re-initialised
    EXPECT_EQ(query, keptQuery);
    EXPECT_EQ(objfunc, keptObjects);
    EXPECT_EQ(xpanf, &host.xpanel);
}

// ---- Callbacks -----------------------------------------------------------

TEST(Frame, BuildClosesTheEditAndEndClearsTheCode)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        resetHost(3211, 1033);
        ToolRecord rec;
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        void *inst = rec.record.instance;

        // Reset before each tool, so calls counted by one tool's build are never credited to the
        // next.
        doneCall = DoneCall();
        int state;
        VhMeshEditOp edit{};
        edit.state = &state;
        edit.done = fakeDone;
        fillEmptyMesh(edit);
        // The build answers null, closes the edit exactly once on the same state with error 0 and
        // mode 0, and clears the pending code.
        EXPECT_EQ(rec.record.build(inst, &edit), nullptr);
        EXPECT_EQ(doneCall.calls, 1);
        EXPECT_EQ(doneCall.state, &state);
        EXPECT_EQ(doneCall.error, 0);
        EXPECT_EQ(doneCall.mode, 0);
        EXPECT_EQ(rec.record.test(inst), tool.highBits);

        // Reactivating restores firstTest (for Strapcut), so that end's clearing can be seen.
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        rec.record.end(inst, 1);
        EXPECT_EQ(rec.record.test(inst), tool.highBits);
    }
}

TEST(Frame, EventCodes)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        resetHost(3211, 1033);
        ToolRecord rec;
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        void *inst = rec.record.instance;
        // Event codes 2, 7 and -1 must leave the test code as activation set it.
        for (int code : {2, 7, -1}) rec.funcs.event(inst, code);
        EXPECT_EQ(rec.record.test(inst), tool.highBits | tool.firstTest);
        rec.funcs.event(inst, VH_EVCODE_DROP);
        // Only tools with dropRejects turn a drop into a reject; the others keep their first test
        // code.
        EXPECT_EQ(rec.record.test(inst), tool.highBits | (tool.dropRejects ? VH_TACT_REJECT : tool.firstTest));
    }
}

TEST(Frame, MergeEndKeepsTheRedrawOnlyWhenKeeping)
{
    resetHost(3211, 1033);
    ToolRecord rec;
    ASSERT_EQ(activate(tools[7], rec), VH_AFUNC_OK);
    void *inst = rec.record.instance;
    // End with keep 1 leaves the redraw request, and end with 0 clears it.
    rec.record.end(inst, 1);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_REDRAW);
    rec.record.end(inst, 0);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_NONE);
    VhMeshEditOp edit{};
    edit.done = fakeDone;
    fillEmptyMesh(edit);
    // A build raises the redraw again, and done clears it while the test code keeps only the high
    // bits.
    rec.record.build(inst, &edit);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_REDRAW);
    rec.funcs.done(inst);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_NONE);
    EXPECT_EQ(rec.record.test(inst), 0x1000000);
}

TEST(Frame, TranslateEndDropsTheRedrawOnlyWithoutKeep)
{
    resetHost(3211, 1033);
    ToolRecord rec;
    ASSERT_EQ(activate(tools[4], rec), VH_AFUNC_OK);
    void *inst = rec.record.instance;
    rec.record.end(inst, 1);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_REDRAW);
    rec.record.end(inst, 0);
    EXPECT_EQ(rec.funcs.dirty(inst), VH_DIRTY_NONE);
}

TEST(Frame, StrapcutHelpFollowsTheLanguage)
{
    resetHost(3211, 1033);
    ToolRecord rec;
    ASSERT_EQ(activate(tools[14], rec), VH_AFUNC_OK);
    EXPECT_STREQ(rec.funcs.help(rec.record.instance, nullptr), strapcutDragHelp);
    // The language changes without reactivating, so the help text must follow the language at the
    // moment help is called.
    host.language = 1041;
    EXPECT_EQ(fromShiftJis(rec.funcs.help(rec.record.instance, nullptr)),
              "クリック＆ドラッグで割合を調節できます。また、右クリック＆ドラッグで最大幅長を調節することもできます。");
    // Only Strapcut's help has a Japanese form.
    ASSERT_EQ(activate(tools[0], rec), VH_AFUNC_OK);
    EXPECT_STREQ(rec.funcs.help(rec.record.instance, nullptr), "VRK Slide Tool.");
}

// A tool row of the frame's own, whose hooks log their calls.
struct LoggedTool {
    // Static because the hooks are lambdas without captures, turned into plain function pointers,
    // and so they can only reach a static log.
    static std::vector<std::string> log;
    int testCode = VH_TACT_UPDATE, dirty = 0;
    char version[FRAME_VERSION_CHARS] = "";

    // Builds a frame row around this object. Only the event rule varies, and there are no host
    // callbacks.
    ToolFrame row(FrameEventRule rule)
    {
        return {
            .instance = this,
            .instanceSize = sizeof *this,
            .versionText = version,
            .testCode = &testCode,
            .dirty = &dirty,
            .services = 0,
            .testHighBits = 0,
            .version = FRAME_TOOL_VERSION,
            .helpText = "",
            .eventRule = rule,
            .resetOptions = [] { log.push_back("options"); },
            .resetStroke = [] { log.push_back("stroke"); },
            .storeOptions = [] { log.push_back("store"); },
            .freeStrokeData = [](int keep) { log.push_back("free keep=" + std::to_string(keep)); },
            .funcs = {},
            .test = nullptr,
            .build = nullptr,
            .end = nullptr,
        };
    }
};
std::vector<std::string> LoggedTool::log;

TEST(Frame, EventResetsTheOptionsThenTheStroke)
{
    using Log = std::vector<std::string>;
    // RESET runs the options reset and then the stroke reset. A drop rejects only under
    // RESET_DROP_REJECT, and then calls no hook. IGNORE ignores a reset. Where no reject happens,
    // the test code stays UPDATE.
    struct Case {
        FrameEventRule rule;
        int code;
        Log calls;
        int test;
    } cases[] = {
        {FRAME_EVENT_RESET, VH_EVCODE_RESET, {"options", "stroke"}, VH_TACT_UPDATE},
        {FRAME_EVENT_RESET_DROP_REJECT, VH_EVCODE_RESET, {"options", "stroke"}, VH_TACT_UPDATE},
        {FRAME_EVENT_RESET_DROP_REJECT, VH_EVCODE_DROP, {}, VH_TACT_REJECT},
        {FRAME_EVENT_RESET, VH_EVCODE_DROP, {}, VH_TACT_UPDATE},
        {FRAME_EVENT_IGNORE, VH_EVCODE_RESET, {}, VH_TACT_UPDATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " code " + std::to_string(c.code));
        LoggedTool tool;
        LoggedTool::log.clear();
        handleToolEvent(tool.row(c.rule), c.code);
        EXPECT_EQ(LoggedTool::log, c.calls);
        EXPECT_EQ(tool.testCode, c.test);
    }
}

TEST(Frame, EndFreesTheStrokeByKeepThenStoresTheOptions)
{
    for (int keep : {0, 1}) {
        LoggedTool tool;
        LoggedTool::log.clear();
        // For either keep value, end frees the stroke data with that value, then stores the
        // options, and leaves nothing pending.
        endToolStroke(tool.row(FRAME_EVENT_RESET), keep);
        EXPECT_EQ(LoggedTool::log, (std::vector<std::string>{"free keep=" + std::to_string(keep), "store"}));
        EXPECT_EQ(tool.testCode, VH_TACT_NOTHING);
    }
}

TEST(Frame, ClosingDoneCarriesTheSelectionMode)
{
    // Covers the default selection mode and two explicit ones. done must carry whichever is
    // passed, with error 0.
    for (int mode : {FRAME_DONE_SELECTION_DEFAULT, 2, 8}) {
        LoggedTool tool;
        doneCall = DoneCall();
        VhMeshEditOp edit{};
        edit.done = fakeDone;
        closeToolBuild(tool.row(FRAME_EVENT_RESET), &edit, mode);
        EXPECT_EQ(doneCall.calls, 1);
        EXPECT_EQ(doneCall.error, 0);
        EXPECT_EQ(doneCall.mode, mode);
        EXPECT_EQ(tool.testCode, VH_TACT_NOTHING);
    }
}

// ---- Panels --------------------------------------------------------------

void expectVersionPanel(const ToolCase &tool, void *inst, const std::string &label)
{
    EXPECT_EQ(host.panel.creates, 1);
    EXPECT_EQ(host.panel.createType, VH_XPANEL_TYPE_VIEW);
    ASSERT_NE(host.panel.controls, nullptr);
    ASSERT_NE(host.panel.data, nullptr);
    const VhXPanelControl &ctl = host.panel.controls[0];
    const VhXPanelDataDesc &def = host.panel.data[0];
    EXPECT_EQ(ctl.id, PANEL_VERSION_ID);
    EXPECT_STREQ(ctl.kind, "sInfo");
    EXPECT_EQ(def.id, PANEL_VERSION_ID);
    EXPECT_STREQ(def.type, "string");
    if (label == "Version") {
        EXPECT_STREQ(ctl.label, "Version");
        EXPECT_STREQ(def.label, "Version");
    } else {
        EXPECT_EQ(fromShiftJis(ctl.label), label);
        EXPECT_EQ(fromShiftJis(def.label), label);
    }
    EXPECT_EQ(host.panel.hints, 1);
    EXPECT_EQ(host.panel.hintId, 0u);
    ASSERT_NE(host.panel.hintList, nullptr);
    EXPECT_EQ(host.panel.hintList[0], VH_XPH_LABEL);
    EXPECT_EQ(host.panel.hintList[1], 0u);
    // The third hint word holds a pointer to the title, so it is compared as text.
    EXPECT_STREQ(reinterpret_cast<const char *>(host.panel.hintList[2]), tool.title);
    EXPECT_EQ(host.panel.describes, 1);
    EXPECT_EQ(xpanelID, &panelToken);

    ASSERT_TRUE(host.panel.get && host.panel.set);
    EXPECT_STREQ(static_cast<const char *>(host.panel.get(inst, PANEL_VERSION_ID)), tool.version);
    EXPECT_EQ(host.panel.get(inst, 0x8000), nullptr);
    EXPECT_EQ(host.panel.get(inst, 0x9999), nullptr);
}

TEST(Frame, PanelsInEnglishThenJapaneseLabelsStay)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        ToolRecord rec;
        resetHost(3211, 1033);
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        ASSERT_EQ(rec.funcs.panel(rec.record.instance), &panelToken);
        expectVersionPanel(tool, rec.record.instance, "Version");

        // The same instance is reactivated under the Japanese language, and its panel is built
        // again.
        resetHost(3211, 1041);
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        ASSERT_EQ(rec.funcs.panel(rec.record.instance), &panelToken);
        expectVersionPanel(tool, rec.record.instance, "バージョン");

        // The Japanese labels stay for the rest of the run.
        resetHost(3211, 1033);
        ASSERT_EQ(rec.funcs.panel(rec.record.instance), &panelToken);
        expectVersionPanel(tool, rec.record.instance, "バージョン");
    }
}

// A panel with a choice list in each language: once built in Japanese, its
// labels and its hints stay Japanese for the rest of the run.
VhXPanelControl twoLanguageCtl[] = {
    {PANEL_VERSION_ID, "Version", "sInfo"}, {0x8002, "Mode", "iChoice"}, {0, nullptr, nullptr}};
// Ids 0x8002 and the version id must match between controls, data descriptions and labels. Each
// array ends with an all-zero row.
VhXPanelDataDesc twoLanguageDef[] = {
    {PANEL_VERSION_ID, "Version", "string"}, {0x8002, "Mode", "integer"}, {0, nullptr, nullptr}};
const char *const choicesEnglish[] = {"Reset", "Retain", nullptr};
const char *const choicesJapanese[] = {"\x83\x8A\x83\x5A\x83\x62\x83\x67", "\x95\xDB\x8E\x9D", nullptr};
VhXPanelHint hintsEnglish[] = {VH_XPH_STRLIST, 0x8002, VRK_HINT_PTR(choicesEnglish), 0};
VhXPanelHint hintsJapanese[] = {VH_XPH_STRLIST, 0x8002, VRK_HINT_PTR(choicesJapanese), 0};
// Maps control ids to their Japanese labels, ended by a zero id.
const PanelLabel twoLanguageLabels[] = {
    {PANEL_VERSION_ID, "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93"}, {0x8002, "\x83\x82\x81\x5B\x83\x68"}, {0, nullptr}};

TEST(Frame, JapanesePanelStaysJapaneseForTheRun)
{
    ToolPanel panel = {
        .ctl = twoLanguageCtl,
        .def = twoLanguageDef,
        .hint_english = hintsEnglish,
        .hint_japanese = hintsJapanese,
        .labels_japanese = twoLanguageLabels,
        .get = nullptr,
        .set = nullptr,
    };
    struct Step {
        int language;
        const VhXPanelHint *hints;
        const char *label; // of the Mode row, as UTF-8
        const char *firstChoice;
    } steps[] = {
        {1033, hintsEnglish, "Mode", "Reset"},
        {1041, hintsJapanese, "モード", "リセット"},
        {1033, hintsJapanese, "モード", "リセット"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.language);
        resetHost(3211, step.language);
        // No activation runs here, so the global function and XPanel table that buildToolPanel
        // uses are set by hand.
        GLB = fakeGlobal;
        xpanf = &host.xpanel;
        ASSERT_EQ(buildToolPanel(panel), &panelToken);
        EXPECT_EQ(host.panel.hintList, step.hints);
        EXPECT_EQ(fromShiftJis(host.panel.controls[1].label), step.label);
        EXPECT_EQ(fromShiftJis(host.panel.data[1].label), step.label);
        // The hint's third word is the choice list pointer, whose first entry is converted and
        // compared.
        const char *const *choices = reinterpret_cast<const char *const *>(host.panel.hintList[2]);
        EXPECT_EQ(fromShiftJis(choices[0]), step.firstChoice);
    }
}

TEST(Frame, MergeHintsAreTheSameInBothLanguages)
{
    // Seven hint words. Word 2 is the title pointer and is compared as text; the rest must match
    // exactly in both languages.
    const VhXPanelHint expected[] = {VH_XPH_LABEL, 0, 0, VH_XPH_DIVADD, PANEL_VERSION_ID, 0, 0};
    for (int language : {1033, 1041}) {
        resetHost(3211, language);
        ToolRecord rec;
        ASSERT_EQ(activate(tools[7], rec), VH_AFUNC_OK);
        ASSERT_NE(rec.funcs.panel(rec.record.instance), nullptr);
        const VhXPanelHint *hints = host.panel.hintList;
        for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
            if (i == 2)
                EXPECT_STREQ(reinterpret_cast<const char *>(hints[i]), "VRK Merge");
            else
                EXPECT_EQ(hints[i], expected[i]) << "word " << i;
        }
    }
}

TEST(Frame, PanelSetAnswersOnlyKnownIdsAndChangesNoOption)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        resetHost(3211, 1033);
        ToolRecord rec;
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        void *inst = rec.record.instance;
        ASSERT_NE(rec.funcs.panel(inst), nullptr);
        std::vector<double> before = snapshotOptions();
        int test = rec.record.test(inst);
        double big = 1e9;
        // Unknown ids, including 0, the panel base 0x8000 and the all-ones id, must answer 0 and
        // leave every option and the test code as they were.
        for (unsigned long id : {0x0ul, 0x8000ul, 0x8040ul, 0xFFFFFFFFul})
            EXPECT_EQ(host.panel.set(inst, id, &big), 0) << std::hex << id;
        EXPECT_EQ(snapshotOptions(), before);
        EXPECT_EQ(rec.record.test(inst), test);
        char text[FRAME_VERSION_CHARS] = "9.99";
        // Setting the version answers 1, but the shown version is unchanged, so the version text
        // stays read-only.
        EXPECT_EQ(host.panel.set(inst, PANEL_VERSION_ID, text), 1);
        EXPECT_STREQ(static_cast<const char *>(host.panel.get(inst, PANEL_VERSION_ID)), tool.version);
    }
}

TEST(Frame, PanelCreationFailureAnswersNull)
{
    for (const ToolCase &tool : tools) {
        SCOPED_TRACE(tool.name);
        resetHost(3211, 1033);
        ToolRecord rec;
        ASSERT_EQ(activate(tool, rec), VH_AFUNC_OK);
        ASSERT_NE(rec.funcs.panel(rec.record.instance), nullptr);
        // The call records are cleared, so the later counts cover only the failing call.
        host.panel = PanelCalls();
        host.panel.failCreate = true;
        // When create fails, panel answers null, the stored panel id is cleared, and neither hint
        // nor describe is called.
        EXPECT_EQ(rec.funcs.panel(rec.record.instance), nullptr);
        EXPECT_EQ(xpanelID, nullptr);
        EXPECT_EQ(host.panel.hints, 0);
        EXPECT_EQ(host.panel.describes, 0);
    }
}

} // namespace
