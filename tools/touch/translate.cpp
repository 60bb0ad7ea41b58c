// Placeholder activation until the tool's frame is written.
#include "core/activations.h"

extern "C" int VRKTranslateActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return VH_AFUNC_BADVERSION;
}
