/*
 * Runs a JSON script that drives one tool over a mesh and records what happened. readPlan checks
 * every key up front and turns the script into a ScriptPlan, so a bad script is refused before
 * anything loads. prepareAndCheck then loads the meshes into a Session, sets layer roles,
 * selection and view, and test-activates the tool and its panel in a module load of its own.
 * runScript also refuses outputs that would overwrite inputs or each other before play replays the
 * events and the result mesh, optional SVG pictures and a transcript are written.
 * runScriptInMemory returns the mesh and transcript as text instead; every check throws
 * ScriptError, and the two public entry points turn it into an error string.
 */
#include "script.h"

#include "file_text.h"
#include "mesh_json.h"
#include "mesh_obj.h"
#include "session.h"
#include "svg.h"

#include <nlohmann/json.hpp>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <utility>

namespace vhsession {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Refuses the script with a message.
struct ScriptError {
    // The text shown to the user; runScriptFile prefixes it with the script's path, runScriptText
    // passes it on as it is.
    std::string message;
};

// Every refusal below goes through here, so callers stop at the first problem and never see a
// half-checked plan.
[[noreturn]] void fail(const std::string &message) { throw ScriptError{message}; }

// The keys each part of a script may hold.
const char *const kScriptKeys[] = {"meshes", "foreground", "background", "selection", "symmetry", "view",  "language",
                                   "build",  "object",     "tool",       "panel",     "events",   "result"};
// These lists feed checkKeys, which refuses any other key and suggests the nearest listed one.
const char *const kSelectionKeys[] = {"points", "polygons"};
const char *const kOrthographicViewKeys[] = {"type", "centre", "scale", "size", "index"};
const char *const kPerspectiveViewKeys[] = {"type", "camera", "target", "up", "fov", "size"};
// The actions differ from kEventKeys only by "flags", which modifies an action rather than being
// one; readEvent counts these to require exactly one action per event.
const char *const kEventActions[] = {"press", "drag", "burst", "release", "event", "drop"};
const char *const kEventKeys[] = {"press", "drag", "burst", "release", "event", "drop", "flags"};

// Edits (insertions, deletions, substitutions) between two texts, letters
// compared without case.
size_t editDistance(const std::string &a, const std::string &b)
{
    // One row of the classic edit-distance table, reused in place: row[j] holds the cost of
    // turning the first i letters of a into the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1, which the in-place update would
        // otherwise have overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower((unsigned char)a[i - 1]) == std::tolower((unsigned char)b[j - 1]);
            // Deletion, insertion, or substitution (free when the letters match without case);
            // e.g. "veiw" against "view" costs 2, as two substitutions.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

template <size_t N>
bool listed(const char *const (&keys)[N], const std::string &key)
{
    // Works on the raw keys through std::string's comparison with const char*.
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Refuses any key of an object that is not among `known`, naming it and
// the nearest known one. `where` prefixes the message ("view: ").
template <size_t N>
void checkKeys(const Json &object, const char *const (&known)[N], const std::string &where, const char *noun = "key")
{
    // The throw ends the loop, so only the first unknown key is reported.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string &key = it.key();
        if (listed(known, key)) continue;
        // Ties keep the earlier key, so the suggestion follows the order of the known list.
        const char *nearest = known[0];
        for (const char *k : known)
            if (editDistance(key, k) < editDistance(key, nearest)) nearest = k;
        fail(where + "unknown " + noun + " \"" + key + "\" (did you mean \"" + nearest + "\"?)");
    }
}

int toInt(const Json &v, const std::string &what)
{
    // Floats and strings are refused outright; the range check keeps the narrowing to int exact.
    if (!v.is_number_integer()) fail(what + " must be an integer");
    long long n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) fail(what + " is out of range");
    return (int)n;
}

double toDouble(const Json &v, const std::string &what)
{
    // Integers count as numbers here and are widened to double.
    if (!v.is_number()) fail(what + " must be a number");
    return v.get<double>();
}

void toVec3(const Json &v, double out[3], const std::string &what)
{
    if (!v.is_array() || v.size() != 3) fail(what + " must be an array of 3 numbers");
    for (int i = 0; i < 3; ++i) out[i] = toDouble(v[i], what);
}

// A pixel [x, y] of two integers; false when v is none.
bool readPixel(const Json &v, int *x, int *y)
{
    // Checked before get<int>, so a value outside int makes the pixel unreadable instead of
    // wrapping.
    const auto isInt = [](const Json &n) {
        return n.is_number_integer() && n.get<long long>() >= std::numeric_limits<int>::min() &&
               n.get<long long>() <= std::numeric_limits<int>::max();
    };
    // Reports failure instead of throwing, so toPixel and pixelPath can each word their own
    // message.
    if (!v.is_array() || v.size() != 2 || !isInt(v[0]) || !isInt(v[1])) return false;
    *x = v[0].get<int>();
    *y = v[1].get<int>();
    return true;
}

void toPixel(const Json &v, int *x, int *y, const std::string &what)
{
    if (!readPixel(v, x, y)) fail(what + " must be two integers [x, y], not " + v.dump());
}

// Refuses an event's pixel beyond what a view holds.
void checkEventPixel(int x, int y, const std::string &what, const Json &v)
{
    // The bound is symmetric: both coordinates must lie within plus or minus kMaxEventPixel.
    if (x < -kMaxEventPixel || x > kMaxEventPixel || y < -kMaxEventPixel || y > kMaxEventPixel)
        fail(what + " " + v.dump() + " lies out of reach: event pixels run from -" + std::to_string(kMaxEventPixel) +
             " to " + std::to_string(kMaxEventPixel));
}

int toFlags(const Json &v, const std::string &where)
{
    // A bare integer is taken as the flag bits themselves, with no check on which bits are set.
    if (v.is_number_integer()) return toInt(v, where + "flags");
    if (!v.is_array()) fail(where + "flags must be a number or a list of names");
    int flags = 0;
    for (const Json &name : v) {
        // A non-string entry becomes an empty name and so falls through to the unknown-flag
        // refusal, whose message shows the entry as written.
        std::string s = name.is_string() ? name.get<std::string>() : std::string();
        if (s == "constrain")
            flags |= VH_EVF_CONSTRAIN;
        else if (s == "alternate")
            flags |= VH_EVF_ALTERNATE;
        else if (s == "modifier")
            flags |= VH_EVF_MODIFIER;
        else
            fail(where + "unknown flag " + name.dump() + " (constrain, alternate, modifier)");
    }
    return flags;
}

// Turns the script's "view" object into a View; an absent "type" means a front view.
View toView(const Json &v)
{
    if (!v.is_object()) fail("view must be an object");
    View view;
    std::string type = "front";
    if (v.contains("type")) {
        if (!v["type"].is_string()) fail("view type must be \"front\", \"top\", \"side\" or \"perspective\"");
        type = v["type"].get<std::string>();
    }
    // viewKindByName both accepts the name and fills view.kind; any other name is refused here.
    if (!viewKindByName(type, &view.kind)) fail("unknown view type \"" + type + "\"");
    // A key of the other kind of view would do nothing.
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Keys in both lists (type, size) pass; a key only the other kind of view uses gets a
        // pointed message, e.g. "fov" in a front view is said to belong to a perspective view.
        const bool orthographic = listed(kOrthographicViewKeys, it.key());
        const bool perspective = listed(kPerspectiveViewKeys, it.key());
        if (view.isPerspective() ? orthographic && !perspective : perspective && !orthographic)
            fail("view: \"" + it.key() + "\" belongs to " +
                 (view.isPerspective() ? "a front, top or side view" : "a perspective view"));
    }
    // After that, keys in neither list are caught with a nearest-key suggestion.
    if (view.isPerspective())
        checkKeys(v, kPerspectiveViewKeys, "view: ");
    else
        checkKeys(v, kOrthographicViewKeys, "view: ");
    // Default index by kind: top 1, side 2, front (and perspective) 0; an explicit "index"
    // overrides it.
    view.index = view.kind == ViewKind::Top ? 1 : view.kind == ViewKind::Side ? 2 : 0;
    if (v.contains("index")) view.index = toInt(v["index"], "view index");
    // Only orthographic views need a non-negative index; a perspective view's index is replaced
    // below anyway.
    if (view.kind != ViewKind::Perspective && view.index < 0) fail("an orthographic view's index must be 0 or more");
    if (v.contains("size")) toPixel(v["size"], &view.width, &view.height, "view size");
    if (v.contains("centre")) toVec3(v["centre"], view.centre, "view centre");
    if (v.contains("scale")) view.scale = toDouble(v["scale"], "view scale");
    if (v.contains("camera")) toVec3(v["camera"], view.camera, "view camera");
    if (v.contains("target")) toVec3(v["target"], view.target, "view target");
    if (v.contains("up")) toVec3(v["up"], view.up, "view up");
    if (v.contains("fov")) view.fov = toDouble(v["fov"], "view fov");
    // Whatever index a perspective script gave is overwritten with VH_VIEW_PERSPECTIVE.
    if (view.kind == ViewKind::Perspective) view.index = VH_VIEW_PERSPECTIVE;
    // checkView returns an empty text when the view is acceptable, otherwise the reason, which
    // becomes the refusal.
    std::string why = checkView(view);
    if (!why.empty()) fail(why);
    return view;
}

std::string valueText(const Json &v, const std::string &label)
{
    // Panel values travel as text: booleans become "1" or "0", integers their decimal form.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) {
        // The shortest text that reads back as the same number: 0.6, not
        // 0.59999999999999998.
        char buf[40];
        // std::to_chars without a format gives the shortest round-tripping form, which fits the
        // 40-byte buffer for any double.
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        return std::string(buf, r.ptr);
    }
    // fail never returns, so no value is needed after it.
    fail("panel: the value of \"" + label + "\", " + v.dump() + ", must be a string, number or boolean");
}

std::vector<int> layerList(const Json &v, const std::string &what)
{
    if (!v.is_array()) fail(what + " must be a list of layer numbers");
    std::vector<int> out;
    for (const Json &n : v) {
        int layer = toInt(n, what);
        // Only the lower bound is checked here; whether each layer exists is checked once the
        // meshes are loaded, in prepareSession.
        if (layer < 1) fail(what + ": layer numbers start at 1");
        out.push_back(layer);
    }
    return out;
}

std::vector<std::pair<int, int>> pixelPath(const Json &v, const std::string &what)
{
    const std::string wanted = what + " must be a pixel list [[x, y], ...]";
    if (!v.is_array()) fail(wanted + ", not " + v.dump());
    std::vector<std::pair<int, int>> path;
    for (const Json &p : v) {
        int x, y;
        // Steps are counted from 1 in messages: path.size() is the number of steps already
        // accepted.
        if (!readPixel(p, &x, &y)) fail(wanted + ": step " + std::to_string(path.size() + 1) + " is " + p.dump());
        checkEventPixel(x, y, what + ": step " + std::to_string(path.size() + 1), p);
        path.emplace_back(x, y);
    }
    return path;
}

// A mesh file's name without its folder and its mesh ending.
std::string meshStem(const std::string &file)
{
    // The ending is compared without case and the longer ".vmesh.json" is tried before ".json";
    // e.g. "parts/Wheel.VMESH.json" gives "Wheel", not "Wheel.vmesh".
    std::string name = fs::path(file).filename().string();
    for (const char *end : {".vmesh.json", ".json", ".obj"}) {
        size_t n = std::strlen(end);
        // A name no longer than the ending is never cut to nothing; it falls through to the plain
        // stem below.
        if (name.size() > n) {
            std::string tail = name.substr(name.size() - n);
            std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
            if (tail == end) return name.substr(0, name.size() - n);
        }
    }
    return fs::path(file).stem().string();
}

// Writes a file; the system's reason when it cannot.
std::string writeText(const fs::path &path, const std::string &text)
{
    // errno is cleared first so a stale value from earlier calls is not reported; a failure that
    // sets none gets a generic reason.
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    // Checked after close, so errors while flushing the last bytes are caught too.
    if (!out.fail()) return std::string();
    return "cannot write " + path.string() + ": " + (errno ? strerror(errno) : "the write failed");
}

// ---------------------------------------------------------------- the plan

// One event of the script, checked.
struct ScriptEvent {
    // Code is the script's "event" action, carrying a raw event code.
    enum Kind { Press, Drag, Burst, Release, Code, Drop } kind;
    int x = 0, y = 0;                      // press, release
    std::vector<std::pair<int, int>> path; // drag, burst
    // -1 passes "not given" on to the session for drag, burst and release; play turns it into 0
    // for a press.
    int flags = -1;                        // -1: the press's (a press: 0)
    int code = 0;                          // event
};

// What a script asks for, every key checked, before anything runs.
struct ScriptPlan {
    SessionOptions options;
    struct Mesh {
        // An empty file marks an inline mesh, whose text is in json instead.
        fs::path file;    // empty for an inline mesh
        std::string name; // as the script gives it (for the transcript)
        std::string json; // the inline mesh
    };
    std::vector<Mesh> meshes;
    // Points into the parsed script, so it is valid only while that Json lives; both run functions
    // keep it alive for the whole run.
    const Json *symmetry = nullptr;
    // Kept apart from the lists because an empty "foreground" list still means something: every
    // layer goes to the background.
    bool hasForeground = false, hasBackground = false;
    std::vector<int> foreground, background;
    // Keep leaves the selection exactly as loading the meshes left it.
    enum class Selection { Keep, All, None, Indices } selection = Selection::Keep;
    std::vector<size_t> selectedPoints, selectedPolygons;
    bool hasView = false;
    View view;
    std::string tool;
    std::vector<std::pair<std::string, std::string>> panel; // label, value text, in order
    std::vector<ScriptEvent> events;
    // readPlan replaces this default from the first mesh or the "result" key.
    vhmesh::MeshFormat resultFormat = vhmesh::MeshFormat::Obj;
};

// number is the event's 1-based place, for messages; dropped says an earlier event dropped the
// tool.
ScriptEvent readEvent(const Json &e, size_t number, bool dropped)
{
    const std::string where = "event " + std::to_string(number) + ": ";
    if (!e.is_object()) fail(where + "an event must be an object, not " + e.dump());
    checkKeys(e, kEventKeys, where, "event key");
    std::vector<std::string> actions;
    for (const char *a : kEventActions)
        if (e.contains(a)) actions.push_back(a);
    if (actions.empty()) fail(where + "no action (press, drag, burst, release, event or drop)");
    // Only the first two actions found are named, in kEventActions order.
    if (actions.size() > 1) fail(where + "two actions in one event (" + actions[0] + ", " + actions[1] + ")");
    // Tested after the event's own shape, so a malformed event is reported as such first; any
    // event after a drop is refused, which makes a drop the last event.
    if (dropped) fail(where + "comes after the tool was dropped");
    ScriptEvent out{};
    const std::string &action = actions[0];
    const Json &value = e[action];
    if (e.contains("flags")) {
        // Flags are refused on "event" and "drop" since play passes them only to pointer actions.
        if (action == "event" || action == "drop") fail(where + "flags belong to a press, drag, burst or release");
        out.flags = toFlags(e["flags"], where);
    }
    if (action == "press") {
        out.kind = ScriptEvent::Press;
        toPixel(value, &out.x, &out.y, where + "press");
        checkEventPixel(out.x, out.y, where + "press", value);
    } else if (action == "release") {
        out.kind = ScriptEvent::Release;
        toPixel(value, &out.x, &out.y, where + "release");
        checkEventPixel(out.x, out.y, where + "release", value);
    } else if (action == "drag" || action == "burst") {
        out.kind = action == "drag" ? ScriptEvent::Drag : ScriptEvent::Burst;
        out.path = pixelPath(value, where + action);
    } else if (action == "event") {
        out.kind = ScriptEvent::Code;
        out.code = toInt(value, where + "event");
    } else {
        // Only JSON true passes; false, 1 or "true" are refused.
        if (value != true) fail(where + "drop must be true");
        out.kind = ScriptEvent::Drop;
    }
    return out;
}

// Reads and checks every key of the script, its mesh files named relative
// to `base`; nothing is read from or written to any other file.
ScriptPlan readPlan(const Json &script, const fs::path &base)
{
    // Every top-level key is checked before any is read, so a misspelt key is reported even when
    // the rest is valid.
    if (!script.is_object()) fail("the script must be a JSON object");
    checkKeys(script, kScriptKeys, "");
    ScriptPlan plan;
    SessionOptions &options = plan.options;
    if (script.contains("build")) {
        options.buildNumber = toInt(script["build"], "build");
        // The build number must fit in twelve bits, 0 through 4095.
        if (options.buildNumber < 0 || options.buildNumber > 0xFFF) fail("build must lie in 0..4095");
    }
    if (script.contains("language")) {
        const Json &lang = script["language"];
        if (lang.is_string()) {
            std::string s = lang.get<std::string>();
            // "en" maps to the host's default language; a number is taken as a language id without
            // further check.
            if (s == "en")
                options.language = vhost::Host::kDefaultLanguage;
            else if (s == "ja")
                options.language = VH_LANG_JAPANESE;
            else
                fail("language must be \"en\", \"ja\" or a language id");
        } else {
            options.language = toInt(lang, "language");
        }
    }

    // Meshes: files relative to the script, or inline JSON meshes.
    if (script.contains("meshes")) {
        const Json &list = script["meshes"];
        if (!list.is_array()) fail("meshes must be a list of files");
        for (const Json &m : list) {
            std::string file;
            // Three accepted forms: a bare file name, {"file": name} or {"mesh": {...}}; the
            // object forms must hold exactly that one key.
            if (m.is_string())
                file = m.get<std::string>();
            else if (m.is_object() && m.size() == 1 && m.contains("file") && m["file"].is_string())
                file = m["file"].get<std::string>();
            else if (m.is_object() && m.size() == 1 && m.contains("mesh") && m["mesh"].is_object())
                plan.meshes.push_back({fs::path(), std::string(), m["mesh"].dump()});
            else
                fail("a mesh must be a file name, {\"file\": name} or {\"mesh\": {...}}");
            // An inline mesh was already added above and has no file to check.
            if (file.empty()) continue;
            vhmesh::MeshFormat format;
            // Only the name's ending is checked; the file itself is first opened when
            // prepareSession loads it.
            if (!vhmesh::meshFormatOfPath(file, &format)) fail(file + ": a mesh file's name ends in .obj or .json");
            // Relative names are resolved against base (the script's folder), while name keeps the
            // script's own spelling for the transcript.
            plan.meshes.push_back({fs::path(file).is_absolute() ? fs::path(file) : base / file, file, std::string()});
        }
    }
    const bool firstIsFile = !plan.meshes.empty() && !plan.meshes[0].file.empty();
    // The object is named after the first mesh when it is a file: "meshes": ["parts/wheel.obj"]
    // gives "wheel"; otherwise "Untitled", unless "object" overrides either.
    options.objectName = firstIsFile ? meshStem(plan.meshes[0].name) : "Untitled";
    if (script.contains("object")) {
        if (!script["object"].is_string()) fail("object must be a name");
        options.objectName = script["object"].get<std::string>();
    }
    // No meshes keep Obj; an inline first mesh gives Json; a first file gives its own format,
    // which meshFormatOfPath writes into resultFormat; e.g. "a.json" gives Json, "a.obj" gives
    // Obj.
    if (!plan.meshes.empty() && (!firstIsFile || !vhmesh::meshFormatOfPath(plan.meshes[0].name, &plan.resultFormat)))
        plan.resultFormat = vhmesh::MeshFormat::Json;
    if (script.contains("result")) {
        const Json &r = script["result"];
        // A non-string "result" never compares equal here and so is refused.
        if (r == "obj")
            plan.resultFormat = vhmesh::MeshFormat::Obj;
        else if (r == "json")
            plan.resultFormat = vhmesh::MeshFormat::Json;
        else
            fail("result must be \"obj\" or \"json\"");
    }

    if (script.contains("symmetry")) {
        const Json &sym = script["symmetry"];
        // An integer is only checked here; prepareSession treats any non-zero value as on.
        if (!sym.is_boolean()) toInt(sym, "symmetry");
        plan.symmetry = &sym;
    }
    // The assignment inside the condition records whether the key was given, even when its list is
    // empty.
    if ((plan.hasForeground = script.contains("foreground")))
        plan.foreground = layerList(script["foreground"], "foreground");
    if ((plan.hasBackground = script.contains("background")))
        plan.background = layerList(script["background"], "background");

    if (script.contains("selection")) {
        const Json &sel = script["selection"];
        if (sel.is_string() && sel.get<std::string>() == "all") {
            plan.selection = ScriptPlan::Selection::All;
        } else if (sel.is_string() && sel.get<std::string>() == "none") {
            plan.selection = ScriptPlan::Selection::None;
        } else if (sel.is_object()) {
            checkKeys(sel, kSelectionKeys, "selection: ");
            auto indices = [&](const char *key, std::vector<size_t> &out) {
                if (!sel.contains(key)) return;
                if (!sel[key].is_array()) fail(std::string("selection: ") + key + " must be a list of indices");
                for (const Json &i : sel[key]) {
                    // nlohmann marks non-negative integers as unsigned, so negative or fractional
                    // indices are refused; whether they fit the mesh is for session.select to
                    // decide.
                    if (!i.is_number_unsigned()) fail(std::string("selection: bad index ") + i.dump());
                    out.push_back(i.get<size_t>());
                }
            };
            indices("points", plan.selectedPoints);
            indices("polygons", plan.selectedPolygons);
            // An object, even an empty one, replaces the whole selection with the listed indices.
            plan.selection = ScriptPlan::Selection::Indices;
        } else {
            fail("selection must be \"all\", \"none\" or {\"points\": [...], \"polygons\": [...]}");
        }
    }

    if ((plan.hasView = script.contains("view"))) plan.view = toView(script["view"]);

    // "tool" is the one key every script must hold.
    if (!script.contains("tool") || !script["tool"].is_string()) fail("tool must name a tool");
    plan.tool = script["tool"].get<std::string>();

    if (script.contains("panel")) {
        const Json &panel = script["panel"];
        if (!panel.is_object()) fail("panel must map labels to values");
        // ordered_json keeps the script's order, and panel values are set in that order later.
        for (auto it = panel.begin(); it != panel.end(); ++it)
            plan.panel.emplace_back(it.key(), valueText(it.value(), it.key()));
    }

    if (script.contains("events")) {
        const Json &events = script["events"];
        if (!events.is_array()) fail("events must be a list");
        bool dropped = false;
        for (const Json &e : events) {
            // The place in the list is plan.events.size() + 1, counted before this event is added.
            plan.events.push_back(readEvent(e, plan.events.size() + 1, dropped));
            // Only the latest event matters, since readEvent refuses anything after a drop.
            dropped = plan.events.back().kind == ScriptEvent::Drop;
        }
    }
    return plan;
}

// ---------------------------------------------------------------- checks

// Loads the meshes and sets roles, selection and view: all in the session's
// memory.
void prepareSession(Session &session, const ScriptPlan &plan, bool timings)
{
    // Meshes load in script order; an inline mesh is named by its 1-based place in messages, a
    // file by its path.
    for (size_t i = 0; i < plan.meshes.size(); ++i) {
        const ScriptPlan::Mesh &m = plan.meshes[i];
        std::string error;
        const auto loadStart = std::chrono::steady_clock::now();
        if (m.file.empty()) {
            if (!session.loadMeshJsonText(m.json, &error)) fail("mesh " + std::to_string(i + 1) + ": " + error);
        } else if (!session.loadMesh(m.file.string(), &error)) {
            fail(error);
        }
        if (timings) {
            char buf[48];
            snprintf(buf, sizeof buf, " in %.3f ms",
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count());
            // The time goes to the transcript as a note tagged "[host]".
            session.note("loaded " + (m.file.empty() ? "mesh " + std::to_string(i + 1) : m.name) + buf + " [host]");
        }
    }
    if (plan.symmetry)
        session.setSymmetry(plan.symmetry->is_boolean() ? plan.symmetry->get<bool>() : plan.symmetry->get<int>() != 0);
    // Every layer number is checked before any role is changed, so a bad number leaves all roles
    // untouched.
    if (plan.hasForeground || plan.hasBackground) {
        for (int layer : plan.foreground)
            if (!session.store().layerExists(layer)) fail("foreground: no layer " + std::to_string(layer));
        for (int layer : plan.background)
            if (!session.store().layerExists(layer)) fail("background: no layer " + std::to_string(layer));
        for (int layer : plan.foreground) session.setBackground(layer, false);
        for (int layer : plan.background) session.setBackground(layer, true);
        // With "foreground" given, each unlisted layer goes to the background: layers 1, 2, 3 with
        // foreground [1] leave 2 and 3 in the background; "background" alone leaves unlisted
        // layers as they were.
        if (plan.hasForeground)
            for (const vhmesh::Layer &l : std::vector<vhmesh::Layer>(session.store().layers()))
                if (std::find(plan.foreground.begin(), plan.foreground.end(), l.number) == plan.foreground.end())
                    session.setBackground(l.number, true);
    }
    switch (plan.selection) {
    case ScriptPlan::Selection::Keep: break;
    case ScriptPlan::Selection::All: session.selectAll(); break;
    case ScriptPlan::Selection::None: session.selectNone(); break;
    case ScriptPlan::Selection::Indices: {
        std::string bad;
        // session.select fills bad with the reason when it refuses the indices.
        if (!session.select(plan.selectedPoints, plan.selectedPolygons, &bad)) fail("selection: " + bad);
        break;
    }
    }
    if (plan.hasView) session.setView(plan.view);
}

// Removes a temporary folder when it goes out of scope.
struct TempFolder {
    // An empty path means the folder could not be made; checkToolAndPanel refuses then, and the
    // destructor has nothing to remove.
    std::string path = vhost::makeTempFolder("varnock-check-");
    ~TempFolder()
    {
        if (!path.empty()) vhost::removeTempFolder(path);
    }
};

// Checks the tool's name and every panel entry against the tool's own
// panel, before the session runs: the tool is activated in a module load of
// its own with a throwaway settings folder, over the session's mesh (whose
// surfaces fill the Surface popups), and dropped again.
void checkToolAndPanel(const ScriptPlan &plan, const ScriptRun &run, Session &session)
{
    std::string error;
    std::unique_ptr<vhost::Module> module =
        vhost::Module::load(run.modulePath.empty() ? vhost::Module::defaultPath() : run.modulePath, &error);
    if (!module) fail(error);
    const vhost::Server *server = module->find(plan.tool);
    if (!server) fail(module->noToolMessage(plan.tool));
    TempFolder settings;
    if (settings.path.empty()) fail("cannot make a temporary folder");
    vhost::Host host;
    // The throwaway folder keeps this trial activation from reading or writing the run's real
    // settings.
    host.setSettingsDir(settings.path);
    host.setBuildNumber(plan.options.buildNumber);
    host.setLanguage(plan.options.language);
    host.setObjectName(plan.options.objectName);
    // The scene wraps the session's already loaded store, which is why prepareAndCheck loads
    // meshes before calling this.
    MeshScene scene(session.store(), plan.options.objectName);
    host.setScene(&scene);
    vhost::Tool tool(host, *server);
    const int result = tool.activate();
    if (result != VH_AFUNC_OK) fail("activation of \"" + plan.tool + "\" failed with " + std::to_string(result));
    // The panel is fetched only when entries need checking and the tool provides a panel function;
    // otherwise it stays null.
    vhost::Panel *panel = plan.panel.empty() || !tool.funcs().panel ? nullptr : tool.panel();
    for (const auto &entry : plan.panel) {
        // The default reason, reported when there is no panel to check against.
        std::string why = "\"" + plan.tool + "\" has no panel";
        if (!panel || !panel->checkByLabel(entry.first, entry.second, &why))
            fail("panel: cannot set \"" + entry.first + "\" to \"" + entry.second + "\": " + why);
    }
    // The trial tool is dropped before the module goes out of scope at the end of the function.
    tool.done();
}

struct NamedFile {
    // Wording for messages, e.g. "the transcript", put in front of the path.
    const char *role; // "the transcript"
    fs::path path;
};

// The output folder, made when missing, must take new files, and no output
// may be a folder; the system's reason otherwise.
void checkOutputs(const fs::path &outDir, const std::vector<NamedFile> &outputs)
{
    std::error_code ec;
    // Succeeds when the folder already exists; any other error is reported with the system's
    // reason.
    fs::create_directories(outDir, ec);
    if (ec) fail("cannot write to " + outDir.string() + ": " + ec.message());
    if (!fs::is_directory(outDir, ec)) fail("cannot write to " + outDir.string() + ": it is not a folder");
    for (const NamedFile &output : outputs) {
        const fs::path &file = output.path;
        if (fs::is_directory(file, ec)) fail("cannot write " + file.string() + ": it is a folder");
        // An existing output opened for appending is neither changed nor made.
        if (!fs::exists(file, ec)) continue;
        FILE *f = fopen(file.string().c_str(), "ab");
        if (!f) fail("cannot write " + file.string() + ": " + strerror(errno));
        fclose(f);
    }
    // A probe file with a random name tests that new files can be made in the folder; it is
    // removed at once.
    std::random_device seed;
    char digits[20];
    snprintf(digits, sizeof digits, "%08x", (unsigned)seed());
    const fs::path probe = outDir / (std::string(".varnock-host-probe-") + digits);
    FILE *f = fopen(probe.string().c_str(), "wb");
    if (!f) fail("cannot write to " + outDir.string() + ": " + strerror(errno));
    fclose(f);
    fs::remove(probe, ec);
}

// The file a path names, its links followed, even when it does not exist
// yet: two outputs naming one file through links would overwrite each
// other.
fs::path fileNamedBy(const fs::path &path)
{
    std::error_code ec;
    fs::path p = path;
    // Follows links by hand, at most 40 hops so a loop of links still ends; a relative target is
    // read from the link's own folder, so out/a.txt pointing at ../b.txt becomes out/../b.txt.
    for (int hop = 0; hop < 40 && fs::is_symlink(p, ec); ++hop) {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // weakly_canonical resolves the existing leading part and keeps the missing tail; when it
    // fails, the absolute, lexically normalised path is used.
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : canonical;
}

// Whether two paths name one file: the same file for existing ones (links,
// hard links and other spellings count), the same place for others.
bool sameFile(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    // When both exist, equivalent compares the files themselves, so hard links match; otherwise
    // the resolved names are compared.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
    return fileNamedBy(a) == fileNamedBy(b);
}

// Refuses outputs that would overwrite an input (the script, a mesh it
// loads, the settings file) or one another, naming both.
void checkOutputsOverwriteNothing(const std::vector<NamedFile> &outputs, const std::vector<NamedFile> &inputs)
{
    const std::string remedy = ": choose another output folder with --out";
    // Each output is compared with every input and then with every earlier output, so each
    // clashing pair is reported once, the earlier output named first.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile &out = outputs[i];
        for (const NamedFile &in : inputs)
            if (sameFile(out.path, in.path))
                fail(std::string(out.role) + " " + out.path.string() + " would overwrite " + in.role + " " +
                     in.path.string() + remedy);
        for (size_t j = 0; j < i; ++j)
            if (sameFile(out.path, outputs[j].path))
                fail(std::string(outputs[j].role) + " " + outputs[j].path.string() + " and " + out.role + " " +
                     out.path.string() + " are one file" + remedy);
    }
}

// ---------------------------------------------------------------- the run

void play(Session &session, const ScriptPlan &plan)
{
    std::string error;
    // A negative result means the session could not activate at all and gives its own text; other
    // values are the tool's activation code.
    int result = session.activate(plan.tool, &error);
    if (result < 0) fail(error);
    if (result != VH_AFUNC_OK) fail("activation of \"" + plan.tool + "\" failed with " + std::to_string(result));
    // Panel values are set after activation, in the script's order.
    for (const auto &entry : plan.panel)
        if (session.setPanelValue(entry.first, entry.second) < 0)
            fail("panel: cannot set \"" + entry.first + "\" to \"" + entry.second + "\"");
    for (const ScriptEvent &e : plan.events) {
        switch (e.kind) {
        // A press without flags uses 0; other actions pass -1 on to the session.
        case ScriptEvent::Press: session.press(e.x, e.y, e.flags < 0 ? 0 : e.flags); break;
        case ScriptEvent::Drag: session.dragPath(e.path, e.flags); break;
        case ScriptEvent::Burst: session.dragBurst(e.path, e.flags); break;
        case ScriptEvent::Release: session.release(e.x, e.y, e.flags); break;
        case ScriptEvent::Code: session.sendEvent(e.code); break;
        case ScriptEvent::Drop: session.drop(); break;
        }
    }
    // A tool the events left active is dropped, so no tool is active when the caller writes the
    // result mesh.
    if (session.toolActive()) session.drop();
}

// The session options of a run.
SessionOptions sessionOptions(const ScriptPlan &plan, const ScriptRun &run)
{
    // The plan supplies build, language and object name; the run supplies the module and settings
    // folder.
    SessionOptions options = plan.options;
    options.modulePath = run.modulePath;
    options.module = run.module;
    options.settingsDir = run.settingsDir;
    return options;
}

// Loads the meshes into the session, then checks the tool and its panel
// (in a module load of their own, unless the caller gave the module) and
// the settings folder.
void prepareAndCheck(Session &session, const ScriptPlan &plan, const ScriptRun &run)
{
    // Meshes are loaded before the tool check because that check builds its scene from the
    // session's store.
    session.setTimings(run.timings);
    prepareSession(session, plan, run.timings);
    // A module given by the caller skips the separate check load; its tool and panel are then only
    // tried when play runs.
    if (!run.module) checkToolAndPanel(plan, run, session);
    if (!run.settingsDir.empty()) {
        std::string why;
        if (!vhost::checkSettingsFolder(run.settingsDir, &why))
            fail("cannot keep the settings in " + run.settingsDir + ": " + why);
    }
}

// The transcript as the run leaves it: every line, the count of violations
// and, after a failure, its message.
std::string finalTranscript(const Session &session, const std::string &failure)
{
    // The transcript ends with the violation count, and a "failed:" line when failure is not
    // empty.
    std::string transcript = session.transcriptText();
    transcript += "violations: " + std::to_string(session.violations().size()) + "\n";
    if (!failure.empty()) transcript += "failed: " + failure + "\n";
    return transcript;
}

void runScript(const Json &script, const fs::path &scriptPath, const ScriptRun &run, std::vector<std::string> &written,
               std::string &failureTranscript)
{
    // Mesh files in the script are read relative to the script's own folder.
    ScriptPlan plan = readPlan(script, scriptPath.parent_path());
    Session session(sessionOptions(plan, run));
    prepareAndCheck(session, plan, run);
    // Without an output folder, files go to the current working folder.
    const fs::path outDir = run.outputDir.empty() ? fs::current_path() : fs::path(run.outputDir);
    const std::string stem = scriptPath.stem().string();
    // Every output is named after the script: "bevel.json" gives bevel plus the result format's
    // ending, bevel-before.svg, bevel.svg and bevel.txt.
    const fs::path meshFile = outDir / (stem + vhmesh::meshFormatExtension(plan.resultFormat));
    const fs::path beforeFile = outDir / (stem + "-before.svg"), afterFile = outDir / (stem + ".svg");
    const fs::path transcriptFile = outDir / (stem + ".txt");
    std::vector<NamedFile> outputs = {{"the result mesh", meshFile}, {"the transcript", transcriptFile}};
    // The pictures go between the mesh and the transcript, which sets the order in which clashes
    // are reported.
    if (run.pictures) outputs.insert(outputs.begin() + 1, {{"the picture", beforeFile}, {"the picture", afterFile}});
    std::vector<NamedFile> inputs = {{"the script", scriptPath}};
    for (const ScriptPlan::Mesh &m : plan.meshes)
        if (!m.file.empty()) inputs.push_back({"the mesh", m.file});
    // The settings file counts even before the session writes it.
    if (!run.settingsDir.empty())
        inputs.push_back({"the settings file", fs::path(run.settingsDir) / vhost::kSettingsFileName});
    // Both checks run before play, so a refused output costs no run and leaves no file changed.
    checkOutputsOverwriteNothing(outputs, inputs);
    checkOutputs(outDir, outputs);

    // From here on a failure still leaves the transcript up to it.
    try {
        // The mesh as loaded, for a before-and-after comparison.
        const std::string before = run.pictures ? renderSvg(session.store(), session.view(), {}) : std::string();
        play(session, plan);
        std::string error;
        // Written files are recorded one by one, so after a failure written lists just those made
        // so far.
        if (!session.writeMesh(meshFile.string(), plan.resultFormat, &error)) fail(error);
        written.push_back(meshFile.string());
        if (run.pictures) {
            std::string why = writeText(beforeFile, before);
            if (!why.empty()) fail(why);
            written.push_back(beforeFile.string());
            why = writeText(afterFile, renderSvg(session.store(), session.view(), session.lastDraw()));
            if (!why.empty()) fail(why);
            written.push_back(afterFile.string());
        }
    } catch (const ScriptError &e) {
        const std::string why = writeText(transcriptFile, finalTranscript(session, e.message));
        // When the transcript cannot be written either, both reasons go into one new ScriptError
        // instead of the original.
        if (!why.empty()) fail(e.message + "; the transcript could not be written either: " + why);
        written.push_back(transcriptFile.string());
        failureTranscript = transcriptFile.string();
        // The original failure continues to runScriptFile once the transcript is on disk.
        throw;
    }
    // On success the transcript is written last, after the mesh and pictures.
    std::string why = writeText(transcriptFile, finalTranscript(session, std::string()));
    if (!why.empty()) fail(why);
    written.push_back(transcriptFile.string());
}

void runScriptInMemory(const Json &script, const fs::path &base, const ScriptRun &run, ScriptOutput *out)
{
    // base stands in for the script's folder when resolving mesh file names.
    ScriptPlan plan = readPlan(script, base);
    Session session(sessionOptions(plan, run));
    prepareAndCheck(session, plan, run);
    // Only failures during play leave a transcript in out; refusals while reading or preparing
    // leave it empty.
    try {
        play(session, plan);
    } catch (const ScriptError &e) {
        out->transcript = finalTranscript(session, e.message);
        throw;
    }
    // The result is written into a string in the plan's format; no file is touched.
    std::ostringstream mesh;
    if (plan.resultFormat == vhmesh::MeshFormat::Obj)
        vhmesh::writeObj(session.store(), mesh);
    else
        vhmesh::writeMeshJson(session.store(), mesh);
    out->mesh = mesh.str();
    out->transcript = finalTranscript(session, std::string());
}

} // namespace

// Returns whether the script ran; on failure error gets the path and reason, while written and
// failureTranscript still report what was made.
bool runScriptFile(const std::string &path, const ScriptRun &run, std::string *error, std::vector<std::string> *written,
                   std::string *failureTranscript)
{
    std::vector<std::string> files;
    std::string transcript;
    std::string text;
    bool ok = false;
    // A file that cannot be read returns at once, leaving written and failureTranscript as the
    // caller had them.
    if (!vhmesh::readFileText(path, &text, error)) return false;
    try {
        // A parse error throws a Json::exception, caught below with the same path prefix.
        Json script = Json::parse(text);
        runScript(script, fs::path(path), run, files, transcript);
        ok = true;
    } catch (const ScriptError &e) {
        if (error) *error = path + ": " + e.message;
    } catch (const Json::exception &e) {
        if (error) *error = path + ": " + e.what();
    } catch (const std::exception &e) {
        if (error) *error = path + ": " + e.what();
    }
    // Copied after the try, so the files made before a failure are reported too.
    if (written) *written = files;
    if (failureTranscript) *failureTranscript = transcript;
    return ok;
}

// Runs a script given as text and returns the result mesh and transcript in out instead of writing
// files.
bool runScriptText(const std::string &text, const std::string &baseDir, const ScriptRun &run, ScriptOutput *out,
                   std::string *error)
{
    *out = ScriptOutput();
    try {
        // The Json made by parse lives until runScriptInMemory returns, which ScriptPlan's
        // symmetry pointer relies on.
        runScriptInMemory(Json::parse(text), fs::path(baseDir), run, out);
        return true;
    } catch (const ScriptError &e) {
        if (error) *error = e.message;
    } catch (const Json::exception &e) {
        if (error) *error = e.what();
    } catch (const std::exception &e) {
        if (error) *error = e.what();
    }
    return false;
}

} // namespace vhsession
