#include "script.h"

#include "mesh_json.h"
#include "session.h"
#include "svg.h"

#include <nlohmann/json.hpp>

#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace vhsession {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Refuses the script with a message.
struct ScriptError {
    std::string message;
};

[[noreturn]] void fail(const std::string &message) { throw ScriptError{message}; }

int toInt(const Json &v, const std::string &what)
{
    if (!v.is_number_integer()) fail(what + " must be an integer");
    long long n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) fail(what + " is out of range");
    return (int)n;
}

double toDouble(const Json &v, const std::string &what)
{
    if (!v.is_number()) fail(what + " must be a number");
    return v.get<double>();
}

void toVec3(const Json &v, double out[3], const std::string &what)
{
    if (!v.is_array() || v.size() != 3) fail(what + " must be an array of 3 numbers");
    for (int i = 0; i < 3; ++i) out[i] = toDouble(v[i], what);
}

void toPixel(const Json &v, int *x, int *y, const std::string &what)
{
    if (!v.is_array() || v.size() != 2) fail(what + " must be a pixel [x, y]");
    *x = toInt(v[0], what);
    *y = toInt(v[1], what);
}

int toFlags(const Json &v)
{
    if (v.is_number_integer()) return toInt(v, "flags");
    if (!v.is_array()) fail("flags must be a number or a list of names");
    int flags = 0;
    for (const Json &name : v) {
        std::string s = name.is_string() ? name.get<std::string>() : std::string();
        if (s == "constrain")
            flags |= VH_EVF_CONSTRAIN;
        else if (s == "alternate")
            flags |= VH_EVF_ALTERNATE;
        else if (s == "modifier")
            flags |= VH_EVF_MODIFIER;
        else
            fail("unknown flag " + name.dump() + " (constrain, alternate, modifier)");
    }
    return flags;
}

View toView(const Json &v)
{
    if (!v.is_object()) fail("view must be an object");
    View view;
    std::string type = v.value("type", std::string("front"));
    if (!viewKindByName(type, &view.kind)) fail("unknown view type \"" + type + "\"");
    view.index = view.kind == ViewKind::Top ? 1 : view.kind == ViewKind::Side ? 2 : 0;
    if (v.contains("index")) view.index = toInt(v["index"], "view index");
    if (view.kind != ViewKind::Perspective && view.index < 0) fail("an orthographic view's index must be 0 or more");
    if (v.contains("size")) toPixel(v["size"], &view.width, &view.height, "view size");
    if (v.contains("centre")) toVec3(v["centre"], view.centre, "view centre");
    if (v.contains("scale")) view.scale = toDouble(v["scale"], "view scale");
    if (v.contains("camera")) toVec3(v["camera"], view.camera, "view camera");
    if (v.contains("target")) toVec3(v["target"], view.target, "view target");
    if (v.contains("up")) toVec3(v["up"], view.up, "view up");
    if (v.contains("fov")) view.fov = toDouble(v["fov"], "view fov");
    if (view.kind == ViewKind::Perspective) view.index = VH_VIEW_PERSPECTIVE;
    std::string why = checkView(view);
    if (!why.empty()) fail(why);
    return view;
}

std::string valueText(const Json &v)
{
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) {
        char buf[40];
        snprintf(buf, sizeof buf, "%.17g", v.get<double>());
        return buf;
    }
    fail("panel value " + v.dump() + " must be a string, number or boolean");
}

std::vector<int> layerList(const Json &v, const std::string &what)
{
    if (!v.is_array()) fail(what + " must be a list of layer numbers");
    std::vector<int> out;
    for (const Json &n : v) {
        int layer = toInt(n, what);
        if (layer < 1) fail(what + ": layer numbers start at 1");
        out.push_back(layer);
    }
    return out;
}

std::vector<std::pair<int, int>> pixelPath(const Json &v, const std::string &what)
{
    if (!v.is_array()) fail(what + " must be a list of pixels");
    std::vector<std::pair<int, int>> path;
    for (const Json &p : v) {
        int x, y;
        toPixel(p, &x, &y, what);
        path.emplace_back(x, y);
    }
    return path;
}

// A mesh file's name without its folder and its mesh ending.
std::string meshStem(const std::string &file)
{
    std::string name = fs::path(file).filename().string();
    for (const char *end : {".vmesh.json", ".json", ".obj"}) {
        size_t n = std::strlen(end);
        if (name.size() > n) {
            std::string tail = name.substr(name.size() - n);
            std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
            if (tail == end) return name.substr(0, name.size() - n);
        }
    }
    return fs::path(file).stem().string();
}

bool writeText(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return (bool)out.flush();
}

void runScript(const Json &script, const fs::path &scriptPath, const ScriptRun &run)
{
    if (!script.is_object()) fail("the script must be a JSON object");
    fs::path base = scriptPath.parent_path();

    SessionOptions options;
    options.modulePath = run.modulePath;
    options.settingsDir = run.settingsDir;
    if (script.contains("build")) {
        options.buildNumber = toInt(script["build"], "build");
        if (options.buildNumber < 0 || options.buildNumber > 0xFFF) fail("build must lie in 0..4095");
    }
    if (script.contains("language")) {
        const Json &lang = script["language"];
        if (lang.is_string()) {
            std::string s = lang.get<std::string>();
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
    struct MeshEntry {
        std::string file; // empty for an inline mesh
        const Json *inline_ = nullptr;
    };
    std::vector<MeshEntry> meshes;
    if (script.contains("meshes")) {
        const Json &list = script["meshes"];
        if (!list.is_array()) fail("meshes must be a list of files");
        for (const Json &m : list) {
            if (m.is_string())
                meshes.push_back({m.get<std::string>()});
            else if (m.is_object() && m.size() == 1 && m.contains("file") && m["file"].is_string())
                meshes.push_back({m["file"].get<std::string>()});
            else if (m.is_object() && m.size() == 1 && m.contains("mesh") && m["mesh"].is_object())
                meshes.push_back({std::string(), &m["mesh"]});
            else
                fail("a mesh must be a file name, {\"file\": name} or {\"mesh\": {...}}");
        }
    }
    options.objectName = meshes.empty() || meshes[0].file.empty() ? "Untitled" : meshStem(meshes[0].file);
    if (script.contains("object")) {
        if (!script["object"].is_string()) fail("object must be a name");
        options.objectName = script["object"].get<std::string>();
    }
    vhmesh::MeshFormat resultFormat = vhmesh::MeshFormat::Obj;
    if (!meshes.empty() && (meshes[0].file.empty() || !vhmesh::meshFormatOfPath(meshes[0].file, &resultFormat)))
        resultFormat = vhmesh::MeshFormat::Json;
    if (script.contains("result")) {
        const Json &r = script["result"];
        if (r == "obj")
            resultFormat = vhmesh::MeshFormat::Obj;
        else if (r == "json")
            resultFormat = vhmesh::MeshFormat::Json;
        else
            fail("result must be \"obj\" or \"json\"");
    }

    Session session(options);
    session.setTimings(run.timings);
    for (size_t i = 0; i < meshes.size(); ++i) {
        std::string error;
        const auto loadStart = std::chrono::steady_clock::now();
        // Notes the load's wall time when timing.
        auto noteLoad = [&](const std::string &name) {
            if (!run.timings) return;
            char buf[48];
            snprintf(buf, sizeof buf, " in %.3f ms",
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count());
            session.note("loaded " + name + buf + " [host]");
        };
        if (meshes[i].inline_) {
            if (!session.loadMeshJsonText(meshes[i].inline_->dump(), &error))
                fail("mesh " + std::to_string(i + 1) + ": " + error);
            noteLoad("mesh " + std::to_string(i + 1));
            continue;
        }
        fs::path p = fs::path(meshes[i].file).is_absolute() ? fs::path(meshes[i].file) : base / meshes[i].file;
        if (!session.loadMesh(p.string(), &error)) fail(error);
        noteLoad(meshes[i].file);
    }

    if (script.contains("symmetry")) {
        const Json &sym = script["symmetry"];
        if (sym.is_boolean())
            session.setSymmetry(sym.get<bool>());
        else
            session.setSymmetry(toInt(sym, "symmetry") != 0);
    }

    if (script.contains("foreground") || script.contains("background")) {
        std::vector<int> fg, bg;
        if (script.contains("foreground")) fg = layerList(script["foreground"], "foreground");
        if (script.contains("background")) bg = layerList(script["background"], "background");
        for (int layer : fg)
            if (!session.store().layerExists(layer)) fail("foreground: no layer " + std::to_string(layer));
        for (int layer : bg)
            if (!session.store().layerExists(layer)) fail("background: no layer " + std::to_string(layer));
        for (int layer : fg) session.setBackground(layer, false);
        for (int layer : bg) session.setBackground(layer, true);
        if (script.contains("foreground"))
            for (const vhmesh::Layer &l : std::vector<vhmesh::Layer>(session.store().layers()))
                if (std::find(fg.begin(), fg.end(), l.number) == fg.end()) session.setBackground(l.number, true);
    }

    if (script.contains("selection")) {
        const Json &sel = script["selection"];
        if (sel.is_string() && sel.get<std::string>() == "all") {
            session.selectAll();
        } else if (sel.is_string() && sel.get<std::string>() == "none") {
            session.selectNone();
        } else if (sel.is_object()) {
            auto indices = [&](const char *key) {
                std::vector<size_t> out;
                if (!sel.contains(key)) return out;
                if (!sel[key].is_array()) fail(std::string("selection: ") + key + " must be a list of indices");
                for (const Json &i : sel[key]) {
                    if (!i.is_number_unsigned()) fail(std::string("selection: bad index ") + i.dump());
                    out.push_back(i.get<size_t>());
                }
                return out;
            };
            std::vector<size_t> points = indices("points"), polygons = indices("polygons");
            std::string bad;
            if (!session.select(points, polygons, &bad)) fail("selection: " + bad);
        } else {
            fail("selection must be \"all\", \"none\" or {\"points\": [...], \"polygons\": [...]}");
        }
    }

    if (script.contains("view")) session.setView(toView(script["view"]));
    // The mesh as loaded, for a before-and-after comparison.
    const std::string before = run.pictures ? renderSvg(session.store(), session.view(), {}) : std::string();

    if (!script.contains("tool") || !script["tool"].is_string()) fail("tool must name a tool");
    std::string toolName = script["tool"].get<std::string>();
    std::string error;
    int result = session.activate(toolName, &error);
    if (result < 0) fail(error);
    if (result != VH_AFUNC_OK) fail("activation of \"" + toolName + "\" failed with " + std::to_string(result));

    if (script.contains("panel")) {
        const Json &panel = script["panel"];
        if (!panel.is_object()) fail("panel must map labels to values");
        for (auto it = panel.begin(); it != panel.end(); ++it)
            if (session.setPanelValue(it.key(), valueText(it.value())) < 0)
                fail("panel: cannot set \"" + it.key() + "\" to " + it.value().dump());
    }

    if (script.contains("events")) {
        const Json &events = script["events"];
        if (!events.is_array()) fail("events must be a list");
        for (const Json &e : events) {
            if (!e.is_object()) fail("an event must be an object");
            if (!session.toolActive()) fail("event " + e.dump() + " comes after the tool was dropped");
            int flags = e.contains("flags") ? toFlags(e["flags"]) : -1;
            int x, y;
            if (e.contains("press")) {
                toPixel(e["press"], &x, &y, "press");
                session.press(x, y, flags < 0 ? 0 : flags);
            } else if (e.contains("drag")) {
                session.dragPath(pixelPath(e["drag"], "drag"), flags);
            } else if (e.contains("burst")) {
                session.dragBurst(pixelPath(e["burst"], "burst"), flags);
            } else if (e.contains("release")) {
                toPixel(e["release"], &x, &y, "release");
                session.release(x, y, flags);
            } else if (e.contains("event")) {
                session.sendEvent(toInt(e["event"], "event"));
            } else if (e.contains("drop")) {
                session.drop();
            } else {
                fail("unknown event " + e.dump());
            }
        }
    }
    if (session.toolActive()) session.drop();

    fs::path outDir = run.outputDir.empty() ? fs::current_path() : fs::path(run.outputDir);
    std::error_code ec;
    fs::create_directories(outDir, ec);
    std::string stem = scriptPath.stem().string();
    if (!session.writeMesh((outDir / (stem + vhmesh::meshFormatExtension(resultFormat))).string(), resultFormat,
                           &error))
        fail(error);
    if (run.pictures) {
        if (!writeText(outDir / (stem + "-before.svg"), before))
            fail("cannot write " + (outDir / (stem + "-before.svg")).string());
        if (!writeText(outDir / (stem + ".svg"), renderSvg(session.store(), session.view(), session.lastDraw())))
            fail("cannot write " + (outDir / (stem + ".svg")).string());
    }
    std::string transcript = session.transcriptText();
    transcript += "violations: " + std::to_string(session.violations().size()) + "\n";
    if (!writeText(outDir / (stem + ".txt"), transcript)) fail("cannot write " + (outDir / (stem + ".txt")).string());
}

} // namespace

bool runScriptFile(const std::string &path, const ScriptRun &run, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    try {
        Json script = Json::parse(in);
        runScript(script, fs::path(path), run);
        return true;
    } catch (const ScriptError &e) {
        if (error) *error = path + ": " + e.message;
    } catch (const Json::exception &e) {
        if (error) *error = path + ": " + e.what();
    }
    return false;
}

} // namespace vhsession
