// Carrying polygon attributes to the polygons a tool builds from old ones:
// the type rule, surface and smoothing group, per-polygon UV values of every
// TXUV map and "Edge Weight" (WGHT) values, the values at a point inserted
// into an edge, and the clearing of a replaced polygon's values before its
// removal. The corner copy takes every corner from one source polygon or
// each corner from its own; the one-map steps serve maps of any dimension
// from 1 to 4 (weights, UV, RGB, RGBA).
//
// Edge-weight convention: a polygon's per-polygon "Edge Weight" value at a
// corner is the weight of the polygon's edge that starts at that corner and
// runs to the next corner in the polygon's order.
#ifndef VARNOCK_CORE_ATTRIBUTES_H
#define VARNOCK_CORE_ATTRIBUTES_H

#include <stdint.h>

#include "vh_meshedit.h"
#include "vh_services.h"

// Name of the weight map that holds edge weights.
constexpr const char *kEdgeWeightMapName = "Edge Weight";
// Handle slots kept beyond the object's UV map count.
constexpr int kAttributeMapMargin = 16;
// A later polygon of an edge writes its own value for an inserted point only
// when its interpolated UV differs from the first one by more than this.
constexpr float kInsertedUVTolerance = 1e-5f;
// A PTCH polygon with more corners than this is built as FACE.
constexpr int kPatchMaxCorners = 4;
// Components of a UV value and of an edge weight.
constexpr int kUVDimension = 2;
constexpr int kEdgeWeightDimension = 1;
// Most components of any vertex-map value (RGBA). Every buffer a value is
// read into holds this many floats, whatever the map's dimension.
constexpr int kMaxMapDimension = 4;

// The object's UV maps and its edge-weight map, read once per build that
// may create polygons.
struct AttributeMaps {
    int uvCount;             // TXUV maps of the object
    VhVMapHandle *uvHandles; // uvCount + kAttributeMapMargin slots; slot i is map i
    char **uvNames;          // copies of the map names, same slots
    VhVMapHandle edgeWeight; // "Edge Weight" map, null when the object has none
};

// Fills maps from the scene-object service (map count and names by index)
// and the edit (select by name). A null service or a map without a name
// counts as no map there. Answers false when memory runs out (maps then
// holds no UV maps and no edge-weight handle).
bool readAttributeMaps(AttributeMaps *maps, VhMeshEditOp *edit, const VhObjectFuncs *objects);
// Frees the tables; maps becomes empty (no UV maps, null edge weight).
void freeAttributeMaps(AttributeMaps *maps);

// Type of a polygon of cornerCount corners made from a polygon of type
// sourceType: the same type, except that a PTCH of more than
// kPatchMaxCorners corners becomes FACE.
uint32_t carriedPolygonType(uint32_t sourceType, int cornerCount);

// Adds a polygon with the given type and surface and no template; when smgp
// is a non-null tag it is set as the new polygon's SMGP tag. Answers the new
// polygon (null when the host refused it; no tag is written then).
VhPolygonID addCarriedPolygon(VhMeshEditOp *edit, uint32_t type, const char *surface, const char *smgp, int count,
                              const VhPointID *points);

// One vertex map as the one-map steps name it.
struct CarriedMap {
    VhVMapHandle handle; // from select vertex map; may be null
    uint32_t type;       // TXUV, WGHT, RGB, RGBA, ...
    const char *name;
    int dimension; // 1 to kMaxMapDimension
};

// Corner copy for the n corners a new polygon keeps from its source: for
// every UV map and then "Edge Weight", the per-polygon value of
// sourceCorners[i] in source becomes the per-polygon value of newCorners[i]
// in target, or is cleared there when the source has none. Where
// clearEdgeWeight is given and clearEdgeWeight[i] is set (the corner starts
// an edge the source did not have), its edge weight is cleared instead.
// Values are read for all corners of a map before any is written.
void copyCornerValues(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID source, const VhPointID *sourceCorners,
                      VhPolygonID target, const VhPointID *newCorners, int n, const unsigned char *clearEdgeWeight);
// copyCornerValues for a polygon joined from several: corner i takes its
// value from its own source polygon sources[i].
void copyCornerValuesPerCorner(VhMeshEditOp *edit, const AttributeMaps *maps, const VhPolygonID *sources,
                               const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                               const unsigned char *clearEdgeWeight);
// The corner copy for one map: selects it (handle, type, name), then for
// each i the per-polygon value of sourceCorners[i] in sources[i *
// sourceStride] (stride 0: one source for every corner, 1: a source per
// corner) becomes the value of newCorners[i] in target, or is cleared there
// when it has none or clear[i] is set (clear may be null). Values are read
// for every corner before any is written. A map whose dimension lies
// outside 1 to kMaxMapDimension, a null target or n <= 0 does nothing.
void copyMapCornerValues(VhMeshEditOp *edit, const CarriedMap *map, const VhPolygonID *sources, int sourceStride,
                         const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                         const unsigned char *clear);

// What readCornerValue found.
enum CornerValueKind { kCornerValueNone = 0, kCornerValueOwn = 1, kCornerValuePerPolygon = 2 };
// A corner's value in the current map: the point's per-polygon value in
// polygon when it has one, else its own point value. value holds
// kMaxMapDimension floats; the map's components are written and the rest
// are zero. Answers which of the two was found (kCornerValueNone: neither;
// value is all zero).
CornerValueKind readCornerValue(VhMeshEditOp *edit, VhPointID point, VhPolygonID polygon,
                                float value[kMaxMapDimension]);

// A point inserted into the edge a - b at parameter t: a + (b - a) * t, made
// with add interpolated point from a and b with weights 1 - t and t.
VhPointID addInsertedPoint(VhMeshEditOp *edit, const double pos[3], VhPointID a, VhPointID b, double t);

// UV values an inserted point received so far in this build, one slot per map.
struct InsertedPointUV {
    int count;
    float (*value)[2];
    unsigned char *known; // the map gave the point its point value already
};

// Prepares an empty memory for one inserted point; false when memory runs out.
bool beginInsertedPointUV(InsertedPointUV *memory, const AttributeMaps *maps);
void endInsertedPointUV(InsertedPointUV *memory);

// UV values of the inserted point p for one source polygon of its edge a - b
// and the new polygons made from it (in the order the polygons are
// processed). Per map: the ends' values (per-polygon in source, else point
// values) interpolated at t in single precision. The first polygon to give
// a map a value sets p's point value there and clears p's per-polygon
// values in its new polygons; a later one writes its value per polygon only
// when it differs from the first by more than kInsertedUVTolerance in a
// component, else clears. An end with no value at all clears p's values in
// the new polygons.
void carryInsertedPointUV(VhMeshEditOp *edit, const AttributeMaps *maps, InsertedPointUV *memory, VhPointID p,
                          VhPointID a, VhPointID b, double t, VhPolygonID source, const VhPolygonID *newPolys,
                          int newPolyCount);

// Edge weight of the inserted point p in one new polygon made from source:
// the new point takes the source value of the corner that precedes it in
// that polygon (the weight of the edge it splits there), or is cleared when
// that corner has none or when p starts an edge the source did not have.
void carryInsertedPointEdgeWeight(VhMeshEditOp *edit, const AttributeMaps *maps, VhPointID p, VhPointID preceding,
                                  VhPolygonID source, VhPolygonID newPoly, bool startsNewEdge);

// Clears every per-polygon UV and edge-weight value of the polygon's n
// corners and leaves the polygon in place: the first step of a removal
// that then sets the polygon's points to a pivot (collapseAndRemovePolygon)
// and removes it.
void clearPolygonValues(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID poly, int n,
                        const VhPointID *corners);
// clearPolygonValues, then removes the polygon.
void clearAndRemovePolygon(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID poly, int n,
                           const VhPointID *corners);

#endif
