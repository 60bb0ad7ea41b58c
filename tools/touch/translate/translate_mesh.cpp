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

// ---------------------------------------------------------------------------
// Growing the point records' lists
// ---------------------------------------------------------------------------

[[nodiscard]] bool addNeighbour(TranslatePoint *p, TranslatePoint *q)
{
    if (!growInlineArray(p->neighbours, p->neighbourCapacity, p->numNeighbours, p->neighbourInline)) return false;
    p->neighbours[p->numNeighbours++] = q;
    return true;
}

[[nodiscard]] bool addPointPolygon(TranslatePoint *p, TranslatePolygon *poly)
{
    if (!growInlineArray(p->polygons, p->polygonCapacity, p->numPolygons, p->polygonInline)) return false;
    p->polygons[p->numPolygons++] = poly;
    return true;
}

// Joins two corners as neighbours unless they already are. False when
// memory runs out.
[[nodiscard]] bool joinNeighbours(TranslateToolState *st, TranslatePoint *a, TranslatePoint *b)
{
    switch (insertPointPair(&st->pairs, (uint32_t)(a - st->pointArray), (uint32_t)(b - st->pointArray))) {
    case PairInsert::kPresent: return true;
    case PairInsert::kNoMemory:
        // No room in the pair set: search the array instead.
        for (int i = 0; i < a->numNeighbours; ++i)
            if (a->neighbours[i] == b) return true;
        break;
    case PairInsert::kAdded: break;
    }
    return addNeighbour(a, b) && addNeighbour(b, a);
}

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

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

void *polygonNext(void *p) { return static_cast<TranslatePolygon *>(p)->next; }
int polygonCorners(const void *p) { return static_cast<const TranslatePolygon *>(p)->numCorners; }
const double *polygonCornerView(const void *p, int i)
{
    return static_cast<const TranslatePolygon *>(p)->corners[i]->view;
}
const double *polygonNormal(const void *p) { return static_cast<const TranslatePolygon *>(p)->normal; }
void polygonMarkHit(void *context, void *p, double depth)
{
    TranslatePolygon *poly = static_cast<TranslatePolygon *>(p);
    poly->hit = 1;
    poly->depth = depth;
}
const TouchPolygonAccess kPolygonAccess = {
    .next = polygonNext,
    .cornerCount = polygonCorners,
    .cornerView = polygonCornerView,
    .normal = polygonNormal,
};

void appendPickedPoint(TranslateToolState *st, TranslatePoint *p)
{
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
    }
    if (st->pickedPolygonsTail)
        st->pickedPolygonsTail->nextPicked = poly;
    else
        st->pickedPolygons = poly;
    st->pickedPolygonsTail = poly;
    return true;
}

[[nodiscard]] bool appendPolygonsOf(TranslateToolState *st, TranslatePoint *p)
{
    for (int k = 0; k < p->numPolygons; ++k)
        if (!p->polygons[k]->picked && !appendPickedPolygon(st, p->polygons[k])) return false;
    return true;
}

bool floodPiece(TranslateToolState *st, TranslatePolygon *clicked)
{
    if (!appendPickedPolygon(st, clicked)) return false;
    appendPickedPoint(st, clicked->corners[0]);
    for (int i = 1; i < clicked->numCorners; ++i)
        if (!clicked->corners[i]->picked) appendPickedPoint(st, clicked->corners[i]);
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        for (int k = 0; k < p->numNeighbours; ++k) {
            TranslatePoint *q = p->neighbours[k];
            if (q->picked) continue;
            appendPickedPoint(st, q);
            if (!appendPolygonsOf(st, q)) return false;
        }
    }
    // Polygons reached only through the clicked polygon's own corners (a
    // duplicate face) join last.
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked)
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
}

void clearMeshData(TranslateToolState *st)
{
    for (int i = 0; i < st->numPoints; ++i) {
        TranslatePoint *p = &st->pointArray[i];
        releaseInlineArray(p->neighbours, p->neighbourCapacity, p->neighbourInline, kNeighboursInline);
        releaseInlineArray(p->polygons, p->polygonCapacity, p->polygonInline, kPolygonsInline);
    }
    for (int i = 0; i < st->numPolygons; ++i) {
        TranslatePolygon *poly = &st->polygonArray[i];
        if (poly->corners != poly->cornerInline) free(poly->corners);
        free(poly->smgp);
    }
    st->pointList = nullptr;
    st->polygonList = nullptr;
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
    freePointPairs(&st->pairs);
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
    st->pointArray = nullptr;
    st->polygonArray = nullptr;
    st->keptPoints = st->keptPolygons = 0;
}

int makeMeshData(void *data, const VhPolygonInfo *info)
{
    TranslateToolState *st = static_cast<TranslateToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    const int n = info->numPoints;
    if (!isCollectedType(info->type) || n <= 2) return passOver(st, info);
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
    }
    if (n > st->largestCorners) st->largestCorners = n;
    // The polygon's fields are taken before the point information calls.
    memcpy(st->cornerScratch, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;
    const uint32_t type = info->type;
    const char *surface = info->surface;

    TranslatePolygon *poly = &st->polygonArray[st->numPolygons];
    memset(poly, 0, sizeof *poly);
    poly->corners = corners ? corners : poly->cornerInline;
    for (int i = 0; i < n; ++i) {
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
            p->neighbours = p->neighbourInline;
            p->neighbourCapacity = kNeighboursInline;
            p->polygons = p->polygonInline;
            p->polygonCapacity = kPolygonsInline;
            p->next = st->pointList;
            st->pointList = p;
            linkRecordInUserData(pi->userData, p);
        }
        poly->corners[i] = p;
    }

    ++st->numPolygons;
    poly->surface = surface;
    poly->type = type;
    poly->id = id;
    poly->numCorners = n;
    poly->next = st->polygonList;
    st->polygonList = poly;
    if (edit->polyNormal(edit->state, id, poly->normal))
        normalize3D(poly->normal);
    else
        poly->normal[0] = poly->normal[1] = poly->normal[2] = 0.0;
    for (int i = 0; i < n; ++i)
        if (!addPointPolygon(poly->corners[i], poly)) return failCollection(st);
    if (!joinNeighbours(st, poly->corners[n - 1], poly->corners[0])) return failCollection(st);
    for (int i = 1; i < n; ++i)
        if (!joinNeighbours(st, poly->corners[i - 1], poly->corners[i])) return failCollection(st);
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
        !reserveKeptArray(st->polygonArray, st->keptPolygons, (long long)numPolygons + kRecordMargin)) {
        scanDeleteMarkers(edit, &st->marker);
        clearMeshData(st);
        return false;
    }
    st->pointCapacity = numPoints + kRecordMargin;
    st->polygonCapacity = numPolygons + kRecordMargin;
    st->largestCorners = kStartLargestCorners;
    scanDeleteMarkers(edit, &st->marker);
    edit->polyScan(edit->state, makeMeshData, st, VH_LAYERS_FG);
    freePointPairs(&st->pairs);
    if (st->collectFailed || st->numPolygons == 0) {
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
    for (TranslatePoint *p = st->pointList; p; p = p->next) getViewCoords(d.X, d.Y, d.Z, d.current, p->pos, p->view);
    const TouchPickRule rule = {
        .facing = st->backface ? kTouchFacingViewer : kTouchAnyFacing,
        .facingEps = kTouchFacingEps,
        .Z = d.Z,
        .markHit = polygonMarkHit,
    };
    double depth = 0;
    st->clicked = static_cast<TranslatePolygon *>(
        pickNearestPolygon(st->polygonList, &kPolygonAccess, &rule, st->cross.records, &depth));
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
    for (TranslatePoint *p = st->pointList; p; p = p->next) p->picked = 0;
    for (TranslatePolygon *poly = st->polygonList; poly; poly = poly->next) poly->picked = 0;
}

void pickPieceAtDown(TranslateToolState *st)
{
    TranslatePolygon *clicked = getClickedNearPol(st);
    if (!clicked || !getClickedMesh(st, clicked)) return;

    double nearest = clicked->depth, farthest = clicked->depth;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        if (!poly->hit) continue;
        if (poly->depth < nearest) nearest = poly->depth;
        if (poly->depth > farthest) farthest = poly->depth;
    }
    st->drag =
        placeDragOnPiece(st->drag, st->effectiveOperation, st->pickedPoints, st->clickedDepth, nearest, farthest);
}

} // namespace translate_tool
