// The surface choice popup shared by the Knife and Topology: a panel popup
// whose entry 0 is the tool's own choice (" (self) " in the Knife, the
// host's default surface "(Default)" in Topology) and whose entries 1 to N
// are the current object's surfaces in the host's order.
//
// Nothing is cached: every call asks the host again, so the list follows
// surfaces added, removed or renamed while a tool is active.
//
// The lookup (getSurfaceIDAtIndex, getSurfaceNameAtIndex) asks for the
// services by the build-dependent names (servName_LWSTATEQUERYFUNCS,
// servName_LWSURFACEFUNCS) and keeps them in query and surffunc; the popup's
// count and name callbacks always ask by the older names ("LWM: State Query
// 3", "Surface Functions 4"), whatever the host build. A service the host
// does not give is never called: the lookup then answers null, the count 1
// and the name the text of entry 0.
#ifndef VARNOCK_CORE_SURFACE_POPUP_H
#define VARNOCK_CORE_SURFACE_POPUP_H

#include "vh_services.h"

// Name of an entry that the object's surface list does not hold.
constexpr const char *kSurfaceMissingName = "(missing)";
// Entry 0 of Topology's popup: the host's default surface (any language).
constexpr const char *kSurfaceDefaultName = "(Default)";

// Entry 0 of the Knife's popup: " (self) ", or its Japanese text. Set by the
// Knife's Panel callback each time it builds the panel.
extern const char *stCString_self;
// Points stCString_self at the English or the Japanese text.
void setSelfSurfaceText(bool japanese);

// The surface of popup entry index (n >= 1: the object's n-th surface), or
// null for index <= 0, no current object, no surface list, an index past
// the list's end or a missing service.
VhSurfaceID getSurfaceIDAtIndex(int index);
// The name of the surface of entry index by the same rule as
// getSurfaceIDAtIndex; null where that answers null (or the host gives the
// surface no name).
const char *getSurfaceNameAtIndex(int index);

// Popup count callback (data ignored): 1 + the number of the current
// object's surfaces; 1 with no object, no surface list or no service.
int popCnt_Surf(void *data);
// The Knife's popup name callback (data ignored): "(missing)" for a
// negative index, stCString_self for 0, else the surface's name or
// "(missing)" past the list's end; stCString_self for any index >= 0 when
// the host gives no service.
const char *popName_Surf(void *data, int index);
// Topology's popup name callback: as popName_Surf with "(Default)" as entry 0.
const char *popNameDefault_Surf(void *data, int index);

#endif
