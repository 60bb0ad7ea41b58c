// Loading the module with the platform loader (host/core/library.h).
#include <filesystem>
#include <system_error>

#include "host/core/host.h"
#include "host/core/library.h"

namespace vhost {

namespace fs = std::filesystem;

namespace {

// Copies src into a fresh folder of its own in the temporary folder, under
// its own file name, so that loading the copy never meets another process's
// file; answers the copy's path, or empty when the copy could not be made.
std::string copyToTemp(const std::string &src)
{
    // Errors land in ec, so a missing path or a failed copy answers empty instead of throwing.
    std::error_code ec;
    fs::path from(src);
    if (!fs::is_regular_file(from, ec)) return std::string();
    std::string folder = makeTempFolder("varnock-module-");
    if (folder.empty()) return std::string();
    fs::path to = fs::path(folder) / from.filename();
    // The copy is noted before it is written, so an interrupting signal also removes a
    // half-written file along with its folder.
    noteTempFile(to.string());
    // On failure the fresh folder is removed again, so nothing is left behind.
    if (!fs::copy_file(from, to, ec)) {
        removeTempFolder(folder);
        return std::string();
    }
    return to.string();
}

// Removes a copy made by copyToTemp and its folder.
void removeTempCopy(const std::string &path) { removeTempFolder(fs::path(path).parent_path().string()); }

} // namespace

std::string Module::defaultPath() { return VARNOCK_MODULE_PATH; }

std::unique_ptr<Module> Module::load(const std::string &path, std::string *error)
{
    // Failures write into err, which is a local string when the caller passes no error pointer.
    std::string dummy;
    std::string &err = error ? *error : dummy;
    // Every early return destroys m, so its destructor closes the library and removes the copy;
    // clearing descriptor_ on those paths keeps the destructor from calling shutdown for a module
    // that never started.
    std::unique_ptr<Module> m(new Module());
    // The private copy, not path itself, is what gets loaded.
    m->copyPath_ = copyToTemp(path);
    if (m->copyPath_.empty()) {
        err = "cannot read module file " + path;
        return nullptr;
    }
    std::string why;
    m->handle_ = openLibrary(m->copyPath_, &why);
    if (!m->handle_) {
        err = "cannot load module: " + why;
        return nullptr;
    }
    m->descriptor_ = static_cast<const VhModuleDescriptor *>(findLibrarySymbol(m->handle_, VH_DESCRIPTOR_SYMBOL));
    const VhModuleDescriptor *d = m->descriptor_;
    if (!d) {
        err = "module has no " VH_DESCRIPTOR_SYMBOL;
        return nullptr;
    }
    if (d->synchWord != VH_SYNCH_WORD || d->descriptorVersion != VH_DESCRIPTOR_VERSION) {
        err = "module descriptor has a wrong synchronisation word or version";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    if (d->machine != expectedMachineWord()) {
        err = "module was built for another machine";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    if (!d->startup || !d->servers) {
        err = "module descriptor lacks start-up or server table";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    // A null token counts as failed start-up; the token is handed back to shutdown in the
    // destructor.
    m->token_ = d->startup();
    if (!m->token_) {
        err = "module start-up failed";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    // The server table ends at the first record whose className is null; i becomes the server's
    // index.
    for (int i = 0; d->servers[i].className; ++i) {
        const VhServerRecord &r = d->servers[i];
        Server s;
        s.index = i;
        s.className = r.className;
        s.name = r.name ? r.name : "";
        s.activate = r.activate;
        // Tags end at tag 0 or at a null tagInfo; the first VH_SRVTAG_USERNAME tag that has a
        // string becomes userName, and later ones stay only in tags.
        for (const VhServerTag *t = r.tagInfo; t && t->tag != 0; ++t) {
            s.tags.push_back({t->string ? t->string : "", t->tag});
            if (t->tag == VH_SRVTAG_USERNAME && s.userName.empty() && t->string) s.userName = t->string;
        }
        m->servers_.push_back(s);
    }
    return m;
}

Module::~Module()
{
    // Shutdown runs only for a module that got past start-up, and it runs before unloading,
    // because its code lives in the library.
    if (descriptor_ && descriptor_->shutdown) descriptor_->shutdown(token_);
    closeLibrary(handle_);
    // The copy is removed only after unloading, once the library no longer holds the file.
    if (!copyPath_.empty()) removeTempCopy(copyPath_);
}

// All user names are searched before any name, so a userName match wins even when an earlier
// server's name also matches.
const Server *Module::find(const std::string &name) const
{
    for (const Server &s : servers_)
        if (s.userName == name) return &s;
    for (const Server &s : servers_)
        if (s.name == name) return &s;
    return nullptr;
}

std::string Module::noToolMessage(const std::string &name) const
{
    std::string tools;
    for (const Server &s : servers_)
        tools += (tools.empty() ? "" : " | ") + decodeShiftJis(s.userName.empty() ? s.name : s.userName);
    // With tools A and B and the name X, the message is: no tool named "X"; the tools are A | B.
    return "no tool named \"" + name + "\"; " + (tools.empty() ? "the module has none" : "the tools are " + tools);
}

} // namespace vhost
