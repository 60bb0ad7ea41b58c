// The tool harness itself: strokes reach the tool as their tables say, the
// checks catch a tool that breaks the store and report it even without
// finish(), panel values by label, the reads of the result, the watchdog,
// and the settings-file and grid helpers the tool tests build on.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "settings_file.h"
#include "tool_harness.h"

namespace {

using vhtest::ToolSession;

// A test tool: a press asks for a build; the build moves the first point
// to (0.25, y, 0.75), y NaN when `nonFinite` is set; a release asks for
// acceptance. With `neverSettles` its test answers update and accept by
// turns once asked for work.
struct FakeTool {
    bool nonFinite;
    int code;
    bool neverSettles;
};

FakeTool fake;

int fakeTest(void *)
{
    const int code = fake.code;
    if (fake.neverSettles && code != VH_TACT_NOTHING)
        fake.code = code == VH_TACT_UPDATE ? VH_TACT_ACCEPT : VH_TACT_UPDATE;
    return code;
}

int firstPoint(void *data, const VhPointInfo *info)
{
    *static_cast<VhPointID *>(data) = info->id;
    return 1;
}

const char *fakeBuild(void *, VhMeshEditOp *edit)
{
    VhPointID first = nullptr;
    edit->pointScan(edit->state, firstPoint, &first, VH_LAYERS_FG);
    const double place[3] = {0.25, fake.nonFinite ? NAN : 0.5, 0.75};
    if (first) edit->pointMove(edit->state, first, place);
    edit->done(edit->state, 0, 0);
    if (!fake.neverSettles) fake.code = VH_TACT_NOTHING;
    return nullptr;
}

void fakeEnd(void *, int)
{
    if (!fake.neverSettles) fake.code = VH_TACT_NOTHING;
}

int fakeDown(void *, VhToolEvent *)
{
    fake.code = VH_TACT_UPDATE;
    return 7;
}

void fakeMove(void *, VhToolEvent *) {}

void fakeUp(void *, VhToolEvent *) { fake.code = VH_TACT_ACCEPT; }

int fakeActivate(int, VhGlobalFunc *, void *local, void *)
{
    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    record->instance = &fake;
    record->test = fakeTest;
    record->build = fakeBuild;
    record->end = fakeEnd;
    record->tool->down = fakeDown;
    record->tool->move = fakeMove;
    record->tool->up = fakeUp;
    return VH_AFUNC_OK;
}

const vhost::Server kFakeServer{0, VH_TOOL_CLASS, "FakeTool", "Fake", fakeActivate, {}};

// A session of the fake tool over a 2 x 2 grid in the default Front view.
void startFake(ToolSession &h, bool nonFinite)
{
    fake = FakeTool{nonFinite, VH_TACT_NOTHING, false};
    vhtest::buildHeightGrid(h.store(), 2, 2, nullptr);
    ASSERT_EQ(h.activate(kFakeServer), VH_AFUNC_OK);
}

TEST(ToolHarness, StrokesReachTheToolAsTheirTableSays)
{
    ToolSession h;
    startFake(h, false);
    const std::vector<vhtest::Stroke> table = {
        {/*press*/ {10, 20, VH_EVF_ALTERNATE}, /*path*/ {{11, 21}, {12, 22, VH_EVF_CONSTRAIN}, {13, 23}}},
        {/*press*/ {30, 40}, /*path*/ {}},
        {/*press*/ {50, 60, VH_EVF_MODIFIER}, /*path*/ {{51, 61}}, /*release*/ false},
    };
    h.strokes(table);
    EXPECT_TRUE(h.session().pressed()); // the last stroke holds the button
    h.release(52, 62);

    struct Seen {
        int dx, dy, flags;
    };
    // down, moves, up per stroke: pixels since the press and the flags held.
    const std::vector<Seen> want = {
        {0, 0, VH_EVF_ALTERNATE},
        {1, 1, VH_EVF_ALTERNATE},
        {2, 2, VH_EVF_CONSTRAIN},
        {3, 3, VH_EVF_ALTERNATE},
        {3, 3, VH_EVF_ALTERNATE},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, VH_EVF_MODIFIER},
        {1, 1, VH_EVF_MODIFIER},
        {2, 2, VH_EVF_MODIFIER},
    };
    const std::vector<VhToolEvent> &events = h.session().events();
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].dx, want[i].dx);
        EXPECT_EQ(events[i].dy, want[i].dy);
        EXPECT_EQ(events[i].flags, want[i].flags);
    }
    EXPECT_EQ(h.stroke({/*press*/ {5, 5}, /*path*/ {}}), 7); // down's answer
    // Each press asked for a build, which left nothing pending; each release accepted.
    EXPECT_EQ(h.testCodesAfter("down"),
              (std::vector<int>{VH_TACT_UPDATE, VH_TACT_UPDATE, VH_TACT_UPDATE, VH_TACT_UPDATE}));
    EXPECT_EQ(h.testCodesAfter("build"), (std::vector<int>(4, VH_TACT_NOTHING)));
    EXPECT_EQ(h.testCodesAfter("up"), (std::vector<int>(4, VH_TACT_ACCEPT)));
    EXPECT_EQ(h.count("accept"), 4);
    EXPECT_TRUE(h.finish());
}

TEST(ToolHarness, ChecksCatchABrokenBuildWithOrWithoutFinish)
{
    {
        ToolSession h;
        startFake(h, false);
        h.stroke({/*press*/ {10, 10}, /*path*/ {}});
        EXPECT_TRUE(h.finish());
        EXPECT_EQ(h.positionAt(0), (vhtest::Point3{0.25, 0.5, 0.75})); // the build ran and was kept
    }
    {
        ToolSession h;
        startFake(h, true);
        h.stroke({/*press*/ {10, 10}, /*path*/ {}});
        const ::testing::AssertionResult finished = h.finish();
        EXPECT_FALSE(finished);
        EXPECT_NE(std::string(finished.message()).find("build #1: violation non-finite"), std::string::npos)
            << finished.message();
        EXPECT_TRUE(h.finish()); // reported once
    }
    EXPECT_NONFATAL_FAILURE(
        {
            ToolSession h;
            startFake(h, true);
            h.press(10, 10);
        },
        "violation non-finite");
}

// A tool loop that never settles after the transcript was emptied is still
// found, though the transcript is then shorter than the part checked before.
TEST(ToolHarness, ChecksFollowAClearedTranscript)
{
    ToolSession h;
    startFake(h, false);
    for (int i = 0; i < 20; ++i) h.stroke({/*press*/ {10, 10}, /*path*/ {{12, 12}, {14, 14}, {16, 16}}});
    h.clearTranscript();
    EXPECT_TRUE(h.problems().empty()) << h.report();
    fake.neverSettles = true;
    h.session().press(10, 10);
    const ::testing::AssertionResult finished = h.finish();
    EXPECT_FALSE(finished);
    EXPECT_NE(std::string(finished.message()).find("settling stopped"), std::string::npos) << finished.message();
}

TEST(ToolHarness, OneSessionAtATime)
{
    ToolSession first;
    EXPECT_NONFATAL_FAILURE(ToolSession second;, "another tool session is still open");
}

TEST(ToolHarness, PanelValuesByLabelAndMissingTools)
{
    ToolSession h;
    EXPECT_EQ(h.activate("VRK Nothing"), -1);
    EXPECT_FALSE(h.finish());
    ASSERT_EQ(h.activate("KX7_VRK_Translate"), VH_AFUNC_OK);
    ASSERT_NE(h.facts(), nullptr);
    EXPECT_STREQ(h.facts()->userName, "VRK Translate");
    EXPECT_TRUE(h.setPanelValues({{"Operation", "Size"}, {"Disable Backside", "1"}}));
    EXPECT_EQ(h.panel()->valueIntByLabel("Operation"), 2);
    const ::testing::AssertionResult refused = h.setPanelValues({{"Operation", "Move"}, {"Speed", "3"}});
    EXPECT_FALSE(refused);
    EXPECT_NE(std::string(refused.message()).find("\"Speed\" = \"3\" answered -1"), std::string::npos)
        << refused.message();
    EXPECT_EQ(h.panel()->valueIntByLabel("Operation"), 0); // the values before it are set
    EXPECT_TRUE(h.finish());
}

TEST(ToolHarness, ReadsPositionsAndCornersByCreationOrder)
{
    ToolSession h;
    vhtest::buildHeightGrid(h.store(), 1, 1, [](int i, int j) { return i + 10.0 * j; });
    vhmesh::buildDegenerates(h.store());
    EXPECT_EQ(h.positionAt(3), (vhtest::Point3{1, 11, 1}));
    EXPECT_TRUE(std::isnan(h.positionAt(99)[0]));
    EXPECT_EQ(h.corners(0), (std::vector<size_t>{0, 2, 3, 1}));
    EXPECT_EQ(h.corners(2).size(), 2u); // the degenerates' two-point polygon
    EXPECT_TRUE(h.corners(99).empty());
    EXPECT_EQ(h.positions().size(), h.store().pointCount());
    EXPECT_TRUE(h.finish());
}

// Catalogue meshes by tag: every one with all the asked tags and none of
// the excluded ones, and a session takes them by name.
TEST(ToolHarness, CatalogueMeshesByTag)
{
    std::set<std::string> names;
    for (const vhtest::CatalogueMesh *m : vhtest::catalogueMeshesWith(vhtest::kTagClosed, vhtest::kTagMaps)) {
        EXPECT_EQ(m->tags & (vhtest::kTagClosed | vhtest::kTagMaps), (unsigned)vhtest::kTagClosed) << m->name;
        names.insert(m->name);
    }
    EXPECT_EQ(names.count("closed_cube"), 1u);
    EXPECT_EQ(names.count("huge_cube"), 0u); // closed, with maps
    EXPECT_EQ(vhtest::catalogueMeshesWith(0).size(), vhtest::meshCatalogue().size());

    ToolSession h;
    EXPECT_TRUE(h.addCatalogueMesh("closed_cube"));
    EXPECT_EQ(h.store().polygonCount(), 6u);
    EXPECT_FALSE(h.addCatalogueMesh("no_such_mesh"));
    EXPECT_FALSE(h.finish()); // the missing mesh is a problem
}

// Grids face the Top view, in their layer, with the placement's selection.
TEST(ToolHarness, HeightGridsFaceUpInTheirLayer)
{
    vhmesh::MeshStore store;
    store.defineLayer(2, true);
    const vhmesh::FixtureMesh g = vhtest::buildHeightGrid(store, 3, 2, [](int i, int j) { return 0.1 * i * j; },
                                                          {/*x0*/ -1, /*z0*/ 5, /*layer*/ 2, /*selected*/ true});
    ASSERT_EQ(g.points.size(), 12u);
    ASSERT_EQ(g.polygons.size(), 6u);
    double p[3];
    ASSERT_TRUE(store.pointPosition(g.points[2 * 4 + 3], p)); // point (3, 2)
    EXPECT_EQ(p[0], 2);
    EXPECT_NEAR(p[1], 0.6, 1e-15);
    EXPECT_EQ(p[2], 7);
    for (VhPointID q : g.points) {
        EXPECT_EQ(store.pointLayer(q), 2);
        EXPECT_TRUE(store.pointSelected(q));
    }
    for (VhPolygonID q : g.polygons) {
        double n[3];
        ASSERT_TRUE(store.polygonNormal(q, n));
        EXPECT_GT(n[1], 0.9);
    }
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
}

TEST(ToolHarness, SettingsFileRecordsRoundTrip)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("varnock-harness-" + std::to_string(::getpid()) + ".cfg")).string();
    {
        std::ofstream out(path, std::ios::binary);
        out << vhtest::settingsFileWith(
            {{"MdTr", -3}, {"BSiz", vhtest::settingsFloatBits(2.25f), vhtest::kSettingsFloat}});
    }
    auto records = vhtest::readSettingsFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records["MdTr"].type, vhtest::kSettingsInteger);
    EXPECT_EQ((int32_t)records["MdTr"].bits, -3);
    EXPECT_EQ(records["BSiz"].type, vhtest::kSettingsFloat);
    EXPECT_EQ(vhtest::settingsFloat(records["BSiz"].bits), 2.25f);
    EXPECT_TRUE(vhtest::readSettingsFile(path).empty());
}

// The example at the top of tool_harness.h.
TEST(ToolHarness, TheHeadersExampleRuns)
{
    vhtest::ToolSession h;
    const vhmesh::FixtureMesh grid =
        vhtest::buildHeightGrid(h.store(), 8, 8, [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; },
                                {/*x0*/ 0, /*z0*/ 0, /*layer*/ 1, /*selected*/ true});
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
    ASSERT_EQ(h.activate("VRK Smooth"), VH_AFUNC_OK);
    ASSERT_TRUE(h.setPanelValues({{"Brush Radius", "2.5"}, {"Falloff Mode", "Global"}}));
    h.stroke({/*press*/ {323, 243}, /*path*/ {{333, 243}, {323, 233}, {313, 243}}});
    EXPECT_EQ(h.count("accept"), 1);
    EXPECT_LT(h.position(grid.points[4 * 9 + 4])[1], 0.5);
    EXPECT_EQ(h.corners(0), (std::vector<size_t>{0, 9, 10, 1}));
    EXPECT_TRUE(h.finish());
}

TEST(ToolHarnessDeathTest, WatchdogNamesAStuckSession)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vhtest::ToolSessionOptions options;
            options.label = "the stuck session";
            options.timeLimitSeconds = 1;
            ToolSession h(options);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        },
        "the stuck session did not finish within 1 s");
}

} // namespace
