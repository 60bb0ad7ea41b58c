/* Global services other than the XPanel functions. */
#ifndef VH_SERVICES_H
#define VH_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VH_PRODUCT_INFO "Product Info"     /* integer: bits 4-15 are the build number */
#define VH_LOCALE_INFO "Locale Info"       /* integer: low 16 bits are the language id */
#define VH_DIRECTORY_INFO "Directory Info" /* VhDirectoryFunc */
#define VH_DIR_SETTINGS "Settings"
#define VH_LANG_JAPANESE 1041

/* Service names by host build: the newer ones from build 3211 on. */
#define VH_STATEQUERY_OLD "LWM: State Query 3"
#define VH_STATEQUERY_NEW "LWM: State Query 5"
#define VH_OBJECTFUNCS_OLD "Scene Objects 6"
#define VH_OBJECTFUNCS_NEW "Scene Objects 9"
#define VH_SURFACEFUNCS_OLD "Surface Functions 4"
#define VH_SURFACEFUNCS_NEW "Surface Functions 6"

/* Directory lookup: "Settings" gives the settings folder, or null. */
typedef const char *VhDirectoryFunc(const char *kind);

typedef struct VhStateQuery {
    /* mode(1): symmetry on (non-zero) or off. */
    int (*mode)(int setting);
    /* Name of the current object, or null. */
    const char *(*object)(void);
} VhStateQuery;

typedef void *VhSurfaceID;

typedef struct VhSurfaceFuncs {
    /* Null-ended list of the object's surfaces, or null. */
    VhSurfaceID *(*byObject)(const char *objectName);
    const char *(*name)(VhSurfaceID surface);
} VhSurfaceFuncs;

typedef struct VhObjectFuncs {
    /* Number of vertex maps of a type code (TXUV, RGB, RGBA, ...). */
    int (*numVMaps)(uint32_t type);
    /* Name of the map of that type at an index, or null. */
    const char *(*vmapName)(uint32_t type, int index);
} VhObjectFuncs;

#ifdef __cplusplus
}
#endif

#endif
