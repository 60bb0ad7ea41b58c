// Host services answered to the module through the global function.
#include <errno.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <filesystem>

#include "host/core/host.h"

namespace vhost {

namespace {

// Every C thunk below answers for this host; makeCurrent sets it and the destructor clears it, and
// while it is null each thunk answers null or 0.
Host *currentHost = nullptr;

// ---- XPanel functions
VhXPanelID panelCreate(int type, VhXPanelControl *controls)
{
    // The Panel's own address serves as the panel id, so panelById finds it again by comparing
    // pointers.
    return currentHost ? static_cast<VhXPanelID>(currentHost->createPanel(type, controls)) : nullptr;
}

// Answers 1 after recording get and set and marking each described control as holding data, or 0
// when the id names no panel of the current host.
int panelDescribe(VhXPanelID id, VhXPanelDataDesc *data, VhXPanelGetFunc *get, VhXPanelSetFunc *set)
{
    Panel *p = currentHost ? currentHost->panelById(id) : nullptr;
    if (!p) return 0;
    p->get = get;
    p->set = set;
    // The description list ends at the first entry with id 0; a null list records only get and
    // set.
    for (const VhXPanelDataDesc *d = data; d && d->id != 0; ++d) {
        PanelControl *c = p->control(d->id);
        if (!c) {
            // A value without a control of its own still answers get and set.
            p->controls.push_back(PanelControl());
            p->controls.back().id = d->id;
            c = &p->controls.back();
        }
        c->hasData = true;
        // A null label or type is kept as an empty string.
        c->dataLabel = d->label ? d->label : "";
        c->dataType = d->type ? d->type : "";
    }
    return 1;
}

int panelHint(VhXPanelID id, unsigned long controlId, VhXPanelHint *hints)
{
    // The hints go to the whole panel through applyHints.
    Panel *p = currentHost ? currentHost->panelById(id) : nullptr;
    if (!p) return 0;
    applyHints(*p, hints);
    return 1;
}

int panelSetControlData(VhXPanelID id, unsigned long controlId, void *data)
{
    Panel *p = currentHost ? currentHost->panelById(id) : nullptr;
    if (!p) return 0;
    // Control id 0 stands for the panel itself: its data becomes the instance handed to get and
    // set.
    if (controlId == 0) {
        p->instance = data;
        return 1;
    }
    PanelControl *c = p->control(controlId);
    if (!c) return 0;
    c->controlData = data;
    return 1;
}

// Refreshing a panel's view redraws its thumbnails.
void panelViewRefresh(VhXPanelID id)
{
    // Each refresh is counted in refreshCount, which lets a caller see how many the tool asked
    // for.
    if (Panel *p = currentHost ? currentHost->panelById(id) : nullptr) {
        ++p->refreshCount;
        p->redrawThumbnails();
    }
}

VhXPanelDrawFuncs xpanelDrawFuncs = {recordThumbnailPixel};

// The entries are matched to the table's fields by position, so their order follows the
// VhXPanelFuncs declaration.
VhXPanelFuncs xpanelFuncs = {
    panelCreate, panelDescribe, panelHint, panelSetControlData, panelViewRefresh, &xpanelDrawFuncs,
};

// ---- state query
int queryMode(int setting) { return (currentHost && setting == 1) ? currentHost->symmetry() : 0; }

// Null while no object name is set (clearObjectName), as objectName answers.
const char *queryObject(void) { return currentHost ? currentHost->objectName() : nullptr; }

VhStateQuery stateQuery = {queryMode, queryObject};

// ---- scene objects and surfaces
int objNumVMaps(uint32_t type) { return currentHost ? currentHost->scene()->numVMaps(type) : 0; }

const char *objVMapName(uint32_t type, int index)
{
    return currentHost ? currentHost->scene()->vmapName(type, index) : nullptr;
}

VhObjectFuncs objectFuncs = {objNumVMaps, objVMapName};

VhSurfaceID *surfByObject(const char *name)
{
    return currentHost ? currentHost->scene()->surfacesByObject(name) : nullptr;
}

const char *surfName(VhSurfaceID surface) { return currentHost ? currentHost->scene()->surfaceName(surface) : nullptr; }

VhSurfaceFuncs surfaceFuncs = {surfByObject, surfName};

// ---- directory info
const char *directoryLookup(const char *kind)
{
    // Only the settings kind is answered; a null or any other kind gets null.
    if (!currentHost || !kind || strcmp(kind, VH_DIR_SETTINGS) != 0) return nullptr;
    return currentHost->settingsFolder();
}

// ---- wire drawing
void drawMoveTo(void *data, const float pos[3], int lineType)
{
    // data is the Host that wireDraw stored, so drawing records into that host whichever host is
    // current.
    DrawCall c;
    c.kind = DrawCall::MoveTo;
    for (int i = 0; i < 3; ++i) c.pos[i] = pos[i];
    c.lineType = lineType;
    static_cast<Host *>(data)->recordDraw(c);
}

void drawLineTo(void *data, const float pos[3], int lineType)
{
    DrawCall c;
    c.kind = DrawCall::LineTo;
    for (int i = 0; i < 3; ++i) c.pos[i] = pos[i];
    c.lineType = lineType;
    static_cast<Host *>(data)->recordDraw(c);
}

void drawCircle(void *data, double radius, int coordMode)
{
    DrawCall c;
    c.kind = DrawCall::Circle;
    c.radius = radius;
    c.mode = coordMode;
    static_cast<Host *>(data)->recordDraw(c);
}

void drawText(void *data, const char *text, int align)
{
    DrawCall c;
    c.kind = DrawCall::Text;
    // A null text is recorded as an empty string.
    c.text = text ? text : "";
    c.mode = align;
    static_cast<Host *>(data)->recordDraw(c);
}

// Creates the folder and its missing parents (owner-only on Linux); answers
// true when the folder exists afterwards, else sets reason when given.
bool makeFolders(const std::string &path, std::error_code *reason = nullptr)
{
    // An empty path fails without setting reason.
    if (path.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder(path);
    // A folder already there is answered at once, its permissions left as they are.
    if (fs::is_directory(folder, ec)) return true;
    fs::path made;
    // The path is rebuilt one part at a time: for /a/b/c with only /a present, / and /a are
    // skipped and /a/b then /a/b/c are made.
    for (const fs::path &part : folder) {
        made /= part;
        if (fs::is_directory(made, ec)) continue;
        if (!fs::create_directory(made, ec)) {
            // When creation fails without a system error code, reason becomes not_a_directory.
            if (reason) *reason = ec ? ec : std::make_error_code(std::errc::not_a_directory);
            return false;
        }
        // Only folders made here get owner read, write and execute; a failure to set them does not
        // stop the walk.
        fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(folder, ec);
}

} // namespace

VhSurfaceID *Scene::surfacesByObject(const char *objectName)
{
    // A one-entry list holding only the terminating null, static so it stays valid as the Scene
    // contract asks: every object has no surfaces.
    static VhSurfaceID none[1] = {nullptr};
    return none;
}

std::string defaultSettingsDir()
{
#ifdef _WIN32
    const char *appData = getenv("APPDATA");
    if (appData && *appData) return std::string(appData) + "\\varnock";
    return ".\\varnock";
#else
    const char *xdg = getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path; a relative one falls through to
    // HOME.
    if (xdg && *xdg == '/') return std::string(xdg) + "/varnock";
    const char *home = getenv("HOME");
    // Without HOME the folder is relative to the working folder: ./.config/varnock.
    return std::string(home && *home ? home : ".") + "/.config/varnock";
#endif
}

Host::Host() : settingsDir_(defaultSettingsDir()) {}

Host::~Host()
{
    // Only the current host clears the pointer, so destroying an older host leaves a newer current
    // one in place.
    if (currentHost == this) currentHost = nullptr;
}

void Host::makeCurrent() { currentHost = this; }

Host *Host::current() { return currentHost; }

void *Host::globalFunc(const char *serviceName, int useMode)
{
    return currentHost ? currentHost->lookup(serviceName) : nullptr;
}

void *Host::lookup(const char *serviceName)
{
    if (!serviceName) return nullptr;
    std::string name(serviceName);
    // The name is recorded before the withheld check, so withheld and unknown names appear in
    // servicesAsked too.
    asked_.push_back(name);
    if (withheld_.count(name)) return nullptr;
    if (name == VH_XPANEL_SERVICE) return &xpanelFuncs;
    if (name == VH_STATEQUERY_OLD || name == VH_STATEQUERY_NEW) return &stateQuery;
    if (name == VH_OBJECTFUNCS_OLD || name == VH_OBJECTFUNCS_NEW) return &objectFuncs;
    if (name == VH_SURFACEFUNCS_OLD || name == VH_SURFACEFUNCS_NEW) return &surfaceFuncs;
    // The build number is answered as an integer in the pointer, shifted left by four bits: build
    // 3300 gives 52800.
    if (name == VH_PRODUCT_INFO) return reinterpret_cast<void *>(static_cast<uintptr_t>(build_) << 4);
    // The language id is answered as its low 16 bits in the pointer, 1033 staying 1033.
    if (name == VH_LOCALE_INFO) return reinterpret_cast<void *>(static_cast<uintptr_t>(language_ & 0xFFFF));
    // The lookup function's own address is answered, for the module to call with a directory kind.
    if (name == VH_DIRECTORY_INFO) return reinterpret_cast<void *>(&directoryLookup);
    return nullptr;
}

const char *Host::settingsFolder()
{
    // Each call makes the folder again when it is missing, so a folder removed between lookups
    // comes back.
    if (!makeFolders(settingsDir_)) return nullptr;
    // A settings file that is no regular file (a named pipe would block the
    // module's read, a device never end it) leaves the module without a
    // folder, as one that cannot be made does.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::path(settingsDir_) / kSettingsFileName;
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return nullptr;
    // The pointer stays valid until setSettingsDir changes the string or the host goes.
    return settingsDir_.c_str();
}

Panel *Host::createPanel(int type, VhXPanelControl *controls)
{
    // The host keeps the Panel in a unique_ptr, so the pointer handed out as the id survives later
    // panels growing the vector.
    std::unique_ptr<Panel> p(new Panel());
    p->type = type;
    // The control table ends at the first entry with id 0; a null table gives a panel without
    // controls.
    for (const VhXPanelControl *c = controls; c && c->id != 0; ++c) {
        PanelControl row;
        row.id = c->id;
        row.label = c->label ? c->label : "";
        row.kind = c->kind ? c->kind : "";
        p->controls.push_back(row);
    }
    panels_.push_back(std::move(p));
    return panels_.back().get();
}

Panel *Host::panelById(VhXPanelID id)
{
    for (auto &p : panels_)
        if (p.get() == id) return p.get();
    return nullptr;
}

VhWireDraw Host::wireDraw(int viewIndex)
{
    // Drawing through this access records into this host's drawCalls.
    VhWireDraw w;
    w.data = this;
    w.moveTo = drawMoveTo;
    w.lineTo = drawLineTo;
    w.circle = drawCircle;
    w.text = drawText;
    w.viewIndex = viewIndex;
    return w;
}

bool checkSettingsFolder(const std::string &dir, std::string *why)
{
    namespace fs = std::filesystem;
    const auto no = [why](const std::string &reason) {
        if (why) *why = reason;
        return false;
    };
    if (dir.empty()) return no("no folder is given");
    std::error_code ec;
    const fs::path folder(dir);
    // A file at the folder's path is refused before makeFolders is tried.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) return no("it is a file, not a folder");
    std::error_code reason;
    if (!makeFolders(dir, &reason)) return no("cannot make the folder: " + reason.message());
    const fs::path file = folder / kSettingsFileName;
    if (fs::is_directory(file, ec)) return no(file.string() + " is a folder");
    // A named pipe would block the read, a device would never end.
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return no(file.string() + " is not a regular file");
    // Readability is proved by opening the file, then closing it at once.
    if (fs::exists(file, ec)) {
        FILE *f = fopen(file.string().c_str(), "rb");
        if (!f) return no("cannot read " + file.string() + ": " + strerror(errno));
        fclose(f);
    }
    // The module writes its temporary file here and renames it over.
    const fs::path temporary = folder / kSettingsTemporaryName;
    if (fs::is_directory(temporary, ec)) return no(temporary.string() + " is a folder");
    // The write test makes (or empties) the temporary file and removes it again.
    FILE *f = fopen(temporary.string().c_str(), "wb");
    if (!f) return no("cannot write " + temporary.string() + ": " + strerror(errno));
    fclose(f);
    fs::remove(temporary, ec);
    return true;
}

std::string decodeShiftJis(const std::string &raw)
{
#ifdef _WIN32
    // Through UTF-16 with the system's code page 932 tables.
    if (raw.empty()) return raw;
    // The first call only measures; MB_ERR_INVALID_CHARS makes any invalid byte fail the
    // conversion, so the input comes back unchanged.
    int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, raw.data(), (int)raw.size(), nullptr, 0);
    if (wide <= 0) return raw;
    std::wstring w((size_t)wide, L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, raw.data(), (int)raw.size(), &w[0], wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return raw;
    std::string out((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
    return out;
#else
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return raw;
    // Each CP932 byte yields at most three UTF-8 bytes, so 10 input bytes get a 34-byte buffer.
    std::string out(raw.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(raw.data());
    size_t inLeft = raw.size();
    char *dst = &out[0];
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A conversion error or unconverted input leaves the text as given.
    if (r == (size_t)-1 || inLeft != 0) return raw;
    // The output is cut to the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
#endif
}

} // namespace vhost
