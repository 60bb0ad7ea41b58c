// The stand-in host: loads the module, answers its service lookups, keeps
// what the tools put on their panels and draw, and drives a tool through the
// callbacks its activation registered.
//
// The module reaches the host only through plain C function pointers without
// a context argument (the global function, the XPanel, state-query, object and
// surface functions). They all answer for the current host: the Host most
// recently made current (makeCurrent, done by every Tool call). One host is
// active at a time; tests that build several hosts use them one after another.
//
// The scene-object and surface services answer from a Scene (empty by
// default); a mesh store plugs in by implementing Scene and handing it to
// Host::setScene. Builds go through Tool::build with the mesh-edit operation
// the caller made for that one call.
#ifndef VARNOCK_HOST_CORE_HOST_H
#define VARNOCK_HOST_CORE_HOST_H

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vh_host.h"

namespace vhost {

// ---------------------------------------------------------------- module

struct ServerTagEntry {
    std::string text;
    uint32_t tag;
};

// One server of the module's table, as read at load.
struct Server {
    int index; // row in the server table
    std::string className;
    std::string name;
    std::string userName; // text of tag 0x10000, empty when absent
    VhActivateFunc *activate;
    std::vector<ServerTagEntry> tags; // without the closing {"", 0} pair
};

// A loaded module. Every load works on a private copy of the module file, so
// each Module has its own fresh static state (option store, tool records).
class Module {
public:
    // Copies the file to a unique temporary path, loads the copy, checks the
    // descriptor words, calls start-up and reads the server table. Answers
    // null and fills error when any step fails (nothing stays loaded then).
    static std::unique_ptr<Module> load(const std::string &path, std::string *error);
    // Path of the module built with this host.
    static std::string defaultPath();
    // Calls shut-down, unloads the module and removes the copy.
    ~Module();

    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const VhModuleDescriptor *descriptor() const { return descriptor_; }
    const std::vector<Server> &servers() const { return servers_; }
    // Server by user name (tag 0x10000) or server name; null when none.
    const Server *find(const std::string &name) const;
    // The message for a name find does not know: `no tool named "NAME"; the
    // tools are A | B | ...` (user names, or server names where a server has
    // none).
    std::string noToolMessage(const std::string &name) const;
    void *token() const { return token_; }

private:
    Module() = default;
    void *handle_ = nullptr;
    std::string copyPath_;
    const VhModuleDescriptor *descriptor_ = nullptr;
    void *token_ = nullptr;
    std::vector<Server> servers_;
};

// ---------------------------------------------------------------- panels

// Value kinds by the data-description type.
enum class ValueKind { None, String, Integer, Double };

// Default drawing area of a thumbnail control, in pixels.
constexpr int kThumbnailWidth = 81;
constexpr int kThumbnailHeight = 61;

// What a thumbnail's draw callback painted into its area at its last draw.
struct Thumbnail {
    int width = kThumbnailWidth, height = kThumbnailHeight; // area the host gives
    std::vector<unsigned char> rgb;     // width * height * 3, row by row from the top; 0 where not painted
    std::vector<unsigned char> painted; // width * height: 1 where a pixel was drawn
    long pixelsDrawn = 0;               // drawRGBPixel calls inside the area
    long pixelsOutside = 0;             // drawRGBPixel calls outside it (ignored)
    int draws = 0;                      // draw callbacks made so far

    // Colour of a painted pixel; false outside the area or where nothing was painted.
    bool pixel(int x, int y, unsigned char out[3]) const;
};

struct PanelControl {
    unsigned long id = 0;
    std::string label; // control-table label (raw bytes; Japanese is Shift-JIS)
    std::string kind;  // "sInfo", "iChoice", ...
    bool hasData = false;
    std::string dataLabel;
    std::string dataType;             // "string", "integer", "distance", ...
    std::string hintLabel;            // label given by a label hint, empty when none
    std::vector<std::string> choices; // string-list hint
    bool hasMin = false, hasMax = false;
    long minValue = 0, maxValue = 0;
    bool dividerAfter = false;
    VhXPanelPopCountFunc *popCount = nullptr;
    VhXPanelPopNameFunc *popName = nullptr;
    void *controlData = nullptr;          // set control data
    VhXPanelPopCmdFunc *popCmd = nullptr; // popup-command hint
    VhXPanelDrawFunc *drawFunc = nullptr; // draw hint (thumbnails)
    std::vector<unsigned long> links;     // link hint: controls redrawn when this one changes
    Thumbnail thumbnail;                  // what drawFunc painted

    // The label the user sees: the hint's when given, else the table's.
    const std::string &shownLabel() const { return hintLabel.empty() ? label : hintLabel; }
    ValueKind valueKind() const;
};

// Any hint the host does not interpret, kept as given.
struct RawHint {
    uintptr_t token;
    std::vector<uintptr_t> args;
};

// Enable-map hint: control `controller`'s value indexes `map`; a non-zero
// entry enables the controls `ids`.
struct EnableMap {
    unsigned long controller = 0;
    const int *map = nullptr;
    std::vector<unsigned long> ids;
};

struct Panel {
    int type = 0;
    std::string title; // raw bytes
    std::vector<PanelControl> controls;
    VhXPanelGetFunc *get = nullptr;
    VhXPanelSetFunc *set = nullptr;
    void *instance = nullptr; // handed to get and set; the tool's instance
    std::vector<RawHint> otherHints;
    std::vector<EnableMap> enableMaps;
    int refreshCount = 0;
    bool drawingThumbnail = false; // a draw callback runs (no nested redraws)

    PanelControl *control(unsigned long id);
    // Control by its shown label, table label or data label, raw or decoded.
    PanelControl *controlByLabel(const std::string &label);

    // Raw address from get; null for no value.
    void *getRaw(unsigned long id) const;
    // Value through get as text (string values as raw bytes, numbers printed),
    // empty when get answers null or the control has no value kind.
    std::string valueText(unsigned long id);
    long valueInt(unsigned long id);      // 0 when absent
    double valueDouble(unsigned long id); // 0 when absent
    // Set by id: the set callback's answer (0 also when there is no callback).
    int setRaw(unsigned long id, void *value);
    int setInt(unsigned long id, int value);
    int setDouble(unsigned long id, double value);
    int setString(unsigned long id, const std::string &value);
    // The same by label (see controlByLabel); empty or 0 when no control has it.
    std::string valueTextByLabel(const std::string &label);
    long valueIntByLabel(const std::string &label);
    double valueDoubleByLabel(const std::string &label);
    // Set by label according to the control's value kind: a number, or for an
    // integer control also one of its choice texts (raw or decoded). The set
    // callback's answer; -1 when no control has that label, its kind takes no
    // value, or the text is neither a number nor a choice.
    int setByLabel(const std::string &label, const std::string &value);
    // Whether setByLabel takes the value without setting it, more strictly:
    // a control has the label and takes a value; a number for a number
    // control; for a control with choices one of its choice texts or a
    // number naming one of them. False with why set to what is wrong and
    // the panel's labels or the control's choices.
    bool checkByLabel(const std::string &label, const std::string &value, std::string *why);
    // Choices of an iPopChoice control through its popup functions.
    std::vector<std::string> popupChoices(const PanelControl &c) const;

    // Whether a control is enabled: false when an enable map lists it and
    // the map's entry for its controller's value is 0. A value outside the
    // controller's values (its choices, else 0 and 1) leaves it enabled.
    bool enabled(unsigned long id);
    // Calls a thumbnail's draw callback with an area of w by h pixels (the
    // last size when w or h is 0), recording the pixels afresh. False when
    // the control has no draw callback or the size is not positive.
    bool drawThumbnail(unsigned long id, int w = 0, int h = 0);
    // Redraws every thumbnail at its last size (refresh view).
    void redrawThumbnails();
    // The user picks item `index` of a popup-command control: its command
    // callback runs. False when the control has no command.
    bool popupCommand(unsigned long id, int index);
    // After a value of `id` changed through the panel: redraws the controls
    // its link hint names.
    void redrawLinked(unsigned long id);
};

// ---------------------------------------------------------------- drawing

struct DrawCall {
    enum Kind { MoveTo, LineTo, Circle, Text } kind = MoveTo;
    float pos[3] = {0, 0, 0}; // move to, line to
    int lineType = 0;         // move to, line to
    double radius = 0;        // circle
    int mode = 0;             // circle coordinate mode, text alignment
    std::string text;         // text
};

// ---------------------------------------------------------------- scene

// What the scene-object and surface services answer. The default answers an
// empty scene; a mesh store plugs in its own through Host::setScene.
class Scene {
public:
    virtual ~Scene() = default;
    // Number of vertex maps of a type code (TXUV, WGHT, RGB, RGBA, ...).
    virtual int numVMaps(uint32_t type) { return 0; }
    // Name of the map of that type at an index, or null.
    virtual const char *vmapName(uint32_t type, int index) { return nullptr; }
    // Null-ended list of the object's surfaces (must stay valid until the
    // next call), or null for an unknown object.
    virtual VhSurfaceID *surfacesByObject(const char *objectName);
    virtual const char *surfaceName(VhSurfaceID surface) { return nullptr; }
};

// ---------------------------------------------------------------- host

class Host {
public:
    static constexpr int kDefaultBuild = 3300;
    static constexpr int kDefaultLanguage = 1033;

    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Makes this the host that the module's callbacks reach.
    void makeCurrent();
    static Host *current();
    // The global function handed to activations.
    static void *globalFunc(const char *serviceName, int useMode);
    // What the global function answers for a name (null when unknown or withheld).
    void *lookup(const char *serviceName);

    // Settings the services answer with.
    void setBuildNumber(int build) { build_ = build; }
    int buildNumber() const { return build_; }
    void setLanguage(int id) { language_ = id; }
    int language() const { return language_; }
    // Folder answered for "Settings"; created on demand at the first lookup.
    void setSettingsDir(const std::string &dir) { settingsDir_ = dir; }
    const std::string &settingsDir() const { return settingsDir_; }
    void setSymmetry(int on) { symmetry_ = on; }
    void setObjectName(const std::string &name)
    {
        objectName_ = name;
        hasObject_ = true;
    }
    void clearObjectName() { hasObject_ = false; }
    // Scene answering the object and surface services (not owned; it must
    // outlive its use); null restores the empty scene.
    void setScene(Scene *scene) { scene_ = scene ? scene : &emptyScene_; }
    Scene *scene() const { return scene_; }

    // Makes the global function answer null for a service name.
    void withhold(const std::string &serviceName) { withheld_.insert(serviceName); }
    void clearWithheld() { withheld_.clear(); }
    // Every name asked for, in order (withheld and unknown names included).
    const std::vector<std::string> &servicesAsked() const { return asked_; }
    void clearServicesAsked() { asked_.clear(); }

    // Panels the module created, in creation order (owned by the host).
    const std::vector<std::unique_ptr<Panel>> &panels() const { return panels_; }
    Panel *panelById(VhXPanelID id);

    // Wire-draw access that records into drawCalls().
    VhWireDraw wireDraw(int viewIndex);
    const std::vector<DrawCall> &drawCalls() const { return draws_; }
    void clearDrawCalls() { draws_.clear(); }

    // Service tables (also used by the C thunks).
    const char *settingsFolder();
    int symmetry() const { return symmetry_; }
    const char *objectName() const { return hasObject_ ? objectName_.c_str() : nullptr; }
    Panel *createPanel(int type, VhXPanelControl *controls);
    void recordDraw(const DrawCall &call) { draws_.push_back(call); }

private:
    int build_ = kDefaultBuild;
    int language_ = kDefaultLanguage;
    std::string settingsDir_;
    int symmetry_ = 0;
    std::string objectName_;
    bool hasObject_ = false;
    Scene emptyScene_;
    Scene *scene_ = &emptyScene_;
    std::set<std::string> withheld_;
    std::vector<std::string> asked_;
    std::vector<std::unique_ptr<Panel>> panels_;
    std::vector<DrawCall> draws_;
};

// Default settings folder: $XDG_CONFIG_HOME/varnock, else ~/.config/varnock
// (on Windows %APPDATA%\varnock).
std::string defaultSettingsDir();

// Applies a hint list to a panel (token, its arguments, ... , 0).
void applyHints(Panel &panel, const VhXPanelHint *hints);
// drawRGBPixel of the XPanel draw functions: records a pixel into the
// thumbnail whose area is being drawn.
void recordThumbnailPixel(VhXPanelDrAreaID area, int r, int g, int b, int x, int y);

// Decodes Shift-JIS (CP932) bytes to UTF-8; ASCII is unchanged. Answers the
// input unchanged when it does not decode.
std::string decodeShiftJis(const std::string &raw);

// Name of the settings file the module keeps in the settings folder, and of
// the temporary file it writes beside it before renaming it over.
constexpr const char *kSettingsFileName = "Varnock.cfg";
constexpr const char *kSettingsTemporaryName = "Varnock.cfg.tmp";

// Whether the module can keep its settings file in a folder: the folder
// exists (made when missing, as the directory service makes it), the
// settings file in it is a readable regular file when present and a file can
// be made beside it. False with why set to the system's reason otherwise.
bool checkSettingsFolder(const std::string &dir, std::string *why);

// Creates a new, empty folder named prefix followed by the process id, "-"
// and random hex digits in the system's temporary folder; answers its path,
// or empty when none could be made. The folder is this caller's alone: a
// name already taken is never answered. It is removed with
// removeTempFolder, or by the signal handler of removeTempFoldersOnSignals
// (with the settings files and the file noteTempFile names in it), or, left
// behind by a process that died, by removeStaleTempFolders.
std::string makeTempFolder(const std::string &prefix);
// Names a file put into a folder of makeTempFolder's, so that an interrupted
// run removes it with the folder (one such file per folder).
void noteTempFile(const std::string &file);
// Removes a folder of makeTempFolder's and everything in it.
void removeTempFolder(const std::string &folder);
// From now on SIGINT and SIGTERM remove the process's temporary folders
// before they end it (a signal ignored when the process started stays
// ignored).
void removeTempFoldersOnSignals();
// Removes the temporary folders of makeTempFolder's naming whose process has
// ended and which no process holds: only this user's real folders (never
// what a link names) directly in the temporary folder. POSIX only.
void removeStaleTempFolders();

// ---------------------------------------------------------------- tool

// Drives one tool of a loaded module through its tool record. Every call
// makes the host current first.
class Tool {
public:
    Tool(Host &host, const Server &server) : host_(host), server_(server) {}
    // A tool still active is dropped (done) as a host drops it when it
    // closes, so the tool frees what it holds before its module goes.
    ~Tool();
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    // Calls the activation with the given interface version, the host's
    // global function and a zeroed tool record; answers its result.
    int activate(int version = VH_TOOL_INTERFACE_VERSION);
    bool active() const { return active_; }
    const Server &server() const { return server_; }
    const VhMeshEditToolRecord &record() const { return record_; }
    const VhToolFuncs &funcs() const { return funcs_; }
    void *instance() const { return record_.instance; }
    // Wall time of the last callback made through this object, in ms
    // (noteCallMs sets it for a callback the caller made itself).
    double lastCallMs() const { return lastCallMs_; }
    void noteCallMs(double ms) { lastCallMs_ = ms; }

    int test();
    int dirty();
    std::string help(VhToolEvent *event = nullptr); // raw bytes; empty for null
    void event(int code);
    // Calls the panel slot; the host's record of the panel made, or null.
    Panel *panel();
    // Calls draw with the host's recording wire-draw access.
    void draw(int viewIndex = 0);
    int down(VhToolEvent *event);
    void move(VhToolEvent *event);
    void up(VhToolEvent *event);
    // Hands a mesh-edit operation to the tool's build; its error text or null.
    const char *build(VhMeshEditOp *edit);
    void end(int keep);
    void done();

private:
    Host &host_;
    const Server &server_;
    VhToolFuncs funcs_{};
    double lastCallMs_ = 0;
    VhMeshEditToolRecord record_{};
    bool active_ = false;
};

} // namespace vhost

#endif
