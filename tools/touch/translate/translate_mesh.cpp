// VRK Translate: reading the foreground mesh into the tool's records at the
// first build of a drag, and picking the connected piece under the mouse.
#include <stdlib.h>
#include <string.h>

#include "core/frame/options.h"
#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "tools/touch/translate/translate_drag.h"
#include "tools/touch/translate/translate_mesh.h"

namespace translate_tool {

namespace {

using vec::copy3;

// Asks the processor to fetch the cache lines of a record that is about to be
// written; nothing on compilers without the hint.
template <typename T>
void prefetchForWrite(const T *record)
{
#if defined(__GNUC__)
    const char *bytes = reinterpret_cast<const char *>(record);
    for (size_t at = 0; at < sizeof(T); at += kCacheLine) __builtin_prefetch(bytes + at, 1);
    __builtin_prefetch(bytes + sizeof(T) - 1, 1);
#else
    (void)record;
#endif
}

// ---------------------------------------------------------------------------
// Point polygons
// ---------------------------------------------------------------------------

// Gives every collected point its polygons (in scan order, a repeated
// corner twice), each point a run of the state's array. Before the call
// each point's numPolygons holds its uses. False when memory runs out.
[[nodiscard]] bool linkPointPolygons(TranslateToolState *st)
{
    if (!reserveKeptArray(st->pointPolygonArray, st->keptPointPolygons, st->numCornerUses)) return false;
    long long at = 0;
    for (int i = 0; i < st->numPoints; ++i) {
        TranslatePoint *p = &st->pointArray[i];
        p->polygons = st->pointPolygonArray + at;
        at += p->numPolygons;
        p->numPolygons = 0;
    }
    for (int j = 0; j < st->numPolygons; ++j) {
        TranslatePolygon *poly = &st->polygonArray[j];
        for (int i = 0; i < poly->numCorners; ++i) {
            TranslatePoint *c = poly->corners[i];
            c->polygons[c->numPolygons++] = j;
        }
    }
    return true;
}

// The index of type in kCollectedTypes; -1 for a type the collection does
// not take.
int collectedTypeCode(uint32_t type)
{
    for (int k = 0; k < (int)(sizeof kCollectedTypes / sizeof kCollectedTypes[0]); ++k)
        if (kCollectedTypes[k] == type) return k;
    return -1;
}

// The slot of id among the collection's recent points.
TranslateRecentPoint &recentPointSlot(TranslateToolState *st, VhPointID id)
{
    const uint64_t key = (uint64_t)(uintptr_t)id * kRecentPointHash;
    return st->recentPoints[key >> (64 - kRecentPointBits)];
}

// Ends the collection scan after memory ran out.
int failCollection(TranslateToolState *st)
{
    st->collectFailed = 1;
    return 1;
}

// Notes a polygon the collection does not take, so that no point it uses
// is removed; answers the scan callback's result.
int passOver(TranslateToolState *st, const VhPolygonInfo *info)
{
    return notePassedOverPolygon(&st->passedOver, info) ? 0 : failCollection(st);
}

// ---------------------------------------------------------------------------
// Pick
// ---------------------------------------------------------------------------

// The records the pick in progress walks: the polygon array from its last
// record to its first, and the normals beside it.
const TranslatePolygon *gPickFirst = nullptr;
const double (*gPickNormals)[3] = nullptr;

void *polygonNext(void *p)
{
    TranslatePolygon *poly = static_cast<TranslatePolygon *>(p);
    return poly == gPickFirst ? nullptr : poly - 1;
}
int polygonCorners(const void *p) { return static_cast<const TranslatePolygon *>(p)->numCorners; }
const double *polygonCornerView(const void *p, int i)
{
    return static_cast<const TranslatePolygon *>(p)->corners[i]->view;
}
// The pick asks for every polygon's normal but reads it only when it skips
// polygons facing away, and then the drag has read the normals; otherwise
// there is no normals array and the answer is null.
const double *polygonNormal(const void *p)
{
    if (!gPickNormals) return nullptr;
    return gPickNormals[static_cast<const TranslatePolygon *>(p) - gPickFirst];
}
void polygonMarkHit(void *context, void *p, double depth)
{
    TranslateToolState *st = static_cast<TranslateToolState *>(context);
    TranslatePolygon *poly = static_cast<TranslatePolygon *>(p);
    poly->hit = 1;
    poly->depth = depth;
    if (st->numHits >= st->keptHits) {
        // The list grows keeping the hits so far.
        const long long grown = st->keptHits > 0 ? 2 * st->keptHits : kStartHits;
        void *fresh = realloc(st->hits, sizeof(TranslatePolygon *) * (size_t)grown);
        if (!fresh) {
            st->hitsLost = 1;
            return;
        }
        st->hits = static_cast<TranslatePolygon **>(fresh);
        st->keptHits = grown;
    }
    st->hits[st->numHits++] = poly;
}
const TouchPolygonAccess kPolygonAccess = {
    .next = polygonNext,
    .cornerCount = polygonCorners,
    .cornerView = polygonCornerView,
    .normal = polygonNormal,
};

// Room for every record in the run is reserved before the flood.
void appendPickedPoint(TranslateToolState *st, TranslatePoint *p)
{
    TranslatePickedPoint &run = st->pickedRun[st->numPickedPoints++];
    run.id = p->id;
    copy3(p->pos, run.pos);
    p->picked = 1;
    p->nextPicked = nullptr;
    if (st->pickedPointsTail)
        st->pickedPointsTail->nextPicked = p;
    else
        st->pickedPoints = p;
    st->pickedPointsTail = p;
}

// Appends a polygon to the picked chain with a copy of its SMGP tag. False
// when memory runs out for the copy (the polygon is marked but not appended).
[[nodiscard]] bool appendPickedPolygon(TranslateToolState *st, TranslatePolygon *poly)
{
    poly->picked = 1;
    poly->nextPicked = nullptr;
    free(poly->smgp);
    poly->smgp = nullptr;
    const char *tag = st->edit->polyGetTag(st->edit->state, poly->id, VH_PTAG_SMGP);
    if (tag) {
        const size_t n = strlen(tag) + 1;
        poly->smgp = static_cast<char *>(malloc(n));
        if (!poly->smgp) return false;
        memcpy(poly->smgp, tag, n);
        st->heapHeld = 1;
    }
    ++st->numPickedPolygons;
    if (st->pickedPolygonsTail)
        st->pickedPolygonsTail->nextPicked = poly;
    else
        st->pickedPolygons = poly;
    st->pickedPolygonsTail = poly;
    return true;
}

[[nodiscard]] bool appendPolygonsOf(TranslateToolState *st, TranslatePoint *p)
{
    for (int k = 0; k < p->numPolygons; ++k) {
        TranslatePolygon *poly = &st->polygonArray[p->polygons[k]];
        if (!poly->picked && !appendPickedPolygon(st, poly)) return false;
    }
    return true;
}

// Picks p's neighbours that are not picked yet, each with its polygons, in
// the order their sides with p are met going through p's polygons in scan
// order, each polygon's sides from (last corner, first corner) on. A
// neighbour met again is picked by then and passed over.
[[nodiscard]] bool pickNeighboursOf(TranslateToolState *st, const TranslatePoint *p)
{
    for (int k = 0; k < p->numPolygons; ++k) {
        // A repeated corner lists its polygon again, right after itself.
        if (k > 0 && p->polygons[k] == p->polygons[k - 1]) continue;
        const TranslatePolygon *poly = &st->polygonArray[p->polygons[k]];
        const int n = poly->numCorners;
        TranslatePoint *a = poly->corners[n - 1];
        for (int i = 0; i < n; a = poly->corners[i++]) {
            TranslatePoint *b = poly->corners[i];
            TranslatePoint *q = a == p ? b : b == p ? a : nullptr;
            if (!q || q->picked) continue;
            appendPickedPoint(st, q);
            if (!appendPolygonsOf(st, q)) return false;
        }
    }
    return true;
}

bool floodPiece(TranslateToolState *st, TranslatePolygon *clicked)
{
    if (!reserveKeptArray(st->pickedRun, st->keptPickedRun, st->numPoints)) return false;
    if (!appendPickedPolygon(st, clicked)) return false;
    appendPickedPoint(st, clicked->corners[0]);
    int ownCorners = 1; // the clicked polygon's corners, first in the chain
    for (int i = 1; i < clicked->numCorners; ++i) {
        if (clicked->corners[i]->picked) continue;
        appendPickedPoint(st, clicked->corners[i]);
        ++ownCorners;
    }
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked)
        if (!pickNeighboursOf(st, p)) return false;
    // Polygons reached only through the clicked polygon's own corners (a
    // duplicate face) join last; every later point brought its polygons in
    // when it was picked.
    TranslatePoint *p = st->pickedPoints;
    for (int i = 0; i < ownCorners; ++i, p = p->nextPicked)
        if (!appendPolygonsOf(st, p)) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Mesh data
// ---------------------------------------------------------------------------

void clearPickedChains(TranslateToolState *st)
{
    st->pickedPoints = nullptr;
    st->pickedPointsTail = nullptr;
    st->pickedPolygons = nullptr;
    st->pickedPolygonsTail = nullptr;
    st->numPickedPolygons = 0;
    st->numPickedPoints = 0;
}

void clearMeshData(TranslateToolState *st)
{
    // Most meshes leave nothing to free: no pass over every record then.
    for (int i = 0; st->heapHeld && i < st->numPolygons; ++i) {
        TranslatePolygon *poly = &st->polygonArray[i];
        if (poly->corners != poly->cornerInline) free(poly->corners);
        free(poly->smgp);
    }
    st->heapHeld = 0;
    clearPickedChains(st);
    st->numPoints = st->numPolygons = 0;
    st->pointCapacity = st->polygonCapacity = 0;
    freeCrossBuffer(&st->cross);
    free(st->pointIds);
    st->pointIds = nullptr;
    st->largestCorners = 0;
    freeAttributeMaps(&st->maps);
    st->clicked = nullptr;
    st->clickedDepth = 0;
    st->numCornerUses = 0;
    free(st->cornerScratch);
    st->cornerScratch = nullptr;
    st->cornerScratchCapacity = 0;
    st->collectFailed = 0;
    freePassedOverUses(&st->passedOver);
}

void destroyMeshData(TranslateToolState *st)
{
    clearMeshData(st);
    free(st->pointArray);
    free(st->polygonArray);
    free(st->pointPolygonArray);
    freeKeptArray(st->normals, st->keptNormals);
    freeKeptArray(st->cloneIds, st->keptCloneIds);
    freeKeptArray(st->pointCloneIds, st->keptPointCloneIds);
    freeKeptArray(st->hits, st->keptHits);
    freeKeptArray(st->pickedRun, st->keptPickedRun);
    st->pointArray = nullptr;
    st->polygonArray = nullptr;
    st->pointPolygonArray = nullptr;
    st->keptPoints = st->keptPolygons = 0;
    st->keptPointPolygons = 0;
}

int makeMeshData(void *data, const VhPolygonInfo *info)
{
    TranslateToolState *st = static_cast<TranslateToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    const int n = info->numPoints;
    const int typeCode = collectedTypeCode(info->type);
    if (typeCode < 0 || n <= 2) return passOver(st, info);
    if (st->numPolygons >= st->polygonCapacity) return passOver(st, info);

    if (n > st->cornerScratchCapacity) {
        VhPointID *scratch = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)n));
        if (!scratch) return failCollection(st);
        free(st->cornerScratch);
        st->cornerScratch = scratch;
        st->cornerScratchCapacity = n;
    }
    TranslatePoint **corners = nullptr;
    if (n > kCornersInline) {
        corners = static_cast<TranslatePoint **>(malloc(sizeof(TranslatePoint *) * (size_t)n));
        if (!corners) return failCollection(st);
        st->heapHeld = 1;
    }
    if (n > st->largestCorners) st->largestCorners = n;
    // The polygon's fields are taken before the point information calls.
    memcpy(st->cornerScratch, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;
    const char *surface = info->surface;

    TranslatePolygon *poly = &st->polygonArray[st->numPolygons];
    // The records are made one after the other in memory: ask for the lines
    // of those a few polygons ahead while the host answers for this one.
    if (st->numPolygons + kPrefetchRecords < st->polygonCapacity)
        prefetchForWrite(&st->polygonArray[st->numPolygons + kPrefetchRecords]);
    if (st->numPoints + kPrefetchRecords < st->pointCapacity)
        prefetchForWrite(&st->pointArray[st->numPoints + kPrefetchRecords]);
    memset(poly, 0, sizeof *poly);
    poly->corners = corners ? corners : poly->cornerInline;
    for (int i = 0; i < n; ++i) {
        // A point met lately has its record already: the host's answer
        // would link the same record.
        TranslateRecentPoint &recent = recentPointSlot(st, st->cornerScratch[i]);
        if (recent.record && recent.id == st->cornerScratch[i]) {
            poly->corners[i] = recent.record;
            continue;
        }
        VhPointInfo *pi = edit->pointInfo(edit->state, st->cornerScratch[i]);
        TranslatePoint *p = pi ? linkedRecordInUserData(pi->userData, st->pointArray, st->numPoints, pi->id) : nullptr;
        if (!p && !(pi && pi->userData && st->numPoints < st->pointCapacity)) {
            // No user data from the host for a corner, or no record left:
            // the polygon is left out, and its points are not removed.
            free(corners);
            VhPolygonInfo left = {};
            left.id = id;
            left.numPoints = n;
            left.points = st->cornerScratch;
            return passOver(st, &left);
        }
        if (!p) {
            p = &st->pointArray[st->numPoints++];
            memset(p, 0, sizeof *p);
            p->id = pi->id;
            p->layer = pi->layer;
            copy3(pi->position, p->pos);
            linkRecordInUserData(pi->userData, p);
        }
        recent.id = st->cornerScratch[i];
        recent.record = p;
        poly->corners[i] = p;
    }

    ++st->numPolygons;
    poly->surface = surface;
    poly->typeCode = (unsigned char)typeCode;
    poly->id = id;
    poly->numCorners = n;
    if (st->backface) {
        double *normal = st->normals[poly - st->polygonArray];
        if (edit->polyNormal(edit->state, id, normal))
            normalize3D(normal);
        else
            normal[0] = normal[1] = normal[2] = 0.0;
    }
    // The points' lists of polygons are made after the scan.
    for (int i = 0; i < n; ++i) ++poly->corners[i]->numPolygons;
    st->numCornerUses += n;
    return 0;
}

bool collectMesh(TranslateToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    clearMeshData(st);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) {
        scanDeleteMarkers(edit, &st->marker);
        clearMeshData(st);
        return false;
    }
    // The arrays of the last drag are reused when large enough: a fresh
    // block of this size would cost a page fault per 4 KB at every drag.
    if (!reserveKeptArray(st->pointArray, st->keptPoints, (long long)numPoints + kRecordMargin) ||
        !reserveKeptArray(st->polygonArray, st->keptPolygons, (long long)numPolygons + kRecordMargin) ||
        (st->backface && !reserveKeptArray(st->normals, st->keptNormals, (long long)numPolygons + kRecordMargin))) {
        scanDeleteMarkers(edit, &st->marker);
        clearMeshData(st);
        return false;
    }
    st->pointCapacity = numPoints + kRecordMargin;
    st->polygonCapacity = numPolygons + kRecordMargin;
    st->largestCorners = kStartLargestCorners;
    memset(st->recentPoints, 0, sizeof st->recentPoints);
    scanDeleteMarkers(edit, &st->marker);
    edit->polyScan(edit->state, makeMeshData, st, VH_LAYERS_FG);
    if (st->collectFailed || st->numPolygons == 0 || !linkPointPolygons(st)) {
        clearMeshData(st);
        return false;
    }
    sealPassedOverUses(&st->passedOver);
    const int slots = st->largestCorners + kRecordMargin;
    st->pointIds = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)slots * 2));
    if (!st->pointIds || !reserveCrossBuffer(&st->cross, slots) || !readAttributeMaps(&st->maps, edit, objfunc)) {
        clearMeshData(st);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pick and flood
// ---------------------------------------------------------------------------

TranslatePolygon *getClickedNearPol(TranslateToolState *st)
{
    st->clicked = nullptr;
    st->clickedDepth = 0;
    if (!st->cross.records) return nullptr;
    const TranslateDrag &d = st->drag;
    for (int i = 0; i < st->numPoints; ++i) {
        TranslatePoint *p = &st->pointArray[i];
        getViewCoords(d.X, d.Y, d.Z, d.current, p->pos, p->view);
    }
    const TouchPickRule rule = {
        .facing = st->backface ? kTouchFacingViewer : kTouchAnyFacing,
        .facingEps = kTouchFacingEps,
        .Z = d.Z,
        .context = st,
        .markHit = polygonMarkHit,
    };
    st->numHits = 0;
    st->hitsLost = 0;
    double depth = 0;
    gPickFirst = st->polygonArray;
    gPickNormals = st->backface ? st->normals : nullptr;
    // The last polygon made first, as the collection's list ran.
    st->clicked = static_cast<TranslatePolygon *>(
        pickNearestPolygon(st->numPolygons > 0 ? &st->polygonArray[st->numPolygons - 1] : nullptr, &kPolygonAccess,
                           &rule, st->cross.records, &depth));
    gPickFirst = nullptr;
    gPickNormals = nullptr;
    st->clickedDepth = depth;
    return st->clicked;
}

// Every collected polygon of every picked point joins the piece, so that no
// polygon that stays behind keeps a point the piece removes.
bool getClickedMesh(TranslateToolState *st, TranslatePolygon *clicked)
{
    clearPickedChains(st);
    if (floodPiece(st, clicked)) return true;
    clearPickedChains(st);
    return false;
}

void clearPickedFlags(TranslateToolState *st)
{
    for (int i = 0; i < st->numPoints; ++i) st->pointArray[i].picked = 0;
    for (int j = 0; j < st->numPolygons; ++j) st->polygonArray[j].picked = 0;
}

void pickPieceAtDown(TranslateToolState *st)
{
    TranslatePolygon *clicked = getClickedNearPol(st);
    if (!clicked || !getClickedMesh(st, clicked)) return;

    // The picked polygons the pick hit: those it listed, unless the list
    // ran out of memory.
    double nearest = clicked->depth, farthest = clicked->depth;
    auto widen = [&](const TranslatePolygon *poly) {
        if (poly->depth < nearest) nearest = poly->depth;
        if (poly->depth > farthest) farthest = poly->depth;
    };
    if (!st->hitsLost) {
        for (int k = 0; k < st->numHits; ++k)
            if (st->hits[k]->picked) widen(st->hits[k]);
    } else {
        for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked)
            if (poly->hit) widen(poly);
    }
    st->drag =
        placeDragOnPiece(st->drag, st->effectiveOperation, st->pickedPoints, st->clickedDepth, nearest, farthest);
}

} // namespace translate_tool
