// Carrying polygon attributes to new polygons (see attributes.h).
#include "core/touch/attributes.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Largest corner list read in one go without the heap.
constexpr int kStackCorners = 32;

char *copyText(const char *text)
{
    const size_t n = strlen(text) + 1;
    char *out = static_cast<char *>(malloc(n));
    if (out) memcpy(out, text, n);
    return out;
}

// Per-corner scratch for values read before they are written.
struct CornerValues {
    float stackValues[kStackCorners][2];
    unsigned char stackFound[kStackCorners];
    float (*values)[2];
    unsigned char *found;

    explicit CornerValues(int n) : values(stackValues), found(stackFound)
    {
        if (n > kStackCorners) {
            values = static_cast<float(*)[2]>(malloc(sizeof(float[2]) * (size_t)n));
            found = static_cast<unsigned char *>(malloc((size_t)n));
            if (!values || !found) {
                free(values == stackValues ? nullptr : values);
                free(found == stackFound ? nullptr : found);
                values = nullptr;
                found = nullptr;
            }
        }
    }
    ~CornerValues()
    {
        if (values != stackValues) free(values);
        if (found != stackFound) free(found);
    }
    bool ok() const { return values != nullptr; }
};

// Copies one map's per-polygon values from the source corners to the new corners.
void copyOneMap(VhMeshEditOp *edit, VhVMapHandle handle, uint32_t type, const char *name, int dim,
                VhPolygonID source, const VhPointID *sourceCorners, VhPolygonID target,
                const VhPointID *newCorners, int n, const unsigned char *clear)
{
    CornerValues scratch(n);
    if (!scratch.ok()) return;
    edit->selectVMap(edit->state, handle, type, name);
    for (int i = 0; i < n; ++i) {
        scratch.values[i][0] = scratch.values[i][1] = 0.0f;
        scratch.found[i] = !(clear && clear[i]) &&
                           edit->pointVPGet(edit->state, sourceCorners[i], source, scratch.values[i]) != 0;
    }
    for (int i = 0; i < n; ++i)
        edit->pointVPSet(edit->state, newCorners[i], target, type, name, dim,
                         scratch.found[i] ? scratch.values[i] : nullptr);
}

// Value of point p in the current map: per-polygon in poly when it has
// one there, else its point value. False when it has neither.
bool readEndValue(VhMeshEditOp *edit, VhPointID p, VhPolygonID poly, float value[2])
{
    value[0] = value[1] = 0.0f;
    if (edit->pointVPGet(edit->state, p, poly, value)) return true;
    value[0] = value[1] = 0.0f;
    return edit->pointVGet(edit->state, p, value) != 0;
}

} // namespace

bool readAttributeMaps(AttributeMaps *maps, VhMeshEditOp *edit, const VhObjectFuncs *objects)
{
    freeAttributeMaps(maps);
    int n = objects && objects->numVMaps ? objects->numVMaps(VH_VMAP_TXUV) : 0;
    if (n < 0) n = 0;
    const size_t slots = (size_t)n + kAttributeMapMargin;
    maps->uvHandles = static_cast<VhVMapHandle *>(calloc(slots, sizeof(VhVMapHandle)));
    maps->uvNames = static_cast<char **>(calloc(slots, sizeof(char *)));
    if (!maps->uvHandles || !maps->uvNames) {
        freeAttributeMaps(maps);
        return false;
    }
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
    maps->edgeWeight = edit->selectVMap(edit->state, nullptr, VH_VMAP_WGHT, kEdgeWeightMapName);
    return true;
}

void freeAttributeMaps(AttributeMaps *maps)
{
    if (maps->uvNames)
        for (int i = 0; i < maps->uvCount; ++i)
            free(maps->uvNames[i]);
    free(maps->uvNames);
    free(maps->uvHandles);
    maps->uvNames = nullptr;
    maps->uvHandles = nullptr;
    maps->uvCount = 0;
    maps->edgeWeight = nullptr;
}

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

void copyCornerValues(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID source,
                      const VhPointID *sourceCorners, VhPolygonID target, const VhPointID *newCorners, int n,
                      const unsigned char *clearEdgeWeight)
{
    if (!target || n <= 0) return;
    for (int m = 0; m < maps->uvCount; ++m)
        copyOneMap(edit, maps->uvHandles[m], VH_VMAP_TXUV, maps->uvNames[m], kUVDimension, source, sourceCorners,
                   target, newCorners, n, nullptr);
    if (maps->edgeWeight)
        copyOneMap(edit, maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension, source,
                   sourceCorners, target, newCorners, n, clearEdgeWeight);
}

VhPointID addInsertedPoint(VhMeshEditOp *edit, const double pos[3], VhPointID a, VhPointID b, double t)
{
    const VhPointID ends[2] = {a, b};
    const double weights[2] = {1.0 - t, t};
    return edit->addIPoint(edit->state, pos, 2, ends, weights);
}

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
    const int count = maps->uvCount < memory->count ? maps->uvCount : memory->count;
    for (int m = 0; m < count; ++m) {
        const char *name = maps->uvNames[m];
        edit->selectVMap(edit->state, maps->uvHandles[m], VH_VMAP_TXUV, name);
        float va[2], vb[2];
        const bool haveA = readEndValue(edit, a, source, va);
        const bool haveB = readEndValue(edit, b, source, vb);
        if (!haveA || !haveB) {
            for (int k = 0; k < newPolyCount; ++k)
                edit->pointVPSet(edit->state, p, newPolys[k], VH_VMAP_TXUV, name, kUVDimension, nullptr);
            continue;
        }
        const float tf = (float)t;
        float v[2];
        for (int c = 0; c < 2; ++c)
            v[c] = va[c] + (vb[c] - va[c]) * tf;
        if (!memory->known[m]) {
            for (int k = 0; k < newPolyCount; ++k)
                edit->pointVPSet(edit->state, p, newPolys[k], VH_VMAP_TXUV, name, kUVDimension, nullptr);
            edit->pointVSet(edit->state, p, VH_VMAP_TXUV, name, kUVDimension, v);
            memory->value[m][0] = v[0];
            memory->value[m][1] = v[1];
            memory->known[m] = 1;
            continue;
        }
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
    float w[2] = {0.0f, 0.0f};
    bool found = false;
    if (!startsNewEdge) {
        edit->selectVMap(edit->state, maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName);
        found = edit->pointVPGet(edit->state, preceding, source, w) != 0;
    }
    edit->pointVPSet(edit->state, p, newPoly, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension,
                     found ? w : nullptr);
}

void clearAndRemovePolygon(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID poly, int n,
                           const VhPointID *corners)
{
    for (int m = 0; m < maps->uvCount; ++m)
        for (int i = 0; i < n; ++i)
            edit->pointVPSet(edit->state, corners[i], poly, VH_VMAP_TXUV, maps->uvNames[m], kUVDimension, nullptr);
    if (maps->edgeWeight)
        for (int i = 0; i < n; ++i)
            edit->pointVPSet(edit->state, corners[i], poly, VH_VMAP_WGHT, kEdgeWeightMapName,
                             kEdgeWeightDimension, nullptr);
    edit->remPoly(edit->state, poly);
}
