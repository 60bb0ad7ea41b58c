// The module loader on Windows: LoadLibrary and GetProcAddress. The path is
// in the process's ANSI code page, as command-line arguments arrive.
#include <windows.h>

#include "host/core/library.h"
#include "vh_module.h"

namespace vhost {

unsigned expectedMachineWord() { return VH_MACHINE_WIN64; }

void *openLibrary(const std::string &path, std::string *error)
{
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle && error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(handle);
}

void *findLibrarySymbol(void *library, const char *name)
{
    if (!library) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void *library)
{
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace vhost
