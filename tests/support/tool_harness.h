// The tool-test harness: one tool in a session of the stand-in host, driven
// by pixel strokes through the host's tool loop, with the mesh checks run
// after every build and every step. A tool's session tests use it like this
// (tool_harness_test.cpp runs this example):
//
//   #include "tool_harness.h"
//
//   TEST(Smooth, AStrokeBringsTheBumpDown)
//   {
//       vhtest::ToolSession h; // a private module copy and settings folder, a hang watchdog
//       const vhmesh::FixtureMesh grid = vhtest::buildHeightGrid(
//           h.store(), 8, 8, [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; },
//           {/*x0*/ 0, /*z0*/ 0, /*layer*/ 1, /*selected*/ true}); // or vhmesh::buildCube, h.addCatalogueMesh
//       ASSERT_TRUE(h.frame(vhsession::ViewKind::Top)); // the mesh across the middle of a 640 x 480 view
//       ASSERT_EQ(h.activate("VRK Smooth"), VH_AFUNC_OK);
//       ASSERT_TRUE(h.setPanelValues({{"Brush Radius", "2.5"}, {"Falloff Mode", "Global"}})); // choices by text
//       h.stroke({/*press*/ {323, 243}, /*path*/ {{333, 243}, {323, 233}, {313, 243}}}); // {x, y, VH_EVF_*}
//       EXPECT_EQ(h.count("accept"), 1); // transcript entries by call
//       EXPECT_LT(h.position(grid.points[4 * 9 + 4])[1], 0.5);
//       EXPECT_EQ(h.corners(0), (std::vector<size_t>{0, 9, 10, 1}));
//       EXPECT_TRUE(h.finish()); // drops the tool; fails on a broken invariant, a violation or a stuck loop
//   }
//
// Meshes by tag: catalogueMeshesWith(kTagOpen, kTagBackground). Tests of
// what a tool is (names, services, first answers) read its row in
// tool_facts.h.
//
// After every build the store's invariant checker runs (finite positions and
// map values included) and the store's new violations are taken; after every
// press, drag, release, panel set and event the same again, plus a look at
// the transcript for a tool loop that never settled or answered an unknown
// action code. What is found is kept in problems(); finish() reports it, and
// a session dropped without finish() reports it as a test failure too.
//
// One ToolSession lives at a time. By default it loads a private copy of the
// module, so option globals and tool records start from scratch;
// sharedModule uses the module loaded once per process instead (the
// catalogue sweep). A new tool adds its row to tool_facts.cpp and its user
// name to the catalogue sweep's list.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "checked_session.h"
#include "fixtures.h"
#include "session.h"
#include "tool_facts.h"

namespace vhtest {

using Point3 = std::array<double, 3>;
using PanelValues = std::vector<std::pair<std::string, std::string>>;

// A session still running after this long has hung (sessions of the tests
// take well under a second; sanitizers and a busy machine slow them down).
constexpr int kToolSessionTimeLimitSeconds = 120;
// Transcript lines shown with a failed finish().
constexpr size_t kReportTranscriptLines = 40;

// Flags of a drag or release step that keep the flags of the press.
constexpr int kPressFlags = -1;

// One pixel of a stroke and the VH_EVF_* flags held there.
struct PixelStep {
    int x = 0, y = 0;
    int flags = kPressFlags; // for the press itself kPressFlags means none
};
using PixelPath = std::vector<PixelStep>;

// A press, a drag through every step of the path in order, and a release at
// the path's last step (at the press when the path is empty).
struct Stroke {
    PixelStep press;
    PixelPath path;
    bool release = true; // false leaves the button held after the path
};

struct ToolSessionOptions {
    bool sharedModule = false; // the module loaded once per process instead of a private copy
    std::string settingsFile;  // bytes of "Varnock.cfg" in the settings folder before activation; empty: none
    int language = vhost::Host::kDefaultLanguage;
    int buildNumber = vhost::Host::kDefaultBuild;
    int symmetry = 0; // the state query's symmetry mode
    int timeLimitSeconds = kToolSessionTimeLimitSeconds;
    std::string label; // names the session in reports and to the watchdog; empty: the running test's name
};

// Where buildHeightGrid puts its grid.
struct GridPlacement {
    double x0 = 0, z0 = 0; // position of point (0, 0)
    int layer = 1;
    bool selected = false; // every new point selected
};

// Open: nx by nz unit quads over the XZ plane facing +Y (towards the Top
// view); point (i, j) is points[j * (nx + 1) + i] at (x0 + i, height(i, j),
// z0 + j), polygon (i, j) is polygons[j * nx + i] with corners (i, j),
// (i, j + 1), (i + 1, j + 1), (i + 1, j). A null height is 0 everywhere.
vhmesh::FixtureMesh buildHeightGrid(vhmesh::MeshStore &store, int nx, int nz,
                                    const std::function<double(int, int)> &height,
                                    const GridPlacement &placement = GridPlacement());

// Catalogue meshes having every tag of `all` and none of `none`, in
// catalogue order.
std::vector<const CatalogueMesh *> catalogueMeshesWith(unsigned all, unsigned none = 0);

class ToolSession {
public:
    explicit ToolSession(const ToolSessionOptions &options = ToolSessionOptions());
    // Drops the tool, runs the checks and fails the running test with any
    // problem finish() has not reported.
    ~ToolSession();
    ToolSession(const ToolSession &) = delete;
    ToolSession &operator=(const ToolSession &) = delete;

    vhsession::Session &session() { return session_; }
    vhmesh::MeshStore &store() { return session_.store(); }
    const vhmesh::MeshStore &store() const { return session_.store(); }
    vhost::Host &host() { return session_.host(); }
    vhost::Tool *tool() { return session_.tool(); }
    vhost::Panel *panel() { return session_.panel(); }
    const std::string &label() const { return label_; }

    // --- Mesh and view ------------------------------------------------------
    // Builds a catalogue mesh into the store; false (a problem kept) when the
    // name is unknown or the store refused an element.
    bool addCatalogueMesh(const std::string &name);
    bool addCatalogueMesh(const CatalogueMesh &mesh);
    bool setView(const vhsession::View &view, std::string *error = nullptr);
    // A view of the kind framed on the store's mesh (see frameView).
    bool frame(vhsession::ViewKind kind, int width = 640, int height = 480, std::string *error = nullptr);
    // Nearest pixel of a model point; false behind a perspective camera.
    bool pixelOf(const Point3 &p, int *px, int *py) const;

    // --- Tool ---------------------------------------------------------------
    // Activates the tool with this user or server name with its builds
    // checked; the activation's result, -1 (a problem kept) when the module
    // or the tool is missing. Activating again drops the tool first.
    int activate(const std::string &name);
    // Activates a server given by the test (a tool linked into the test);
    // it must outlive the session.
    int activate(const vhost::Server &server);
    // The facts row of the last tool activated by name; null for none.
    const ToolFacts *facts() const { return facts_; }
    // Sets a panel value by label (a number, or a choice's text); the set
    // callback's answer, -1 when refused.
    int setPanelValue(const std::string &label, const std::string &value);
    // Sets each in order; fails at the first whose answer is not 1.
    ::testing::AssertionResult setPanelValues(const PanelValues &values);

    // --- Events (pixels of the session's view) ------------------------------
    // The press: down's answer.
    int press(int x, int y, int flags = 0);
    void drag(int x, int y, int flags = kPressFlags);
    void release(int x, int y, int flags = kPressFlags);
    // The stroke; down's answer.
    int stroke(const Stroke &stroke);
    // Each stroke of the table in order.
    void strokes(const std::vector<Stroke> &table);
    void sendEvent(int code);
    // Drops the tool (end keeping an open edit, then done).
    void drop();

    // --- Checks -------------------------------------------------------------
    // Runs the checks now, naming the step.
    void check(const std::string &step);
    const std::vector<std::string> &problems() const { return checks_.problems(); }
    std::string report() const { return checks_.report(); }
    // Drops the tool and runs the checks: success when no problem was found
    // since the last finish; else the problems and the transcript's tail.
    ::testing::AssertionResult finish();

    // --- Reading the result -------------------------------------------------
    // Point position by index in creation order over all layers (NaN past
    // the end), or by id (NaN for an id that is not live).
    Point3 positionAt(size_t index) const;
    Point3 position(VhPointID id) const;
    std::vector<Point3> positions() const;
    std::vector<Point3> positions(const std::vector<VhPointID> &ids) const;
    // A polygon's corners as point indices, by the polygon's index in
    // creation order; empty past the end.
    std::vector<size_t> corners(size_t polygonIndex) const;
    const std::vector<vhmesh::Violation> &violations() const { return session_.violations(); }
    // Transcript entries with this call ("build", "accept", "draw", ...).
    int count(const std::string &call) const;
    // The action code of the first test after each entry with this call
    // (after "down": what the press asked for; after "build": whether the
    // build left work pending), in order.
    std::vector<int> testCodesAfter(const std::string &call) const;
    // The last transcript lines without the test and dirty queries.
    std::string transcriptTail(size_t lines = kReportTranscriptLines) const;
    std::string transcriptText() const { return session_.transcriptText(); }
    // Runs the checks, then empties the transcript.
    void clearTranscript();

private:
    int activateServer(const vhost::Server &server);
    void problem(const std::string &text);

    ToolSessionOptions options_;
    std::string label_;
    // Declared before the session: the session's tool uses both until the
    // session drops it.
    MeshChecks checks_;
    std::unique_ptr<vhost::Module> module_;
    vhsession::Session session_;
    const ToolFacts *facts_ = nullptr;
    size_t reported_ = 0; // problems already reported by finish()
};

} // namespace vhtest
