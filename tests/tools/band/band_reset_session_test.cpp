// An options reset (tool event 1) keeps what the band tools have already
// written into the host's edit. Each case plays, on an example mesh, the
// same strokes with a reset in them and without it, and compares the two
// meshes byte for byte; a third playing gives the mesh that forgetting the
// first result would give, which must differ. Every playing starts from the
// tool's default options (a reset right after the activation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace {

enum class Act { Press, Drag, Release, Reset };

struct Step {
    Act act;
    int x = 0, y = 0;
    int flags = 0; // a press's flags; drags and releases keep them
};

Step press(int x, int y, int flags = 0) { return {Act::Press, x, y, flags}; }
Step drag(int x, int y) { return {Act::Drag, x, y}; }
Step release(int x, int y) { return {Act::Release, x, y}; }
const Step kReset = {Act::Reset};

enum class Scene {
    Tube, // bandsaw-tube.vmesh.json, front view centred at (0, 1, 0), 400 x 300
    Band, // bandglue-band.obj in its example session's perspective view, 480 x 400
};

struct Case {
    const char *name;
    const char *tool;
    Scene scene;
    bool selectAll;
    std::vector<Step> withReset;
    std::vector<Step> sameAs; // the same mesh, without the reset
    std::vector<Step> lossy;  // the mesh a lost first result would leave
};

// Plays the steps on a fresh session of the scene, drops the tool and
// describes the mesh left.
std::string play(const Case &c, const std::vector<Step> &steps)
{
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;
    std::string error;
    if (c.scene == Scene::Tube) {
        const double centre[3] = {0, 1, 0};
        EXPECT_TRUE(session.loadMesh(std::string(VARNOCK_EXAMPLES) + "/bandsaw-tube.vmesh.json", &error)) << error;
        EXPECT_TRUE(session.setView(vhsession::View::front(centre, 0.01, 400, 300), &error)) << error;
    } else {
        const double camera[3] = {0, 4, -5.5}, target[3] = {0, 1.4, 0};
        EXPECT_TRUE(session.loadMesh(std::string(VARNOCK_EXAMPLES) + "/bandglue-band.obj", &error)) << error;
        EXPECT_TRUE(session.setView(vhsession::View::perspective(camera, target, 45, 480, 400), &error)) << error;
    }
    if (c.selectAll) session.selectAll();
    EXPECT_EQ(checks.activate(session, c.tool, &error), VH_AFUNC_OK) << error;
    session.sendEvent(VH_EVCODE_RESET);
    for (const Step &s : steps) {
        switch (s.act) {
        case Act::Press: session.press(s.x, s.y, s.flags); break;
        case Act::Drag: session.drag(s.x, s.y); break;
        case Act::Release: session.release(s.x, s.y); break;
        case Act::Reset: session.sendEvent(VH_EVCODE_RESET); break;
        }
        checks.check(session, "step");
    }
    session.drop();
    checks.check(session, "drop");
    EXPECT_TRUE(checks.problems().empty()) << checks.report() << session.transcriptText();
    return vhmesh::describeMesh(session.store());
}

TEST(BandResetSession, ResetKeepsWhatTheEditHolds)
{
    const Case cases[] = {
        // A cut waits after its release; the reset between two cuts keeps it.
        {.name = "BandSaw, a reset between two cuts",
         .tool = "VRK BandSaw",
         .scene = Scene::Tube,
         .selectAll = false,
         .withReset = {press(204, 220), drag(204, 200), release(204, 200), kReset, press(204, 90), release(204, 90)},
         .sameAs = {press(204, 220), drag(204, 200), release(204, 200), press(204, 90), release(204, 90)},
         .lossy = {press(204, 90), release(204, 90)}},
        // In the middle of a cut drag the reset keeps the cut where it was;
        // the drag's later builds, without a new press, cut nothing.
        {.name = "BandSaw, a reset in a cut drag",
         .tool = "VRK BandSaw",
         .scene = Scene::Tube,
         .selectAll = false,
         .withReset = {press(204, 220), drag(204, 210), kReset, drag(204, 200), release(204, 200)},
         .sameAs = {press(204, 220), drag(204, 210), release(204, 210)},
         .lossy = {}},
        // In the middle of a smoothing stroke the reset keeps the points it
        // moved; the stroke goes on from them as a new one.
        {.name = "BandSaw, a reset in a smoothing stroke",
         .tool = "VRK BandSaw",
         .scene = Scene::Tube,
         .selectAll = true,
         .withReset = {press(204, 150, VH_EVF_MODIFIER), drag(214, 150), drag(224, 150), kReset, drag(234, 150),
                       drag(244, 150), release(244, 150)},
         .sameAs = {press(204, 150, VH_EVF_MODIFIER), drag(214, 150), drag(224, 150), release(224, 150),
                    press(234, 150, VH_EVF_MODIFIER), drag(244, 150), release(244, 150)},
         .lossy = {press(234, 150, VH_EVF_MODIFIER), drag(244, 150), release(244, 150)}},
        // A glue result waits after its release; the reset between two
        // glue strokes keeps it.
        {.name = "BandGlue, a reset between two glue strokes",
         .tool = "VRK BandGlue",
         .scene = Scene::Band,
         .selectAll = false,
         .withReset = {press(255, 305), drag(256, 229), release(256, 229), kReset, press(256, 229), drag(257, 140),
                       release(257, 140)},
         .sameAs = {press(255, 305), drag(256, 229), release(256, 229), press(256, 229), drag(257, 140),
                    release(257, 140)},
         .lossy = {press(256, 229), drag(257, 140), release(257, 140)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = play(c, c.sameAs);
        EXPECT_EQ(play(c, c.withReset), kept);
        EXPECT_NE(play(c, c.lossy), kept) << "the first result must show in the mesh";
    }
}

} // namespace
