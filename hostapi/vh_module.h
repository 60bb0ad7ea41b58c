/* Module descriptor, server records and the global service function.
 * Shared by the module and the stand-in host; plain C declarations. */
#ifndef VH_MODULE_H
#define VH_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Descriptor words the host checks before using a module. */
#define VH_SYNCH_WORD 0x04121994u
#define VH_DESCRIPTOR_VERSION 3u
#define VH_MACHINE_WIN64 0x300u
#define VH_MACHINE_MAC64 0x400u

/* The only interface version the tools accept. */
#define VH_TOOL_INTERFACE_VERSION 4

/* Server tags. */
#define VH_SRVTAG_USERNAME 0x10000u
#define VH_SRVTAG_EXTRA 0x50000u

/* Activation results. */
#define VH_AFUNC_OK 0
#define VH_AFUNC_BADVERSION 1
#define VH_AFUNC_BADGLOBAL 2

/* Looks up a host service by name; the second argument is always 0 here.
 * Services that are plain numbers ("Product Info", "Locale Info") come back
 * as the integer value carried in the pointer. */
typedef void *VhGlobalFunc(const char *serviceName, int useMode);

/* Activation: interface version, global function, the host's class-specific
 * record (VhMeshEditToolRecord for "MeshEditTool"), server data. */
typedef int VhActivateFunc(int version, VhGlobalFunc *global, void *local, void *serverData);

/* One tag pair; on a 64-bit build the pair is two pointer widths. */
typedef struct VhServerTag {
    const char *string;
    uint32_t tag; /* 0 ends the list (with an empty string) */
} VhServerTag;

typedef struct VhServerRecord {
    const char *className;
    const char *name;
    VhActivateFunc *activate;
    const VhServerTag *tagInfo;
} VhServerRecord;

typedef struct VhModuleDescriptor {
    uint32_t synchWord;
    uint32_t descriptorVersion;
    uint32_t machine;
    void *(*startup)(void);
    void (*shutdown)(void *token);
    const VhServerRecord *servers; /* ends with an all-null record */
} VhModuleDescriptor;

/* The module's only export. */
#define VH_DESCRIPTOR_SYMBOL "_mod_descrip"

#ifdef __cplusplus
}
#endif

#endif
