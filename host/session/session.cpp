/*
 * Drives one tool from a loaded module against an in-memory mesh store and records each host step
 * and module callback as a transcript line. Meshes are appended layer after layer, selection and
 * view are set, then a tool is activated. Press, drag, burst, release and event calls turn pixels
 * into tool events, and each one ends in settle. settle polls test and runs builds, accepts,
 * rejects or clones until nothing is pending, then redraws when dirty asks for it. MeshScene
 * answers the host's vertex map and surface queries from the same store. With timings on, callback
 * and build lines also carry wall times.
 */
#include "session.h"

#include "file_text.h"
#include "mesh_json.h"
#include "mesh_obj.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>

namespace vhsession {

namespace {

std::string hex(int value)
{
    char buf[32];
    // The cast to unsigned prints a negative value as its bit pattern, so -1 gives 0xffffffff with
    // a 32-bit unsigned.
    snprintf(buf, sizeof buf, "0x%x", (unsigned)value);
    return buf;
}

std::string shownText(const std::string &text) { return "\"" + vhost::decodeShiftJis(text) + "\""; }

// Highest layer number holding a point or polygon; 0 for an empty store.
int highestUsedLayer(const vhmesh::MeshStore &store)
{
    int top = 0;
    // Only layers that hold elements count; an empty trailing layer of a loaded mesh is remembered
    // by loadedLayers_ instead.
    for (VhPointID p : store.points()) top = std::max(top, store.pointLayer(p));
    for (VhPolygonID q : store.polygons()) top = std::max(top, store.polygonLayer(q));
    return top;
}

std::string eventText(const VhToolEvent &e)
{
    char buf[200];
    // Prints the event's model position, its pixel deltas and its flags in hex; 200 bytes holds
    // three %.6g numbers and two ints with room to spare.
    snprintf(buf, sizeof buf, "pos (%.6g %.6g %.6g) d(%d %d) flags %s", e.position[0], e.position[1], e.position[2],
             e.dx, e.dy, hex(e.flags).c_str());
    return buf;
}

const char *scanKindText(vhmesh::ScanKind kind)
{
    switch (kind) {
    case vhmesh::ScanKind::Points: return "points";
    case vhmesh::ScanKind::Polygons: return "polygons";
    case vhmesh::ScanKind::Edges: return "edges";
    case vhmesh::ScanKind::FastPoints: return "fast points";
    case vhmesh::ScanKind::FastPolygons: return "fast polygons";
    }
    // Reached only for a value outside the enumerators listed.
    return "?";
}

std::string layerSetText(int layerSet)
{
    switch (layerSet) {
    case VH_LAYERS_FG: return "fg";
    case VH_LAYERS_BG: return "bg";
    case VH_LAYERS_FG | VH_LAYERS_BG: return "fg+bg";
    }
    // Any other mask is shown in hex after the word "layers".
    return "layers " + hex(layerSet);
}

// A build's scans as its transcript line shows them:
// " [scans: points fg 6, polygons fg 4]"; empty when it ran none.
std::string scansText(const std::vector<vhmesh::ScanRecord> &scans)
{
    if (scans.empty()) return "";
    std::string text = " [scans: ";
    for (size_t i = 0; i < scans.size(); ++i) {
        const vhmesh::ScanRecord &r = scans[i];
        if (i) text += ", ";
        text += scanKindText(r.kind);
        text += " " + layerSetText(r.layerSet);
        // " selected" comes before the count, as in "points fg selected 6", when the scan was
        // limited to the selection.
        if (r.selectedOnly) text += " selected";
        text += " " + std::to_string(r.visited);
    }
    return text + "]";
}

} // namespace

// ---------------------------------------------------------------- scene

int MeshScene::numVMaps(uint32_t type) { return store_.vmapCount(type); }

const char *MeshScene::vmapName(uint32_t type, int index) { return store_.vmapName(type, index); }

VhSurfaceID *MeshScene::surfacesByObject(const char *objectName)
{
    // Surfaces are listed only for the session's own object name. list_ is refilled on each call,
    // so the returned array is good only until the next call; its trailing null ends it.
    if (!objectName || object_ != objectName) return nullptr;
    list_.clear();
    // Surface ids are the surface's index + 1, so none is null.
    for (int i = 0; i < store_.surfaceCount(); ++i) list_.push_back(reinterpret_cast<VhSurfaceID>((uintptr_t)i + 1));
    list_.push_back(nullptr);
    return list_.data();
}

const char *MeshScene::surfaceName(VhSurfaceID surface)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(surface);
    // This reverses the +1 of surfacesByObject: id 3 names surface index 2, and 0 or an id past
    // the count gives null.
    if (id == 0 || id > (uintptr_t)store_.surfaceCount()) return nullptr;
    return store_.surfaceName((int)(id - 1));
}

// ---------------------------------------------------------------- session

Session::Session(const SessionOptions &options) : options_(options), scene_(store_, options.objectName)
{
    // Without a settings folder, the session makes a temporary one, owns it and removes it in the
    // destructor. When making it fails, the host gets no settings folder at all.
    std::string dir = options.settingsDir;
    if (dir.empty()) {
        std::string made = vhost::makeTempFolder("varnock-session-");
        if (!made.empty()) {
            ownSettingsDir_ = made;
            dir = made;
        }
    }
    if (!dir.empty()) host_.setSettingsDir(dir);
    host_.setBuildNumber(options.buildNumber);
    host_.setLanguage(options.language);
    host_.setObjectName(options.objectName);
    host_.setScene(&scene_);
    // A front view at the origin, 0.01 scale, 640 by 480, stays in use until setView replaces it.
    double origin[3] = {0, 0, 0};
    view_ = View::front(origin, 0.01, 640, 480);
}

Session::~Session()
{
    // Dropping first lets end and done reach the module while the tool still exists. The tool is
    // then released before the module it came from.
    if (toolActive()) drop();
    tool_.reset();
    module_.reset();
    if (!ownSettingsDir_.empty()) vhost::removeTempFolder(ownSettingsDir_);
}

namespace {

using TimingClock = std::chrono::steady_clock;

double msSince(TimingClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(TimingClock::now() - t0).count();
}

std::string msText(double ms)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f ms", ms);
    return buf;
}

// A callback the session makes itself rather than through the tool object.
template <class F>
auto timedCall(vhost::Tool &tool, F f)
{
    TimingClock::time_point t0 = TimingClock::now();
    auto result = f();
    // The session calls these functions directly, so it hands the elapsed time to the tool itself.
    tool.noteCallMs(msSince(t0));
    return result;
}

// Transcript calls that are one callback into the module.
bool isCallback(const std::string &call)
{
    // log adds a module time only to these calls. Host-side lines such as set, build, accept and
    // note get none, and runBuild adds its own split of module and host time.
    static const char *const kCalls[] = {"activate", "panel", "help", "down", "count", "handle", "start", "adjust",
                                         "move",     "up",    "test", "end",  "dirty", "draw",   "event", "done"};
    for (const char *c : kCalls)
        if (call == c) return true;
    return false;
}

} // namespace

void Session::log(const std::string &call, const std::string &text)
{
    // The time comes from the tool's last call, so it needs tool_; without a tool the plain text
    // is kept.
    if (timings_ && tool_ && isCallback(call)) {
        transcript_.push_back({call, text + " [module " + msText(tool_->lastCallMs()) + "]"});
        return;
    }
    transcript_.push_back({call, text});
}

std::vector<std::string> Session::calls() const
{
    std::vector<std::string> out;
    out.reserve(transcript_.size());
    // Only the call names, in order, which is enough to check the sequence of steps without the
    // text.
    for (const TranscriptEntry &e : transcript_) out.push_back(e.call);
    return out;
}

std::string Session::transcriptText() const
{
    std::string out;
    // One line per entry, each ended by a newline; an empty transcript gives an empty string.
    for (const TranscriptEntry &e : transcript_) out += e.text + "\n";
    return out;
}

// ---- mesh

// Adds a mesh read or built elsewhere after the layers in use.
bool Session::appendMesh(const vhmesh::MeshStore &mesh, std::string *error)
{
    // The store refuses direct building while an edit is open; appending
    // would then drop the mesh's elements and still report success.
    if (store_.editOpen()) {
        if (error) *error = "an edit is open";
        return false;
    }
    // The offset is the larger of the layers already loaded and the highest used layer. A first
    // mesh with layers 1 to 3, only layer 1 used, makes the next mesh's layer 1 become layer 4.
    const int offset = std::max(loadedLayers_, highestUsedLayer(store_));
    if (!store_.append(mesh, offset)) {
        if (error) *error = "a vertex map of the mesh has another dimension than the one already loaded";
        return false;
    }
    // This is the appended mesh's last layer number plus the offset: offset 3 and a two-layer mesh
    // give 5.
    loadedLayers_ = offset + mesh.layers().back().number;
    return true;
}

bool Session::loadObjText(const std::string &text, std::string *error)
{
    if (store_.editOpen()) {
        if (error) *error = "an edit is open";
        return false;
    }
    // Into an empty store the OBJ is read directly, so its layer numbers are the file's own;
    // otherwise it is read apart and appended.
    if (loadedLayers_ == 0 && highestUsedLayer(store_) == 0) {
        if (!vhmesh::readObjText(store_, text, error)) return false;
        loadedLayers_ = store_.layers().back().number;
        return true;
    }
    vhmesh::MeshStore other;
    if (!vhmesh::readObjText(other, text, error)) return false;
    return appendMesh(other, error);
}

bool Session::loadMeshJsonText(const std::string &text, std::string *error)
{
    if (store_.editOpen()) {
        if (error) *error = "an edit is open";
        return false;
    }
    // A JSON mesh always goes through a separate store and appendMesh, even when the session's
    // store is empty.
    vhmesh::MeshStore other;
    if (!vhmesh::readMeshJsonText(other, text, error)) return false;
    return appendMesh(other, error);
}

bool Session::loadMeshStore(const vhmesh::MeshStore &mesh, std::string *error) { return appendMesh(mesh, error); }

bool Session::loadObj(const std::string &path, std::string *error)
{
    std::string text;
    if (!vhmesh::readFileText(path, &text, error)) return false;
    if (!loadObjText(text, error)) {
        // Parse errors get the path in front; a read failure's error from readFileText is passed
        // on as it is.
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool Session::loadMesh(const std::string &path, std::string *error)
{
    vhmesh::MeshFormat format;
    // The format comes only from the name's ending: .obj goes through loadObj and .json is read as
    // a JSON mesh.
    if (!vhmesh::meshFormatOfPath(path, &format)) {
        if (error) *error = path + ": a mesh file's name ends in .obj or .json";
        return false;
    }
    if (format == vhmesh::MeshFormat::Obj) return loadObj(path, error);
    std::string text;
    if (!vhmesh::readFileText(path, &text, error)) return false;
    if (!loadMeshJsonText(text, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool Session::writeMesh(const std::string &path, std::string *error) const
{
    vhmesh::MeshFormat format;
    if (!vhmesh::meshFormatOfPath(path, &format)) {
        if (error) *error = path + ": a mesh file's name ends in .obj or .json";
        return false;
    }
    // The ending picks the format here; the other overload lets a caller write any name in a
    // chosen format.
    return writeMesh(path, format, error);
}

bool Session::writeMesh(const std::string &path, vhmesh::MeshFormat format, std::string *error) const
{
    return vhmesh::writeMeshFile(store_, path, format, error);
}

void Session::setBackground(int layer, bool background)
{
    // The layer keeps its existing name while its flag changes; a layer number not yet defined
    // gets an empty name. !background is passed as defineLayer's second argument.
    std::string name;
    for (const vhmesh::Layer &l : store_.layers())
        if (l.number == layer) name = l.name;
    store_.defineLayer(layer, !background, name);
}

void Session::selectAll()
{
    // Only foreground elements are selected, while selectNone clears every layer, background
    // included.
    for (VhPointID p : store_.points(VH_LAYERS_FG)) store_.setPointSelected(p, true);
    for (VhPolygonID q : store_.polygons(VH_LAYERS_FG)) store_.setPolygonSelected(q, true);
}

void Session::selectNone()
{
    for (VhPointID p : store_.points()) store_.setPointSelected(p, false);
    for (VhPolygonID q : store_.polygons()) store_.setPolygonSelected(q, false);
}

VhPointID Session::pointAt(size_t index) const
{
    // The index counts all points in store order over every layer; out of range gives null. Each
    // call copies the whole point list.
    std::vector<VhPointID> all = store_.points();
    return index < all.size() ? all[index] : nullptr;
}

VhPolygonID Session::polygonAt(size_t index) const
{
    std::vector<VhPolygonID> all = store_.polygons();
    return index < all.size() ? all[index] : nullptr;
}

bool Session::defineVMap(uint32_t type, const std::string &name, int dim) { return store_.defineVMap(type, name, dim); }

bool Session::setPointValue(size_t point, uint32_t type, const std::string &name, const std::vector<float> &value)
{
    VhPointID p = pointAt(point);
    // The store refuses an empty value, another dimension and non-finite numbers.
    return p && store_.setPointValue(p, type, name, (int)value.size(), value.data());
}

bool Session::setCornerValue(size_t polygon, size_t corner, uint32_t type, const std::string &name,
                             const std::vector<float> &value)
{
    VhPolygonID q = polygonAt(polygon);
    if (!q) return false;
    // corner counts the polygon's corners in the store's order; an index past them gives false
    // without touching the store.
    std::vector<VhPointID> corners = store_.polygonCorners(q);
    return corner < corners.size() &&
           store_.setPolyPointValue(q, corners[corner], type, name, (int)value.size(), value.data());
}

bool Session::setPolygonTag(size_t polygon, uint32_t tagType, const std::string &text)
{
    VhPolygonID q = polygonAt(polygon);
    // An empty surface name is refused. For other tag types, empty text is handed to the store as
    // nullptr.
    if (!q || (tagType == VH_PTAG_SURF && text.empty())) return false;
    return store_.setPolygonTag(q, tagType, text.empty() ? nullptr : text.c_str());
}

bool Session::setPolygonSurface(size_t polygon, const std::string &surface)
{
    return setPolygonTag(polygon, VH_PTAG_SURF, surface);
}

bool Session::setPolygonType(size_t polygon, uint32_t type)
{
    VhPolygonID q = polygonAt(polygon);
    return q && store_.setPolygonType(q, type);
}

bool Session::selectPoint(size_t index, bool selected)
{
    std::vector<VhPointID> all = store_.points();
    // The result is the store's own answer once the index is in range.
    return index < all.size() && store_.setPointSelected(all[index], selected);
}

bool Session::selectPolygon(size_t index, bool selected)
{
    std::vector<VhPolygonID> all = store_.polygons();
    return index < all.size() && store_.setPolygonSelected(all[index], selected);
}

// Adds to the selection and never clears it. It stops at the first bad index: points before it
// stay selected, and a bad point leaves every polygon untouched.
bool Session::select(const std::vector<size_t> &points, const std::vector<size_t> &polygons, std::string *bad)
{
    std::vector<VhPointID> allPoints = store_.points();
    std::vector<VhPolygonID> allPolys = store_.polygons();
    for (size_t i : points) {
        if (i >= allPoints.size()) {
            if (bad) *bad = "no point " + std::to_string(i);
            return false;
        }
        store_.setPointSelected(allPoints[i], true);
    }
    for (size_t i : polygons) {
        if (i >= allPolys.size()) {
            if (bad) *bad = "no polygon " + std::to_string(i);
            return false;
        }
        store_.setPolygonSelected(allPolys[i], true);
    }
    return true;
}

// ---- view

bool Session::pixelOf(const double p[3], int *px, int *py) const
{
    double x, y;
    // Non-finite or huge coordinates are refused so that lround's result always fits in an int.
    if (!modelToPixel(view_, p, &x, &y) || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 ||
        std::fabs(y) > 1e9)
        return false;
    *px = (int)std::lround(x);
    *py = (int)std::lround(y);
    return true;
}

bool Session::setView(const View &view, std::string *error)
{
    // checkView returns a reason, empty when the view is acceptable; a refused view leaves the
    // current one in place.
    std::string why = checkView(view);
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    view_ = view;
    return true;
}

// ---- tool

bool Session::loadModule(std::string *error)
{
    // The module is loaded at most once and kept; an empty modulePath falls back to
    // Module::defaultPath.
    if (module_) return true;
    std::string path = options_.modulePath.empty() ? vhost::Module::defaultPath() : options_.modulePath;
    std::string why;
    module_ = vhost::Module::load(path, &why);
    if (!module_ && error) *error = why;
    return module_ != nullptr;
}

int Session::activate(const std::string &name, std::string *error)
{
    // A module given by the caller is used as it is, and the session loads its own only when none
    // was given.
    const vhost::Module *module = options_.module;
    if (!module) {
        if (!loadModule(error)) return -1;
        module = module_.get();
    }
    const vhost::Server *server = module->find(name);
    if (!server) {
        if (error) *error = "no tool named \"" + name + "\"";
        return -1;
    }
    return activate(*server);
}

int Session::activate(const vhost::Server &server)
{
    // An active tool is dropped first, so its end and done come before the new tool's activate.
    if (toolActive()) drop();
    // A settings folder of the caller's that cannot keep the settings is
    // said once, before the first activation reads them.
    if (!settingsChecked_ && !options_.settingsDir.empty()) {
        std::string why;
        if (!vhost::checkSettingsFolder(options_.settingsDir, &why))
            log("note", "settings: cannot keep them in " + options_.settingsDir + ": " + why);
    }
    // This is set even without a caller's folder, so the check never runs on a later activation;
    // the session's own temporary folder is never checked.
    settingsChecked_ = true;
    // Each activation gets a fresh Tool, a null panel and cleared press state.
    tool_.reset(new vhost::Tool(host_, server));
    panel_ = nullptr;
    pressed_ = handleDrag_ = false;
    int result = tool_->activate();
    log("activate", "activate " + shownText(server.userName.empty() ? server.name : server.userName) + " -> " +
                        std::to_string(result));
    // When activation fails there is no panel request and no settling, but the tool stays in
    // tool_.
    if (result != VH_AFUNC_OK) return result;
    // The panel is asked for only when the module supplies a panel function.
    if (tool_->funcs().panel) {
        panel_ = tool_->panel();
        log("panel", panel_ ? "panel -> made" : "panel -> none");
    }
    settle();
    return result;
}

int Session::setPanelValue(const std::string &label, const std::string &value)
{
    // Without a panel the answer is -1 and nothing is called.
    int answer = panel_ ? panel_->setByLabel(label, value) : -1;
    log("set", "set " + shownText(label) + " = " + shownText(value) + " -> " + std::to_string(answer));
    // A set may ask for work (a tool that re-cuts with the new value).
    settle();
    return answer;
}

// ---- the loop

int Session::callTest()
{
    int answer = tool_->test();
    // The answer is shown in hex because settle keeps only the bits under kActionMask.
    log("test", "test -> " + hex(answer));
    return answer;
}

int Session::callDirty()
{
    int answer = tool_->dirty();
    log("dirty", "dirty -> " + std::to_string(answer));
    return answer;
}

void Session::runBuild()
{
    // The count from before the build lets only violations raised by this build be logged.
    size_t violationsBefore = store_.violations().size();
    TimingClock::time_point t0 = TimingClock::now();
    VhMeshEditOp *op = store_.beginBuild();
    // A refused build is noted and is not counted in buildCount_.
    if (!op) {
        log("note", "build refused: a build is already open");
        return;
    }
    const double hostBeforeMs = msSince(t0);
    ++buildCount_;
    uint64_t serial = store_.buildSerial();
    VhMeshEditOp *given = op;
    // With timings, the tool gets a wrapper op that times the host's work. The timer and the
    // wrapper are members so they outlive the build call.
    if (timings_) {
        opTimer_ = OpTimer();
        timedOp_ = timedOps(*op, &opTimer_);
        given = &timedOp_;
    }
    const char *error = tool_->build(given);
    TimingClock::time_point t1 = TimingClock::now();
    bool clean = store_.endBuild();
    const double hostAfterMs = msSince(t1);
    std::string text = "build #" + std::to_string(serial) + " -> ";
    if (error) {
        // Each error text is kept in buildErrors_ as well as shown on the line.
        buildErrors_.push_back(error);
        text += "error \"" + std::string(error) + "\"";
    } else {
        text += "ok";
    }
    if (!clean) text += " (not clean)";
    text += scansText(store_.lastBuild().scans);
    if (timings_) {
        // Module time is the tool's call time minus the time spent inside host operations. Host
        // time adds setup, operations and closing. A 5 ms call with 2 ms in operations shows
        // module 3 ms.
        const double opsMs = opTimer_.hostNs / 1e6;
        text += " [module " + msText(tool_->lastCallMs() - opsMs) + ", host " +
                msText(hostBeforeMs + opsMs + hostAfterMs) + "]";
    }
    log("build", text);
    const std::vector<vhmesh::Violation> &all = store_.violations();
    for (size_t i = violationsBefore; i < all.size(); ++i)
        log("violation", std::string("violation ") + vhmesh::violationName(all[i].kind) + " in " + all[i].operation +
                             ": " + all[i].detail);
}

void Session::settle()
{
    if (!toolActive()) return;
    bool justBuilt = false;
    // Each round asks test and acts on it, until the tool answers nothing, an unknown code comes
    // back or the round cap is hit.
    for (int round = 0;; ++round) {
        // The cap ends a tool that never stops asking for actions.
        if (round == kMaxSettleRounds) {
            log("note", "settling stopped after " + std::to_string(kMaxSettleRounds) + " rounds");
            break;
        }
        int code = callTest() & kActionMask;
        if (code == VH_TACT_NOTHING) break;
        if (code == VH_TACT_UPDATE) {
            // A second update straight after a build means the build did not satisfy the tool;
            // stopping avoids building forever.
            if (justBuilt) {
                log("note", "update still pending after the build");
                break;
            }
            runBuild();
            justBuilt = true;
            continue;
        }
        // Any other action clears justBuilt, so a later update builds again.
        justBuilt = false;
        if (code == VH_TACT_ACCEPT) {
            store_.accept();
            log("accept", "accept");
            tool_->end(1);
            log("end", "end keep=1");
        } else if (code == VH_TACT_REJECT) {
            store_.reject();
            log("reject", "reject");
            tool_->end(0);
            log("end", "end keep=0");
        } else if (code == VH_TACT_CLONE) {
            store_.clone();
            log("clone", "clone");
            // A clone is followed at once by a build, which counts as the build just made.
            runBuild();
            justBuilt = true;
        } else {
            log("note", "unknown action code " + std::to_string(code));
            break;
        }
    }
    // Every way out of the loop reaches this: dirty is asked once, and a redraw uses the view's
    // event index.
    if (callDirty() == VH_DIRTY_REDRAW) drawView(view_.eventIndex());
}

void Session::drawView(int viewIndex)
{
    if (!toolActive()) return;
    // Draw calls are cleared first so lastDraw_ holds only this draw's calls.
    host_.clearDrawCalls();
    tool_->draw(viewIndex);
    lastDraw_ = host_.drawCalls();
    lastDrawView_ = viewIndex;
    ++drawCount_;
    log("draw", "draw view " + std::to_string(viewIndex) + ": " + std::to_string(lastDraw_.size()) + " calls");
}

std::string Session::pixelText(int px, int py, int flags) const
{
    return "(" + std::to_string(px) + "," + std::to_string(py) + ") flags " + hex(flags);
}

// ---- events

int Session::press(int px, int py, int flags)
{
    if (!toolActive()) return 0;
    // A press while already pressed first releases at the last delivered position.
    if (pressed_) release(lastX_, lastY_);
    pressed_ = true;
    pressX_ = px;
    pressY_ = py;
    lastX_ = px;
    lastY_ = py;
    pressFlags_ = flags;
    handleDrag_ = false;
    handleIndex_ = 0;
    VhToolEvent e = makeToolEvent(view_, px, py, px, py, flags);
    // The filter may change the event before it is recorded and handed to down.
    if (eventFilter_) eventFilter_(&e);
    events_.push_back(e);
    int answer = tool_->down(&e);
    log("down", "down " + pixelText(px, py, flags) + " " + eventText(e) + " -> " + std::to_string(answer));
    const VhToolFuncs &f = tool_->funcs();
    // Handle dragging starts only when down answers 0 and all four handle callbacks exist.
    if (answer == 0 && f.count && f.handle && f.start && f.adjust) {
        handleDrag_ = true;
        // The event is recorded again before each direct callback, so events_ has one entry per
        // call.
        events_.push_back(e);
        int n = timedCall(*tool_, [&] { return f.count(tool_->instance(), &e); });
        log("count", "count -> " + std::to_string(n));
        int best = -1;
        // The nearest handle with positive priority within kHandlePickPixels wins. Because the
        // test is <=, of two handles 3 pixels away the later index is kept.
        double bestDistance = kHandlePickPixels;
        for (int i = 0; i < n; ++i) {
            double pos[3] = {0, 0, 0};
            events_.push_back(e);
            int priority = timedCall(*tool_, [&] { return f.handle(tool_->instance(), &e, i, pos); });
            log("handle", "handle " + std::to_string(i) + " -> " + std::to_string(priority));
            double hx, hy;
            if (priority > 0 && modelToPixel(view_, pos, &hx, &hy)) {
                double d = std::hypot(hx - px, hy - py);
                if (d <= bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
        }
        if (best >= 0) {
            handleIndex_ = best;
        } else {
            events_.push_back(e);
            handleIndex_ = timedCall(*tool_, [&] { return f.start(tool_->instance(), &e); });
            log("start", "start -> " + std::to_string(handleIndex_));
        }
    }
    settle();
    return answer;
}

void Session::placeOnHandlePlane(VhToolEvent *event)
{
    const VhToolFuncs &f = tool_->funcs();
    if (!f.handle) return;
    // A handle that writes nothing leaves the NaNs, which no plane passes through.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    double pos[3] = {unset, unset, unset};
    // The query is a copy, so the handle callback cannot change the event being delivered.
    VhToolEvent query = *event;
    events_.push_back(query);
    int answer = timedCall(*tool_, [&] { return f.handle(tool_->instance(), &query, handleIndex_, pos); });
    char buf[160];
    snprintf(buf, sizeof buf, "handle %d -> %d at (%.6g %.6g %.6g)", handleIndex_, answer, pos[0], pos[1], pos[2]);
    log("handle", buf);
    // When the handle answers 0 or less, or the plane move fails, the event stays in the view
    // plane.
    if (answer <= 0 || !moveEventToDepthPlane(view_, event, lastX_, lastY_, pressX_, pressY_, pos))
        log("note", "adjust position left in the view plane: the handle gives no plane");
}

// Hands one drag step to the tool, whatever it is busy with.
void Session::deliver(int px, int py, int flags)
{
    // Negative flags mean the flags of the press.
    VhToolEvent e = makeToolEvent(view_, px, py, pressX_, pressY_, flags < 0 ? pressFlags_ : flags);
    // The last position is this step's position before placeOnHandlePlane reads it.
    lastX_ = px;
    lastY_ = py;
    if (eventFilter_) eventFilter_(&e);
    events_.push_back(e);
    if (handleDrag_) {
        placeOnHandlePlane(&e);
        // The filter runs again because the plane move changed the event's position.
        if (eventFilter_) eventFilter_(&e);
        int next = timedCall(*tool_, [&] { return tool_->funcs().adjust(tool_->instance(), &e, handleIndex_); });
        log("adjust", "adjust " + std::to_string(handleIndex_) + " " + pixelText(px, py, e.flags) + " " + eventText(e) +
                          " -> " + std::to_string(next));
        // adjust's answer becomes the handle index for the next step.
        handleIndex_ = next;
    } else {
        tool_->move(&e);
        log("move", "move " + pixelText(px, py, e.flags) + " " + eventText(e));
    }
}

void Session::drag(int px, int py, int flags)
{
    // A drag without a press, or without an active tool, does nothing.
    if (!toolActive() || !pressed_) return;
    deliver(px, py, flags);
    settle();
}

void Session::dragPath(const std::vector<std::pair<int, int>> &path, int flags)
{
    for (const std::pair<int, int> &p : path) drag(p.first, p.second, flags);
}

void Session::dragBurst(const std::vector<std::pair<int, int>> &path, int flags)
{
    // Steps go out with no settling between them and one settle at the end; an empty path does
    // nothing and does not settle.
    if (!toolActive() || !pressed_ || path.empty()) return;
    for (const std::pair<int, int> &p : path) deliver(p.first, p.second, flags);
    settle();
}

void Session::release(int px, int py, int flags)
{
    if (!toolActive() || !pressed_) return;
    // Negative flags mean the press's flags, as in deliver.
    VhToolEvent e = makeToolEvent(view_, px, py, pressX_, pressY_, flags < 0 ? pressFlags_ : flags);
    if (eventFilter_) eventFilter_(&e);
    events_.push_back(e);
    tool_->up(&e);
    log("up", "up " + pixelText(px, py, e.flags) + " " + eventText(e));
    pressed_ = false;
    handleDrag_ = false;
    settle();
}

void Session::stroke(int px, int py, const std::vector<std::pair<int, int>> &path, int flags)
{
    press(px, py, flags);
    dragPath(path);
    // Releases at the path's last point, or at the press point when the path is empty.
    if (path.empty())
        release(px, py);
    else
        release(path.back().first, path.back().second);
}

void Session::sendEvent(int code)
{
    if (!toolActive()) return;
    // The event code goes to the tool as given; settling follows as it does after pointer events.
    tool_->event(code);
    log("event", "event " + std::to_string(code));
    settle();
}

std::string Session::help(int px, int py)
{
    if (!toolActive()) return std::string();
    // While pressed, the event is measured from the press and carries its flags; otherwise it is a
    // zero-flag event at the point itself. Asking for help does not settle.
    VhToolEvent e = pressed_ ? makeToolEvent(view_, px, py, pressX_, pressY_, pressFlags_)
                             : makeToolEvent(view_, px, py, px, py, 0);
    std::string text = tool_->help(&e);
    log("help", "help -> " + shownText(text));
    return text;
}

void Session::drop()
{
    if (!toolActive()) return;
    // keep is 1 exactly when an edit is open. end is told to keep it, and the host then accepts
    // it.
    int keep = store_.editOpen() ? 1 : 0;
    tool_->end(keep);
    log("end", "end keep=" + std::to_string(keep));
    if (keep) {
        store_.accept();
        log("accept", "accept");
    }
    tool_->done();
    log("done", "done");
    // Press state is cleared, but tool_ is not reset here; toolActive decides whether a later drop
    // does anything.
    pressed_ = handleDrag_ = false;
}

} // namespace vhsession
