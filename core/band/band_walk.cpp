// The band walk: the band grown from its start element forward and
// backward, its closing or its tips found, and the outer control points of
// every rung.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/band/band.h"
#include "core/geom/geometry.h"
#include "core/geom/records.h"

namespace {

// Corners of a band quad.
constexpr int kQuadCorners = 4;
// The outer control point of a rung with one offset lies this many rung
// lengths beyond the rung's other end.
constexpr double kControlReach = 3.0;

// A zeroed element from the pool; null when memory runs out.
BeltElement *takeElement(BandMesh *m)
{
    BeltElementBlock *b = m->pool;
    while (b && b->used == b->capacity) b = b->next;
    if (!b) {
        const long capacity = m->pool ? grownCapacity(m->pool->capacity, m->pool->capacity + 1, kRecordIntLimit)
                                      : kBeltFirstBlockElements;
        b = static_cast<BeltElementBlock *>(calloc(1, sizeof(BeltElementBlock)));
        if (!b) return nullptr;
        b->elements = static_cast<BeltElement *>(malloc(sizeof(BeltElement) * (size_t)capacity));
        if (!b->elements) {
            free(b);
            return nullptr;
        }
        b->capacity = (int)capacity;
        b->next = m->pool;
        m->pool = b;
    }
    BeltElement *e = &b->elements[b->used++];
    memset(e, 0, sizeof *e);
    e->polygon = e->rungA = e->rungB = kBandNone;
    e->bEnd = e->bStart = e->aEnd = e->aStart = kBandNone;
    ++m->numElements;
    return e;
}

uint32_t cornerOf(const BandMesh *m, uint32_t poly, int i)
{
    const BeltPolygon &p = m->polygons[poly];
    return p.corners[((i % p.numCorners) + p.numCorners) % p.numCorners];
}

uint32_t edgeSlot(const BandMesh *m, uint32_t poly, int i)
{
    const BeltPolygon &p = m->polygons[poly];
    return p.edges[((i % p.numCorners) + p.numCorners) % p.numCorners];
}

bool isQuad(const BandMesh *m, uint32_t poly) { return m->polygons[poly].numCorners == kQuadCorners; }

// The polygon across edge e from poly and e's slot in it; kBandNone on a
// border or a missing edge.
uint32_t across(const BandMesh *m, uint32_t e, uint32_t poly, int *slot)
{
    if (e == kBandNone) return kBandNone;
    const BeltEdge &E = m->edges[e];
    if (E.second == kBandNone) return kBandNone;
    if (E.first != poly) {
        *slot = E.firstA;
        return E.first;
    }
    *slot = E.secondB;
    return E.second;
}

[[nodiscard]] bool setTip(BandMesh *m, BandTip *tip, uint32_t poly, int slot)
{
    tip->polygon = poly;
    tip->slot = slot;
    tip->points = static_cast<VhPointID *>(calloc((size_t)m->polygons[poly].numCorners + 2, sizeof(VhPointID)));
    return tip->points != nullptr;
}

// A polygon where the walk stops: a tip when it is no quad or (when the
// rule says so) selected. Answers 1 for a tip, 0 for a band quad.
int endsWalk(const BandMesh *m, uint32_t poly, const BandWalkRule *rule)
{
    return !isQuad(m, poly) || (rule->selectedStops && m->polygons[poly].selected);
}

// Outward offset at point q: the mean of its edges that leave the marked
// polygons, else the mean direction of its unmarked polygons away from it.
// False when it has neither.
bool outwardOffset(const BandMesh *m, uint32_t q, double out[3])
{
    const BeltPoint &Q = m->points[q];
    double sum[3] = {0, 0, 0};
    int n = 0;
    bool again = false;
    for (uint32_t e = Q.firstEdge; e != kBandNone; e = beltNextEdgeAt(m, e, q, again)) {
        const BeltEdge &E = m->edges[e];
        if (m->polygons[E.first].marked || (E.second != kBandNone && m->polygons[E.second].marked)) continue;
        const double *o = m->points[E.a == q ? E.b : E.a].pos;
        for (int k = 0; k < 3; ++k) sum[k] += o[k] - Q.pos[k];
        ++n;
    }
    if (n == 0) {
        for (uint32_t corner = Q.firstCorner; corner != kBandNone; corner = m->cornerNext[corner]) {
            const uint32_t poly = beltPolygonOfCorner(m, corner);
            const BeltPolygon &P = m->polygons[poly];
            if (P.marked) continue;
            const int c = (int)(corner - (uint32_t)(P.corners - m->cornerPoints));
            if (P.numCorners == 3) {
                const double *a = m->points[cornerOf(m, poly, c + 1)].pos;
                const double *b = m->points[cornerOf(m, poly, c + 2)].pos;
                for (int k = 0; k < 3; ++k) sum[k] += (a[k] + b[k]) * 0.5 - Q.pos[k];
            } else if (P.numCorners == kQuadCorners) {
                const double *o = m->points[cornerOf(m, poly, c + 2)].pos;
                for (int k = 0; k < 3; ++k) sum[k] += o[k] - Q.pos[k];
            } else {
                double mean[3] = {0, 0, 0};
                for (int j = 0; j < P.numCorners; ++j)
                    for (int k = 0; k < 3; ++k) mean[k] += m->points[P.corners[j]].pos[k];
                for (int k = 0; k < 3; ++k) sum[k] += 2.0 * (mean[k] / P.numCorners - Q.pos[k]);
            }
            ++n;
        }
    }
    if (n == 0) return false;
    for (int k = 0; k < 3; ++k) out[k] = sum[k] / n;
    return true;
}

void setMarked(BandMesh *m, uint32_t poly, unsigned char value)
{
    if (poly != kBandNone) m->polygons[poly].marked = value;
}

// End and start positions of the element's rung and its outer control
// points; the shortest rung so far.
void setControlPoints(BandMesh *m, BeltElement *e)
{
    const uint32_t before = e->polygon != kBandNone ? e->polygon : m->startTip.polygon;
    // The last rung of a closed band is its first: the quad after it is the
    // first band quad.
    const uint32_t after = e->next ? e->next->polygon : m->closed ? m->first->next->polygon : m->endTip.polygon;
    setMarked(m, before, 1);
    setMarked(m, after, 1);
    const double *s = m->points[e->bStart].pos, *en = m->points[e->bEnd].pos;
    for (int k = 0; k < 3; ++k) {
        e->endPos[k] = en[k];
        e->startPos[k] = s[k];
    }
    const double length = dist3D(en, s);
    if (length < m->shortestRung) m->shortestRung = length;
    double oe[3], os[3];
    const bool hasEnd = outwardOffset(m, e->bEnd, oe), hasStart = outwardOffset(m, e->bStart, os);
    for (int k = 0; k < 3; ++k) {
        if (hasEnd && hasStart) {
            e->beyondEnd[k] = en[k] + oe[k];
            e->beforeStart[k] = s[k] + os[k];
        } else if (hasEnd) {
            e->beyondEnd[k] = en[k] + oe[k];
            e->beforeStart[k] = en[k] + oe[k] + kControlReach * (s[k] - en[k]);
        } else if (hasStart) {
            e->beforeStart[k] = s[k] + os[k];
            e->beyondEnd[k] = s[k] + os[k] + kControlReach * (en[k] - s[k]);
        } else {
            e->beyondEnd[k] = 2.0 * en[k] - s[k];
            e->beforeStart[k] = 2.0 * s[k] - en[k];
        }
    }
    setMarked(m, before, 0);
    setMarked(m, after, 0);
}

void addToBand(BandMesh *m, BeltElement *e) { m->polygons[e->polygon].inBand = 1; }

// The band comes back across a quad it holds, through a side of that quad
// that the cut keeps whole: the outermost band quad `end`, whose rung leads
// there, leaves the band and becomes the tip at that end, so that the rung
// it shares with the band is the last one cut. `inner` is its neighbour in
// the band (the element before it at the band's end, after it at the
// start). False when memory runs out.
[[nodiscard]] bool endBefore(BandMesh *m, BeltElement *end, BeltElement *inner, BandTip *tip)
{
    int slot = 0;
    const uint32_t rung = tip == &m->endTip ? inner->rungB : inner->rungA;
    across(m, rung, inner->polygon, &slot);
    m->polygons[end->polygon].inBand = 0;
    --m->numElements;
    if (tip == &m->endTip) {
        inner->next = nullptr;
        m->last = inner;
    } else {
        m->first = inner;
    }
    return setTip(m, tip, end->polygon, slot);
}

} // namespace

void clearBand(BandMesh *mesh)
{
    for (BeltElement *e = mesh->first; e; e = e->next)
        if (e->polygon != kBandNone) mesh->polygons[e->polygon].inBand = 0;
    for (BeltElementBlock *b = mesh->pool; b; b = b->next) b->used = 0;
    free(mesh->startTip.points);
    free(mesh->endTip.points);
    mesh->first = mesh->last = nullptr;
    mesh->numElements = 0;
    mesh->closed = 0;
    mesh->startTip = {kBandNone, 0, nullptr};
    mesh->endTip = {kBandNone, 0, nullptr};
    mesh->startReplacement = mesh->endReplacement = nullptr;
    mesh->shortestRung = kBandNoRungLength;
}

bool walkBand(BandMesh *mesh, uint32_t quad, int q, const BandWalkRule *rule)
{
    BandMesh *m = mesh;
    clearBand(m);
    if (quad == kBandNone || (int)quad >= m->numPolygons || !isQuad(m, quad)) return false;

    BeltElement *start = takeElement(m);
    if (!start) return false;
    start->polygon = quad;
    start->aStart = cornerOf(m, quad, q);
    start->bStart = cornerOf(m, quad, q + 1);
    start->bEnd = cornerOf(m, quad, q + 2);
    start->aEnd = cornerOf(m, quad, q + 3);
    start->rungA = edgeSlot(m, quad, q + 3);
    start->rungB = edgeSlot(m, quad, q + 1);
    addToBand(m, start);
    m->first = m->last = start;

    // Forward, to the end tip, a border, round to the start, or back across
    // a quad the band holds.
    for (BeltElement *before = nullptr;;) {
        BeltElement *cur = m->last;
        int k = 0;
        const uint32_t n = across(m, cur->rungB, cur->polygon, &k);
        if (n == kBandNone) break;
        if (m->polygons[n].inBand) {
            if (!before || !endBefore(m, cur, before, &m->endTip)) goto failed;
            break;
        }
        if (endsWalk(m, n, rule)) {
            if (!setTip(m, &m->endTip, n, k)) goto failed;
            break;
        }
        BeltElement *e = takeElement(m);
        if (!e) goto failed;
        const int j = k + 1;
        e->polygon = n;
        e->rungA = cur->rungB;
        e->rungB = edgeSlot(m, n, j + 1);
        e->aEnd = cur->bEnd;
        e->aStart = cur->bStart;
        e->bEnd = cornerOf(m, n, j + 2);
        e->bStart = cornerOf(m, n, j + 1);
        addToBand(m, e);
        cur->next = e;
        m->last = e;
        before = cur;
        if (e->bStart == m->first->aStart && e->bEnd == m->first->aEnd) {
            m->closed = 1;
            break;
        }
    }

    // Backward, to the start tip, a border, or back across a quad the band
    // holds; a quad that ended the band forward is its start tip as well.
    while (!m->closed) {
        BeltElement *cur = m->first;
        int slot = 0;
        const uint32_t p = across(m, cur->rungA, cur->polygon, &slot);
        if (p == kBandNone) break;
        if (m->polygons[p].inBand) {
            if (!cur->next || !endBefore(m, cur, cur->next, &m->startTip)) goto failed;
            break;
        }
        if (endsWalk(m, p, rule) || p == m->endTip.polygon) {
            if (!setTip(m, &m->startTip, p, slot)) goto failed;
            break;
        }
        BeltElement *e = takeElement(m);
        if (!e) goto failed;
        e->polygon = p;
        e->rungA = edgeSlot(m, p, slot + 2);
        e->rungB = cur->rungA;
        e->aEnd = cornerOf(m, p, slot + 2);
        e->aStart = cornerOf(m, p, slot + 3);
        e->bEnd = cur->aEnd;
        e->bStart = cur->aStart;
        e->next = cur;
        addToBand(m, e);
        m->first = e;
    }

    {
        // The leading element carries the band's first rung.
        BeltElement *lead = takeElement(m);
        if (!lead) goto failed;
        lead->polygon = m->closed ? m->last->polygon : kBandNone;
        lead->rungB = m->first->rungA;
        lead->bEnd = m->first->aEnd;
        lead->bStart = m->first->aStart;
        lead->next = m->first;
        m->first = lead;
    }

    for (BeltElement *e = m->first; e; e = e->next) setControlPoints(m, e);
    return true;

failed:
    clearBand(m);
    return false;
}
