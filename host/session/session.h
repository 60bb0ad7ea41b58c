// Interactive sessions of the stand-in host: a mesh store, one view, one
// active tool and the host's side of the tool loop, recorded in a
// transcript.
//
// The tool loop. After every callback that may ask for work (activation,
// press, move, handle adjustment, release, event code) the host settles the
// tool:
//   1. test; by the action code in its low 16 bits:
//        0 nothing: go to step 2
//        1 update: build (MeshStore::beginBuild, build, endBuild; the edit
//          begins at the first build after the previous accept, reject or
//          activation), then test again
//        2 accept: MeshStore::accept, end(keep 1), test again
//        3 reject: MeshStore::reject, end(keep 0), test again
//        4 clone: MeshStore::clone (keeps the result, begins a new edit),
//          then build at once, test again
//      The loop also stops when update is answered again right after a
//      build (the tool left it pending; it is built after the next event),
//      for an unknown code, and after kMaxSettleRounds rounds.
//   2. dirty; when it answers 3, draw in the session's view.
// Every move (or, in a handle drag, every adjustment) is handed to the tool
// at once, whatever its dirty and test answers say: a tool takes a move only
// while no redraw and no build is pending, and ignoring the others is the
// tool's own guard, not the host's. After each drag step the host settles,
// as a host does when the mouse moves slower than it redraws. A burst hands
// several drag steps over back to back, as when the mouse outruns the
// redraws, and settles once after the last: every move of a burst after the
// first reaches the tool while what the earlier ones asked for (a build, a
// redraw) is still pending.
//
// Press: down; when down answers 0 and the tool registered count, handle,
// start and adjust, the press becomes a handle drag: count, then handle for
// each index (a handle answering > 0 within kHandlePickPixels of the press
// is grabbed, the nearest first), else start, whose answer is the handle
// index. Drags of a handle drag call adjust (its answer is the next index),
// other drags call move. Every release calls up.
//
// A handle is dragged in the plane through it perpendicular to the view
// axis, not in the view plane: before each adjust the host asks handle for
// the current index's position and hands adjust the point where the drag
// pixel's ray meets that plane, with the delta measured from the press
// pixel's point in the same plane (orthographic: the same screen points at
// the handle's depth). When the handle answers <= 0, writes no finite
// position, or the plane cannot be met (parallel to the ray, behind the
// camera), adjust gets the view-plane event unchanged.
//
// Dropping the tool: end with keep set when an edit is open (the host then
// keeps that edit), then done.
#pragma once

#include "timed_ops.h"

#include "host/core/host.h"
#include "mesh_json.h"
#include "mesh_store.h"
#include "view.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vhsession {

// Screen distance within which a press grabs a tool's handle.
constexpr double kHandlePickPixels = 6.0;
// Test/build rounds one settling may take.
constexpr int kMaxSettleRounds = 16;
// Mask of the action code in a test answer.
constexpr int kActionMask = 0xFFFF;

// The scene-object and surface services answered from a mesh store: vertex
// maps by type in creation order, and the store's surfaces for the object
// named `objectName` (null for any other name).
class MeshScene : public vhost::Scene {
public:
    MeshScene(vhmesh::MeshStore &store, const std::string &objectName) : store_(store), object_(objectName) {}
    int numVMaps(uint32_t type) override;
    const char *vmapName(uint32_t type, int index) override;
    VhSurfaceID *surfacesByObject(const char *objectName) override;
    const char *surfaceName(VhSurfaceID surface) override;
    void setObjectName(const std::string &name) { object_ = name; }

private:
    vhmesh::MeshStore &store_;
    std::string object_;
    std::vector<VhSurfaceID> list_;
};

// One transcript line: the callback or host step (`call`: "activate",
// "panel", "help", "down", "count", "handle", "start", "adjust", "move", "up",
// "test", "build", "accept", "reject", "clone", "end", "dirty", "draw",
// "event", "done", "set", "violation", "note") and the full text. A build's
// line names the scans the build ran, in order, each with its layers and
// the number of elements it handed to the tool ("build #2 -> ok [scans:
// polygons fg 16]"; fast scans of selected elements only say "selected").
struct TranscriptEntry {
    std::string call;
    std::string text;
};

struct SessionOptions {
    std::string modulePath; // empty: the module built with the host
    // A module the caller has loaded and keeps (it must outlive the
    // session), used instead of loading one: its tools keep their state
    // from one session to the next, as in a host that keeps the module
    // loaded. Null: the session loads its own from modulePath.
    const vhost::Module *module = nullptr;
    std::string settingsDir; // empty: a private temporary folder, removed with the session
    int buildNumber = vhost::Host::kDefaultBuild;
    int language = vhost::Host::kDefaultLanguage;
    std::string objectName = "Untitled"; // answered by the state query's object()
};

class Session {
public:
    explicit Session(const SessionOptions &options = SessionOptions());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    vhost::Host &host() { return host_; }
    vhmesh::MeshStore &store() { return store_; }
    const vhmesh::MeshStore &store() const { return store_; }

    // --- Mesh ----------------------------------------------------------------
    // Every load adds its layers after the layers of the loads before it,
    // empty ones too, and after the layers holding points or polygons (the
    // first load's layers keep their numbers), and is refused
    // while an edit is open. False with error set when the mesh can't be
    // read or added (the store is then unchanged).
    bool loadObj(const std::string &path, std::string *error);
    bool loadObjText(const std::string &text, std::string *error);
    // A mesh file by its name's ending: ".obj" an OBJ file, ".json" the
    // host's JSON mesh (vhmesh::readMeshJsonText).
    bool loadMesh(const std::string &path, std::string *error);
    bool loadMeshJsonText(const std::string &text, std::string *error);
    // A mesh built in another store (by the fixture builders, say), whole.
    bool loadMeshStore(const vhmesh::MeshStore &mesh, std::string *error = nullptr);
    // Writes the store in the format its name's ending says, or in the one
    // given. False with error set when the file can't be written or the
    // name has no known ending.
    bool writeMesh(const std::string &path, std::string *error = nullptr) const;
    bool writeMesh(const std::string &path, vhmesh::MeshFormat format, std::string *error = nullptr) const;
    // Makes a layer a background (or foreground) layer.
    void setBackground(int layer, bool background);
    // Selection by index over all layers, in the store's order (the order of
    // the files' points and polygons as loaded).
    void selectAll();
    void selectNone();
    bool selectPoint(size_t index, bool selected = true);
    bool selectPolygon(size_t index, bool selected = true);
    // Selects many at once; false at the first index past the end (*bad
    // says which, the ones before it stay selected).
    bool select(const std::vector<size_t> &points, const std::vector<size_t> &polygons, std::string *bad = nullptr);
    // Elements by the same index; null past the end.
    VhPointID pointAt(size_t index) const;
    VhPolygonID polygonAt(size_t index) const;
    // Vertex maps (type codes VH_VMAP_*, or any other four characters):
    // an empty map of a dimension 1 to 4; a point value, its dimension the
    // value's length; the per-polygon value of a polygon's corner (the
    // point at that place of its corner list). False (nothing changed) for
    // an index past the end, a value whose length differs from the map's
    // dimension or lies outside 1..4, a non-finite value, or an open edit.
    bool defineVMap(uint32_t type, const std::string &name, int dim);
    bool setPointValue(size_t point, uint32_t type, const std::string &name, const std::vector<float> &value);
    bool setCornerValue(size_t polygon, size_t corner, uint32_t type, const std::string &name,
                        const std::vector<float> &value);
    // Polygon attributes by index: a tag (VH_PTAG_SMGP, a part tag, ...;
    // VH_PTAG_SURF sets the surface; an empty text removes the tag), the
    // surface and the type code (VH_POLY_*, or BONE, MBAL, ...). False for
    // an index past the end or an open edit.
    bool setPolygonTag(size_t polygon, uint32_t tagType, const std::string &text);
    bool setPolygonSurface(size_t polygon, const std::string &surface);
    bool setPolygonType(size_t polygon, uint32_t type);
    // The host's symmetry mode: what the state query's mode(1) answers.
    void setSymmetry(bool on) { host_.setSymmetry(on ? 1 : 0); }
    bool symmetry() const { return host_.symmetry() != 0; }

    // --- View ------------------------------------------------------------------
    // False (view unchanged) when checkView refuses it.
    bool setView(const View &view, std::string *error = nullptr);
    const View &view() const { return view_; }
    // Nearest pixel of a model point in the view; false behind a
    // perspective camera.
    bool pixelOf(const double p[3], int *px, int *py) const;

    // --- Tool ------------------------------------------------------------------
    // Activates a tool of the module by user name or server name, makes its
    // panel and settles. The activation's result; -1 when the module cannot
    // be loaded or has no such tool (error says why).
    int activate(const std::string &name, std::string *error = nullptr);
    // Activates a server given by the caller (a test's own tool record
    // filled by its activation function). The server must outlive the
    // tool's use.
    int activate(const vhost::Server &server);
    bool toolActive() const { return tool_ && tool_->active(); }
    vhost::Tool *tool() { return tool_.get(); }
    // The panel made at activation, or null.
    vhost::Panel *panel() { return panel_; }
    // Sets a panel value by label (see vhost::Panel::setByLabel), then
    // settles; the set callback's answer, -1 when refused or there is no
    // panel.
    int setPanelValue(const std::string &label, const std::string &value);

    // --- Events (pixels of the session's view) --------------------------------
    // Press: down's answer (0 also when no tool is active).
    int press(int px, int py, int flags = 0);
    // One drag step, then settles; flags -1 keeps the press's flags.
    void drag(int px, int py, int flags = -1);
    // A drag step per pixel, each followed by settling.
    void dragPath(const std::vector<std::pair<int, int>> &path, int flags = -1);
    // The drag steps back to back, settling once after the last (see the
    // file comment).
    void dragBurst(const std::vector<std::pair<int, int>> &path, int flags = -1);
    void release(int px, int py, int flags = -1);
    // press, every point of the path, release at its last point (or at the
    // press when the path is empty).
    void stroke(int px, int py, const std::vector<std::pair<int, int>> &path, int flags = 0);
    // Event code (VH_EVCODE_*), then settles.
    void sendEvent(int code);
    // Changes every press, drag and release event after it is made from its
    // pixel (a handle drag's again once it is moved into the handle's plane),
    // before the tool gets it: events no checked view makes (a position that
    // is not a number, say), for tests of the tools. Null for none.
    void setEventFilter(std::function<void(VhToolEvent *)> filter) { eventFilter_ = std::move(filter); }
    // The tool's help line for the cursor at a pixel (raw bytes).
    std::string help(int px, int py);
    // Drops the tool (end, keeping an open edit, then done).
    void drop();
    // Settles now (see the file comment).
    void settle();
    // Draws in a view of the given index (recorded as the last draw).
    void drawView(int viewIndex);
    bool pressed() const { return pressed_; }
    bool handleDrag() const { return handleDrag_; }
    int handleIndex() const { return handleIndex_; }

    // --- Inspection ----------------------------------------------------------------
    const std::vector<TranscriptEntry> &transcript() const { return transcript_; }
    // The `call` of every transcript entry, in order.
    std::vector<std::string> calls() const;
    // Transcript as text, one line per entry.
    std::string transcriptText() const;
    void clearTranscript() { transcript_.clear(); }
    // Every tool event handed to the tool, in order (down, count, handle,
    // start, adjust, move, up).
    const std::vector<VhToolEvent> &events() const { return events_; }
    // Wire-draw calls of the last draw, and how many draws happened.
    const std::vector<vhost::DrawCall> &lastDraw() const { return lastDraw_; }
    int lastDrawView() const { return lastDrawView_; }
    int drawCount() const { return drawCount_; }
    int buildCount() const { return buildCount_; }
    // Error texts answered by builds, in order.
    const std::vector<std::string> &buildErrors() const { return buildErrors_; }
    const std::vector<vhmesh::Violation> &violations() const { return store_.violations(); }

    // Adds a line of the caller's own to the transcript.
    void note(const std::string &text) { log("note", text); }
    // With timings on, every callback's transcript line ends in its wall
    // time ("[module 0.012 ms]") and every build's in the module's and the
    // host's share of it ("[module 3.100 ms, host 1.200 ms]": the host's
    // rollback and checks around the build and the edit operation's calls,
    // less the module's scan callbacks). Off by default.
    void setTimings(bool on) { timings_ = on; }
    bool timings() const { return timings_; }

private:
    void log(const std::string &call, const std::string &text);
    bool loadModule(std::string *error);
    bool appendMesh(const vhmesh::MeshStore &mesh, std::string *error);
    int startTool();
    int callTest();
    int callDirty();
    void runBuild();
    void deliver(int px, int py, int flags);
    void placeOnHandlePlane(VhToolEvent *event);
    std::string pixelText(int px, int py, int flags) const;

    SessionOptions options_;
    std::string ownSettingsDir_;
    bool settingsChecked_ = false; // the caller's settings folder was checked
    int loadedLayers_ = 0;         // highest layer number the meshes loaded so far define; 0 before any
    vhost::Host host_;
    vhmesh::MeshStore store_;
    MeshScene scene_;
    View view_;
    std::unique_ptr<vhost::Module> module_;
    std::unique_ptr<vhost::Tool> tool_;
    vhost::Panel *panel_ = nullptr;

    bool pressed_ = false;
    int pressX_ = 0, pressY_ = 0, pressFlags_ = 0;
    bool handleDrag_ = false;
    int handleIndex_ = 0;
    int lastX_ = 0, lastY_ = 0; // pixel of the latest press or drag step

    std::vector<TranscriptEntry> transcript_;
    bool timings_ = false;
    VhMeshEditOp timedOp_{}; // the timed operation of the last timed build
    OpTimer opTimer_;
    std::vector<VhToolEvent> events_;
    std::function<void(VhToolEvent *)> eventFilter_;
    std::vector<vhost::DrawCall> lastDraw_;
    int lastDrawView_ = 0;
    int drawCount_ = 0;
    int buildCount_ = 0;
    std::vector<std::string> buildErrors_;
};

} // namespace vhsession
