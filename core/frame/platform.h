// Build-dependent constants of the module: the descriptor's machine word and
// the separator of the settings file's path.
#ifndef VARNOCK_CORE_PLATFORM_H
#define VARNOCK_CORE_PLATFORM_H

#include "vh_module.h"

#if defined(VARNOCK_TARGET_WINDOWS)
#define VARNOCK_MACHINE_WORD VH_MACHINE_WIN64
#define VARNOCK_PATH_SEPARATOR '\\'
#define VARNOCK_EXPORT __declspec(dllexport)
#else
// The macOS deliverable and the Linux test build share the POSIX form.
#define VARNOCK_MACHINE_WORD VH_MACHINE_MAC64
#define VARNOCK_PATH_SEPARATOR '/'
#define VARNOCK_EXPORT __attribute__((visibility("default")))
#endif

#endif
