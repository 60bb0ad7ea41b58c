// Opening the module file with the platform's own loader: dlopen on Linux,
// LoadLibrary on Windows. One of library_posix.cpp and library_win.cpp is
// built, by target platform.
#pragma once

#include <string>

namespace vhost {

// The descriptor's machine word a module must carry to be loaded by this
// build of the host.
unsigned expectedMachineWord();

// Loads the library at path; answers its handle, or null with a reason in
// error.
void *openLibrary(const std::string &path, std::string *error);
// The address of an exported symbol (function or data); null when absent.
void *findLibrarySymbol(void *library, const char *name);
// Unloads a library opened by openLibrary; null does nothing.
void closeLibrary(void *library);

} // namespace vhost
