// Tool session fuzzing: arbitrary bytes decoded into one session of the
// stand-in host (a tool, a mesh, a view, panel sets and mouse events) and
// played with the mesh store's checks after every build and every step.
//
// Input (little-endian; an input that ends early simply ends the session):
//   header
//     u8 tool      row of the per-tool facts table (modulo its size)
//     u8 mesh      < 0xF0: catalogue mesh (modulo the catalogue's size);
//                  0xF0-0xF7: a small mesh in the input (see readSmallMesh);
//                  0xF8-0xFF: mesh text in the input: u16 length, bytes
//                  (a JSON mesh when it starts with '{', else OBJ)
//     u8 session   bit 0 select everything, bit 1 select nothing, bit 2
//                  symmetry, bit 3 Japanese host, bit 4 older build 3210,
//                  bit 5 layer 2 in the background
//     view         see readView
//   operations, until the input or the budget ends (op byte modulo 16):
//     0 press      i16 x, i16 y, u8 flags
//     1 drag       i16 x, i16 y, u8 flags (0xFF: the press's)
//     2 nudge      i8 dx, i8 dy from the last pixel, the press's flags
//     3 burst      u8 n (1 + n % 8), n times i8 dx, i8 dy
//     4 release    i16 x, i16 y, u8 flags (0xFF: the press's)
//     5 release    at the last pixel with the press's flags
//     6 event      i8 event code
//     7 set        label, value: NUL-ended texts (a control's label and a
//                  number or choice text); read-only texts, popup commands
//                  and thumbnails take no value from a user and are skipped
//     8 set        u8 control (modulo the panel's controls), then by the
//                  control's value kind: i32, f64 or a NUL-ended text
//     9 popup      u8 control, i8 item: a popup-command pick
//    10 drop       end and done
//    11 activate   u8 tool (0xFF: the same tool again)
//    12 help       i16 x, i16 y
//    13 select     u8 what (bit 0 polygon, bit 1 deselect), u16 index
//    14 thumbnail  u8 control, u8 width, u8 height
//    15 view       a new view (readView)
//   Pixel flags: bit 0 constrain, bit 1 alternate, bit 2 modifier, bits
//   3-7 the remaining low flag bits (0x02, 0x04, 0x10, 0x20, 0x40).
//
// Any problem the checks find (a broken store invariant, a non-finite value,
// a rule violation of the edit operation, a tool loop that does not settle
// within the host's step budget of vhsession::kMaxSettleRounds test and
// build rounds after one event, or answers an unknown code), a sanitizer
// report, or a session that runs past its time limit aborts with what was
// found and the session's last steps. Operations past kMaxOperations (or
// drag steps past kMaxDragSteps) are not played: they bound an input's cost.
// tests/fuzz/make-session-seeds.py writes the seed corpus. With the
// environment variable VARNOCK_FUZZ_SESSION_TRACE set, every session's
// transcript is printed as it grows, with the time of every callback (to
// replay one input and see what it does up to a sanitizer's report).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "checked_session.h"
#include "session.h"
#include "tests/frame/option_store_reset.h"
#include "tool_facts.h"
#include "vh_module.h"
#include "watchdog.h"

extern "C" const VhModuleDescriptor _mod_descrip;

namespace {

// Budgets of one input: a session stops taking operations past these.
constexpr int kMaxOperations = 256;
constexpr int kMaxDragSteps = 1024;
constexpr size_t kMaxText = 64;        // panel label and value texts
constexpr size_t kMaxMeshText = 16384; // mesh text bytes
// A session running longer than this has hung (sessions take milliseconds).
constexpr int kSessionTimeLimitSeconds = 60;
// Image sizes: 16 + 4 * byte pixels.
constexpr int kMinImageSide = 16, kImageSideStep = 4;
// Small meshes: coordinates are int8 / kSmallMeshUnit; at most 8 corners.
constexpr double kSmallMeshUnit = 8.0;
constexpr int kSmallMeshMaxCorners = 8;

const int kOtherFlagBits[] = {0x02, 0x04, 0x10, 0x20, 0x40};

class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    bool take(void *out, size_t n)
    {
        if ((size_t)(end_ - p_) < n) {
            p_ = end_;
            memset(out, 0, n);
            return false;
        }
        memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    int8_t i8() { return (int8_t)u8(); }
    uint16_t u16()
    {
        uint8_t b[2];
        take(b, 2);
        return (uint16_t)(b[0] | b[1] << 8);
    }
    int16_t i16() { return (int16_t)u16(); }
    int32_t i32()
    {
        uint8_t b[4];
        take(b, 4);
        return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    }
    double f64()
    {
        uint8_t b[8];
        take(b, 8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
        double v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Bytes up to a NUL (taken) or the limit.
    std::string text(size_t limit)
    {
        std::string s;
        while (p_ < end_ && *p_ && s.size() < limit) s += (char)*p_++;
        if (p_ < end_ && *p_ == 0) ++p_;
        return s;
    }
    std::string bytes(size_t n)
    {
        n = std::min(n, (size_t)(end_ - p_));
        std::string s((const char *)p_, n);
        p_ += n;
        return s;
    }

private:
    const uint8_t *p_, *end_;
};

// ---- The tools, from the facts table and the module's server table

std::vector<vhost::Server> makeServers()
{
    std::vector<vhost::Server> out;
    for (const vhtest::ToolFacts &facts : vhtest::toolFacts()) {
        const VhServerRecord *record = _mod_descrip.servers;
        while (record->className && strcmp(record->name, facts.serverName) != 0) ++record;
        if (!record->className) {
            fprintf(stderr, "fuzz_session: the server table has no %s\n", facts.serverName);
            abort();
        }
        vhost::Server s;
        s.index = (int)(record - _mod_descrip.servers);
        s.className = record->className;
        s.name = record->name;
        s.userName = facts.userName;
        s.activate = record->activate;
        for (const VhServerTag *t = record->tagInfo; t && t->tag != 0; ++t) s.tags.push_back({t->string, t->tag});
        out.push_back(s);
    }
    return out;
}

const std::vector<vhost::Server> &servers()
{
    static const std::vector<vhost::Server> all = makeServers();
    return all;
}

std::string &settingsFolder()
{
    static std::string folder;
    return folder;
}

void removeSettingsFolder()
{
    std::error_code ec;
    if (!settingsFolder().empty()) std::filesystem::remove_all(settingsFolder(), ec);
}

vhtest::Watchdog &watchdog()
{
    static vhtest::Watchdog dog;
    return dog;
}

// Whether a user can enter a value into a control: not into read-only
// texts, popup commands (they run a command instead) or thumbnails.
bool userSets(const vhost::PanelControl &c)
{
    return c.kind != "sInfo" && c.kind != "vPopCmd" && c.kind != "dThumbnail";
}

int decodeFlags(uint8_t b)
{
    int flags = 0;
    if (b & 1) flags |= VH_EVF_CONSTRAIN;
    if (b & 2) flags |= VH_EVF_ALTERNATE;
    if (b & 4) flags |= VH_EVF_MODIFIER;
    for (int i = 0; i < 5; ++i)
        if (b & (8 << i)) flags |= kOtherFlagBits[i];
    return flags;
}

int decodeKeptFlags(uint8_t b) { return b == 0xFF ? -1 : decodeFlags(b); }

// Small mesh: u8 points (at most 255), each i8 x, i8 y, i8 z, u8 bits (bit 0
// layer 2, bit 1 selected); u8 polygons, each u8 corners (1 + n % 8), u8
// bits (bit 0 a curve, bit 1 selected), corner indexes u8 (modulo the
// points). Every polygon lies in its first corner's layer; one that mixes
// layers is left out.
void readSmallMesh(Input &in, vhmesh::MeshStore &store)
{
    std::vector<VhPointID> points;
    const int nPoints = in.u8();
    for (int i = 0; i < nPoints; ++i) {
        const double p[3] = {in.i8() / kSmallMeshUnit, in.i8() / kSmallMeshUnit, in.i8() / kSmallMeshUnit};
        const uint8_t bits = in.u8();
        points.push_back(store.addPoint(bits & 1 ? 2 : 1, p, (bits & 2) != 0));
    }
    const int nPolygons = in.u8();
    for (int i = 0; i < nPolygons; ++i) {
        const int corners = 1 + in.u8() % kSmallMeshMaxCorners;
        const uint8_t bits = in.u8();
        std::vector<VhPointID> list;
        for (int k = 0; k < corners; ++k) {
            const uint8_t index = in.u8();
            if (!points.empty()) list.push_back(points[index % points.size()]);
        }
        if (list.empty()) continue;
        const int layer = store.pointLayer(list[0]);
        bool oneLayer = true;
        for (VhPointID c : list) oneLayer = oneLayer && store.pointLayer(c) == layer;
        if (!oneLayer) continue;
        store.addPolygon(layer, bits & 1 ? VH_POLY_CURV : VH_POLY_FACE, list, vhmesh::kDefaultSurface, (bits & 2) != 0);
    }
}

// View: u8 kind (bits 0-1 front, top, side, perspective; bit 2 given in
// full), u8 width, u8 height, then
//   framed on the mesh (frameView): i8 zoom (scale or camera distance times
//     2^(zoom / 16)), i8 dx, i8 dy (the centre moved by pixels);
//   given in full: orthographic f64 centre[3], f64 scale; perspective f64
//     camera[3], target[3], up[3], fov.
// A view the host refuses falls back to the framed one.
vhsession::View readView(Input &in, const vhmesh::MeshStore &store)
{
    const uint8_t kindByte = in.u8();
    const vhsession::ViewKind kind = (vhsession::ViewKind)(kindByte & 3);
    const int width = kMinImageSide + kImageSideStep * in.u8();
    const int height = kMinImageSide + kImageSideStep * in.u8();
    vhsession::View framed = vhtest::frameView(store, kind, width, height);
    if (kindByte & 4) {
        vhsession::View v = framed;
        if (kind == vhsession::ViewKind::Perspective) {
            for (double &c : v.camera) c = in.f64();
            for (double &c : v.target) c = in.f64();
            for (double &c : v.up) c = in.f64();
            v.fov = in.f64();
        } else {
            for (double &c : v.centre) c = in.f64();
            v.scale = in.f64();
        }
        if (vhsession::checkView(v).empty()) return v;
        return framed;
    }
    const double zoom = std::exp2(in.i8() / 16.0);
    const int dx = in.i8(), dy = in.i8();
    vhsession::View v = framed;
    const vhsession::ScreenFrame f = vhsession::screenFrame(framed);
    if (kind == vhsession::ViewKind::Perspective) {
        for (int k = 0; k < 3; ++k) v.camera[k] = v.target[k] + (v.camera[k] - v.target[k]) * zoom;
        const double pixel = 0.01;
        for (int k = 0; k < 3; ++k) {
            const double shift = (dx * f.X[k] - dy * f.Y[k]) * pixel;
            v.camera[k] += shift;
            v.target[k] += shift;
        }
    } else {
        v.scale *= zoom;
        for (int k = 0; k < 3; ++k) v.centre[k] += (dx * f.X[k] - dy * f.Y[k]) * v.scale;
    }
    return vhsession::checkView(v).empty() ? v : framed;
}

// The session being played, for the sanitizers' report.
const vhsession::Session *liveSession = nullptr;

void printLastSteps(const vhsession::Session &session)
{
    std::vector<std::string> kept;
    for (const vhsession::TranscriptEntry &e : session.transcript())
        if (e.call != "test" && e.call != "dirty") kept.push_back(e.text);
    fprintf(stderr, "last steps of the session:\n");
    for (size_t i = kept.size() > 40 ? kept.size() - 40 : 0; i < kept.size(); ++i)
        fprintf(stderr, "  %s\n", kept[i].c_str());
}

// A sanitizer report ends the process: show where in the session it came.
void sanitizerDeath()
{
    if (liveSession) printLastSteps(*liveSession);
    removeSettingsFolder();
}

[[noreturn]] void fail(vhsession::Session &session, const vhtest::MeshChecks &checks, const std::string &what)
{
    fprintf(stderr, "fuzz_session: %s\n%s", what.c_str(), checks.report().c_str());
    printLastSteps(session);
    liveSession = nullptr;
    removeSettingsFolder();
    abort();
}

// One session of one input.
class Player {
public:
    explicit Player(Input &in) : in_(in), session_(options())
    {
        liveSession = &session_;
        session_.setTimings(tracing());
    }
    ~Player() { liveSession = nullptr; }

    void play()
    {
        const size_t tool = in_.u8() % servers().size();
        loadMesh(in_.u8());
        const uint8_t bits = in_.u8();
        session_.host().setLanguage(bits & 8 ? 1041 : vhost::Host::kDefaultLanguage);
        session_.host().setBuildNumber(bits & 16 ? 3210 : vhost::Host::kDefaultBuild);
        if (bits & 32) session_.setBackground(2, true);
        if (bits & 1) session_.selectAll();
        if (bits & 2) session_.selectNone();
        session_.setSymmetry((bits & 4) != 0);
        if (!session_.setView(readView(in_, session_.store()))) fail("the framed view was refused");
        activate(tool);
        int operations = 0;
        while (in_.more() && operations++ < kMaxOperations && dragSteps_ < kMaxDragSteps) operation();
        session_.drop();
        check("end of session");
        trace();
    }

private:
    static vhsession::SessionOptions options()
    {
        vhsession::SessionOptions o;
        o.settingsDir = settingsFolder();
        return o;
    }

    [[noreturn]] void fail(const std::string &what) { ::fail(session_, checks_, what); }

    // With tracing on, prints the transcript lines since the last call.
    static bool tracing()
    {
        static const bool on = getenv("VARNOCK_FUZZ_SESSION_TRACE") != nullptr;
        return on;
    }

    void trace()
    {
        if (!tracing()) return;
        const std::vector<vhsession::TranscriptEntry> &lines = session_.transcript();
        for (; traced_ < lines.size(); ++traced_)
            if (lines[traced_].call != "test" && lines[traced_].call != "dirty")
                fprintf(stderr, "%s\n", lines[traced_].text.c_str());
    }

    // The checks after a step. Builds are checked as they end; the store's
    // invariants are checked again after a step only when the mesh may have
    // changed in it (a build, an accept, a reject or a clone), as they cost
    // a walk over the whole mesh.
    void check(const std::string &step)
    {
        trace();
        bool changed = false;
        const std::vector<vhsession::TranscriptEntry> &lines = session_.transcript();
        for (; seen_ < lines.size(); ++seen_) {
            const std::string &call = lines[seen_].call;
            changed = changed || call == "build" || call == "accept" || call == "reject" || call == "clone";
        }
        checks_.check(session_, step, changed || firstCheck_);
        firstCheck_ = false;
        if (!checks_.problems().empty()) fail("problem after " + step);
    }

    void loadMesh(uint8_t meshByte)
    {
        vhmesh::MeshStore &store = session_.store();
        if (meshByte < 0xF0) {
            const std::vector<vhtest::CatalogueMesh> &catalogue = vhtest::meshCatalogue();
            const vhtest::CatalogueMesh &mesh = catalogue[meshByte % catalogue.size()];
            if (!mesh.build(store)) fail(std::string("the store refused catalogue mesh ") + mesh.name);
        } else if (meshByte < 0xF8) {
            readSmallMesh(in_, store);
        } else {
            const std::string text = in_.bytes(std::min<size_t>(in_.u16(), kMaxMeshText));
            std::string error;
            // A text the host cannot read leaves the store empty.
            if (!text.empty() && text[0] == '{')
                session_.loadMeshJsonText(text, &error);
            else
                session_.loadObjText(text, &error);
        }
        session_.note("mesh of " + std::to_string(store.pointCount()) + " points, " +
                      std::to_string(store.polygonCount()) + " polygons");
        check("loading the mesh");
    }

    void activate(size_t tool)
    {
        tool_ = tool;
        session_.drop();
        checks_.activate(session_, servers()[tool]);
        check(std::string("activating ") + servers()[tool].userName);
    }

    bool toolActive() { return session_.toolActive(); }

    void operation()
    {
        const int op = in_.u8() % 16;
        switch (op) {
        case 0: {
            const int x = in_.i16(), y = in_.i16();
            const int flags = decodeFlags(in_.u8());
            last(x, y);
            session_.press(x, y, flags);
            check("press");
            break;
        }
        case 1: {
            const int x = in_.i16(), y = in_.i16();
            const int flags = decodeKeptFlags(in_.u8());
            drag(x, y, flags);
            break;
        }
        case 2: {
            const int dx = in_.i8(), dy = in_.i8();
            drag(x_ + dx, y_ + dy, -1);
            break;
        }
        case 3: {
            const int n = 1 + in_.u8() % 8;
            std::vector<std::pair<int, int>> path;
            for (int i = 0; i < n; ++i) {
                const int dx = in_.i8(), dy = in_.i8();
                last(x_ + dx, y_ + dy);
                path.push_back({x_, y_});
            }
            dragSteps_ += n;
            session_.dragBurst(path, -1);
            check("burst");
            break;
        }
        case 4: {
            const int x = in_.i16(), y = in_.i16();
            const int flags = decodeKeptFlags(in_.u8());
            last(x, y);
            session_.release(x, y, flags);
            check("release");
            break;
        }
        case 5:
            session_.release(x_, y_, -1);
            check("release");
            break;
        case 6:
            session_.sendEvent(in_.i8());
            check("event");
            break;
        case 7: {
            const std::string label = in_.text(kMaxText);
            const std::string value = in_.text(kMaxText);
            if (!toolActive() || !session_.panel()) break;
            const vhost::PanelControl *c = session_.panel()->controlByLabel(label);
            if (c && !userSets(*c)) break;
            session_.setPanelValue(label, value);
            check("set \"" + label + "\" = \"" + value + "\"");
            break;
        }
        case 8: setControl(); break;
        case 9: {
            const uint8_t index = in_.u8();
            const int item = in_.i8();
            vhost::Panel *panel = session_.panel();
            if (!toolActive() || !panel || panel->controls.empty()) break;
            const unsigned long id = panel->controls[index % panel->controls.size()].id;
            panel->popupCommand(id, item);
            session_.settle();
            check("popup command");
            break;
        }
        case 10:
            session_.drop();
            check("drop");
            break;
        case 11: {
            const uint8_t t = in_.u8();
            activate(t == 0xFF ? tool_ : t % servers().size());
            break;
        }
        case 12: {
            const int x = in_.i16(), y = in_.i16();
            if (toolActive()) session_.help(x, y);
            check("help");
            break;
        }
        case 13: {
            const uint8_t what = in_.u8();
            const uint16_t index = in_.u16();
            const vhmesh::MeshStore &store = session_.store();
            const size_t count = what & 1 ? store.polygonCount() : store.pointCount();
            if (count == 0 || session_.store().editOpen()) break;
            if (what & 1)
                session_.selectPolygon(index % count, !(what & 2));
            else
                session_.selectPoint(index % count, !(what & 2));
            break;
        }
        case 14: {
            const uint8_t index = in_.u8();
            const int w = in_.u8(), h = in_.u8();
            vhost::Panel *panel = session_.panel();
            if (!toolActive() || !panel || panel->controls.empty()) break;
            panel->drawThumbnail(panel->controls[index % panel->controls.size()].id, w, h);
            check("thumbnail");
            break;
        }
        case 15:
            // A view changed in the middle of a drag is not something a
            // host does; the new view takes effect between strokes.
            {
                const vhsession::View v = readView(in_, session_.store());
                if (!session_.pressed()) session_.setView(v);
            }
            break;
        }
    }

    void last(int x, int y)
    {
        x_ = x;
        y_ = y;
    }

    void drag(int x, int y, int flags)
    {
        last(x, y);
        ++dragSteps_;
        session_.drag(x, y, flags);
        check("drag");
    }

    void setControl()
    {
        const uint8_t index = in_.u8();
        vhost::Panel *panel = session_.panel();
        if (!toolActive() || !panel || panel->controls.empty()) return;
        const vhost::PanelControl &c = panel->controls[index % panel->controls.size()];
        if (!userSets(c)) return;
        const unsigned long id = c.id;
        std::string step = "set control \"" + c.label + "\" to ";
        switch (c.valueKind()) {
        case vhost::ValueKind::Integer: {
            const int v = in_.i32();
            step += std::to_string(v);
            panel->setInt(id, v);
            break;
        }
        case vhost::ValueKind::Double: {
            const double v = in_.f64();
            step += std::to_string(v);
            panel->setDouble(id, v);
            break;
        }
        case vhost::ValueKind::String: {
            const std::string v = in_.text(kMaxText);
            step += "\"" + v + "\"";
            panel->setString(id, v);
            break;
        }
        case vhost::ValueKind::None: return;
        }
        session_.note(step);
        panel->redrawLinked(id);
        session_.settle();
        check(step);
    }

    Input &in_;
    // Declared before the session: the session's tool uses it until the
    // session drops the tool.
    vhtest::MeshChecks checks_;
    vhsession::Session session_;
    size_t tool_ = 0;
    int x_ = 0, y_ = 0;
    int dragSteps_ = 0;
    size_t traced_ = 0; // transcript lines already traced
    size_t seen_ = 0;   // transcript lines already looked at for changes of the mesh
    bool firstCheck_ = true;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    settingsFolder() = vhost::makeTempFolder("varnock-fuzz-session-");
    if (settingsFolder().empty()) {
        fprintf(stderr, "fuzz_session: cannot make a settings folder\n");
        abort();
    }
    atexit(removeSettingsFolder);
    __sanitizer_set_death_callback(sanitizerDeath);
    servers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input starts from a just-loaded module: defaults, no settings file.
    resetOptionStore();
    unlink((settingsFolder() + "/Varnock.cfg").c_str());
    vhtest::WatchdogScope scope(watchdog(), "fuzz_session input", kSessionTimeLimitSeconds);
    Input in(data, size);
    Player player(in);
    player.play();
    return 0;
}
