// The tool-test harness.
#include "tool_harness.h"

#include "watchdog.h"

#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <limits>

namespace vhtest {

namespace {

// Marks a position that could not be read; every comparison with NaN is false, so an EXPECT on
// such a position fails.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The open session, if any; the constructor and destructor use it to keep to one session at a
// time.
ToolSession *liveSession = nullptr;

Watchdog &harnessWatchdog()
{
    // A function-local static, so one watchdog thread starts on first use and lives until the
    // program exits; each session re-arms it.
    static Watchdog dog;
    return dog;
}

std::string runningTestName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, so a fixed label is used.
    if (!info) return "a tool session";
    // For example "Smooth.AStrokeBringsTheBumpDown".
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Only language and build number reach the session; the other options are used by ToolSession
// itself.
vhsession::SessionOptions sessionOptions(const ToolSessionOptions &o)
{
    vhsession::SessionOptions s;
    s.language = o.language;
    s.buildNumber = o.buildNumber;
    return s;
}

std::string pixelText(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

} // namespace

vhmesh::FixtureMesh buildHeightGrid(vhmesh::MeshStore &store, int nx, int nz,
                                    const std::function<double(int, int)> &height, const GridPlacement &placement)
{
    vhmesh::FixtureMesh out;
    for (int j = 0; j <= nz; j++)
        for (int i = 0; i <= nx; i++) {
            const double p[3] = {placement.x0 + i, height ? height(i, j) : 0.0, placement.z0 + j};
            // Points are pushed in creation order, so point (i, j) lands at index j * (nx + 1) +
            // i.
            out.points.push_back(store.addPoint(placement.layer, p, placement.selected));
        }
    for (int j = 0; j < nz; j++)
        for (int i = 0; i < nx; i++) {
            // a is corner (i, j); a + nx + 1 is (i, j + 1), a + nx + 2 is (i + 1, j + 1) and a + 1
            // is (i + 1, j). With nx 8 and i = j = 0 the corners are 0, 9, 10, 1.
            const size_t a = (size_t)j * (nx + 1) + i;
            out.polygons.push_back(
                store.addPolygon(placement.layer, VH_POLY_FACE,
                                 {out.points[a], out.points[a + nx + 1], out.points[a + nx + 2], out.points[a + 1]}));
        }
    return out;
}

std::vector<const CatalogueMesh *> catalogueMeshesWith(unsigned all, unsigned none)
{
    std::vector<const CatalogueMesh *> out;
    // all 0 matches every mesh and none 0 excludes nothing.
    for (const CatalogueMesh &m : meshCatalogue())
        if ((m.tags & all) == all && !(m.tags & none)) out.push_back(&m);
    return out;
}

// ---------------------------------------------------------------- session

ToolSession::ToolSession(const ToolSessionOptions &options)
    : options_(options), label_(options.label.empty() ? runningTestName() : options.label),
      session_(sessionOptions(options))
{
    // A second session records a failure but still runs; the first one stays in liveSession.
    if (liveSession)
        ADD_FAILURE() << label_ << ": another tool session is still open (one at a time)";
    else
        liveSession = this;
    // Arming again replaces any earlier deadline, so each session gets its own time limit.
    harnessWatchdog().arm(label_, options.timeLimitSeconds);
    host().setSymmetry(options.symmetry);
    if (!options.settingsFile.empty()) {
        const std::string path = host().settingsDir() + "/Varnock.cfg";
        FILE *f = fopen(path.c_str(), "wb");
        // A failed open or a short write becomes a kept problem, not an exception; the session
        // goes on.
        if (!f || fwrite(options.settingsFile.data(), 1, options.settingsFile.size(), f) != options.settingsFile.size())
            problem("cannot write " + path);
        if (f) fclose(f);
    }
}

ToolSession::~ToolSession()
{
    // The drop and the check come before the report, so problems from the drop itself are
    // included.
    drop();
    check("end of session");
    // Only problems after the last finish() are reported here, so a session that ends with a
    // successful finish() adds no failure.
    if (reported_ < problems().size()) {
        std::string text;
        for (size_t i = reported_; i < problems().size(); ++i) text += problems()[i] + "\n";
        ADD_FAILURE() << label_ << " ended with problems:\n" << text << "last steps:\n" << transcriptTail();
    }
    // Still armed during the destructor's drop, so a hang there aborts too.
    harnessWatchdog().disarm();
    if (liveSession == this) liveSession = nullptr;
}

void ToolSession::problem(const std::string &text) { checks_.addProblem(text); }

// ---- mesh and view

bool ToolSession::addCatalogueMesh(const std::string &name)
{
    const CatalogueMesh *mesh = findCatalogueMesh(name);
    if (!mesh) {
        problem("no catalogue mesh named \"" + name + "\"");
        return false;
    }
    return addCatalogueMesh(*mesh);
}

bool ToolSession::addCatalogueMesh(const CatalogueMesh &mesh)
{
    if (mesh.build(store())) return true;
    problem(std::string("the store refused part of catalogue mesh ") + mesh.name);
    return false;
}

bool ToolSession::setView(const vhsession::View &view, std::string *error) { return session_.setView(view, error); }

bool ToolSession::frame(vhsession::ViewKind kind, int width, int height, std::string *error)
{
    // Framing reads the store's current mesh, so the mesh must be built before this call.
    return session_.setView(frameView(store(), kind, width, height), error);
}

bool ToolSession::pixelOf(const Point3 &p, int *px, int *py) const { return session_.pixelOf(p.data(), px, py); }

// ---- tool

int ToolSession::activate(const std::string &name)
{
    std::string error;
    const vhost::Module *module = nullptr;
    if (options_.sharedModule) {
        // Without sharedModule a private copy is loaded on the first activate and kept in module_
        // for later activations in this session.
        module = sharedModule(&error);
    } else {
        if (!module_) module_ = vhost::Module::load(vhost::Module::defaultPath(), &error);
        module = module_.get();
    }
    const vhost::Server *server = module ? module->find(name) : nullptr;
    if (!server) {
        // The message depends on the step that failed: no module gives the load error, and a
        // loaded module gives the unknown name.
        problem(module ? "no tool named \"" + name + "\"" : "the module did not load: " + error);
        return -1;
    }
    facts_ = findToolFacts(name);
    return activateServer(*server);
}

int ToolSession::activate(const vhost::Server &server)
{
    facts_ = nullptr;
    return activateServer(server);
}

int ToolSession::activateServer(const vhost::Server &server)
{
    // checks_ wraps the activation so the builds it runs are checked, and the step check follows
    // it.
    const int result = checks_.activate(session_, server);
    check("activation");
    return result;
}

int ToolSession::setPanelValue(const std::string &label, const std::string &value)
{
    const int answer = session_.setPanelValue(label, value);
    check("set \"" + label + "\"");
    return answer;
}

::testing::AssertionResult ToolSession::setPanelValues(const PanelValues &values)
{
    for (const auto &v : values) {
        const int answer = setPanelValue(v.first, v.second);
        // Only 1 counts as accepted; the first other answer stops the loop and leaves later values
        // unset.
        if (answer != 1)
            return ::testing::AssertionFailure()
                   << "set \"" << v.first << "\" = \"" << v.second << "\" answered " << answer;
    }
    return ::testing::AssertionSuccess();
}

// ---- events

int ToolSession::press(int x, int y, int flags)
{
    // At the press kPressFlags means no flags, so 0 is sent. Drag and release pass the value on
    // unchanged.
    const int answer = session_.press(x, y, flags == kPressFlags ? 0 : flags);
    check("press " + pixelText(x, y));
    return answer;
}

void ToolSession::drag(int x, int y, int flags)
{
    session_.drag(x, y, flags);
    check("drag " + pixelText(x, y));
}

void ToolSession::release(int x, int y, int flags)
{
    session_.release(x, y, flags);
    check("release " + pixelText(x, y));
}

int ToolSession::stroke(const Stroke &s)
{
    const int answer = press(s.press.x, s.press.y, s.press.flags);
    for (const PixelStep &step : s.path) drag(step.x, step.y, step.flags);
    // With release false the button stays held; the next press or a drop meets that state.
    if (s.release) {
        // At the press, its flags are the press's own.
        const PixelStep &last = s.path.empty() ? s.press : s.path.back();
        release(last.x, last.y, last.flags);
    }
    return answer;
}

void ToolSession::strokes(const std::vector<Stroke> &table)
{
    for (const Stroke &s : table) stroke(s);
}

void ToolSession::sendEvent(int code)
{
    session_.sendEvent(code);
    check("event " + std::to_string(code));
}

void ToolSession::drop()
{
    // With no tool active nothing happens and no check runs, so finish() followed by the
    // destructor drops only once.
    if (!session_.toolActive()) return;
    session_.drop();
    check("drop");
}

// ---- checks

void ToolSession::check(const std::string &step) { checks_.check(session_, step); }

::testing::AssertionResult ToolSession::finish()
{
    drop();
    check("finish");
    const size_t from = reported_;
    // Advanced before the report, so the destructor and the next finish() do not repeat these
    // problems.
    reported_ = problems().size();
    if (from == reported_) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << label_ << ":\n";
    // At most 20 are listed: 25 new problems give 20 lines and "... and 5 more".
    for (size_t i = from; i < reported_ && i < from + 20; ++i) failure << problems()[i] << "\n";
    if (reported_ - from > 20) failure << "... and " << (reported_ - from - 20) << " more\n";
    return failure << "last steps of the session:\n" << transcriptTail();
}

// ---- reads

Point3 ToolSession::positionAt(size_t index) const
{
    const std::vector<VhPointID> all = store().points();
    return index < all.size() ? position(all[index]) : Point3{kNaN, kNaN, kNaN};
}

Point3 ToolSession::position(VhPointID id) const
{
    Point3 p = {kNaN, kNaN, kNaN};
    // A dead id leaves all three coordinates NaN.
    if (store().isLivePoint(id)) store().pointPosition(id, p.data());
    return p;
}

std::vector<Point3> ToolSession::positions() const { return positions(store().points()); }

std::vector<Point3> ToolSession::positions(const std::vector<VhPointID> &ids) const
{
    std::vector<Point3> out;
    out.reserve(ids.size());
    for (VhPointID id : ids) out.push_back(position(id));
    return out;
}

std::vector<size_t> ToolSession::corners(size_t polygonIndex) const
{
    const std::vector<VhPolygonID> polygons = store().polygons();
    if (polygonIndex >= polygons.size()) return {};
    const std::vector<VhPointID> points = store().points();
    std::vector<size_t> out;
    for (VhPointID c : store().polygonCorners(polygons[polygonIndex])) {
        // A corner missing from the point list gets index points.size().
        size_t i = 0;
        while (i < points.size() && points[i] != c) ++i;
        out.push_back(i);
    }
    return out;
}

int ToolSession::count(const std::string &call) const
{
    int n = 0;
    // Each matching entry adds 1.
    for (const vhsession::TranscriptEntry &e : session_.transcript()) n += e.call == call;
    return n;
}

std::vector<int> ToolSession::testCodesAfter(const std::string &call) const
{
    std::vector<int> out;
    bool waiting = false;
    for (const vhsession::TranscriptEntry &e : session_.transcript()) {
        // Only the first test after a call is taken; two calls before any test yield a single
        // code.
        if (waiting && e.call == "test") {
            // "test -> 0x1000004"
            const size_t arrow = e.text.find("-> ");
            out.push_back(arrow == std::string::npos
                              ? -1
                              : (int)(strtol(e.text.c_str() + arrow + 3, nullptr, 0) & vhsession::kActionMask));
            waiting = false;
        }
        // Set after the test check, so an entry never counts as the test that follows itself.
        if (e.call == call) waiting = true;
    }
    return out;
}

std::string ToolSession::transcriptTail(size_t lines) const
{
    std::vector<std::string> kept;
    for (const vhsession::TranscriptEntry &e : session_.transcript())
        if (e.call != "test" && e.call != "dirty") kept.push_back(e.text);
    std::string out;
    for (size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i) out += "  " + kept[i] + "\n";
    return out;
}

void ToolSession::clearTranscript()
{
    // Checked first, so a problem seen only in the transcript, such as a loop that never settled,
    // is found before its entries are gone.
    check("before clearing the transcript");
    session_.clearTranscript();
}

} // namespace vhtest
