// VRK Grab's pick and brush weights: the point, line or polygon under the
// press, and the weights of the selected points around it, by straight
// distance (Global) or by the walk over the surface (Surface); with
// symmetry a second, mirrored pass, each point keeping both weights.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/surface_walk.h"
#include "core/geom/vec3.h"
#include "tools/brush/grab/grab.h"

namespace grab_tool {

namespace {

using vec::dot3;

bool isCornerOf(const GrabMesh *m, const GrabPolygon *f, const GrabPoint *p)
{
    for (int k = 0; k < f->numCorners; k++)
        if (cornerOf(m, f, k) == p) return true;
    return false;
}

// Sorted insertion of a point candidate: before the first one strictly
// farther; beyond the last of a full list it is dropped.
void offerCandidate(GrabMesh *m, GrabPoint *p, double distance, double depth)
{
    int at = 0;
    while (at < m->numCandidates && !(m->candidates[at].distance > distance)) at++;
    if (at >= kMaxPointCandidates) return;
    int last = m->numCandidates < kMaxPointCandidates ? m->numCandidates : kMaxPointCandidates - 1;
    for (int i = last; i > at; i--) m->candidates[i] = m->candidates[i - 1];
    m->candidates[at] = {p, distance, depth};
    if (m->numCandidates < kMaxPointCandidates) m->numCandidates++;
}

// Ring depth of the weighted points of the current pass: breadth-first
// searches over weighted neighbours (the corners facing a point across its
// quads, then its edge neighbours), each started from the nearest point no
// earlier search reached; the start counts as level 1. The points are
// sorted by distance once (of equal distances the earlier in the list
// first), so a new search starts without looking again at the points
// already reached.
int measureRingDepth(GrabMesh *m, GrabPoint **list, int count)
{
    GrabPointDetail *detail = m->details;
    for (int i = 0; i < count; i++) {
        detail[pointIndexOf(m, list[i])].level = 0;
        m->order[i] = list[i];
    }
    std::stable_sort(m->order, m->order + count, [detail, m](const GrabPoint *a, const GrabPoint *b) {
        return detail[a - m->points].distance < detail[b - m->points].distance;
    });
    const unsigned pass = m->pass;
    int depth = 0;
    auto reach = [&](GrabPoint *q, int level, int &tail) {
        if (!q->selected || q->pass != pass || detail[pointIndexOf(m, q)].level != 0) return;
        detail[pointIndexOf(m, q)].level = level;
        m->queue[tail++] = q;
    };
    for (int s = 0; s < count; s++) {
        GrabPoint *start = m->order[s];
        if (detail[pointIndexOf(m, start)].level != 0) continue;
        int head = 0, tail = 0;
        detail[pointIndexOf(m, start)].level = 1;
        m->queue[tail++] = start;
        while (head < tail) {
            GrabPoint *x = m->queue[head++];
            const int level = detail[pointIndexOf(m, x)].level;
            if (level > depth) depth = level;
            const unsigned char *corners = cornersOf(m, x);
            for (int i = 0; i < x->numPolygons; i++) {
                const GrabPolygon *f = polygonOf(m, x, i);
                int n = f->numCorners, c = corners[i];
                for (int k = 2; k < n - 1; k++) reach(cornerOf(m, f, (c + k) % n), level + 1, tail);
            }
            const GrabLinks links = linksOf(m, x);
            for (int i = 0; i < links.count; i++) reach(links.at[i].point, level + 1, tail);
        }
    }
    return depth;
}

// Global weights: every selected point nearer than R to the pick.
int weighGlobal(GrabMesh *m, const double at[3], GrabPoint **out, int *ringDepth)
{
    int count = 0;
    for (int i = 0; i < m->numSelected; i++) {
        GrabPoint *p = m->selected[i];
        double d = dist3D(p->pos, at);
        if (!(d < m->radius)) continue;
        GrabPointDetail *w = detailOf(m, p);
        w->distance = d;
        w->weight = evalFalloffCurve(m->curve, d / m->radiusFloor);
        p->pass = m->pass;
        out[count++] = p;
    }
    *ringDepth = measureRingDepth(m, out, count);
    return count;
}

// The weight walk over the points' detail records: the newest of equal
// keys first, the tool's falloff curve as the detour blend, hop counts,
// and every point taken from the frontier weighted. A point's walk fields
// are set when the pass's walk first reaches it.
struct GrabWalk {
    GrabMesh *m;
    GrabPoint **out;
    int count;

    GrabPoint *pointOf(const GrabPointDetail *x) const { return &m->points[x - m->details]; }
    // x's detail, with the walk fields of an unreached point when this
    // pass's walk has not reached it yet.
    GrabPointDetail *reach(GrabPoint *p) const
    {
        GrabPointDetail *x = detailOf(m, p);
        if (p->walkPass != m->pass) {
            p->walkPass = m->pass;
            x->pos = p->pos;
            x->open = 1;
            x->straightDist = x->pathDist = x->effectiveDist = x->key = kFarDistance;
            x->heapIndex = -1;
            x->hops = 0;
        }
        return x;
    }

    GrabPointDetail *takeNearest(GrabPointDetail **from)
    {
        GrabPointDetail *x = frontierPop<GrabPointDetail>(&m->frontier);
        if (x) *from = x->pred;
        return x;
    }
    void closed(GrabPointDetail *x)
    {
        GrabPoint *p = pointOf(x);
        x->open = 0;
        p->pass = m->pass;
        out[count++] = p;
    }
    // Corners facing x across its quads, then its edge neighbours; only
    // selected points are offered (no other is ever admitted).
    template <class F>
    void forEachCandidate(GrabPointDetail *x, F offer)
    {
        GrabPoint *p = pointOf(x);
        const unsigned char *corners = cornersOf(m, p);
        for (int i = 0; i < p->numPolygons; i++) {
            const GrabPolygon *f = polygonOf(m, p, i);
            int n = f->numCorners, c = corners[i];
            for (int k = 2; k < n - 1; k++) {
                GrabPoint *q = cornerOf(m, f, (c + k) % n);
                if (q->selected) offer(reach(q));
            }
        }
        const GrabLinks links = linksOf(m, p);
        for (int i = 0; i < links.count; i++)
            if (links.at[i].point->selected) offer(reach(links.at[i].point));
    }
    bool admit(const GrabPointDetail *z) const { return z->open; }
    const double *normalAt(const GrabPointDetail *x) const { return pointNormalOf(m, pointOf(x)); }
    double radius() const { return m->radius; }
    double blend(double k) const { return evalFalloffCurve(m->curve, 1.0 - k); }
    void improved(GrabPointDetail *z, GrabPointDetail *x, double key)
    {
        z->hops = x->hops + 1;
        queue(z, key);
    }
    void queue(GrabPointDetail *z, double key)
    {
        if (z->heapIndex >= 0)
            frontierLower(&m->frontier, z, key);
        else if (!frontierPush(&m->frontier, z, key))
            z->key = key; // out of memory: the point keeps its distance but is not walked on
    }
};

// A seed of the walk: reached from pred at distance d.
void seed(GrabWalk &walk, GrabPointDetail *p, GrabPointDetail *pred, double d)
{
    p->straightDist = p->pathDist = p->effectiveDist = d;
    p->offset[0] = d;
    p->offset[1] = 0.0;
    p->heading[0] = 1.0;
    p->heading[1] = 0.0;
    p->pred = pred;
    p->open = 0;
    p->hops = 1;
    walk.queue(p, d);
}

// Surface weights: the walk from the picked point, or from the hit through
// the selected corners of the hit polygon or line.
int weighSurface(GrabMesh *m, const PickResult &pick, GrabPoint **out, int *ringDepth)
{
    frontierClear(&m->frontier);
    GrabWalk walk{m, out, 0};
    const double R = m->radius;
    if (pick.point) {
        GrabPoint *p = pick.point;
        GrabPointDetail *x = walk.reach(p);
        x->straightDist = x->pathDist = x->effectiveDist = 0.0;
        x->offset[0] = x->offset[1] = 0.0;
        x->heading[0] = 1.0;
        x->heading[1] = 0.0;
        x->pred = x;
        x->hops = 1;
        walk.closed(x);
        walk.forEachCandidate(x, [&](GrabPointDetail *z) {
            GrabPoint *q = walk.pointOf(z);
            if (q == p) return;
            double d = dist3D(q->pos, p->pos);
            if (walkSeedAccepted(d, R, z->straightDist)) seed(walk, z, x, d);
        });
    } else {
        GrabPointDetail *hit = &m->hitRecord;
        vec::copy3(pick.position, m->hitPosition);
        hit->pos = m->hitPosition;
        const GrabPolygon *f = pick.polygon;
        for (int c = 0; c < f->numCorners; c++) {
            GrabPoint *q = cornerOf(m, f, c);
            if (!q->selected) continue;
            GrabPointDetail *z = walk.reach(q);
            double d = dist3D(q->pos, pick.position);
            if (walkSeedAccepted(d, R, z->straightDist)) seed(walk, z, hit, d);
        }
    }
    runUnfoldedWalk<GrabPointDetail>(walk);
    int depth = 0;
    for (int i = 0; i < walk.count; i++) {
        GrabPointDetail *x = detailOf(m, out[i]);
        double t = x->effectiveDist / m->radiusFloor;
        x->weight = evalFalloffCurve(m->curve, t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
        if (x->hops > depth) depth = x->hops;
    }
    *ringDepth = depth;
    return walk.count;
}

int weighPass(GrabMesh *m, const PickResult &pick, int falloffMode, GrabPoint **out, int *ringDepth)
{
    m->pass++;
    *ringDepth = 0;
    if (!pick.picked) return 0;
    return falloffMode == FALLOFF_GLOBAL ? weighGlobal(m, pick.position, out, ringDepth)
                                         : weighSurface(m, pick, out, ringDepth);
}

} // namespace

PickResult pickGrabTarget(GrabMesh *m, const double frame[12], int mirrored, const PickResult *firstPick)
{
    const double *U = frame, *V = frame + 3, *W = frame + 6, *c = frame + 9;
    PickResult result{};
    m->mirroredPass = mirrored;
    // A point's (U, V, depth) relative to the press, worked out where it is
    // read rather than kept for every point.
    auto viewOf = [U, V, W, c](const GrabPoint *p, double view[3]) {
        double d[3];
        vec::sub3(p->pos, c, d);
        view[0] = dot3(d, U);
        view[1] = dot3(d, V);
        view[2] = dot3(d, W);
    };

    // The polygon under the cursor, among those with a selected corner.
    double depth;
    double outlineViews[4][3];
    int best = pickOutlineOnRay(
        m->numFaces,
        [m, &viewOf, &outlineViews](int i, const double *view[]) {
            const GrabPolygon *f = m->faces[i];
            if (!f->selectedCorner) return 0;
            for (int k = 0; k < f->numCorners; k++) {
                viewOf(cornerOf(m, f, k), outlineViews[k]);
                view[k] = outlineViews[k];
            }
            return (int)f->numCorners;
        },
        mirrored != 0, m->firstPickDepth, &depth);
    GrabPolygon *hit = best >= 0 ? m->faces[best] : nullptr;
    double hitValue = 0.0, hitPos[3] = {0.0, 0.0, 0.0};
    if (hit) {
        hitValue = mirrored ? std::fabs(depth - m->firstPickDepth) : depth;
        for (int k = 0; k < 3; k++) hitPos[k] = c[k] + depth * W[k];
    }

    // The nearest line within r of the cursor on screen; it keeps its raw
    // depth in both passes.
    const double r = kPickPixels * m->pixelScale;
    GrabPolygon *line = nullptr;
    double lineDepth = 0.0, linePos[3] = {0.0, 0.0, 0.0}, nearest = r;
    for (int i = 0; i < m->numLines; i++) {
        GrabPolygon *f = m->lines[i];
        double a[3], b[3];
        viewOf(cornerOf(m, f, 0), a);
        viewOf(cornerOf(m, f, 1), b);
        if ((a[0] > r && b[0] > r) || (a[1] > r && b[1] > r) || (a[0] < -r && b[0] < -r) || (a[1] < -r && b[1] < -r))
            continue;
        double ab[2] = {b[0] - a[0], b[1] - a[1]}, e[2];
        double L = normalize2D2(ab, e);
        if (L == 0.0) continue;
        double toCursor[2] = {-a[0], -a[1]};
        double s = vec::dot2(e, toCursor);
        if (s <= 0.0 || s >= L) continue;
        double dist = std::fabs(vec::cross2(e, toCursor));
        if (dist > nearest) continue;
        nearest = dist;
        line = f;
        double t = s / L;
        lineDepth = a[2] + (b[2] - a[2]) * t;
        const double *A = cornerOf(m, f, 0)->pos, *B = cornerOf(m, f, 1)->pos;
        for (int k = 0; k < 3; k++) linePos[k] = A[k] + (B[k] - A[k]) * t;
    }
    if (line && (!hit || lineDepth < hitValue)) {
        hit = line;
        hitValue = lineDepth;
        vec::copy3(linePos, hitPos);
    }

    // Point candidates: the selected points within r of the cursor, nearest first.
    m->numCandidates = 0;
    for (int i = 0; i < m->numSelected; i++) {
        GrabPoint *p = m->selected[i];
        double v[3];
        viewOf(p, v);
        if (!(std::fabs(v[0]) <= r && std::fabs(v[1]) <= r)) continue;
        double dist = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        if (!(dist <= r)) continue;
        offerCandidate(m, p, dist, mirrored ? std::fabs(v[2] - m->firstPickDepth) : v[2]);
    }

    // A candidate wins over the hit when it is a corner of it or lies in
    // front of it; without a hit the nearest candidate wins.
    GrabPoint *point = nullptr;
    if (m->numCandidates > 0 && hit) {
        for (int i = 0; i < m->numCandidates && !point; i++) {
            const PointCandidate &cand = m->candidates[i];
            if (isCornerOf(m, hit, cand.point) || cand.depth < hitValue) point = cand.point;
        }
    } else if (m->numCandidates > 0) {
        point = m->candidates[0].point;
    }
    if (point) {
        result.point = point;
        vec::copy3(point->pos, result.position);
        result.picked = 1;
    } else if (hit) {
        result.polygon = hit;
        vec::copy3(hitPos, result.position);
        result.picked = 1;
    }

    // The mirrored pick counts only where it mirrors the first.
    if (mirrored && result.picked && firstPick && firstPick->picked) {
        bool same = result.point && result.point == firstPick->point;
        double mirror[3] = {-result.position[0], result.position[1], result.position[2]};
        double d = dist3D(mirror, firstPick->position);
        bool near = d <= kMirrorPickTolerance || (d <= m->radius && result.position[0] * firstPick->position[0] < 0.0);
        if (!same && !near) result = PickResult{};
    }
    return result;
}

int pickAndWeight(GrabMesh *m, const double frame[12], const double mirror[12], int symmetry, int falloffMode,
                  const FalloffCurve &curve, double radius, double pixelScale)
{
    m->curve = curve;
    m->radius = radius;
    m->radiusFloor = radius > kMinRadius ? radius : kMinRadius;
    m->pixelScale = pixelScale;
    m->numWeighted = 0;
    m->ringDepth = 0;
    m->symmetric = symmetry ? 1 : 0;
    m->firstPickDepth = 0.0;

    PickResult first = pickGrabTarget(m, frame, 0, nullptr);
    int depth1 = 0;
    int count = weighPass(m, first, falloffMode, m->weighted, &depth1);
    m->ringDepth = depth1;
    for (int i = 0; i < count; i++) {
        GrabPoint *p = m->weighted[i];
        GrabPointDetail *w = detailOf(m, p);
        p->state = kStateWeighted;
        w->weight1 = w->weight;
        w->weight2 = 0.0;
    }
    m->numWeighted = count;
    if (symmetry && count > 0) {
        double rel[3];
        vec::sub3(first.position, frame + 9, rel);
        m->firstPickDepth = dot3(rel, frame + 6);
        PickResult second = pickGrabTarget(m, mirror, 1, &first);
        int depth2 = 0;
        int count2 = weighPass(m, second, falloffMode, m->passList, &depth2);
        if (depth2 > m->ringDepth) m->ringDepth = depth2;
        // Both lists, each point once.
        for (int i = 0; i < count2; i++) {
            GrabPoint *p = m->passList[i];
            GrabPointDetail *w = detailOf(m, p);
            w->weight2 = w->weight;
            if (p->state & kStateWeighted) continue;
            w->weight1 = 0.0;
            p->state = kStateWeighted;
            m->weighted[m->numWeighted++] = p;
        }
        m->mirroredPass = 0;
    }

    // The weighted list in selected-list order: the order in which a build
    // writes them (the relaxation's points are merged in at each move).
    std::sort(m->weighted, m->weighted + m->numWeighted,
              [](const GrabPoint *a, const GrabPoint *b) { return a->listIndex < b->listIndex; });
    std::memcpy(m->writeList, m->weighted, sizeof(GrabPoint *) * m->numWeighted);
    for (int i = 0; i < m->numWeighted; i++) {
        const GrabPointDetail *w = detailOf(m, m->weighted[i]);
        m->weights[i] = {w->weight, w->weight1, w->weight2};
    }
    m->numWrite = m->numWeighted;
    return m->numWeighted;
}

} // namespace grab_tool
