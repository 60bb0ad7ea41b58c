// VRK Merge: replacing each connected group of picked polygons by one
// polygon along the group's outline, then removing the group's polygons
// and the points inside it.
//
// Phase 1 walks the picked list (last picked first) and grows an outline
// ring from each pending polygon: every shared edge whose other polygon is
// pending too is dissolved and that polygon's corners are spliced in. The
// slits left inside the group are cut off, and the ring becomes the new
// polygon. Phase 2 marks the points inside merged groups; Phase 3 removes
// the merged polygons (collapsed onto a pivot point of their layer) and
// then the marked points.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/geom/geometry.h"
#include "core/touch/delete_marker.h"
#include "tools/touch/merge/merge_mesh.h"

namespace merge_tool {

namespace {

// ---------------------------------------------------------------------------
// Ring pool
// ---------------------------------------------------------------------------

// A new node in the ring's pool (links unset); kNoNode when memory runs out.
int newNode(MergeRing *ring, MergePoint *point, MergePolygon *polygon, MergeEdge *edge)
{
    if (ring->count >= ring->capacity) {
        const long grown = grownCapacity(ring->capacity, (long)ring->count + 1, kRecordIntLimit);
        MergeCorner *moved = static_cast<MergeCorner *>(realloc(ring->nodes, sizeof(MergeCorner) * (size_t)grown));
        if (!moved) return kNoNode;
        ring->nodes = moved;
        ring->capacity = (int)grown;
    }
    const int at = ring->count++;
    MergeCorner &c = ring->nodes[at];
    c.point = point;
    c.polygon = polygon;
    c.edge = edge;
    c.prev = c.next = c.nextActive = kNoNode;
    c.spikePrev = c.spikeNext = kNoNode;
    return at;
}

// Puts node x into the ring right after node after.
void insertAfter(MergeRing *ring, int after, int x)
{
    MergeCorner *n = ring->nodes;
    const int next = n[after].next;
    n[x].prev = after;
    n[x].next = next;
    n[after].next = x;
    n[next].prev = x;
    ++ring->size;
}

// ---------------------------------------------------------------------------
// Spike list of the slit removal: the spike nodes in ring order, cyclic
// ---------------------------------------------------------------------------

bool isSpike(const MergeRing *ring, int x)
{
    const MergeCorner *n = ring->nodes;
    return n[n[x].prev].point == n[n[x].next].point;
}

bool inSpikeList(const MergeRing *ring, int x) { return ring->nodes[x].spikeNext != kNoNode; }

// Takes x out of the list (when in it); answers the member that preceded
// it, kNoNode when the list is now empty.
int unlinkSpike(MergeRing *ring, int x)
{
    MergeCorner *n = ring->nodes;
    const int before = n[x].spikePrev, after = n[x].spikeNext;
    n[x].spikePrev = n[x].spikeNext = kNoNode;
    if (after == x) return kNoNode;
    n[before].spikeNext = after;
    n[after].spikePrev = before;
    return before;
}

// Puts x into the list right after member `after` (kNoNode: the list is
// empty and x becomes its only member).
void linkSpikeAfter(MergeRing *ring, int after, int x)
{
    MergeCorner *n = ring->nodes;
    if (after == kNoNode) {
        n[x].spikePrev = n[x].spikeNext = x;
        return;
    }
    const int next = n[after].spikeNext;
    n[x].spikePrev = after;
    n[x].spikeNext = next;
    n[after].spikeNext = x;
    n[next].spikePrev = x;
}

// ---------------------------------------------------------------------------
// Growing the outline
// ---------------------------------------------------------------------------

// Group being merged: its first polygon and the ones taken into it.
struct Group {
    MergePolygon *start;
    bool failed; // memory ran out or the outline is unsound: nothing is made
};

// Takes a polygon into the group. False when memory runs out.
[[nodiscard]] bool takePolygon(MergeToolState *st, MergePolygon *poly)
{
    poly->pending = 0;
    if (appendId(&st->groupPolygons, poly)) return true;
    poly->pending = 1;
    return false;
}

// The corner of poly after its side along e that starts at point `from`
// (an end of e): poly holds e in exactly one slot running from that end,
// since a polygon joins an edge only once each way.
int cornerAfterSide(const MergeToolState *st, const MergePolygon *poly, const MergeEdge *e, int from)
{
    const int index = (int)(e - st->edgeArray), n = poly->numCorners;
    const int *slots = st->slotPool + poly->cornerAt, *corners = st->cornerPool + poly->cornerAt;
    int j = 0;
    while (j < n - 1 && !(slots[j] == index && corners[j] == from)) ++j;
    return j + 1 == n ? 0 : j + 1;
}

// The chain of P's corners, closed into a ring; answers the head of the
// active list (the nodes that hold an edge, in ring order), or kNoNode with
// *ok false when memory runs out.
int startChain(MergeToolState *st, MergePolygon *P, bool *ok)
{
    MergeRing *ring = &st->ring;
    ring->count = 0;
    ring->size = 0;
    ring->first = kNoNode;
    int activeHead = kNoNode, activeTail = kNoNode, last = kNoNode;
    for (int i = 0; i < P->numCorners; ++i) {
        const int x = newNode(ring, polygonCorner(st, P, i), P, polygonEdge(st, P, i));
        if (x == kNoNode) {
            *ok = false;
            return kNoNode;
        }
        if (last == kNoNode) {
            ring->first = x;
            ring->nodes[x].prev = ring->nodes[x].next = x;
            ring->size = 1;
        } else {
            insertAfter(ring, last, x);
        }
        last = x;
        if (ring->nodes[x].edge) {
            if (activeTail == kNoNode)
                activeHead = x;
            else
                ring->nodes[activeTail].nextActive = x;
            activeTail = x;
        }
    }
    *ok = true;
    return activeHead;
}

// Expansion passes: each pass examines the nodes that hold an edge, in
// ring order from the chain's first node; a node whose edge leads to a
// pending polygon that is not excluded takes that polygon's corner at the
// same point and gets the polygon's other corners inserted after it. Nodes
// inserted in a pass are examined in the next one; passes repeat until one
// takes nothing. Only the nodes that still hold an edge are walked, in the
// order a walk over the whole chain would meet them. A held polygon (of a
// group that could not be merged) is not taken, and *touchesHeld tells
// that the group reaches one. Answers the number of polygons taken, or -1
// when memory ran out.
int expandChain(MergeToolState *st, int activeHead, bool *touchesHeld)
{
    MergeRing *ring = &st->ring;
    int taken = 0;
    for (;;) {
        bool tookThisPass = false;
        int prevActive = kNoNode;
        for (int cur = activeHead; cur != kNoNode;) {
            const int nextInPass = ring->nodes[cur].nextActive;
            MergeCorner *c = &ring->nodes[cur];
            MergeEdge *e = c->edge;
            c->edge = nullptr;
            MergePolygon *Q;
            int k = 0;
            if (c->polygon == edgeFirst(st, e)) {
                Q = edgeSecond(st, e);
                if (Q) k = cornerAfterSide(st, Q, e, e->b);
            } else {
                Q = edgeFirst(st, e);
                k = cornerAfterSide(st, Q, e, e->a);
            }
            int tail = prevActive; // last active node before nextInPass
            if (Q && !Q->excluded && Q->pending && Q->held) *touchesHeld = true;
            if (Q && !Q->excluded && Q->pending && !Q->held) {
                if (!takePolygon(st, Q)) return -1;
                tookThisPass = true;
                ++taken;
                c->point = polygonCorner(st, Q, k);
                c->polygon = Q;
                c->edge = polygonEdge(st, Q, k);
                if (c->edge) tail = cur;
                int after = cur;
                const int n = Q->numCorners;
                for (int j = 1; j <= n - 2; ++j) {
                    const int idx = (k + j) % n;
                    const int x = newNode(ring, polygonCorner(st, Q, idx), Q, polygonEdge(st, Q, idx));
                    if (x == kNoNode) return -1;
                    insertAfter(ring, after, x);
                    after = x;
                    if (!ring->nodes[x].edge) continue;
                    if (tail == kNoNode)
                        activeHead = x;
                    else
                        ring->nodes[tail].nextActive = x;
                    tail = x;
                }
            }
            if (tail == kNoNode)
                activeHead = nextInPass;
            else
                ring->nodes[tail].nextActive = nextInPass;
            prevActive = tail;
            cur = nextInPass;
        }
        if (!tookThisPass) return taken;
    }
}

// ---------------------------------------------------------------------------
// Points inside a group
// ---------------------------------------------------------------------------

bool isMerged(const MergePolygon *poly) { return poly->picked && !poly->pending; }

// Whether a point lies inside picked polygons: every one of its edges has a
// second polygon and both of the edge's polygons are picked (with merged
// set: were merged), and no polygon left out of the merge uses it.
bool liesInside(MergeToolState *st, const MergePoint *p, bool merged)
{
    if (p->lastEdge == kNoEdge) return false;
    for (int k = p->lastEdge; k != kNoEdge;) {
        const MergeEdge *e = &st->edgeArray[k];
        const MergePolygon *first = edgeFirst(st, e), *second = edgeSecond(st, e);
        if (!second) return false;
        if (merged ? !(isMerged(first) && isMerged(second)) : !(first->picked && second->picked)) return false;
        k = nextEdgeAt(st, e, p);
    }
    return passedOverUseCount(&st->passedOver, p->id) == 0;
}

// Whether the ring can become a polygon: at least 3 distinct points and
// none that lies inside the picked polygons (it would be removed).
bool ringIsSound(MergeToolState *st)
{
    const MergeRing *ring = &st->ring;
    const int stamp = ++st->groupStamp;
    int distinct = 0;
    int x = ring->first;
    for (int i = 0; i < ring->size; ++i, x = ring->nodes[x].next) {
        MergePoint *p = ring->nodes[x].point;
        if (liesInside(st, p, false)) return false;
        if (p->ringStamp != stamp) {
            p->ringStamp = stamp;
            ++distinct;
        }
    }
    return distinct >= 3;
}

// ---------------------------------------------------------------------------
// Work arrays
// ---------------------------------------------------------------------------

[[nodiscard]] bool reserveRingArrays(MergeToolState *st, int n)
{
    if (n <= st->ringCapacity) return true;
    const long grown = grownCapacity(st->ringCapacity, n, kRecordIntLimit);
    const double **positions =
        static_cast<const double **>(realloc(st->ringPositions, sizeof(const double *) * (size_t)grown));
    if (positions) st->ringPositions = positions;
    VhPointID *ids = static_cast<VhPointID *>(realloc(st->ringIds, sizeof(VhPointID) * (size_t)grown));
    if (ids) st->ringIds = ids;
    VhPolygonID *sources = static_cast<VhPolygonID *>(realloc(st->ringSources, sizeof(VhPolygonID) * (size_t)grown));
    if (sources) st->ringSources = sources;
    if (!positions || !ids || !sources) return false;
    st->ringCapacity = (int)grown;
    return true;
}

char *copyText(const char *text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char *out = static_cast<char *>(malloc(n));
    if (out) memcpy(out, text, n);
    return out;
}

// Layer made current by the merge; kNoLayer before the first.
constexpr int kNoLayer = INT32_MIN;

// Makes the group's polygon from the ring: start corner, type, surface,
// smoothing group and each corner's per-polygon values from its own source
// polygon. False when nothing was made (memory, or the host refused).
bool makeGroupPolygon(MergeToolState *st, MergePolygon *P, int *layerSet)
{
    VhMeshEditOp *edit = st->edit;
    MergeRing *ring = &st->ring;
    const int m = ring->size;
    if (!reserveRingArrays(st, m)) return false;
    if (polygonCorner(st, P, 0)->layer != *layerSet) {
        *layerSet = polygonCorner(st, P, 0)->layer;
        edit->setLayer(edit->state, *layerSet);
    }
    int x = ring->first;
    for (int i = 0; i < m; ++i, x = ring->nodes[x].next) st->ringPositions[i] = ring->nodes[x].point->pos;
    const int start = searchFineZeroIndexOfPoly_PtrList(st->ringPositions, m, nullptr);
    for (int i = 0; i < start; ++i) ring->first = ring->nodes[ring->first].next;
    x = ring->first;
    for (int i = 0; i < m; ++i, x = ring->nodes[x].next) {
        st->ringIds[i] = ring->nodes[x].point->id;
        st->ringSources[i] = ring->nodes[x].polygon->id;
    }

    const char *tag = edit->polyGetTag(edit->state, P->id, VH_PTAG_SMGP);
    char *smgp = copyText(tag);
    if (tag && !smgp) return false;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, P->id);
    VhPolygonID made = nullptr;
    if (info) made = addCarriedPolygon(edit, carriedPolygonType(info->type, m), info->surface, smgp, m, st->ringIds);
    free(smgp);
    if (!made) return false;
    copyCornerValuesPerCorner(edit, &st->maps, st->ringSources, st->ringIds, made, st->ringIds, m, nullptr);
    return true;
}

// Leaves a group as it was: its polygons stay pending (so they are neither
// removed nor their points marked) and are held, so the walk does not try
// them again.
void holdGroup(MergeToolState *st, MergePolygon *P)
{
    P->pending = 1;
    P->held = 1;
    for (int i = 0; i < st->groupPolygons.count; ++i) {
        MergePolygon *poly = static_cast<MergePolygon *>(st->groupPolygons.ids[i]);
        poly->pending = 1;
        poly->held = 1;
    }
}

// Merges the group grown from P. Answers true when a polygon was made. A
// group that reaches a held polygon is part of a group that could not be
// merged (memory ran out before all of it was reached): it is held too, so
// that a group is always merged whole or left whole.
bool mergeGroup(MergeToolState *st, MergePolygon *P, int *layerSet)
{
    clearIds(&st->groupPolygons);
    P->pending = 0;
    bool ok = false, touchesHeld = false;
    const int activeHead = startChain(st, P, &ok);
    const int taken = ok ? expandChain(st, activeHead, &touchesHeld) : -1;
    if (taken == 0 && !touchesHeld) {
        // A group of one: P stays.
        P->pending = 1;
        return false;
    }
    if (taken <= 0 || touchesHeld || removeSlits(&st->ring) != kSlitsRemoved || !ringIsSound(st) ||
        !makeGroupPolygon(st, P, layerSet)) {
        holdGroup(st, P);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------

// Marks the points inside merged groups and lists them for removal, last
// marked first; answers the list's first point (kNoPoint when empty).
int markInsidePoints(MergeToolState *st)
{
    int removal = kNoPoint;
    for (MergePolygon *poly = st->pickedList; poly; poly = nextPickedOf(st, poly)) {
        if (!isMerged(poly)) continue;
        for (int i = 0; i < poly->numCorners; ++i) {
            MergePoint *p = polygonCorner(st, poly, i);
            if (p->removalMark || !liesInside(st, p, true)) continue;
            p->removalMark = 1;
            p->nextRemoval = removal;
            removal = (int)(p - st->pointArray);
        }
    }
    return removal;
}

// The first point of the point list in the layer that is not marked for
// removal; null when there is none.
MergePoint *findPivot(MergeToolState *st, int layer)
{
    for (int i = st->numPoints - 1; i >= 0; --i) {
        MergePoint *p = &st->pointArray[i];
        if (!p->removalMark && p->layer == layer) return p;
    }
    return nullptr;
}

bool layerListed(const IdList *layers, int layer)
{
    for (int i = 0; i < layers->count; ++i)
        if ((intptr_t)layers->ids[i] == layer) return true;
    return false;
}

// Removes every merged polygon, collapsed onto a pivot point of its layer
// after its per-polygon values are cleared, then every marked point of a
// layer whose polygons went. A layer without a pivot keeps its polygons
// and its points.
void removeMerged(MergeToolState *st, int removal)
{
    VhMeshEditOp *edit = st->edit;
    IdList keptLayers = {};
    bool keepAll = false;
    int layerSet = kNoLayer;
    MergePoint *pivot = nullptr;
    for (MergePolygon *poly = st->pickedList; poly; poly = nextPickedOf(st, poly)) {
        if (!isMerged(poly)) continue;
        const int layer = polygonCorner(st, poly, 0)->layer;
        if (layer != layerSet) {
            layerSet = layer;
            edit->setLayer(edit->state, layer);
            pivot = findPivot(st, layer);
            if (!pivot && !layerListed(&keptLayers, layer) && !appendId(&keptLayers, (void *)(intptr_t)layer))
                keepAll = true;
        }
        if (!pivot) continue;
        const int n = poly->numCorners;
        for (int i = 0; i < n; ++i) st->cornerScratch[i] = polygonCorner(st, poly, i)->id;
        clearPolygonValues(edit, &st->maps, poly->id, n, st->cornerScratch);
        collapseAndRemovePolygon(edit, poly->id, n, pivot->id, st->cornerScratch);
    }
    if (!keepAll)
        for (int k = removal; k != kNoPoint;) {
            const MergePoint *p = &st->pointArray[k];
            if (!layerListed(&keptLayers, p->layer)) removePointIfUnused(edit, &st->passedOver, p->id);
            k = p->nextRemoval;
        }
    freeIdList(&keptLayers);
}

} // namespace

SlitResult removeSlits(MergeRing *ring)
{
    if (ring->size < 3) return kSlitsSwallow;
    MergeCorner *n = ring->nodes;
    // The spike list, in ring order from the first node.
    int tail = kNoNode, head = kNoNode;
    int x = ring->first;
    for (int r = 0; r < ring->size; ++r, x = n[x].next) n[x].spikePrev = n[x].spikeNext = kNoNode;
    x = ring->first;
    for (int r = 0; r < ring->size; ++r, x = n[x].next) {
        if (!isSpike(ring, x)) continue;
        linkSpikeAfter(ring, tail, x);
        if (head == kNoNode) head = x;
        tail = x;
    }
    int pos = ring->first; // where the scan stands
    int t = head;          // the first spike at or after pos
    while (t != kNoNode) {
        // Widen the spike round t while the nodes just outside it hold one
        // point; `size` counts its nodes.
        int left = n[t].prev, right = n[t].next, size = 3;
        for (;;) {
            if (size + 1 >= ring->size) {
                ring->first = t;
                return kSlitsSwallow;
            }
            const int outL = n[left].prev, outR = n[right].next;
            if (n[outL].point != n[outR].point) break;
            left = outL;
            right = outR;
            size += 2;
        }
        const int outL = n[left].prev, outR = n[right].next;
        // Take every member from outL to outR out of the list, in ring
        // order, so that gap ends as the member before them.
        int gap = kNoNode;
        for (int y = outL;; y = n[y].next) {
            if (inSpikeList(ring, y)) gap = unlinkSpike(ring, y);
            if (y == outR) break;
        }
        // Delete left .. right (exclusive); right keeps the point.
        n[outL].next = right;
        n[right].prev = outL;
        ring->size -= size - 1;
        // Only outL and outR can have become spikes (right lies between two
        // different points).
        if (isSpike(ring, outL)) {
            linkSpikeAfter(ring, gap, outL);
            gap = outL;
        }
        if (isSpike(ring, outR)) linkSpikeAfter(ring, gap, outR);
        pos = outR;
        if (inSpikeList(ring, outR))
            t = outR;
        else if (gap != kNoNode)
            t = n[gap].spikeNext;
        else
            t = kNoNode;
    }
    ring->first = pos;
    return kSlitsRemoved;
}

void freeMergeRing(MergeRing *ring)
{
    free(ring->nodes);
    *ring = {};
}

void freeMergeData(MergeToolState *st)
{
    destroyMeshData(st);
    freeMergeRing(&st->ring);
    freeIdList(&st->groupPolygons);
    free(st->ringPositions);
    free(st->ringIds);
    free(st->ringSources);
    st->ringPositions = nullptr;
    st->ringIds = nullptr;
    st->ringSources = nullptr;
    st->ringCapacity = 0;
}

void mergePickedGroups(MergeToolState *st)
{
    int layerSet = kNoLayer;
    for (MergePolygon *P = st->pickedList; P; P = nextPickedOf(st, P)) {
        if (!P->pending || P->held) continue;
        if (mergeGroup(st, P, &layerSet)) st->mergedOnce = 1;
    }
    removeMerged(st, markInsidePoints(st));
    clearIds(&st->groupPolygons);
    st->apply = 0;
}

} // namespace merge_tool
