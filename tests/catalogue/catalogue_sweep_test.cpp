// Every tool on every catalogue mesh: a press, a drag across the mesh and a
// release, in an orthographic view with nothing selected and in a perspective
// view with everything selected. No session may crash or hang, break the
// store's invariants or rules (checked after every build and every step),
// or leave a non-finite value in the mesh.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <tuple>

#include "catalogue.h"
#include "checked_session.h"
#include "watchdog.h"

namespace {

using vhtest::CatalogueMesh;

// The tools under test, by user name; a tool joins the sweep by appearing here.
const char *const kTools[] = {
    "VRK Slide",  "VRK Grab",    "VRK Smooth",   "VRK Push/Pull", "VRK Translate",
    "VRK Add Points", "VRK Split", "VRK Merge",  "VRK Extend",    "VRK Unweld",
    "VRK BandSaw", "VRK BandGlue", "VRK Knife", "VRK Topology",  "Strapcut",
};

struct SweepView {
    const char *name;
    vhsession::ViewKind kind;
    bool selectAll;
};

const SweepView kViews[] = {
    {"top", vhsession::ViewKind::Top, false},
    {"perspective_selected", vhsession::ViewKind::Perspective, true},
};

void PrintTo(const SweepView &view, std::ostream *os)
{
    *os << view.name;
}

// A session still running after this long has hung (the sweep's sessions
// take milliseconds).
constexpr int kSessionTimeLimitSeconds = 60;
constexpr int kImageWidth = 320, kImageHeight = 240;
// Transcript lines shown with a failure.
constexpr size_t kTranscriptTailLines = 40;

vhtest::Watchdog &watchdog()
{
    static vhtest::Watchdog dog;
    return dog;
}

// The last `lines` transcript entries, one per line, without the test and
// dirty queries that fill most of it.
std::string transcriptTail(const vhsession::Session &session, size_t lines)
{
    std::vector<std::string> kept;
    for (const vhsession::TranscriptEntry &e : session.transcript())
        if (e.call != "test" && e.call != "dirty") kept.push_back(e.text);
    std::string out;
    for (size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i) out += "  " + kept[i] + "\n";
    return out;
}

using SweepCase = std::tuple<const char *, CatalogueMesh, SweepView>;

std::string caseName(const ::testing::TestParamInfo<SweepCase> &info)
{
    std::string tool;
    for (const char *p = std::get<0>(info.param); *p; ++p)
        if (std::isalnum((unsigned char)*p)) tool += *p;
    if (tool.rfind("VRK", 0) == 0) tool.erase(0, 3);
    return tool + "_" + std::get<1>(info.param).name + "_" + std::get<2>(info.param).name;
}

class CatalogueSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CatalogueSweep, PressDragReleaseKeepsTheMeshSound)
{
    const char *tool = std::get<0>(GetParam());
    const CatalogueMesh &mesh = std::get<1>(GetParam());
    const SweepView &view = std::get<2>(GetParam());
    const std::string label = std::string("\"") + tool + "\" on " + mesh.name + " in the " + view.name + " view";
    vhtest::WatchdogScope guard(watchdog(), label, kSessionTimeLimitSeconds);

    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;
    ASSERT_TRUE(mesh.build(session.store())) << label;
    if (view.selectAll) session.selectAll();
    std::string error;
    ASSERT_TRUE(session.setView(vhtest::frameView(session.store(), view.kind, kImageWidth, kImageHeight), &error))
        << label << ": " << error;
    ASSERT_EQ(checks.activate(session, tool, &error), VH_AFUNC_OK) << label << ": " << error;
    checks.check(session, "activation");

    // Press just off the middle of the mesh, drag right past its edge, then
    // back left across all of it, and release there.
    const int cx = kImageWidth / 2, cy = kImageHeight / 2;
    session.press(cx + 3, cy + 2);
    checks.check(session, "press");
    for (int step = 1; step <= 4; ++step) {
        session.drag(cx + 3 + step * kImageWidth * 4 / 10 / 4, cy + 2 + step);
        checks.check(session, "drag " + std::to_string(step));
    }
    for (int step = 1; step <= 8; ++step) {
        session.drag(cx + 3 + kImageWidth * 4 / 10 - step * kImageWidth * 8 / 10 / 8, cy + 6 - step * 3);
        checks.check(session, "drag back " + std::to_string(step));
    }
    session.release(cx + 3 - kImageWidth * 4 / 10, cy - 18);
    checks.check(session, "release");
    session.drop();
    checks.check(session, "drop");

    EXPECT_TRUE(checks.problems().empty()) << label << ":\n"
                                           << checks.report() << "last steps of the session:\n"
                                           << transcriptTail(session, kTranscriptTailLines);
}

// Every tool the module offers is swept.
TEST(CatalogueSweepTable, ListsEveryToolOfTheModule)
{
    std::string error;
    const vhost::Module *module = vhtest::sharedModule(&error);
    ASSERT_TRUE(module) << error;
    std::set<std::string> swept(std::begin(kTools), std::end(kTools));
    EXPECT_EQ(swept.size(), std::size(kTools));
    for (const vhost::Server &server : module->servers()) EXPECT_EQ(swept.count(server.userName), 1u) << server.userName;
}

INSTANTIATE_TEST_SUITE_P(Sweep, CatalogueSweep,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(vhtest::meshCatalogue()),
                                            ::testing::ValuesIn(kViews)),
                         caseName);

} // namespace
