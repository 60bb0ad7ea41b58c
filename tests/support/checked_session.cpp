// Checked tool sessions.
#include "checked_session.h"

#include "catalogue.h"
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vhtest {

namespace {

// Share of the smaller image side the framed points take.
constexpr double kFrameShare = 0.6;
// Vertical field of view of framed perspective views, degrees.
constexpr double kFrameFov = 45.0;
constexpr double kPi = 3.14159265358979323846;
// Direction from the points' middle to a framed perspective camera.
const double kCameraDirection[3] = {0.5, 0.7, -1.0};

// The MeshChecks whose checks the static thunks apply, since they receive no pointer to their
// object; activate sets it, and the destructor clears it only while it still points at that
// object.
MeshChecks *activeChecks = nullptr;

} // namespace

// The statics keep either the loaded module or the reason it failed, so a failed load is not
// retried and every later caller gets the same error text.
const vhost::Module *sharedModule(std::string *error)
{
    static std::unique_ptr<vhost::Module> module;
    static std::string why;
    if (!module && why.empty()) {
        module = vhost::Module::load(vhost::Module::defaultPath(), &why);
        // Guarantees a reason on failure; an empty one would let the next call try the load again.
        if (!module && why.empty()) why = "the module did not load";
    }
    if (!module && error) *error = why;
    return module.get();
}

vhsession::View frameView(const vhmesh::MeshStore &store, vhsession::ViewKind kind, int width, int height)
{
    double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    if (!meshBounds(store, VH_LAYERS_FG, lo, hi)) meshBounds(store, VH_LAYERS_FG | VH_LAYERS_BG, lo, hi);
    double centre[3], size = 0;
    for (int k = 0; k < 3; ++k) {
        // Halving each bound before adding keeps the sum finite even when both bounds are near the
        // largest double.
        centre[k] = lo[k] / 2 + hi[k] / 2;
        size = std::max(size, hi[k] - lo[k]);
    }
    // Written as a negated test so a NaN size also falls back to 1.
    if (!(size > 0)) size = 1; // a single point: any scale shows it
    const double side = std::min(width, height);
    if (kind == vhsession::ViewKind::Perspective) {
        // The points' bounding sphere fills the share of the field of view.
        double radius = size * std::sqrt(3.0) / 2;
        // The distance at which the radius covers kFrameShare of the half field of view:
        // tan(22.5°) ≈ 0.414, times 0.6 ≈ 0.249, so a radius of 1.732 gives about 6.97.
        double distance = radius / (std::tan(kFrameFov * kPi / 360) * kFrameShare);
        double len = std::sqrt(kCameraDirection[0] * kCameraDirection[0] + kCameraDirection[1] * kCameraDirection[1] +
                               kCameraDirection[2] * kCameraDirection[2]);
        double camera[3];
        // Dividing by len (sqrt(1.74) ≈ 1.319) puts the camera exactly that distance from the
        // centre.
        for (int k = 0; k < 3; ++k) camera[k] = centre[k] + kCameraDirection[k] / len * distance;
        return vhsession::View::perspective(camera, centre, kFrameFov, width, height);
    }
    // World units per pixel: size 2 on a 600-pixel side gives 2 / 360 ≈ 0.0056, so the box spans
    // 360 pixels.
    const double scale = size / (kFrameShare * side);
    if (kind == vhsession::ViewKind::Front) return vhsession::View::front(centre, scale, width, height);
    if (kind == vhsession::ViewKind::Side) return vhsession::View::side(centre, scale, width, height);
    return vhsession::View::top(centre, scale, width, height);
}

std::vector<std::string> buildScans(const vhsession::Session &session)
{
    static const std::string kOpen = " [scans: ";
    std::vector<std::string> out;
    for (const vhsession::TranscriptEntry &e : session.transcript()) {
        if (e.call != "build") continue;
        const size_t from = e.text.find(kOpen);
        // A build line lacking the opening text or the closing bracket still yields an entry (""),
        // so the results stay one per build, in build order.
        const size_t to = from == std::string::npos ? from : e.text.find(']', from);
        out.push_back(to == std::string::npos ? "" : e.text.substr(from + kOpen.size(), to - from - kOpen.size()));
    }
    return out;
}

MeshChecks::~MeshChecks()
{
    if (activeChecks == this) activeChecks = nullptr;
}

int MeshChecks::activate(vhsession::Session &session, const std::string &name, std::string *error)
{
    const vhost::Module *module = sharedModule(error);
    if (!module) return -1;
    const vhost::Server *server = module->find(name);
    if (!server) {
        if (error) *error = "no tool named \"" + name + "\"";
        return -1;
    }
    return activate(session, *server);
}

int MeshChecks::activate(vhsession::Session &session, const vhost::Server &server)
{
    // The session gets a copy whose activate is the thunk, while real_ keeps the caller's server.
    // Resetting realBuild_ stops a previous tool's build from being called.
    real_ = &server;
    realBuild_ = nullptr;
    server_ = server;
    server_.activate = activateThunk;
    store_ = &session.store();
    // Starting at the current sizes means violations and transcript lines from before this
    // activation are never reported.
    violationsSeen_ = store_->violations().size();
    transcriptSeen_ = session.transcript().size();
    // Set before the session activates the copy, because both thunks read it.
    activeChecks = this;
    return session.activate(server_);
}

int MeshChecks::activateThunk(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    MeshChecks *self = activeChecks;
    int result = self->real_->activate(version, global, local, serverData);
    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    // Build is wrapped only when activation succeeded and the tool supplied one.
    if (result == VH_AFUNC_OK && record->build) {
        self->realBuild_ = record->build;
        record->build = buildThunk;
    }
    return result;
}

const char *MeshChecks::buildThunk(void *inst, VhMeshEditOp *edit)
{
    MeshChecks *self = activeChecks;
    // The real build runs first and the checks then see its result, named by the store's build
    // serial. The tool's error passes through unchanged.
    const char *error = self->realBuild_(inst, edit);
    self->checkStore(*self->store_, "build #" + std::to_string(self->store_->buildSerial()));
    return error;
}

void MeshChecks::checkStore(const vhmesh::MeshStore &store, const std::string &step, bool invariants)
{
    if (invariants)
        for (const std::string &p : vhmesh::checkMeshInvariants(store)) problems_.push_back(step + ": " + p);
    const std::vector<vhmesh::Violation> &all = store.violations();
    // Advancing violationsSeen_ reports each violation once, however often checkStore runs.
    for (; violationsSeen_ < all.size(); ++violationsSeen_) {
        const vhmesh::Violation &v = all[violationsSeen_];
        problems_.push_back(step + ": violation " + vhmesh::violationName(v.kind) + " in " + v.operation + " (build #" +
                            std::to_string(v.build) + "): " + v.detail);
    }
}

void MeshChecks::check(vhsession::Session &session, const std::string &step, bool invariants)
{
    checkStore(session.store(), step, invariants);
    const std::vector<vhsession::TranscriptEntry> &lines = session.transcript();
    // Without the reset, an index past the new end would skip every line until the transcript
    // regrew past it.
    if (transcriptSeen_ > lines.size()) transcriptSeen_ = 0; // the transcript was cleared
    for (; transcriptSeen_ < lines.size(); ++transcriptSeen_) {
        const vhsession::TranscriptEntry &e = lines[transcriptSeen_];
        // rfind at position 0 is a prefix test: only notes beginning with these phrases count.
        if (e.call == "note" && (e.text.rfind("settling stopped", 0) == 0 || e.text.rfind("unknown action", 0) == 0))
            problems_.push_back(step + ": " + e.text);
    }
}

std::string MeshChecks::report(size_t limit) const
{
    std::string out;
    for (size_t i = 0; i < problems_.size() && i < limit; ++i) out += problems_[i] + "\n";
    // For example, 25 problems with limit 20 give 20 lines and then "... and 5 more".
    if (problems_.size() > limit) out += "... and " + std::to_string(problems_.size() - limit) + " more\n";
    return out;
}

} // namespace vhtest
