// The module loader on Linux: dlopen and dlsym.
#include <dlfcn.h>

#include "host/core/library.h"
#include "vh_module.h"

namespace vhost {

// Module::load refuses any module whose descriptor carries a machine word other than this one.
unsigned expectedMachineWord() { return VH_MACHINE_MAC64; }

void *openLibrary(const std::string &path, std::string *error)
{
    // RTLD_NOW makes an unresolved symbol fail the load itself rather than a later call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror may answer null, hence the fallback text.
        const char *why = dlerror();
        *error = why ? why : "unknown error";
    }
    return handle;
}

void *findLibrarySymbol(void *library, const char *name) { return library ? dlsym(library, name) : nullptr; }

void closeLibrary(void *library)
{
    if (library) dlclose(library);
}

} // namespace vhost
