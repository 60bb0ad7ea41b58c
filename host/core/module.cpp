// Loading the module with the platform loader.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "host/core/host.h"

namespace vhost {

namespace {

// Copies src to a fresh file in the temporary folder; answers its path, or
// empty when the copy could not be made.
std::string copyToTemp(const std::string &src)
{
    std::ifstream in(src, std::ios::binary);
    if (!in) return std::string();
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnock-module-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    close(fd);
    std::string path(name.data());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!out || in.bad()) {
        unlink(path.c_str());
        return std::string();
    }
    return path;
}

} // namespace

std::string Module::defaultPath()
{
    return VARNOCK_MODULE_PATH;
}

std::unique_ptr<Module> Module::load(const std::string &path, std::string *error)
{
    std::string dummy;
    std::string &err = error ? *error : dummy;
    std::unique_ptr<Module> m(new Module());
    m->copyPath_ = copyToTemp(path);
    if (m->copyPath_.empty()) {
        err = "cannot read module file " + path;
        return nullptr;
    }
    m->handle_ = dlopen(m->copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) {
        const char *why = dlerror();
        err = std::string("cannot load module: ") + (why ? why : "unknown error");
        return nullptr;
    }
    m->descriptor_ = static_cast<const VhModuleDescriptor *>(dlsym(m->handle_, VH_DESCRIPTOR_SYMBOL));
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
    if (d->machine != VH_MACHINE_MAC64) {
        err = "module was built for another machine";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    if (!d->startup || !d->servers) {
        err = "module descriptor lacks start-up or server table";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    m->token_ = d->startup();
    if (!m->token_) {
        err = "module start-up failed";
        m->descriptor_ = nullptr;
        return nullptr;
    }
    for (int i = 0; d->servers[i].className; ++i) {
        const VhServerRecord &r = d->servers[i];
        Server s;
        s.index = i;
        s.className = r.className;
        s.name = r.name ? r.name : "";
        s.activate = r.activate;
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
    if (descriptor_ && descriptor_->shutdown) descriptor_->shutdown(token_);
    if (handle_) dlclose(handle_);
    if (!copyPath_.empty()) unlink(copyPath_.c_str());
}

const Server *Module::find(const std::string &name) const
{
    for (const Server &s : servers_)
        if (s.userName == name) return &s;
    for (const Server &s : servers_)
        if (s.name == name) return &s;
    return nullptr;
}

} // namespace vhost
