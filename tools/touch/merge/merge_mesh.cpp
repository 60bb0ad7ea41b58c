// VRK Merge: reading the foreground mesh into the tool's records at the
// first build of a stroke, and picking the polygon under the cursor.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "core/frame/user_data.h"
#include "core/geom/vec3.h"
#include "tools/touch/merge/merge_mesh.h"

namespace merge_tool {

namespace {

using vec::copy3;

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// Ends the collection scan after memory ran out.
int failCollection(MergeToolState *st)
{
    st->collectFailed = 1;
    return 1;
}

// Notes a polygon the collection does not take, so that no point it uses
// is removed; answers the scan callback's result.
int passOver(MergeToolState *st, const VhPolygonInfo *info)
{
    return notePassedOverPolygon(&st->passedOver, info) ? 0 : failCollection(st);
}

// The edge between p and q (an edgeArray index), or kNoEdge. Both chains
// hold it, so the one with fewer edges is searched: a side to the centre of
// a large fan costs the rim point's few edges, not the centre's many.
int edgeBetween(const MergeToolState *st, const MergePoint *p, const MergePoint *q)
{
    if (q->numNeighbours < p->numNeighbours) std::swap(p, q);
    const int qi = (int)(q - st->pointArray);
    for (int k = p->lastEdge; k != kNoEdge;) {
        const MergeEdge *e = &st->edgeArray[k];
        if (e->a == qi || e->b == qi) return k;
        k = nextEdgeAt(st, e, p);
    }
    return kNoEdge;
}

// Finds or makes the edge from corner j to corner i of poly (j = i - 1,
// wrapping) and stores it in slot j when it is shared in the regular way;
// else the slot holds kNoEdge.
void linkEdge(MergeToolState *st, const MergePolygon *poly, int j, int i)
{
    int *slot = &st->slotPool[poly->cornerAt + j];
    const int pi = st->cornerPool[poly->cornerAt + j], qi = st->cornerPool[poly->cornerAt + i];
    const int polyIndex = (int)(poly - st->polygonArray);
    *slot = kNoEdge;
    if (pi == qi) return; // a repeated corner: no side to share
    MergePoint *p = &st->pointArray[pi], *q = &st->pointArray[qi];
    const int k = edgeBetween(st, p, q);
    if (k == kNoEdge) {
        if (st->numEdges >= st->edgeCapacity) return;
        const int made = st->numEdges++;
        st->edgeArray[made] = {pi, qi, polyIndex, kNoPolygon, p->lastEdge, q->lastEdge};
        p->lastEdge = made;
        q->lastEdge = made;
        ++p->numNeighbours;
        ++q->numNeighbours;
        *slot = made;
        return;
    }
    MergeEdge *e = &st->edgeArray[k];
    if (e->second == kNoPolygon && e->b == pi) {
        e->second = polyIndex;
        *slot = k;
    }
}

int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    long *corners = static_cast<long *>(data);
    if (info->numPoints > 0) *corners += info->numPoints;
    if (*corners > (long)INT_MAX - kRecordMargin) *corners = (long)INT_MAX - kRecordMargin;
    return 0;
}

int initPointUserData(void *data, const VhPointInfo *info)
{
    linkRecordInUserData(info->userData, nullptr);
    return 0;
}

// Polygon-scan callback: collects one FACE, PTCH or SUBD polygon of at
// least 3 corners with its points and edges, and notes every other polygon
// as passed over. The polygon's sides are linked from (last corner, first
// corner) on; one that is not shared in the regular way (a third polygon,
// or a neighbour running it the same way) excludes the polygon. Answers 0
// to go on, 1 to stop the scan when memory ran out (st->collectFailed is
// then set).
int getMeshData(void *data, const VhPolygonInfo *info)
{
    MergeToolState *st = static_cast<MergeToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    const int n = info->numPoints;
    if (!isCollectedType(info->type) || n < 3 || st->numPolygons >= st->polygonCapacity ||
        st->numCorners + n > st->cornerCapacity)
        return passOver(st, info);

    if (n > st->cornerScratchCapacity) {
        const long grown = grownCapacity(st->cornerScratchCapacity, n, kRecordIntLimit);
        VhPointID *scratch = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)grown));
        if (!scratch) return failCollection(st);
        free(st->cornerScratch);
        st->cornerScratch = scratch;
        st->cornerScratchCapacity = (int)grown;
    }
    // The polygon's fields are taken before the point information calls.
    memcpy(st->cornerScratch, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;

    int *corners = st->cornerPool + st->numCorners;
    for (int i = 0; i < n; ++i) {
        VhPointInfo *pi = edit->pointInfo(edit->state, st->cornerScratch[i]);
        MergePoint *p = pi ? static_cast<MergePoint *>(recordInUserData(pi->userData)) : nullptr;
        if (!p && !(pi && pi->userData && st->numPoints < st->pointCapacity)) {
            // No user data from the host for a corner, or no record left:
            // the polygon is left out, and its points are not removed.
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
            p->lastEdge = kNoEdge;
            p->nextRemoval = kNoPoint;
            linkRecordInUserData(pi->userData, p);
        }
        corners[i] = (int)(p - st->pointArray);
    }

    MergePolygon *poly = &st->polygonArray[st->numPolygons++];
    memset(poly, 0, sizeof *poly);
    poly->id = id;
    poly->numCorners = n;
    poly->cornerAt = (int)st->numCorners;
    st->numCorners += n;
    if (n > st->largestCorners) st->largestCorners = n;
    for (int i = 0; i < n; ++i) linkEdge(st, poly, i == 0 ? n - 1 : i - 1, i);
    for (int i = 0; i < n; ++i)
        if (st->slotPool[poly->cornerAt + i] == kNoEdge) poly->excluded = 1;
    return 0;
}

// Notes the corners of every excluded polygon as used outside the merge: a
// polygon that cannot be picked keeps its points. False when memory runs out.
[[nodiscard]] bool noteExcludedPolygons(MergeToolState *st)
{
    for (int index = st->numPolygons - 1; index >= 0; --index) {
        const MergePolygon *poly = &st->polygonArray[index];
        if (!poly->excluded) continue;
        for (int i = 0; i < poly->numCorners; ++i) st->cornerScratch[i] = polygonCorner(st, poly, i)->id;
        VhPolygonInfo info = {};
        info.id = poly->id;
        info.numPoints = poly->numCorners;
        info.points = st->cornerScratch;
        if (!notePassedOverPolygon(&st->passedOver, &info)) return false;
    }
    return true;
}

// The box of a collected polygon's corners; false for an excluded polygon,
// which is never picked.
bool polygonBox(void *context, int index, double lo[3], double hi[3])
{
    const MergePolygon *poly = &static_cast<MergeToolState *>(context)->polygonArray[index];
    if (poly->excluded) return false;
    const MergeToolState *st = static_cast<MergeToolState *>(context);
    copy3(polygonCorner(st, poly, 0)->pos, lo);
    copy3(polygonCorner(st, poly, 0)->pos, hi);
    for (int i = 1; i < poly->numCorners; ++i) {
        const double *pos = polygonCorner(st, poly, i)->pos;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], pos[k]);
            hi[k] = std::max(hi[k], pos[k]);
        }
    }
    return true;
}

// Builds the pick tree over the boxes of the pickable polygons. When memory
// runs out the tree stays empty and every pick tests every polygon.
void buildPolygonBoxes(MergeToolState *st)
{
    st->pickTreeReady = buildPickTree(&st->pickTree, st->numPolygons, polygonBox, st) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Pick
// ---------------------------------------------------------------------------

void *candidateNext(void *c) { return const_cast<MergeCandidate *>(static_cast<MergeCandidate *>(c)->next); }
int candidateCorners(const void *c) { return static_cast<const MergeCandidate *>(c)->polygon->numCorners; }
const double *candidateCornerView(const void *c, int i)
{
    const MergeCandidate *candidate = static_cast<const MergeCandidate *>(c);
    const MergeToolState *st = candidate->st;
    return st->pointViews + 3 * (long)st->cornerPool[candidate->polygon->cornerAt + i];
}
const double *noNormal(const void *c)
{
    static const double zero[3] = {0, 0, 0};
    return zero;
}
bool isExcluded(void *context, const void *c) { return static_cast<const MergeCandidate *>(c)->polygon->excluded != 0; }
const TouchPolygonAccess kCandidateAccess = {candidateNext, candidateCorners, candidateCornerView, noNormal};

// Every hit counts, whichever way it faces; the first hit is always taken.
TouchPickRule mergePickRule(MergeToolState *st)
{
    TouchPickRule rule = {};
    rule.px = rule.py = 0.0;
    rule.facing = kTouchAnyFacing;
    rule.Z = st->Z;
    rule.excluded = isExcluded;
    return rule;
}

void setViewCoords(MergeToolState *st, const MergePoint *p)
{
    getViewCoords(st->X, st->Y, st->Z, st->cursor, p->pos, st->pointViews + 3 * (p - st->pointArray));
}

bool addCandidate(void *context, int index)
{
    MergeToolState *st = static_cast<MergeToolState *>(context);
    if (st->numCandidates >= st->candidateCapacity) {
        const long grown = grownCapacity(st->candidateCapacity, (long)st->numCandidates + 1, kRecordIntLimit);
        int *moved = static_cast<int *>(realloc(st->candidates, sizeof(int) * (size_t)grown));
        if (!moved) return false;
        st->candidates = moved;
        st->candidateCapacity = (int)grown;
    }
    st->candidates[st->numCandidates++] = index;
    return true;
}

// Names the polygons near the viewing line in st->candidates, in
// polygon-list order (from the last record to the first); false when the
// tree cannot answer.
bool gatherCandidates(MergeToolState *st)
{
    if (!st->pickTreeReady) return false;
    st->numCandidates = 0;
    if (queryPickTree(&st->pickTree, st->X, st->Y, st->Z, st->cursor, addCandidate, st) != kPickTreeComplete)
        return false;
    std::sort(st->candidates, st->candidates + st->numCandidates, [](int a, int b) { return a > b; });
    return true;
}

// The nearest hit among the polygons st->candidates names (in polygon-list
// order), their corners' view coordinates computed first unless viewsReady
// (every point's are then in pointViews); null when none is hit or memory
// runs out.
MergePolygon *pickAmongCandidates(MergeToolState *st, bool viewsReady)
{
    if (st->numCandidates == 0) return nullptr;
    if (!reserveKeptArray(st->candidateList, st->keptCandidateList, st->numCandidates)) return nullptr;
    for (int c = 0; c < st->numCandidates; ++c) {
        const MergePolygon *poly = &st->polygonArray[st->candidates[c]];
        if (!viewsReady)
            for (int i = 0; i < poly->numCorners; ++i) setViewCoords(st, polygonCorner(st, poly, i));
        st->candidateList[c] = {poly, c + 1 < st->numCandidates ? &st->candidateList[c + 1] : nullptr, st};
    }
    const TouchPickRule rule = mergePickRule(st);
    double depth = 0;
    const MergeCandidate *best = static_cast<const MergeCandidate *>(
        pickNearestPolygon(st->candidateList, &kCandidateAccess, &rule, st->cross.records, &depth));
    return best ? const_cast<MergePolygon *>(best->polygon) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Mesh data
// ---------------------------------------------------------------------------

void clearMeshData(MergeToolState *st)
{
    st->pickedList = nullptr;
    st->numPoints = st->numPolygons = st->numEdges = 0;
    st->numCorners = st->cornerCapacity = 0;
    st->pointCapacity = st->polygonCapacity = st->edgeCapacity = 0;
    freeAttributeMaps(&st->maps);
    freePassedOverUses(&st->passedOver);
    st->collectFailed = 0;
    free(st->cornerScratch);
    st->cornerScratch = nullptr;
    st->cornerScratchCapacity = 0;
    freeCrossBuffer(&st->cross);
    st->largestCorners = 0;
    st->pickTreeReady = 0; // the tree's memory is kept for the next stroke
    free(st->candidates);
    st->candidates = nullptr;
    st->numCandidates = st->candidateCapacity = 0;
}

void destroyMeshData(MergeToolState *st)
{
    clearMeshData(st);
    freeKeptArray(st->pointArray, st->keptPoints);
    freeKeptArray(st->polygonArray, st->keptPolygons);
    freeKeptArray(st->edgeArray, st->keptEdges);
    freeKeptArray(st->cornerPool, st->keptCorners);
    freeKeptArray(st->slotPool, st->keptSlots);
    freeKeptArray(st->candidateList, st->keptCandidateList);
    freeKeptArray(st->pointViews, st->keptPointViews);
    freePickTree(&st->pickTree);
}

bool collectMesh(MergeToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    clearMeshData(st);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return false;
    long corners = 0;
    edit->polyScan(edit->state, getTmpNumEdges, &corners, VH_LAYERS_FG);
    // The arrays of the last stroke are reused when large enough.
    if (!reserveKeptArray(st->pointArray, st->keptPoints, (long long)numPoints + kRecordMargin) ||
        !reserveKeptArray(st->polygonArray, st->keptPolygons, (long long)numPolygons + kRecordMargin) ||
        !reserveKeptArray(st->edgeArray, st->keptEdges, (long long)corners + kRecordMargin) ||
        !reserveKeptArray(st->cornerPool, st->keptCorners, (long long)corners + 1) ||
        !reserveKeptArray(st->slotPool, st->keptSlots, (long long)corners + 1)) {
        clearMeshData(st);
        return false;
    }
    st->pointCapacity = numPoints + kRecordMargin;
    st->polygonCapacity = numPolygons + kRecordMargin;
    st->edgeCapacity = (int)corners + kRecordMargin;
    st->cornerCapacity = corners;
    edit->pointScan(edit->state, initPointUserData, st, VH_LAYERS_FG);
    edit->polyScan(edit->state, getMeshData, st, VH_LAYERS_FG);
    if (st->collectFailed || st->numPolygons == 0 || !noteExcludedPolygons(st)) {
        clearMeshData(st);
        return false;
    }
    sealPassedOverUses(&st->passedOver);
    if (!reserveCrossBuffer(&st->cross, std::max(kCrossFirstCapacity, st->largestCorners)) ||
        !readAttributeMaps(&st->maps, edit, objfunc)) {
        clearMeshData(st);
        return false;
    }
    buildPolygonBoxes(st);
    return true;
}

MergePolygon *getClickedNearPol(MergeToolState *st)
{
    if (!st->cross.records) return nullptr;
    if (!gatherCandidates(st)) return getClickedNearPolByScan(st);
    if (!reserveKeptArray(st->pointViews, st->keptPointViews, 3 * (long long)st->numPoints)) return nullptr;
    return pickAmongCandidates(st, false);
}

MergePolygon *getClickedNearPolByScan(MergeToolState *st)
{
    if (!st->cross.records) return nullptr;
    if (!reserveKeptArray(st->pointViews, st->keptPointViews, 3 * (long long)st->numPoints)) return nullptr;
    for (int i = 0; i < st->numPoints; ++i) setViewCoords(st, &st->pointArray[i]);
    st->numCandidates = 0;
    for (int index = st->numPolygons - 1; index >= 0; --index)
        if (!st->polygonArray[index].excluded && !addCandidate(st, index)) return nullptr;
    return pickAmongCandidates(st, true);
}

void pickAtCursor(MergeToolState *st)
{
    MergePolygon *poly = getClickedNearPol(st);
    if (!poly || poly->picked) return;
    poly->picked = 1;
    poly->pending = 1;
    pushPicked(st, poly);
}

} // namespace merge_tool
