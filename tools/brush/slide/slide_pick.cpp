// VRK Slide's pick and brush weights: the polygon under the click, then a
// best-first walk from the hit over the selected points within the radius
// that unfolds the surface around the hit and gives every point it reaches
// a distance, a weight, an unfolded direction and a ring index.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geom/geometry.h"
#include "core/geom/surface_walk.h"
#include "core/geom/vec3.h"
#include "tools/brush/slide/slide.h"

namespace slide_tool {

namespace {

// The polygon under the click: the nearest (smallest depth; of equal depths
// the later) among the polygons with a selected corner that the ray passes
// through. Only the host polygons the collection found on both sides of the
// scanline (or on it) can be crossed; they are taken in polygon-list order.
void pickPolygon(SlideMesh *m)
{
    for (int i = 0; i < m->numCandidates; i++) {
        const int h = m->candidates[i];
        if (!makePieces(m, h)) break;
        for (int k = m->hostPolygons[h].firstPiece; k < m->numPolygons && m->polygons[k].host == h; k++) {
            SlidePolygon *f = &m->polygons[k];
            if (f->removed || !f->selectedCorner) continue;
            // Polygons wholly on one side of the scanline cannot be hit.
            bool below = true, above = true;
            const double *view[4];
            for (int c = 0; c < f->numCorners; c++) {
                view[c] = f->corners[c]->view;
                below = below && view[c][1] < 0.0;
                above = above && view[c][1] > 0.0;
            }
            if (below || above) continue;
            double z;
            if (!outlineRayDepth(view, f->numCorners, &z)) continue;
            if (z <= m->hitDepth) {
                m->hitDepth = z;
                m->picked = f;
            }
        }
    }
    for (int k = 0; k < 3; k++) m->hit[k] = m->click[k] + m->hitDepth * m->W[k];
}

// Offers s a path through n, which was reached from n->pred.
void testDistanceLinked2Pnts(SlideMesh *m, SlidePoint *n, SlidePoint *s)
{
    UnfoldedPath c;
    unfoldPathStep(n->pred->pos, n->pos, n->normal, s->pos, n->unfoldDir, n->unfold, n->path, &c);
    const FalloffCurve &curve = m->curve;
    double key = unfoldedPathKey(c.straight, c.path, [&curve](double k) { return evalFalloffCurve(curve, 1.0 - k); });
    if (key > m->radius) return;
    if (unfoldedPathRejected(key, c.path, c.straight, s->key, s->path, s->straight)) return;
    s->straight = c.straight;
    s->path = c.path;
    s->unfold[0] = c.offset[0];
    s->unfold[1] = c.offset[1];
    s->unfoldDir[0] = c.heading[0];
    s->unfoldDir[1] = c.heading[1];
    s->pred = n;
    s->ring = n->ring + 1;
    if (s->heapIndex >= 0)
        frontierLower(&m->frontier, s, key);
    else if (!frontierPush(&m->frontier, s, key, m->numPoints / 8 + 16))
        s->key = key; // out of memory: the point keeps its values but is not walked on
}

void offerPath(SlideMesh *m, SlidePoint *n, SlidePoint *s)
{
    if (!s->selected || !s->unreached || s == n->pred) return;
    testDistanceLinked2Pnts(m, n, s);
}

void walkFromHit(SlideMesh *m)
{
    // Points are made in this state; a walk again on the same records
    // puts the ones made so far back in it.
    for (int i = 0; m->walked && i < m->numPoints; i++) {
        SlidePoint *p = &m->points[i];
        p->straight = p->path = p->key = kFarDistance;
        p->heapIndex = -1;
        p->ring = 0;
        p->unreached = p->selected;
    }
    m->walked = 1;
    frontierClear(&m->frontier);
    m->largestRing = 0;
    SlidePoint *hit = &m->hitRecord;
    for (int k = 0; k < 3; k++) hit->pos[k] = hit->start[k] = m->hit[k];

    const SlidePolygon *f = m->picked;
    for (int c = 0; c < f->numCorners; c++) {
        SlidePoint *p = f->corners[c];
        if (!p->selected) continue;
        double d = dist3D(p->pos, m->hit);
        if (!(d <= m->radius) || !(d < p->straight)) continue;
        p->straight = p->path = d;
        p->unreached = 0;
        p->pred = hit;
        double rel[3] = {p->pos[0] - m->hit[0], p->pos[1] - m->hit[1], p->pos[2] - m->hit[2]};
        double dir[2] = {vec::dot3(rel, f->U), vec::dot3(rel, f->V)};
        normalize2D2(dir, p->unfoldDir);
        p->unfold[0] = d * p->unfoldDir[0];
        p->unfold[1] = d * p->unfoldDir[1];
        p->ring = 1;
        if (p->heapIndex >= 0)
            frontierLower(&m->frontier, p, d);
        else if (!frontierPush(&m->frontier, p, d, m->numPoints / 8 + 16))
            p->key = d;
    }

    while (SlidePoint *n = frontierPop<SlidePoint>(&m->frontier)) {
        if (!expandPoint(m, n)) break;
        n->unreached = 0;
        n->active |= kActiveWeighted;
        n->nextActive = m->activeHead;
        m->activeHead = n;
        m->numActive++;
        for (int i = 0; i < n->numPolygons; i++) {
            SlidePolygon *g = n->polygons[i];
            g->queued = 1;
            int cn = g->numCorners, c = n->corners[i];
            for (int k = 2; k < cn - 1; k++) offerPath(m, n, g->corners[(c + k) % cn]);
        }
        for (int i = 0; i < n->numLinks; i++) offerPath(m, n, n->links[i]);
    }
}

} // namespace

int pickAndWeight(SlideMesh *m, const FalloffCurve &curve, double radius)
{
    m->curve = curve;
    m->radius = radius;
    m->radiusFloor = radius > kMinRadius ? radius : kMinRadius;
    m->picked = nullptr;
    m->hitDepth = kFarDistance;
    m->activeHead = nullptr;
    m->numActive = 0;
    pickPolygon(m);
    if (!m->picked) return 0;
    walkFromHit(m);

    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) {
        double t = p->key / m->radiusFloor;
        p->weight = evalFalloffCurve(curve, t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
        if (p->ring > m->largestRing) m->largestRing = p->ring;
    }
    double passes = std::trunc(kDirectionPassesPerRing * m->largestRing);
    m->directionPasses = passes < 0 ? 0 : (passes > kMaxDirectionPasses ? kMaxDirectionPasses : (int)passes);

    // The points a build writes, in selected-list order.
    std::free(m->writeList);
    m->writeList = (SlidePoint **)std::malloc(sizeof(SlidePoint *) * (m->numActive > 0 ? m->numActive : 1));
    if (!m->writeList) return 0;
    int k = 0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) m->writeList[k++] = p;
    for (int i = 0; i < k; i++) pointRank(m, m->writeList[i]);
    std::sort(m->writeList, m->writeList + k,
              [](const SlidePoint *a, const SlidePoint *b) { return a->rank < b->rank; });
    return m->numActive;
}

} // namespace slide_tool
