// VRK BandGlue: the glue across the removed edge loops (see bandglue.h).
//
// The steps, in order: the seam walk follows each edge between two
// collected polygons across the band in both directions; the point rule
// marks the loop points that no longer separate anything; each group of
// polygons joined through seam edges becomes one polygon, its outline
// without spikes and marked points, carrying type, surface, smoothing group
// and per-corner UV and edge weights; the replaced polygons are cleared,
// collapsed onto a point that stays and removed; the marked points go.
//
// Every step visits only what the seam touches: the polygons and edges near
// the collected polygons and the loops, taken in table order so that the
// result is the one a walk over the whole tables would give.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "core/touch/attributes.h"
#include "core/touch/delete_marker.h"
#include "core/touch/point_removal.h"
#include "tools/band/bandglue/bandglue.h"

namespace bandglue_tool {

namespace {

// Sorts an int list ascending and drops repeats; answers the new length.
int sortUnique(int *list, int n)
{
    std::sort(list, list + n);
    return (int)(std::unique(list, list + n) - list);
}

[[nodiscard]] bool appendInt(int *&list, int &count, int &capacity, int value)
{
    if (!reserveGrown(list, capacity, count + 1)) return false;
    list[count++] = value;
    return true;
}

int wrap(int i, int n) { return ((i % n) + n) % n; }

// ---- Seam walk -------------------------------------------------------------------

// Flags an edge as seam and lists it; false when memory runs out (the flag
// is not set then).
[[nodiscard]] bool flagSeam(GlueMesh *m, int e)
{
    if (!appendInt(m->seamEdges, m->numSeamEdges, m->seamEdgeCapacity, e)) return false;
    m->edges[e].seam = 1;
    return true;
}

// Follows the loop from point p between the near polygon P (whose loop edge
// starts at p, p its corner kP) and the far polygon Q (whose loop edge ends
// at p, p its corner kQ), one edge per step.
void walkFrom(GlueMesh *m, int p, int P, int kP, int Q, int kQ)
{
    for (;;) {
        const GluePolygon &near = m->polygons[P], &far = m->polygons[Q];
        const int eP = polygonEdge(m, near, kP - 1); // P's edge ending at p
        const int eQ = polygonEdge(m, far, kQ);      // Q's edge starting at p
        if (eP == kNoIndex || eQ == kNoIndex) return;
        const int P2 = polygonAcross(m->edges[eP], P), Q2 = polygonAcross(m->edges[eQ], Q);
        // An inconsistent polygon counts as missing: the loop ends before it.
        if (P2 == kNoIndex || Q2 == kNoIndex || m->polygons[P2].inconsistent || m->polygons[Q2].inconsistent) return;
        const GluePolygon &nearNext = m->polygons[P2], &farNext = m->polygons[Q2];
        const int kP2 = cornerIndexIn(m, eP, P2, p), kQ2 = cornerIndexIn(m, eQ, Q2, p);
        const int candidate = polygonEdge(m, nearNext, kP2 - 1);
        if (candidate == kNoIndex || candidate != polygonEdge(m, farNext, kQ2)) return;
        if (m->edges[candidate].seam || !flagSeam(m, candidate)) return;
        if (nearNext.numCorners > kWalkMaxCorners || farNext.numCorners > kWalkMaxCorners) return;
        p = polygonCorner(m, nearNext, kP2 - 1);
        P = P2;
        kP = wrap(kP2 - 1, nearNext.numCorners);
        Q = Q2;
        kQ = wrap(kQ2 + 1, farNext.numCorners);
    }
}

// ---- New polygons --------------------------------------------------------------

bool hasMarkedCorner(const GlueMesh *m, const GluePolygon &poly)
{
    for (int i = 0; i < poly.numCorners; ++i)
        if (m->points[polygonCorner(m, poly, i)].remove) return true;
    return false;
}

bool hasSeamEdge(const GlueMesh *m, const GluePolygon &poly)
{
    for (int i = 0; i < poly.numCorners; ++i) {
        const int e = polygonEdge(m, poly, i);
        if (e != kNoIndex && m->edges[e].seam) return true;
    }
    return false;
}

int layerOf(const GlueMesh *m, const GluePolygon &poly) { return m->points[polygonCorner(m, poly, 0)].layer; }

// The pivot entry of a layer: the first point of the point list (the last
// made first) on that layer that is not removed. Made at the first ask.
// Null when memory runs out.
GlueMesh::LayerPivot *pivotOfLayer(GlueMesh *m, int layer)
{
    for (int k = 0; k < m->numPivots; ++k)
        if (m->pivots[k].layer == layer) return &m->pivots[k];
    if (m->numPivots >= m->pivotTableCapacity) {
        const long grown = grownCapacity(m->pivotTableCapacity, m->numPivots + 1, kRecordIntLimit);
        void *moved = realloc(m->pivots, sizeof *m->pivots * (size_t)grown);
        if (!moved) return nullptr;
        m->pivots = static_cast<GlueMesh::LayerPivot *>(moved);
        m->pivotTableCapacity = (int)grown;
    }
    GlueMesh::LayerPivot &entry = m->pivots[m->numPivots++];
    entry.layer = layer;
    entry.pivot = kNoIndex;
    for (int k = m->numPoints - 1; k >= 0; --k)
        if (m->points[k].layer == layer && !m->points[k].remove) {
            entry.pivot = k;
            break;
        }
    if (entry.pivot == kNoIndex) {
        // Every point of the layer would go, and the replaced polygons would
        // have nothing to collapse onto: nothing on this layer is glued.
        for (int k = 0; k < m->numRemovedPoints; ++k) {
            GluePoint &p = m->points[m->removedPoints[k]];
            if (p.layer == layer) p.remove = 0;
        }
    }
    return &entry;
}

int addNode(GlueMesh *m, int point, int polygon, int seam)
{
    GlueCorner &node = m->ring[m->numRing];
    node.point = point;
    node.polygon = polygon;
    node.seam = seam;
    node.prev = node.next = kNoIndex;
    return m->numRing++;
}

// Outgoing seam edge of corner i of a polygon, or kNoIndex.
int seamOut(const GlueMesh *m, const GluePolygon &poly, int i)
{
    const int e = polygonEdge(m, poly, i);
    return e != kNoIndex && m->edges[e].seam ? e : kNoIndex;
}

// Flags a polygon processed and lists it. When memory runs out it is kept
// in place instead (and ok cleared): only listed polygons are removed.
void markProcessed(GlueMesh *m, int poly, bool *ok)
{
    m->polygons[poly].processed = 1;
    if (appendInt(m->processed, m->numProcessed, m->processedCapacity, poly)) return;
    m->polygons[poly].kept = 1;
    *ok = false;
}

// The chain of one group: the start polygon's corners, then every polygon
// across a seam edge held by a node let in at that node, pass after pass
// until a pass lets in none. Answers the chain's first node; ok is cleared
// when memory runs out (the chain is then incomplete).
int expandGroup(GlueMesh *m, int start, bool *ok)
{
    const GluePolygon &s = m->polygons[start];
    m->numRing = 0;
    if (!reserveRing(m, s.numCorners)) {
        *ok = false;
        return kNoIndex;
    }
    markProcessed(m, start, ok);
    int prev = kNoIndex, head = kNoIndex;
    for (int i = 0; i < s.numCorners; ++i) {
        const int node = addNode(m, polygonCorner(m, s, i), start, seamOut(m, s, i));
        m->ring[node].prev = prev;
        if (prev == kNoIndex)
            head = node;
        else
            m->ring[prev].next = node;
        prev = node;
    }

    for (bool expanded = true; expanded && *ok;) {
        expanded = false;
        for (int node = head; node != kNoIndex && *ok;) {
            const int following = m->ring[node].next; // the pass goes on here, past what is let in
            const int e = m->ring[node].seam;
            if (e == kNoIndex) {
                node = following;
                continue;
            }
            m->ring[node].seam = kNoIndex;
            const int X = m->ring[node].polygon, point = m->ring[node].point;
            const int R = polygonAcross(m->edges[e], X);
            if (R == kNoIndex || m->polygons[R].inconsistent || m->polygons[R].processed) {
                node = following;
                continue;
            }
            const GluePolygon &r = m->polygons[R];
            if (!reserveRing(m, m->numRing + r.numCorners)) {
                *ok = false;
                break;
            }
            markProcessed(m, R, ok);
            expanded = true;
            // R runs the shared edge into the node's point: its corner there
            // takes the node, and its corners after it, all but the one the
            // shared edge comes from, follow the node.
            const int k = cornerIndexIn(m, e, R, point);
            m->ring[node].polygon = R;
            m->ring[node].seam = seamOut(m, r, k);
            int after = node;
            for (int j = 1; j <= r.numCorners - 2; ++j) {
                const int inserted = addNode(m, polygonCorner(m, r, k + j), R, seamOut(m, r, k + j));
                m->ring[inserted].prev = after;
                m->ring[inserted].next = m->ring[after].next;
                if (m->ring[after].next != kNoIndex) m->ring[m->ring[after].next].prev = inserted;
                m->ring[after].next = inserted;
                after = inserted;
            }
            node = following;
        }
    }
    return head;
}

// Closes the chain from head into a ring and drops its spikes: where a
// node's neighbours hold one point, the node and the one before it go, and
// while the nodes either side of the survivor hold one point again the
// stretch widens. Answers a node of the ring and its size in *count.
int removeSpikes(GlueMesh *m, int head, int *count)
{
    int n = 0, tail = head;
    for (int node = head; node != kNoIndex; node = m->ring[node].next) {
        ++n;
        tail = node;
    }
    m->ring[head].prev = tail;
    m->ring[tail].next = head;

    auto unlink = [&](int node) {
        const int p = m->ring[node].prev, q = m->ring[node].next;
        m->ring[p].next = q;
        m->ring[q].prev = p;
        if (head == node) head = q;
        --n;
    };
    auto spikeAt = [&](int node) { return m->ring[m->ring[node].prev].point == m->ring[m->ring[node].next].point; };

    int node = head, quiet = 0;
    while (n > 2 && quiet < n) {
        if (!spikeAt(node)) {
            node = m->ring[node].next;
            ++quiet;
            continue;
        }
        int survivor = m->ring[node].next;
        unlink(m->ring[node].prev);
        unlink(node);
        while (n > 2 && spikeAt(survivor)) {
            const int next = m->ring[survivor].next;
            unlink(m->ring[survivor].prev);
            unlink(survivor);
            survivor = next;
        }
        node = m->ring[survivor].next;
        quiet = 0;
    }
    *count = n;
    return head;
}

// Copies text into a new buffer; null for null text or when memory runs out
// (*ok cleared then).
char *copyText(const char *text, bool *ok)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (!copy) {
        *ok = false;
        return nullptr;
    }
    memcpy(copy, text, n);
    return copy;
}

struct NewPolygonState {
    int lastLayer;
    bool layerSet;
};

// Makes the group's polygon from the ring: its corners are the ring's
// points that stay, from the best start corner on. False when it could not
// be made although it should be (memory, or the host refused it); true also
// when fewer than 3 corners stay and nothing is made.
bool addGroupPolygon(GlueMesh *m, VhMeshEditOp *edit, int start, int ring, int ringSize, NewPolygonState *st)
{
    if (!reserveWork(m, ringSize)) return false;
    int count = 0;
    int node = ring;
    for (int k = 0; k < ringSize; ++k, node = m->ring[node].next) {
        const GluePoint &p = m->points[m->ring[node].point];
        if (p.remove) continue;
        m->workPositions[count] = p.position;
        m->workNodes[count] = node;
        ++count;
    }
    if (count < 3) return true;

    const GluePolygon &s = m->polygons[start];
    const int layer = layerOf(m, s);
    if (!st->layerSet || layer != st->lastLayer) {
        edit->setLayer(edit->state, layer);
        st->lastLayer = layer;
        st->layerSet = true;
    }
    const int first = searchFineZeroIndexOfPoly_PtrList(m->workPositions, count, nullptr);
    for (int k = 0; k < count; ++k) {
        const GlueCorner &c = m->ring[m->workNodes[(first + k) % count]];
        m->workIds[k] = m->points[c.point].id;
        m->workSources[k] = m->polygons[c.polygon].id;
    }

    bool ok = true;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, s.id);
    char *surface = copyText(info ? info->surface : nullptr, &ok);
    char *smgp = copyText(edit->polyGetTag(edit->state, s.id, VH_PTAG_SMGP), &ok);
    VhPolygonID made = nullptr;
    if (ok) made = addCarriedPolygon(edit, carriedPolygonType(s.type, count), surface, smgp, count, m->workIds);
    free(surface);
    free(smgp);
    if (!made) return false;
    // Each corner's values come from the polygon it came from; every edge
    // weight is copied, as each corner starts the edge it started there.
    copyCornerValuesPerCorner(edit, &m->maps, m->workSources, m->workIds, made, m->workIds, count, nullptr);
    return true;
}

// Flags the polygons processed from index `from` of the processed list on
// as kept: their group stays as it was.
void keepGroup(GlueMesh *m, int from)
{
    for (int k = from; k < m->numProcessed; ++k) m->polygons[m->processed[k]].kept = 1;
}

// The polygons at a point that is not pinned (those of its edge chain, see
// GluePoint), in scan order, when there are exactly two; false otherwise.
bool twoPolygonsAt(const GlueMesh *m, int point, int *first, int *second)
{
    int found[3], n = 0;
    for (int e = m->points[point].firstEdge; e != kNoIndex && n < 3; e = nextEdgeAt(m->edges[e], point))
        for (int poly : {m->edges[e].first, m->edges[e].second}) {
            bool known = poly == kNoIndex;
            for (int k = 0; k < n && !known; ++k) known = found[k] == poly;
            if (!known && n < 3) found[n++] = poly;
        }
    if (n != 2) return false;
    *first = std::min(found[0], found[1]);
    *second = std::max(found[0], found[1]);
    return true;
}

// Whether a polygon at a point that is not pinned stays in place.
bool usedByKeptPolygon(const GlueMesh *m, int point)
{
    for (int e = m->points[point].firstEdge; e != kNoIndex; e = nextEdgeAt(m->edges[e], point)) {
        const GlueEdge &edge = m->edges[e];
        if (m->polygons[edge.first].kept || (edge.second != kNoIndex && m->polygons[edge.second].kept)) return true;
    }
    return false;
}

} // namespace

void walkSeams(GlueMesh *m)
{
    m->numSeamEdges = 0;
    // The edges between two collected polygons, in table order.
    m->numTouched = 0;
    for (int k = 0; k < m->numCollected; ++k) {
        const GluePolygon &poly = m->polygons[m->collected[k]];
        for (int i = 0; i < poly.numCorners; ++i) {
            const int e = polygonEdge(m, poly, i);
            if (e == kNoIndex || m->edges[e].second == kNoIndex) continue;
            if (!m->polygons[m->edges[e].first].collected || !m->polygons[m->edges[e].second].collected) continue;
            if (!appendInt(m->touched, m->numTouched, m->touchedCapacity, e)) return;
        }
    }
    m->numTouched = sortUnique(m->touched, m->numTouched);
    for (int k = 0; k < m->numTouched; ++k) {
        const int e = m->touched[k];
        const GlueEdge &edge = m->edges[e];
        if (edge.seam || !flagSeam(m, e)) continue;
        walkFrom(m, edge.a, edge.first, cornerIndexIn(m, e, edge.first, edge.a), edge.second,
                 cornerIndexIn(m, e, edge.second, edge.a));
        walkFrom(m, edge.b, edge.second, cornerIndexIn(m, e, edge.second, edge.b), edge.first,
                 cornerIndexIn(m, e, edge.first, edge.b));
    }
}

void markRemovedPoints(GlueMesh *m)
{
    m->numRemovedPoints = 0;
    for (int s = 0; s < m->numSeamEdges; ++s) {
        const GlueEdge &seam = m->edges[m->seamEdges[s]];
        for (int end : {seam.a, seam.b}) {
            GluePoint &p = m->points[end];
            if (p.remove || p.pinned) continue;
            int inner = 0, border = 0;
            for (int e = p.firstEdge; e != kNoIndex; e = nextEdgeAt(m->edges[e], end)) {
                const GlueEdge &edge = m->edges[e];
                if (edge.seam) continue;
                if (edge.second != kNoIndex)
                    ++inner;
                else
                    ++border;
            }
            bool remove;
            if (border > 0) {
                remove = false;
                int P1, P2;
                if (border == 2 && inner == 0 && twoPolygonsAt(m, end, &P1, &P2)) {
                    const int c1 = m->polygons[P1].numCorners;
                    const int c2 = m->polygons[P2].numCorners;
                    remove = (c1 == kBorderQuad && c2 <= kBorderQuad) || (c1 == kBorderTriangle && c2 == kBorderQuad);
                }
            } else {
                remove = inner == 0 || inner == kInnerEdgesThrough;
            }
            if (!remove) continue;
            if (!appendInt(m->removedPoints, m->numRemovedPoints, m->removedPointCapacity, end)) return;
            p.remove = 1;
        }
    }
}

bool glueCollected(GlueMesh *m, VhMeshEditOp *edit)
{
    m->numProcessed = 0;
    m->numPivots = 0;
    // A replaced polygon's corner ids and its pivot ids, side by side.
    if (!reservePivotIds(m, 2 * m->maxCorners)) return false;
    walkSeams(m);
    markRemovedPoints(m);

    // The polygons that may be processed: those on a seam edge and those at
    // a removed point, in table order, and the pivots of their layers.
    // Nothing is written before all of this is in hand.
    m->numTouched = 0;
    for (int k = 0; k < m->numSeamEdges; ++k) {
        const GlueEdge &e = m->edges[m->seamEdges[k]];
        if (!appendInt(m->touched, m->numTouched, m->touchedCapacity, e.first) ||
            !appendInt(m->touched, m->numTouched, m->touchedCapacity, e.second))
            return false;
    }
    for (int k = 0; k < m->numRemovedPoints; ++k) {
        const int point = m->removedPoints[k];
        for (int e = m->points[point].firstEdge; e != kNoIndex; e = nextEdgeAt(m->edges[e], point))
            for (int poly : {m->edges[e].first, m->edges[e].second})
                if (poly != kNoIndex && !appendInt(m->touched, m->numTouched, m->touchedCapacity, poly)) return false;
    }
    m->numTouched = sortUnique(m->touched, m->numTouched);
    for (int k = 0; k < m->numTouched; ++k)
        if (!pivotOfLayer(m, layerOf(m, m->polygons[m->touched[k]]))) return false;

    bool pending = false;
    NewPolygonState layerState = {0, false};
    for (int k = 0; k < m->numTouched; ++k) {
        const int start = m->touched[k];
        const GluePolygon &s = m->polygons[start];
        if (s.inconsistent || s.processed) continue;
        const GlueMesh::LayerPivot *layer = pivotOfLayer(m, layerOf(m, s));
        if (!layer || layer->pivot == kNoIndex) continue;
        if (!hasSeamEdge(m, s) && !hasMarkedCorner(m, s)) continue;

        const int from = m->numProcessed;
        bool ok = true;
        const int head = expandGroup(m, start, &ok);
        if (ok) {
            int ringSize = 0;
            const int ring = removeSpikes(m, head, &ringSize);
            ok = addGroupPolygon(m, edit, start, ring, ringSize, &layerState);
        }
        if (!ok) keepGroup(m, from);
        pending = true;
    }

    // The replaced polygons: cleared, collapsed onto their layer's pivot and
    // removed, in table order.
    std::sort(m->processed, m->processed + m->numProcessed);
    int lastLayer = 0;
    bool layerSet = false;
    VhPointID pivot = nullptr;
    VhPointID *corners = m->pivotIds, *scratch = m->pivotIds + m->maxCorners;
    for (int k = 0; k < m->numProcessed; ++k) {
        const GluePolygon &poly = m->polygons[m->processed[k]];
        if (poly.kept) continue;
        const int layer = layerOf(m, poly);
        if (!layerSet || layer != lastLayer) {
            edit->setLayer(edit->state, layer);
            const GlueMesh::LayerPivot *entry = pivotOfLayer(m, layer); // listed before any write
            pivot = entry && entry->pivot != kNoIndex ? m->points[entry->pivot].id : nullptr;
            lastLayer = layer;
            layerSet = true;
        }
        for (int i = 0; i < poly.numCorners; ++i) corners[i] = m->points[polygonCorner(m, poly, i)].id;
        if (!pivot) continue;
        clearPolygonValues(edit, &m->maps, poly.id, poly.numCorners, corners);
        collapseAndRemovePolygon(edit, poly.id, poly.numCorners, pivot, scratch);
    }

    // The freed points.
    for (int k = 0; k < m->numRemovedPoints; ++k) {
        const GluePoint &p = m->points[m->removedPoints[k]];
        if (!p.remove || usedByKeptPolygon(m, m->removedPoints[k])) continue;
        removePointIfUnused(edit, &m->passedOver, p.id);
    }
    return pending;
}

} // namespace bandglue_tool
