// Strapcut: the build. The first build after activation, a reset or an end
// scans the foreground, finds the band's start from the selection and walks
// the band (selected quads do not stop it); every build then cuts that band
// again, from the mesh as it was when the edit began, with the record's
// options, and carries the per-polygon Edge Weight, UV, RGBA and RGB values.
#include "core/touch/attributes.h"
#include "tools/band/strapcut/strapcut.h"

namespace strapcut_tool {

namespace {

constexpr int kQuadCorners = 4;
constexpr int kRGBDimension = 3;
constexpr int kRGBADimension = 4;

bool isQuad(const BandMesh *m, uint32_t poly)
{
    return poly != kBandNone && m->polygons[poly].numCorners == kQuadCorners;
}

bool selectedQuad(const BandMesh *m, uint32_t poly) { return isQuad(m, poly) && m->polygons[poly].selected; }

// The polygon across edge slot k of poly; kBandNone on a border.
uint32_t otherPolygon(const BandMesh *m, uint32_t poly, uint32_t edge)
{
    const BeltEdge &E = m->edges[edge];
    return E.first == poly ? E.second : E.first;
}

// The edge slot of the first selected quad (in table order) whose edge, in
// slot order, passes the test; -1 when none does. Null slots are skipped.
template <typename Test>
int findStart(const BandMesh *m, uint32_t *quad, Test test)
{
    for (int i = 0; i < m->numPolygons; ++i) {
        if (!selectedQuad(m, (uint32_t)i)) continue;
        for (int k = 0; k < kQuadCorners; ++k) {
            const uint32_t edge = m->polygons[i].edges[k];
            if (edge == kBandNone) continue;
            if (test(otherPolygon(m, (uint32_t)i, edge))) {
                *quad = (uint32_t)i;
                return k;
            }
        }
    }
    return -1;
}

// The band from the selection: first a selected quad with a selected quad
// across one of its edges, else a selected quad at a border or next to a
// polygon that is no quad. The found edge becomes the start element's rung
// A, so the walk runs backward across it and forward away from it. False
// when no start is found or memory runs out.
bool findBand(StrapcutToolState *st)
{
    const BandMesh *m = &st->mesh;
    uint32_t quad = kBandNone;
    int k = findStart(m, &quad, [m](uint32_t other) { return selectedQuad(m, other); });
    if (k < 0) k = findStart(m, &quad, [m](uint32_t other) { return other == kBandNone || !isQuad(m, other); });
    if (k < 0) return false;
    const BandWalkRule walk = {.selectedStops = false};
    return walkBand(&st->mesh, quad, (k + 1) % kQuadCorners, &walk);
}

int countMaps(uint32_t type) { return objfunc && objfunc->numVMaps ? objfunc->numVMaps(type) : 0; }

// Scan, start and walk. False when there is no band (the tables are freed).
bool buildBand(StrapcutToolState *st, VhMeshEditOp *edit)
{
    clearMeshData(st);
    const BandScanRule scan = {
        .X = nullptr,
        .Y = nullptr,
        .Z = nullptr,
        .origin = nullptr,
        .normals = false,
        .fullSelectionIsNone = false,
        .pickCandidates = false,
        .pickReach = 0,
    };
    if (!scanBandMesh(&st->mesh, edit, &scan) || !findBand(st)) {
        clearMeshData(st);
        return false;
    }
    // The maps matter only to a band that is cut.
    st->edgeWeightPresent = edit->vMapExists(edit->state, kEdgeWeightMapName, VH_VMAP_WGHT) != 0;
    st->numUVMaps = countMaps(VH_VMAP_TXUV);
    st->numRGBAMaps = countMaps(VH_VMAP_RGBA);
    st->numRGBMaps = countMaps(VH_VMAP_RGB);
    if (st->autoSetting) st->maxLength = st->mesh.shortestRung;
    return true;
}

// Every map of a type, by name, made current by lookup at its turn.
template <typename Refine>
void forEachMap(uint32_t type, int count, int dimension, Refine refine)
{
    if (!objfunc || !objfunc->vmapName) return;
    for (int i = 0; i < count; ++i) {
        const char *name = objfunc->vmapName(type, i);
        if (!name) continue;
        const BandMap map = {
            .access = kBandMapCurrent, .type = type, .name = name, .dimension = dimension, .handle = nullptr};
        refine(&map);
    }
}

void cutBandWithOptions(StrapcutToolState *st, VhMeshEditOp *edit)
{
    BandMesh *m = &st->mesh;
    const bool right = st->direction == DIRECTION_RIGHT;
    const BandCutRule rule = {
        .type = st->type,
        .t = right ? 1.0 - st->percent : st->percent,
        .d = st->maxLength * st->percent,
        .fromEnd = right,
        .interpolation = st->interpolation,
        .endMargin = kStrapcutEndMargin,
    };
    cutBand(m, edit, &rule, nullptr);
    remakeTipPolys(m, edit);
    if (st->edgeWeightPresent) {
        const BandMap weights = {.access = kBandMapCurrent,
                                 .type = VH_VMAP_WGHT,
                                 .name = kEdgeWeightMapName,
                                 .dimension = kEdgeWeightDimension,
                                 .handle = nullptr};
        carryEdgeWeightOfQuads(edit, &weights, m);
        carryEdgeWeightOfTips(edit, &weights, m);
    }
    forEachMap(VH_VMAP_TXUV, st->numUVMaps, kUVDimension, [&](const BandMap *map) { refineUVMapOfBand(edit, map, m); });
    forEachMap(VH_VMAP_RGBA, st->numRGBAMaps, kRGBADimension,
               [&](const BandMap *map) { refineColourMapOfBand(edit, map, m); });
    forEachMap(VH_VMAP_RGB, st->numRGBMaps, kRGBDimension,
               [&](const BandMap *map) { refineColourMapOfBand(edit, map, m); });
    removeSourcePolygons(m, edit);
}

} // namespace

void clearMeshData(StrapcutToolState *st) { clearBandMesh(&st->mesh); }

void destroyMeshData(StrapcutToolState *st) { freeBandMesh(&st->mesh); }

void buildStrapcut(StrapcutToolState *st, VhMeshEditOp *edit)
{
    if (!st->bandBuilt) {
        st->noBand = 0;
        if (!buildBand(st, edit)) {
            edit->done(edit->state, 0, FRAME_DONE_SELECTION_DEFAULT);
            st->noBand = 1;
            st->dirty = 1;
            st->testCode = VH_TACT_NOTHING;
            return;
        }
        st->bandBuilt = 1;
    }
    cutBandWithOptions(st, edit);
    edit->done(edit->state, 0, kCutSelectionMode);
    st->testCode = VH_TACT_NOTHING;
    st->dirty = 1;
}

} // namespace strapcut_tool
