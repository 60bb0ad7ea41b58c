// The host's side of the tool loop: order of callbacks, the edit model's
// accept, reject and clone, moves handed over whatever the tool is busy
// with, handle drags and dropping the tool.
#include "fake_tool.h"
#include "session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using vhsession::Session;
using Calls = std::vector<std::string>;

namespace {

// Session over a triangle in the Front view at 0.01 units per pixel; the
// image centre (320, 240) shows the origin, where the first point lies.
class ToolLoop : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new session and mesh (each case of a table starts from one).
    void fresh()
    {
        fake::reset();
        own.reset(new Session);
        const double a[3] = {0, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 0, 0};
        first = own->store().addPoint(1, a);
        VhPointID p1 = own->store().addPoint(1, b), p2 = own->store().addPoint(1, c);
        own->store().addPolygon(1, VH_POLY_FACE, {first, p1, p2});
    }

    void activate(const fake::FakeTool &setup)
    {
        fake::reset(setup);
        ASSERT_EQ(own->activate(fake::server()), VH_AFUNC_OK);
        own->clearTranscript();
    }

    double firstX()
    {
        double p[3];
        EXPECT_TRUE(own->store().pointPosition(first, p));
        return p[0];
    }

    // A press at the centre, one drag step 50 pixels right, release there.
    void strokeRight() { own->stroke(320, 240, {{370, 240}}); }

    std::unique_ptr<Session> own;
    VhPointID first;
};

const Calls kSettledAfterBuild = {"test", "build", "test", "dirty", "draw"};

Calls concat(std::initializer_list<Calls> parts)
{
    Calls out;
    for (const Calls &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ToolLoop, ActivationSettlesAndDrawsTheFirstRedraw)
{
    fake::reset();
    ASSERT_EQ(own->activate(fake::server()), VH_AFUNC_OK);
    EXPECT_EQ(own->calls(), (Calls{"activate", "test", "dirty", "draw"}));
    EXPECT_EQ(own->drawCount(), 1);
    // A tool that starts with an update is built at once.
    own->drop();
    fake::FakeTool setup;
    setup.testCode = VH_TACT_UPDATE;
    fake::reset(setup);
    own->clearTranscript();
    ASSERT_EQ(own->activate(fake::server()), VH_AFUNC_OK);
    EXPECT_EQ(own->calls(), (Calls{"activate", "test", "build", "test", "dirty", "draw"}));
    // Activating another tool drops the active one first, keeping its open
    // edit (the fake's flags carry over: nothing to draw).
    own->clearTranscript();
    ASSERT_EQ(own->activate(fake::server()), VH_AFUNC_OK);
    EXPECT_EQ(own->calls(), (Calls{"end", "accept", "done", "activate", "test", "dirty"}));
}

TEST_F(ToolLoop, StrokeOrderAndEditOutcomeByReleaseAnswer)
{
    struct Case {
        int upCode;
        Calls release; // after up
        double finalX; // first point after the stroke
        bool editOpen; // after the stroke
        Calls drop;
        std::vector<int> endKeeps;
    };
    const Case cases[] = {
        {VH_TACT_ACCEPT, {"test", "accept", "end", "test", "dirty", "draw"}, 0.5, false, {"end", "done"}, {1, 0}},
        {VH_TACT_REJECT, {"test", "reject", "end", "test", "dirty", "draw"}, 0.0, false, {"end", "done"}, {0, 0}},
        // Nothing on release: the edit stays open and dropping keeps it.
        {VH_TACT_NOTHING, {"test", "dirty", "draw"}, 0.5, true, {"end", "accept", "done"}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.upCode);
        fresh();
        fake::FakeTool setup;
        setup.upCode = c.upCode;
        activate(setup);
        strokeRight();
        Calls expected = concat({{"down"}, kSettledAfterBuild, {"move"}, kSettledAfterBuild, {"up"}, c.release});
        EXPECT_EQ(own->calls(), expected) << own->transcriptText();
        EXPECT_DOUBLE_EQ(firstX(), c.finalX);
        EXPECT_EQ(own->store().editOpen(), c.editOpen);
        own->clearTranscript();
        own->drop();
        EXPECT_EQ(own->calls(), c.drop);
        EXPECT_EQ(fake::tool.endKeeps, c.endKeeps);
        EXPECT_EQ(fake::tool.doneCount, 1);
        EXPECT_FALSE(own->store().editOpen());
        EXPECT_DOUBLE_EQ(firstX(), c.finalX);
        EXPECT_TRUE(own->violations().empty());
        EXPECT_EQ(own->buildCount(), 2);
    }
}

// A mesh cannot be added while a tool's edit is open: the load says so and
// leaves the store as it was.
TEST_F(ToolLoop, LoadingDuringAnOpenEditIsRefused)
{
    fake::FakeTool setup;
    setup.upCode = VH_TACT_NOTHING;
    activate(setup);
    strokeRight();
    ASSERT_TRUE(own->store().editOpen());
    const size_t layers = own->store().layers().size();
    std::string error;
    EXPECT_FALSE(own->loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(own->store().pointCount(), 3u);
    EXPECT_EQ(own->store().layers().size(), layers);
    own->drop();
    EXPECT_TRUE(own->loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", &error)) << error;
    EXPECT_EQ(own->store().pointCount(), 6u);
}

// Every build of an edit starts from the mesh at the edit's start; clone
// keeps the result and the next builds start from it.
TEST_F(ToolLoop, CloneKeepsTheEditAndBuildsAtOnce)
{
    fake::FakeTool setup;
    setup.upCode = VH_TACT_NOTHING;
    activate(setup);
    own->stroke(320, 240, {{340, 240}, {370, 240}});
    EXPECT_DOUBLE_EQ(firstX(), 0.5); // the last build alone: 50 pixels, not 20 + 50
    fake::tool.downCode = VH_TACT_CLONE;
    own->clearTranscript();
    own->stroke(320, 240, {{350, 240}});
    EXPECT_EQ(own->calls(), concat({{"down", "test", "clone", "build", "test", "dirty", "draw"},
                                    {"move"},
                                    kSettledAfterBuild,
                                    {"up", "test", "dirty", "draw"}}))
        << own->transcriptText();
    EXPECT_DOUBLE_EQ(firstX(), 0.8);
    own->sendEvent(VH_EVCODE_RESET);
    fake::tool.downCode = VH_TACT_UPDATE;
    own->stroke(320, 240, {{330, 240}});
    EXPECT_DOUBLE_EQ(firstX(), 0.6); // same edit as the clone: 0.5 + 0.1
    own->drop();
    EXPECT_DOUBLE_EQ(firstX(), 0.6);
}

// The host hands over every move; only the tool's own guard keeps a move
// from being taken while a redraw or a build is pending. A tool that stays
// dirty still gets each move, and a burst hands the later moves over while
// the first one's build is pending.
TEST_F(ToolLoop, EveryMoveReachesTheToolAndOnlyItsGuardIgnoresBusyOnes)
{
    struct Case {
        const char *name;
        bool stickyDirty;
        bool burst;
        bool guard;
        int moves;     // moves handed to the tool
        int whileBusy; // of them, arriving while a redraw or build is pending
        int taken;     // acted on by the tool
        int builds;    // press and drags
        double finalX; // first point after the stroke (accepted at release)
    };
    const Case cases[] = {
        {"settled between moves", false, false, false, 3, 0, 3, 4, 0.3},
        {"settled between moves, guarded", false, false, true, 3, 0, 3, 4, 0.3},
        {"redraw stays pending", true, false, false, 3, 3, 3, 4, 0.3},
        {"redraw stays pending, guarded", true, false, true, 3, 3, 0, 1, 0.0},
        {"burst", false, true, false, 3, 2, 3, 2, 0.3},
        {"burst, guarded: one step for the first move", false, true, true, 3, 2, 1, 2, 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        fake::FakeTool setup;
        setup.stickyDirty = c.stickyDirty;
        setup.guard = c.guard;
        activate(setup);
        const std::vector<std::pair<int, int>> path = {{330, 240}, {340, 240}, {350, 240}};
        own->press(320, 240);
        if (c.burst)
            own->dragBurst(path);
        else
            own->dragPath(path);
        own->release(350, 240);
        Calls calls = own->calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "move"), c.moves) << own->transcriptText();
        EXPECT_EQ(fake::tool.movesWhileBusy, c.whileBusy);
        EXPECT_EQ(fake::tool.movesTaken, c.taken);
        EXPECT_EQ(own->buildCount(), c.builds);
        EXPECT_DOUBLE_EQ(firstX(), c.finalX);
        EXPECT_EQ(own->events().size(), 5u); // down, three moves, up
        own->drop();
    }
}

// A burst ends in one settling: the moves follow each other with no test,
// build or draw between them.
TEST_F(ToolLoop, ABurstSettlesOnceAfterItsLastMove)
{
    activate(fake::FakeTool());
    own->press(320, 240);
    own->clearTranscript();
    own->dragBurst({{330, 240}, {340, 240}});
    EXPECT_EQ(own->calls(), concat({{"move", "move"}, kSettledAfterBuild})) << own->transcriptText();
    own->clearTranscript();
    own->dragBurst({});
    EXPECT_TRUE(own->calls().empty());
}

TEST_F(ToolLoop, ABuildThatLeavesUpdatePendingIsNotRepeated)
{
    // The build answers but the code stays 1: one build per event.
    static vhost::Server stuck = fake::server();
    stuck.activate = [](int v, VhGlobalFunc *g, void *local, void *d) {
        int r = fake::activate(v, g, local, d);
        static_cast<VhMeshEditToolRecord *>(local)->build = [](void *, VhMeshEditOp *op) -> const char * {
            op->done(op->state, 0, 0);
            return "kept pending";
        };
        return r;
    };
    ASSERT_EQ(own->activate(stuck), VH_AFUNC_OK);
    own->clearTranscript();
    own->press(320, 240);
    EXPECT_EQ(own->calls(), (Calls{"down", "test", "build", "test", "note", "dirty", "draw"}));
    EXPECT_EQ(own->buildErrors(), (std::vector<std::string>{"kept pending"}));
}

// Down answering 0 with handle slots: count, handle, start, then adjust.
TEST_F(ToolLoop, HandleDragsGoThroughCountHandleStartAndAdjust)
{
    struct Case {
        int count;
        double handleX; // model x of handle 0 (pixel 320 + x / 0.01)
        Calls press;
        std::vector<int> adjustIndices;
    };
    const Case cases[] = {
        // No handles (as the module's handle tools answer): start gives index 7.
        {0, 0, {"down", "count", "start"}, {7, 8}},
        // A handle within reach of the press is grabbed without start.
        {1, 0.05, {"down", "count", "handle"}, {0, 1}},
        // A handle out of reach: start.
        {1, 0.5, {"down", "count", "handle", "start"}, {7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press.size() + c.count);
        fresh();
        fake::FakeTool setup;
        setup.handles = true;
        setup.downAnswer = 0;
        setup.handleCount = c.count;
        setup.handlePos[0] = c.handleX;
        setup.startAnswer = 7;
        activate(setup);
        own->stroke(320, 240, {{330, 240}, {370, 240}});
        Calls calls = own->calls();
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + c.press.size()), c.press) << own->transcriptText();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "move"), 0);
        EXPECT_EQ(fake::tool.adjustIndices, c.adjustIndices);
        EXPECT_EQ(calls.back(), "draw");
        EXPECT_DOUBLE_EQ(firstX(), 0.5);
        own->drop();
    }
    // Down answering 1 keeps the plain path even with handle slots.
    fresh();
    fake::FakeTool setup;
    setup.handles = true;
    activate(setup);
    own->stroke(320, 240, {{330, 240}});
    Calls calls = own->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "count"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "move"), 1);
}

// A handle off the view's centre plane is dragged in the plane through it
// perpendicular to the view axis; without a usable handle position adjust
// gets the view-plane event.
TEST_F(ToolLoop, AdjustPositionsLieInTheHandlesPlane)
{
    const double origin[3] = {0, 0, 0}, camera[3] = {0, 0, -5};
    const vhsession::View front = vhsession::View::front(origin, 0.01, 640, 480);
    const vhsession::View persp = vhsession::View::perspective(camera, origin, 60, 640, 480);
    struct Case {
        const char *name;
        vhsession::View view;
        double handle[3];
        bool writes;
        double planeZ; // expected depth of the adjust positions (model z)
    };
    const Case cases[] = {
        {"front, handle behind the centre plane", front, {0.3, -0.2, 2}, true, 2},
        {"front, handle in front of it", front, {0.3, -0.2, -1.5}, true, -1.5},
        {"perspective, handle beyond the target", persp, {0.4, 0.1, 1}, true, 1},
        {"perspective, handle near the camera", persp, {-0.1, 0.1, -4}, true, -4},
        {"perspective, handle behind the camera", persp, {0, 0, -6}, true, 0},
        {"handle writes nothing", persp, {0, 0, 3}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_TRUE(own->setView(c.view));
        fake::FakeTool setup;
        setup.handles = true;
        setup.downAnswer = 0;
        setup.handleWrites = c.writes;
        for (int k = 0; k < 3; ++k) setup.handlePos[k] = c.handle[k];
        activate(setup);
        own->stroke(300, 250, {{330, 220}, {380, 200}});
        ASSERT_EQ(fake::tool.adjustEvents.size(), 2u) << own->transcriptText();
        // The press pixel's point at the same depth.
        double pressPoint[3], ray[3];
        vhsession::pixelToModel(c.view, 300, 250, pressPoint, ray);
        if (c.view.isPerspective())
            for (int k = 0; k < 3; ++k) pressPoint[k] = camera[k] + ray[k] * (c.planeZ - camera[2]) / ray[2];
        else
            pressPoint[2] = c.planeZ;
        const int pixels[2][2] = {{330, 220}, {380, 200}};
        for (int i = 0; i < 2; ++i) {
            const VhToolEvent &e = fake::tool.adjustEvents[i];
            EXPECT_NEAR(e.position[2], c.planeZ, 1e-12);
            // Still under the drag pixel.
            double px, py;
            ASSERT_TRUE(vhsession::modelToPixel(c.view, e.position, &px, &py));
            EXPECT_NEAR(px, pixels[i][0], 1e-9);
            EXPECT_NEAR(py, pixels[i][1], 1e-9);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.delta[k], e.position[k] - pressPoint[k], 1e-12);
            EXPECT_EQ(e.dx, pixels[i][0] - 300);
            EXPECT_EQ(e.dy, pixels[i][1] - 250);
        }
        own->drop();
    }
}

int nextPolygon(void *, const VhPolygonInfo *) { return 0; }
int nextEdge(void *, const VhEdgeInfo *) { return 0; }
int nextPointId(void *, VhPointID) { return 0; }
int nextPolygonId(void *, VhPolygonID) { return 0; }

void scanEveryKind(VhMeshEditOp *op)
{
    op->polyScan(op->state, nextPolygon, nullptr, VH_LAYERS_FG);
    op->edgeScan(op->state, nextEdge, nullptr, VH_LAYERS_BG);
    op->fastPointScan(op->state, nextPointId, nullptr, VH_LAYERS_FG | VH_LAYERS_BG, 1);
    op->fastPolyScan(op->state, nextPolygonId, nullptr, VH_LAYERS_BG, 0);
    op->polyScan(op->state, nextPolygon, nullptr, 4);
}

// A build's line names its scans in order with their layers and what they
// handed over: the fake's own point scan stops at the first point.
TEST_F(ToolLoop, BuildLinesNameTheirScans)
{
    own->setBackground(2, true);
    const double a[3] = {0, 0, 5}, b[3] = {0, 1, 5}, c[3] = {1, 0, 5};
    VhPointID q0 = own->store().addPoint(2, a), q1 = own->store().addPoint(2, b), q2 = own->store().addPoint(2, c);
    ASSERT_NE(own->store().addPolygon(2, VH_POLY_FACE, {q0, q1, q2}), nullptr);
    ASSERT_TRUE(own->selectPoint(3));
    fake::FakeTool setup;
    setup.moreScans = scanEveryKind;
    activate(setup);
    own->press(320, 240);
    const std::vector<vhsession::TranscriptEntry> &lines = own->transcript();
    auto build = std::find_if(lines.begin(), lines.end(), [](const auto &e) { return e.call == "build"; });
    ASSERT_NE(build, lines.end());
    EXPECT_EQ(build->text, "build #1 -> ok [scans: points fg 1, polygons fg 1, edges bg 3, fast points fg+bg "
                           "selected 1, fast polygons bg 1, polygons layers 0x4 0]");
}

TEST_F(ToolLoop, DrawRecordsTheCallsOfTheLastDraw)
{
    activate(fake::FakeTool());
    own->press(420, 240);
    ASSERT_EQ(own->lastDraw().size(), 2u);
    EXPECT_EQ(own->lastDraw()[0].kind, vhost::DrawCall::MoveTo);
    EXPECT_FLOAT_EQ(own->lastDraw()[0].pos[0], 1.0f);
    EXPECT_EQ(own->lastDraw()[1].kind, vhost::DrawCall::Circle);
    EXPECT_EQ(own->lastDrawView(), 0);
    // Drawing in another view is the tool's to refuse or not.
    own->drawView(3);
    EXPECT_EQ(own->lastDrawView(), 3);
    EXPECT_EQ(own->help(0, 0), "Fake");
    int px, py;
    const double p[3] = {1.004, -0.996, 0};
    ASSERT_TRUE(own->pixelOf(p, &px, &py));
    EXPECT_EQ(px, 420);
    EXPECT_EQ(py, 340);
}

} // namespace
