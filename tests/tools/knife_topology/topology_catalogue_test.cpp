// VRK Topology over every catalogue mesh put in the background (an empty
// foreground layer added in front): a # of strokes, an erase, a Type change
// and a reset, in an orthographic and a perspective view. No session may
// crash or hang, break the store's invariants or rules (checked after every
// build and every step), or leave a non-finite value in the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue.h"
#include "checked_session.h"
#include "watchdog.h"

namespace {

using vhtest::CatalogueMesh;

constexpr int kSessionTimeLimitSeconds = 60;
constexpr int kWidth = 320, kHeight = 240;

vhtest::Watchdog &watchdog()
{
    static vhtest::Watchdog dog;
    return dog;
}

using Case = std::tuple<CatalogueMesh, vhsession::ViewKind>;

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + vhsession::viewKindName(std::get<1>(info.param));
}

class TopologyCatalogue : public ::testing::TestWithParam<Case> {};

TEST_P(TopologyCatalogue, StrokesOverTheBackgroundKeepTheMeshSound)
{
    const CatalogueMesh &mesh = std::get<0>(GetParam());
    const vhsession::ViewKind kind = std::get<1>(GetParam());
    const std::string label =
        std::string("\"VRK Topology\" over ") + mesh.name + " in the " + vhsession::viewKindName(kind) + " view";
    vhtest::WatchdogScope guard(watchdog(), label, kSessionTimeLimitSeconds);

    vhtest::MeshChecks checks;
    vhsession::Session session;
    vhmesh::MeshStore &store = session.store();
    ASSERT_TRUE(mesh.build(store)) << label;
    int top = 0;
    for (const vhmesh::Layer &l : std::vector<vhmesh::Layer>(store.layers())) {
        session.setBackground(l.number, true);
        top = std::max(top, l.number);
    }
    store.defineLayer(top + 1, true, "Sketch");
    std::string error;
    ASSERT_TRUE(session.setView(vhtest::frameView(store, kind, kWidth, kHeight), &error)) << label << ": " << error;
    ASSERT_EQ(checks.activate(session, "VRK Topology", &error), VH_AFUNC_OK) << label << ": " << error;

    // A # across the middle, each stroke in steps that do not end on another.
    const int cx = kWidth / 2, cy = kHeight / 2;
    for (int dy : {-23, 19}) {
        std::vector<std::pair<int, int>> path;
        for (int k = 1; k <= 11; ++k) path.push_back({cx - 90 + k * 17, cy + dy});
        session.stroke(cx - 90, cy + dy, path);
        checks.check(session, "horizontal stroke");
    }
    for (int dx : {-31, 27}) {
        std::vector<std::pair<int, int>> path;
        for (int k = 1; k <= 9; ++k) path.push_back({cx + dx, cy - 70 + k * 16});
        session.stroke(cx + dx, cy - 70, path);
        checks.check(session, "vertical stroke");
    }
    session.stroke(cx - 31, cy + 60, {{cx - 31, cy}, {cx + 27, cy}}, VH_EVF_ALTERNATE);
    checks.check(session, "erase");
    EXPECT_EQ(session.setPanelValue("Type", "SubPatches"), 1);
    checks.check(session, "type");
    session.sendEvent(VH_EVCODE_RESET);
    checks.check(session, "reset");
    session.stroke(cx - 60, cy - 40, {{cx, cy}, {cx + 60, cy + 40}});
    checks.check(session, "stroke after the reset");
    session.drop();
    checks.check(session, "drop");
    EXPECT_TRUE(checks.problems().empty()) << label << ":\n" << checks.report();
}

INSTANTIATE_TEST_SUITE_P(Sweep, TopologyCatalogue,
                         ::testing::Combine(::testing::ValuesIn(vhtest::meshCatalogue()),
                                            ::testing::Values(vhsession::ViewKind::Top,
                                                              vhsession::ViewKind::Perspective)),
                         caseName);

} // namespace
