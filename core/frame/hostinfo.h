// Host queries shared by every tool.
#ifndef VARNOCK_CORE_HOSTINFO_H
#define VARNOCK_CORE_HOSTINFO_H

#include "vh_module.h"

// Build number of the host: bits 4 to 15 of "Product Info".
int getBuildNumber(VhGlobalFunc *global);
// Language id of the host: the low 16 bits of "Locale Info"; 1041 is Japanese.
int getLangIDForLW(VhGlobalFunc *global);

#endif
