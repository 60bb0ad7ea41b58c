/* The mesh-edit operation handed to a tool's build callback. Every function
 * takes the opaque edit state first; all of it is valid only during the
 * build call that provided it. */
#ifndef VH_MESHEDIT_H
#define VH_MESHEDIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VH_ID4(a, b, c, d) ((uint32_t)(a) << 24 | (uint32_t)(b) << 16 | (uint32_t)(c) << 8 | (uint32_t)(d))

/* Polygon types. */
#define VH_POLY_FACE VH_ID4('F', 'A', 'C', 'E')
#define VH_POLY_PTCH VH_ID4('P', 'T', 'C', 'H')
#define VH_POLY_SUBD VH_ID4('S', 'U', 'B', 'D')
#define VH_POLY_CURV VH_ID4('C', 'U', 'R', 'V')
/* Polygon tag types. */
#define VH_PTAG_SMGP VH_ID4('S', 'M', 'G', 'P')
#define VH_PTAG_SURF VH_ID4('S', 'U', 'R', 'F')
/* Vertex-map types. */
#define VH_VMAP_TXUV VH_ID4('T', 'X', 'U', 'V')
#define VH_VMAP_WGHT VH_ID4('W', 'G', 'H', 'T')
#define VH_VMAP_MNVW VH_ID4('M', 'N', 'V', 'W')
#define VH_VMAP_RGB VH_ID4('R', 'G', 'B', ' ')
#define VH_VMAP_RGBA VH_ID4('R', 'G', 'B', 'A')

/* Layer sets. */
#define VH_LAYERS_FG 1
#define VH_LAYERS_BG 2

/* Point and polygon flags. */
#define VH_FLAG_SELECTED 0x1

/* Sizes of the per-element user-data blocks the host keeps for every point
 * and polygon of an edit (foreground and background alike). */
#define VH_POINT_USERDATA_BYTES 32
#define VH_POLY_USERDATA_BYTES 96

typedef struct VhPointStruct *VhPointID;
typedef struct VhPolygonStruct *VhPolygonID;
typedef struct VhEdgeStruct *VhEdgeID;
typedef void *VhEditState;
typedef void *VhVMapHandle;

typedef struct VhPointInfo {
    VhPointID id;
    void *userData;
    int layer;
    int flags;
    double position[3];
} VhPointInfo;

typedef struct VhPolygonInfo {
    VhPolygonID id;
    void *userData;
    int numPoints;
    const VhPointID *points; /* corner ids in order; a corner may repeat */
    const char *surface;
    uint32_t type;
    int flags;
} VhPolygonInfo;

typedef struct VhEdgeInfo {
    VhEdgeID id;
    void *userData;
    VhPointID p1, p2;
    int flags;
} VhEdgeInfo;

/* Scan callbacks answer 0 to go on; anything else stops the scan and is the
 * scan's result. */
typedef int VhPointScanFunc(void *data, const VhPointInfo *info);
typedef int VhPolyScanFunc(void *data, const VhPolygonInfo *info);
typedef int VhEdgeScanFunc(void *data, const VhEdgeInfo *info);
typedef int VhFastPointScanFunc(void *data, VhPointID point);
typedef int VhFastPolyScanFunc(void *data, VhPolygonID polygon);

typedef struct VhMeshEditOp {
    VhEditState state;

    /* Closes the edit; exactly once per build. */
    void (*done)(VhEditState, int error, int selectionMode);

    int (*pointCount)(VhEditState, int layerSet, int mode);
    int (*polyCount)(VhEditState, int layerSet, int mode);
    int (*pointScan)(VhEditState, VhPointScanFunc *, void *data, int layerSet);
    int (*polyScan)(VhEditState, VhPolyScanFunc *, void *data, int layerSet);
    int (*edgeScan)(VhEditState, VhEdgeScanFunc *, void *data, int layerSet);
    int (*fastPointScan)(VhEditState, VhFastPointScanFunc *, void *data, int layerSet, int selectedOnly);
    int (*fastPolyScan)(VhEditState, VhFastPolyScanFunc *, void *data, int layerSet, int selectedOnly);

    /* Information records stay valid until the next information call. */
    VhPointInfo *(*pointInfo)(VhEditState, VhPointID);
    VhPolygonInfo *(*polyInfo)(VhEditState, VhPolygonID);
    /* Unit normal; answers 0 and writes zeros when the polygon has none. */
    int (*polyNormal)(VhEditState, VhPolygonID, double out[3]);
    int (*pointPos)(VhEditState, VhPointID, double out[3]);

    VhPointID (*addPoint)(VhEditState, const double pos[3]);
    /* New point whose vertex-map values are the weighted blend of the given points'. */
    VhPointID (*addIPoint)(VhEditState, const double pos[3], int count, const VhPointID *points, const double *weights);
    VhPolygonID (*addPoly)(VhEditState, uint32_t type, VhPolygonID templ, const char *surface, int count,
                           const VhPointID *points);
    int (*remPoint)(VhEditState, VhPointID);
    int (*remPoly)(VhEditState, VhPolygonID);
    int (*pointMove)(VhEditState, VhPointID, const double pos[3]);
    int (*polyPoints)(VhEditState, VhPolygonID, int count, const VhPointID *points);
    int (*polySetTag)(VhEditState, VhPolygonID, uint32_t tagType, const char *text);
    const char *(*polyGetTag)(VhEditState, VhPolygonID, uint32_t tagType);

    /* Vertex maps. selectVMap makes a map current and answers its handle (0 if absent). */
    VhVMapHandle (*selectVMap)(VhEditState, VhVMapHandle earlier, uint32_t type, const char *name);
    /* Value of the point in the current map; non-zero when it has one. */
    int (*pointVGet)(VhEditState, VhPointID, float *values);
    /* Per-polygon value of a point in the current map; non-zero when present. */
    int (*pointVPGet)(VhEditState, VhPointID, VhPolygonID, float *values);
    /* Writes (values) or clears (null) a per-polygon value in the named map. */
    int (*pointVPSet)(VhEditState, VhPointID, VhPolygonID, uint32_t type, const char *name, int dim,
                      const float *values);
    /* Writes a point value in the named map, creating the map at its first write. */
    int (*pointVSet)(VhEditState, VhPointID, uint32_t type, const char *name, int dim, const float *values);
    /* Writes or clears a value in the current map (per-polygon when polygon is non-null). */
    int (*pointVSetCurrent)(VhEditState, VhPointID, VhPolygonID, const float *values);
    /* Makes the named map current; its handle or null. */
    VhVMapHandle (*vMapLookup)(VhEditState, const char *name, uint32_t type, int dim);
    int (*vMapExists)(VhEditState, const char *name, uint32_t type);

    /* Topology lists: the pointer is owned by the host and valid until the next call. */
    int (*edgePolys)(VhEditState, VhEdgeID, const VhPolygonID **list);
    int (*pointEdges)(VhEditState, VhPointID, const VhEdgeID **list);
    int (*polyPointList)(VhEditState, VhPolygonID, const VhPointID **list);
    VhPointID (*edgePoint1)(VhEditState, VhEdgeID);
    VhPointID (*edgePoint2)(VhEditState, VhEdgeID);

    int (*pointLayer)(VhEditState, VhPointID);
    int (*polyLayer)(VhEditState, VhPolygonID);
    int (*edgeLayer)(VhEditState, VhEdgeID);
    /* Makes a layer current; new points and polygons go to it. */
    int (*setLayer)(VhEditState, int layer);

    /* A point's user data is read through point information. */
    void *(*polyUserData)(VhEditState, VhPolygonID);
} VhMeshEditOp;

#ifdef __cplusplus
}
#endif

#endif
