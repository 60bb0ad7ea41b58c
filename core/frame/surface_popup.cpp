// The surface choice popup (see surface_popup.h).
#include "core/frame/surface_popup.h"

#include "core/frame/frame.h"
#include "core/frame/texts.h"

namespace {

const char *const selfTextEnglish = " (self) ";
const char *const selfTextJapanese =
    VRK_JP("(自身のｻｰﾌｪｲｽ)", "\x28\x8E\xA9\x90\x67\x82\xCC\xBB\xB0\xCC\xAA\xB2\xBD\x29");

// The current object's null-ended surface list through the given services,
// or null when a service, the object or the list is missing.
VhSurfaceID *currentSurfaceList(VhStateQuery *stateQuery, VhSurfaceFuncs *surfaces)
{
    if (!stateQuery || !surfaces || !stateQuery->object || !surfaces->byObject) return nullptr;
    const char *object = stateQuery->object();
    if (!object) return nullptr;
    return surfaces->byObject(object);
}

// Entry index (>= 1) of a surface list: the list's entry index - 1, or null
// when the list ends before it.
VhSurfaceID surfaceAtEntry(VhSurfaceID *list, int index)
{
    for (int i = 0; i < index - 1; ++i)
        if (!list[i]) return nullptr;
    return list[index - 1];
}

template <typename T>
T *fetch(const char *name)
{
    return GLB ? static_cast<T *>(GLB(name, 0)) : nullptr;
}

// The popup callbacks' services, always by the older names.
VhStateQuery *popupQuery() { return fetch<VhStateQuery>(VH_STATEQUERY_OLD); }

VhSurfaceFuncs *popupSurfaces() { return fetch<VhSurfaceFuncs>(VH_SURFACEFUNCS_OLD); }

const char *popupName(int index, const char *entryZero)
{
    if (index < 0) return kSurfaceMissingName;
    if (index == 0) return entryZero;
    VhStateQuery *stateQuery = popupQuery();
    VhSurfaceFuncs *surfaces = popupSurfaces();
    // Without the services the popup holds entry 0 alone.
    if (!stateQuery || !surfaces) return entryZero;
    VhSurfaceID *list = currentSurfaceList(stateQuery, surfaces);
    if (!list) return kSurfaceMissingName;
    VhSurfaceID surface = surfaceAtEntry(list, index);
    if (!surface || !surfaces->name) return kSurfaceMissingName;
    const char *name = surfaces->name(surface);
    return name ? name : kSurfaceMissingName;
}

} // namespace

const char *stCString_self = selfTextEnglish;

void setSelfSurfaceText(bool japanese) { stCString_self = japanese ? selfTextJapanese : selfTextEnglish; }

VhSurfaceID getSurfaceIDAtIndex(int index)
{
    if (index <= 0) return nullptr;
    surffunc = fetch<VhSurfaceFuncs>(servName_LWSURFACEFUNCS);
    query = fetch<VhStateQuery>(servName_LWSTATEQUERYFUNCS);
    VhSurfaceID *list = currentSurfaceList(query, surffunc);
    if (!list) return nullptr;
    return surfaceAtEntry(list, index);
}

const char *getSurfaceNameAtIndex(int index)
{
    VhSurfaceID surface = getSurfaceIDAtIndex(index);
    if (!surface || !surffunc->name) return nullptr;
    return surffunc->name(surface);
}

int popCnt_Surf(void *data)
{
    VhSurfaceID *list = currentSurfaceList(popupQuery(), popupSurfaces());
    if (!list) return 1;
    int count = 0;
    while (list[count]) ++count;
    return count + 1;
}

const char *popName_Surf(void *data, int index) { return popupName(index, stCString_self); }

const char *popNameDefault_Surf(void *data, int index) { return popupName(index, kSurfaceDefaultName); }
