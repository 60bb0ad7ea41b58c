// Carrying polygon attributes to new polygons (see attributes.h).
#include "core/touch/attributes.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Largest corner list read in one go without the heap.
constexpr int kStackCorners = 32;

// Duplicates a C string, terminator included, into malloc'd memory that the caller frees with
// free. For example, "UV" takes 3 bytes. It answers null when the allocation fails, and
// readAttributeMaps treats that as running out of memory.
char *copyText(const char *text)
{
    const size_t n = strlen(text) + 1;
    char *out = static_cast<char *>(malloc(n));
    if (out) memcpy(out, text, n);
    return out;
}

// Per-corner scratch for values read before they are written.
struct CornerValues {
    // Inline room for up to kStackCorners corners. values and found point either at these arrays
    // or at heap blocks of n entries.
    float stackValues[kStackCorners][kMaxMapDimension];
    unsigned char stackFound[kStackCorners];
    float (*values)[kMaxMapDimension];
    unsigned char *found;

    // For n up to kStackCorners, both pointers stay on the inline arrays. Above that, both come
    // from the heap; if either allocation fails, both are released and both pointers become null,
    // so ok() answers false.
    explicit CornerValues(int n) : values(stackValues), found(stackFound)
    {
        if (n > kStackCorners) {
            values = static_cast<float(*)[kMaxMapDimension]>(malloc(sizeof(float[kMaxMapDimension]) * (size_t)n));
            found = static_cast<unsigned char *>(malloc((size_t)n));
            if (!values || !found) {
                free(values == stackValues ? nullptr : values);
                free(found == stackFound ? nullptr : found);
                values = nullptr;
                found = nullptr;
            }
        }
    }
    // Frees only pointers that do not point at the inline arrays. After a failed allocation they
    // are null, and free of null does nothing.
    ~CornerValues()
    {
        if (values != stackValues) free(values);
        if (found != stackFound) free(found);
    }
    // Checking values alone is enough because the constructor nulls values and found together.
    bool ok() const { return values != nullptr; }
};

// Zeroes all kMaxMapDimension components, so the unused components of a lower-dimension map, such
// as the last two of a UV value, read as zero.
void clearValue(float value[kMaxMapDimension])
{
    for (int c = 0; c < kMaxMapDimension; ++c) value[c] = 0.0f;
}

// The UV maps and "Edge Weight" as one-map descriptions.
CarriedMap uvMap(const AttributeMaps *maps, int m)
{
    return {maps->uvHandles[m], VH_VMAP_TXUV, maps->uvNames[m], kUVDimension};
}
CarriedMap edgeWeightMap(const AttributeMaps *maps)
{
    return {maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension};
}

// Copies the UV maps in slot order, then the edge weights. Only the edge-weight copy receives
// clearEdgeWeight; the UV copies pass null, so UV values are copied even for corners that start a
// new edge.
void copyAllMaps(VhMeshEditOp *edit, const AttributeMaps *maps, const VhPolygonID *sources, int sourceStride,
                 const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                 const unsigned char *clearEdgeWeight)
{
    if (!target || n <= 0) return;
    for (int m = 0; m < maps->uvCount; ++m) {
        const CarriedMap map = uvMap(maps, m);
        copyMapCornerValues(edit, &map, sources, sourceStride, sourceCorners, target, newCorners, n, nullptr);
    }
    if (maps->edgeWeight) {
        const CarriedMap map = edgeWeightMap(maps);
        copyMapCornerValues(edit, &map, sources, sourceStride, sourceCorners, target, newCorners, n, clearEdgeWeight);
    }
}

} // namespace

// Frees the earlier contents first, so maps must be zeroed or left by an earlier read or free
// before the first call. A negative map count from the service is treated as zero.
bool readAttributeMaps(AttributeMaps *maps, VhMeshEditOp *edit, const VhObjectFuncs *objects)
{
    freeAttributeMaps(maps);
    int n = objects && objects->numVMaps ? objects->numVMaps(VH_VMAP_TXUV) : 0;
    if (n < 0) n = 0;
    // Each table gets the map count plus the margin; for example, 3 maps give 19 slots. calloc
    // zeroes them, so unused slots hold null handles and names.
    const size_t slots = (size_t)n + kAttributeMapMargin;
    maps->uvHandles = static_cast<VhVMapHandle *>(calloc(slots, sizeof(VhVMapHandle)));
    maps->uvNames = static_cast<char **>(calloc(slots, sizeof(char *)));
    if (!maps->uvHandles || !maps->uvNames) {
        freeAttributeMaps(maps);
        return false;
    }
    // Indexes without a name are skipped, so uvCount can be smaller than n and slot i need not be
    // service index i. A failed name copy frees everything read so far.
    for (int i = 0; i < n; ++i) {
        const char *name = objects->vmapName ? objects->vmapName(VH_VMAP_TXUV, i) : nullptr;
        if (!name) continue;
        maps->uvNames[maps->uvCount] = copyText(name);
        if (!maps->uvNames[maps->uvCount]) {
            freeAttributeMaps(maps);
            return false;
        }
        maps->uvHandles[maps->uvCount] = edit->selectVMap(edit->state, nullptr, VH_VMAP_TXUV, name);
        ++maps->uvCount;
    }
    // Selected by name. A null result is kept and means the object has no edge-weight map, which
    // every step that uses edgeWeight tests first.
    maps->edgeWeight = edit->selectVMap(edit->state, nullptr, VH_VMAP_WGHT, kEdgeWeightMapName);
    return true;
}

// Each name is freed before the table that holds it. Calling this on an already emptied struct
// does nothing, since uvCount is then zero and the pointers are null.
void freeAttributeMaps(AttributeMaps *maps)
{
    if (maps->uvNames)
        for (int i = 0; i < maps->uvCount; ++i) free(maps->uvNames[i]);
    free(maps->uvNames);
    free(maps->uvHandles);
    maps->uvNames = nullptr;
    maps->uvHandles = nullptr;
    maps->uvCount = 0;
    maps->edgeWeight = nullptr;
}

// For example, a PTCH of 5 corners becomes FACE, a PTCH of 4 stays PTCH, and every other type is
// kept whatever its corner count.
uint32_t carriedPolygonType(uint32_t sourceType, int cornerCount)
{
    return sourceType == VH_POLY_PTCH && cornerCount > kPatchMaxCorners ? VH_POLY_FACE : sourceType;
}

VhPolygonID addCarriedPolygon(VhMeshEditOp *edit, uint32_t type, const char *surface, const char *smgp, int count,
                              const VhPointID *points)
{
    VhPolygonID poly = edit->addPoly(edit->state, type, nullptr, surface, count, points);
    if (poly && smgp) edit->polySetTag(edit->state, poly, VH_PTAG_SMGP, smgp);
    return poly;
}

void copyCornerValues(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID source, const VhPointID *sourceCorners,
                      VhPolygonID target, const VhPointID *newCorners, int n, const unsigned char *clearEdgeWeight)
{
    // Stride 0 makes sources[i * 0] always the one source, so the address of this local serves
    // every corner.
    copyAllMaps(edit, maps, &source, 0, sourceCorners, target, newCorners, n, clearEdgeWeight);
}

void copyCornerValuesPerCorner(VhMeshEditOp *edit, const AttributeMaps *maps, const VhPolygonID *sources,
                               const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                               const unsigned char *clearEdgeWeight)
{
    copyAllMaps(edit, maps, sources, 1, sourceCorners, target, newCorners, n, clearEdgeWeight);
}

void copyMapCornerValues(VhMeshEditOp *edit, const CarriedMap *map, const VhPolygonID *sources, int sourceStride,
                         const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                         const unsigned char *clear)
{
    // The dimension check keeps pointVPSet from reading past a scratch row, which holds
    // kMaxMapDimension floats.
    if (!target || n <= 0 || map->dimension < 1 || map->dimension > kMaxMapDimension) return;
    CornerValues scratch(n);
    // When the scratch allocation fails, nothing is written and the target keeps its current
    // values.
    if (!scratch.ok()) return;
    // pointVPGet takes no map argument and reads from the selected map, so the selection must come
    // before the reads.
    edit->selectVMap(edit->state, map->handle, map->type, map->name);
    // All reads finish before any write, so a write cannot change a value that is still to be
    // read. A corner flagged in clear is not read at all, because the && test stops early.
    for (int i = 0; i < n; ++i) {
        clearValue(scratch.values[i]);
        scratch.found[i] = !(clear && clear[i]) && edit->pointVPGet(edit->state, sourceCorners[i],
                                                                    sources[i * sourceStride], scratch.values[i]) != 0;
    }
    // Passing null clears the per-polygon value of that corner in the target.
    for (int i = 0; i < n; ++i)
        edit->pointVPSet(edit->state, newCorners[i], target, map->type, map->name, map->dimension,
                         scratch.found[i] ? scratch.values[i] : nullptr);
}

// The buffer is zeroed before each attempt, so a failed read leaves no stray components, and on
// kCornerValueNone the caller gets all zeros.
CornerValueKind readCornerValue(VhMeshEditOp *edit, VhPointID point, VhPolygonID polygon, float value[kMaxMapDimension])
{
    clearValue(value);
    if (edit->pointVPGet(edit->state, point, polygon, value)) return kCornerValuePerPolygon;
    clearValue(value);
    if (edit->pointVGet(edit->state, point, value)) return kCornerValueOwn;
    clearValue(value);
    return kCornerValueNone;
}

VhPointID addInsertedPoint(VhMeshEditOp *edit, const double pos[3], VhPointID a, VhPointID b, double t)
{
    // For example, t = 0.25 weights a by 0.75 and b by 0.25.
    const VhPointID ends[2] = {a, b};
    const double weights[2] = {1.0 - t, t};
    return edit->addIPoint(edit->state, pos, 2, ends, weights);
}

// At least one slot is allocated, because calloc of zero bytes may answer null, which would then
// look like running out of memory. known starts at zero for every map.
bool beginInsertedPointUV(InsertedPointUV *memory, const AttributeMaps *maps)
{
    memory->count = maps->uvCount;
    const size_t n = (size_t)(maps->uvCount > 0 ? maps->uvCount : 1);
    memory->value = static_cast<float(*)[2]>(calloc(n, sizeof(float[2])));
    memory->known = static_cast<unsigned char *>(calloc(n, 1));
    if (!memory->value || !memory->known) {
        endInsertedPointUV(memory);
        return false;
    }
    return true;
}

void endInsertedPointUV(InsertedPointUV *memory)
{
    free(memory->value);
    free(memory->known);
    memory->value = nullptr;
    memory->known = nullptr;
    memory->count = 0;
}

void carryInsertedPointUV(VhMeshEditOp *edit, const AttributeMaps *maps, InsertedPointUV *memory, VhPointID p,
                          VhPointID a, VhPointID b, double t, VhPolygonID source, const VhPolygonID *newPolys,
                          int newPolyCount)
{
    // Taking the smaller count keeps the loop inside both tables even if maps changed after
    // beginInsertedPointUV.
    const int count = maps->uvCount < memory->count ? maps->uvCount : memory->count;
    for (int m = 0; m < count; ++m) {
        const char *name = maps->uvNames[m];
        edit->selectVMap(edit->state, maps->uvHandles[m], VH_VMAP_TXUV, name);
        float va[kMaxMapDimension], vb[kMaxMapDimension];
        const bool haveA = readCornerValue(edit, a, source, va) != kCornerValueNone;
        const bool haveB = readCornerValue(edit, b, source, vb) != kCornerValueNone;
        // When either end has no value, p's per-polygon values in the new polygons are cleared,
        // its point value is left as it is, and known stays unset.
        if (!haveA || !haveB) {
            for (int k = 0; k < newPolyCount; ++k)
                edit->pointVPSet(edit->state, p, newPolys[k], VH_VMAP_TXUV, name, kUVDimension, nullptr);
            continue;
        }
        const float tf = (float)t;
        float v[2];
        // Single-precision interpolation: for example, va 0.2, vb 0.6 and t 0.5 give 0.4.
        for (int c = 0; c < 2; ++c) v[c] = va[c] + (vb[c] - va[c]) * tf;
        // The first polygon to give this map a value makes it p's point value; clearing the
        // per-polygon values lets the new polygons use that point value.
        if (!memory->known[m]) {
            for (int k = 0; k < newPolyCount; ++k)
                edit->pointVPSet(edit->state, p, newPolys[k], VH_VMAP_TXUV, name, kUVDimension, nullptr);
            edit->pointVSet(edit->state, p, VH_VMAP_TXUV, name, kUVDimension, v);
            memory->value[m][0] = v[0];
            memory->value[m][1] = v[1];
            memory->known[m] = 1;
            continue;
        }
        // For example, if the first value was 0.4, a later 0.400001 is within tolerance and
        // clears, while 0.9 on a UV seam is written as its own per-polygon value.
        const bool differs = fabsf(v[0] - memory->value[m][0]) > kInsertedUVTolerance ||
                             fabsf(v[1] - memory->value[m][1]) > kInsertedUVTolerance;
        for (int k = 0; k < newPolyCount; ++k)
            edit->pointVPSet(edit->state, p, newPolys[k], VH_VMAP_TXUV, name, kUVDimension, differs ? v : nullptr);
    }
}

void carryInsertedPointEdgeWeight(VhMeshEditOp *edit, const AttributeMaps *maps, VhPointID p, VhPointID preceding,
                                  VhPolygonID source, VhPolygonID newPoly, bool startsNewEdge)
{
    if (!maps->edgeWeight || !newPoly) return;
    // Zeroing all four components means that when the value is not read, it is null that gets
    // passed, never stale data.
    float w[kMaxMapDimension] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool found = false;
    // The map is selected only for the read; pointVPSet names the map itself. When p starts a new
    // edge, found stays false and the weight is cleared.
    if (!startsNewEdge) {
        edit->selectVMap(edit->state, maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName);
        found = edit->pointVPGet(edit->state, preceding, source, w) != 0;
    }
    edit->pointVPSet(edit->state, p, newPoly, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension,
                     found ? w : nullptr);
}

void clearPolygonValues(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID poly, int n,
                        const VhPointID *corners)
{
    // Clears each UV map by name at every corner, then the edge weight, but only when the object
    // has that map.
    for (int m = 0; m < maps->uvCount; ++m)
        for (int i = 0; i < n; ++i)
            edit->pointVPSet(edit->state, corners[i], poly, VH_VMAP_TXUV, maps->uvNames[m], kUVDimension, nullptr);
    if (maps->edgeWeight)
        for (int i = 0; i < n; ++i)
            edit->pointVPSet(edit->state, corners[i], poly, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension,
                             nullptr);
}

void clearAndRemovePolygon(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID poly, int n,
                           const VhPointID *corners)
{
    // Values are cleared while the polygon still exists, because pointVPSet addresses them through
    // the polygon.
    clearPolygonValues(edit, maps, poly, n, corners);
    edit->remPoly(edit->state, poly);
}
