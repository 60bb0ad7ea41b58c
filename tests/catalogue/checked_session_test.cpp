// The sweep's own machinery: the mesh checks catch a tool that breaks the
// host's rules and stay quiet for one that keeps them, the watchdog aborts a
// stuck step by name, and framed views show the whole mesh round the image
// centre.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "catalogue.h"
#include "checked_session.h"
#include "watchdog.h"

namespace {

// A test tool: a press asks for a build, the build moves the first point
// (how, by the fault), a release asks for acceptance.
enum class Fault { None, NoDone, NonFiniteMove, NeverSettles };

struct FakeTool {
    Fault fault;
    int code;
};

FakeTool fake;

int fakeTest(void *)
{
    int code = fake.code;
    if (fake.fault == Fault::NeverSettles && code != VH_TACT_NOTHING)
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
    const double place[3] = {0.25, fake.fault == Fault::NonFiniteMove ? NAN : 0.5, 0.75};
    if (first) edit->pointMove(edit->state, first, place);
    if (fake.fault != Fault::NoDone) edit->done(edit->state, 0, 0);
    if (fake.fault != Fault::NeverSettles) fake.code = VH_TACT_NOTHING;
    return nullptr;
}

void fakeEnd(void *, int)
{
    if (fake.fault != Fault::NeverSettles) fake.code = VH_TACT_NOTHING;
}

int fakeDown(void *, VhToolEvent *)
{
    fake.code = VH_TACT_UPDATE;
    return 1;
}

void fakeUp(void *, VhToolEvent *)
{
    if (fake.fault != Fault::NeverSettles) fake.code = VH_TACT_ACCEPT;
}

int fakeActivate(int, VhGlobalFunc *, void *local, void *)
{
    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    record->instance = &fake;
    record->test = fakeTest;
    record->build = fakeBuild;
    record->end = fakeEnd;
    record->tool->down = fakeDown;
    record->tool->up = fakeUp;
    return VH_AFUNC_OK;
}

TEST(MeshChecks, CatchToolsThatBreakTheHostsRulesAndPassOneThatKeepsThem)
{
    const vhost::Server server{0, VH_TOOL_CLASS, "FakeTool", "Fake", fakeActivate, {}};
    struct Case {
        Fault fault;
        const char *found; // text of the expected problem; null: none expected
    } const cases[] = {
        {Fault::None, nullptr},
        {Fault::NoDone, "done missing"},
        {Fault::NonFiniteMove, "violation non-finite"},
        {Fault::NeverSettles, "settling stopped"},
    };
    for (const Case &c : cases) {
        fake = FakeTool{c.fault, VH_TACT_NOTHING};
        vhtest::MeshChecks checks;
        vhsession::Session session;
        ASSERT_TRUE(vhtest::findCatalogueMesh("plain_grid")->build(session.store()));
        ASSERT_EQ(checks.activate(session, server), VH_AFUNC_OK);
        session.press(10, 10);
        checks.check(session, "press");
        session.release(10, 10);
        checks.check(session, "release");
        if (!c.found) {
            EXPECT_TRUE(checks.problems().empty()) << checks.report();
            EXPECT_EQ(session.buildCount(), 1);
            double moved[3];
            ASSERT_TRUE(session.store().pointPosition(session.store().points().front(), moved));
            EXPECT_EQ(moved[1], 0.5); // the build ran through the wrapper and was kept
        } else {
            EXPECT_NE(checks.report().find(c.found), std::string::npos) << c.found << "\n" << checks.report();
        }
    }
}

TEST(WatchdogDeathTest, AbortsNamingTheStuckStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vhtest::Watchdog dog;
            dog.arm("the stuck step", 1);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        },
        "the stuck step did not finish within 1 s");
}

// Framed views put the middle of the foreground's bounding box at the image
// centre and every foreground point inside the image.
TEST(FrameView, ShowsEveryCatalogueMeshRoundTheImageCentre)
{
    const int width = 320, height = 240;
    for (const vhtest::CatalogueMesh &m : vhtest::meshCatalogue()) {
        vhmesh::MeshStore store;
        ASSERT_TRUE(m.build(store));
        double lo[3], hi[3];
        int set = store.pointCount(VH_LAYERS_FG) ? VH_LAYERS_FG : VH_LAYERS_FG | VH_LAYERS_BG;
        if (!vhtest::meshBounds(store, set, lo, hi)) continue;
        for (vhsession::ViewKind kind : {vhsession::ViewKind::Top, vhsession::ViewKind::Perspective}) {
            vhsession::View view = vhtest::frameView(store, kind, width, height);
            ASSERT_EQ(vhsession::checkView(view), "") << m.name;
            double centre[3] = {lo[0] / 2 + hi[0] / 2, lo[1] / 2 + hi[1] / 2, lo[2] / 2 + hi[2] / 2}, px, py;
            ASSERT_TRUE(vhsession::modelToPixel(view, centre, &px, &py)) << m.name;
            EXPECT_NEAR(px, width / 2.0, 0.5) << m.name << " " << vhsession::viewKindName(kind);
            EXPECT_NEAR(py, height / 2.0, 0.5) << m.name << " " << vhsession::viewKindName(kind);
            for (VhPointID p : store.points(set)) {
                double pos[3];
                store.pointPosition(p, pos);
                ASSERT_TRUE(vhsession::modelToPixel(view, pos, &px, &py)) << m.name;
                EXPECT_TRUE(px >= 0 && px <= width && py >= 0 && py <= height)
                    << m.name << " " << vhsession::viewKindName(kind) << ": (" << px << ", " << py << ")";
            }
        }
    }
}

} // namespace
