/*
 * Decodes the build number and language id from the integer values the host's global function
 * returns for two info queries.
 */
#include "core/frame/hostinfo.h"

#include <stdint.h>

#include "vh_services.h"

int getBuildNumber(VhGlobalFunc *global)
{
    uintptr_t value = (uintptr_t)global(VH_PRODUCT_INFO, 0);
    return (int)((value >> 4) & 0xFFF);
}

int getLangIDForLW(VhGlobalFunc *global)
{
    uintptr_t value = (uintptr_t)global(VH_LOCALE_INFO, 0);
    return (int)(value & 0xFFFF);
}
