// VRK Slide's moves: every active point slides over the unchanged start
// surface by the drag length times its weight. Projection mode carries a
// slide axis from the picked polygon to every point along its unfolding
// path, smooths the axes and walks each point across the polygons in 3-D,
// always perpendicular to its axis within the polygon it is in. A point
// that reaches an open border leaves the surface and goes on straight.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "tools/brush/slide/slide.h"
#include "tools/brush/slide/slide_chart.h"

namespace slide_tool {

void freeAxisArrays(SlideMesh *m)
{
    std::free(m->axes);
    std::free(m->axesScratch);
    std::free(m->axisNeighbourStart);
    std::free(m->axisNeighbours);
    std::free(m->axisFixed);
    m->axes = m->axesScratch = nullptr;
    m->axisNeighbourStart = m->axisNeighbours = nullptr;
    m->axisFixed = nullptr;
}

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

bool isFinite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

template <class T>
bool growList(T **&items, int &capacity, int needed)
{
    if (needed <= capacity) return true;
    int cap = capacity ? capacity * 2 : 64;
    while (cap < needed) cap *= 2;
    T **grown = (T **)std::realloc(items, sizeof(T *) * cap);
    if (!grown) return false;
    items = grown;
    capacity = cap;
    return true;
}

// ---------------------------------------------------------------------------
// Projection-mode walk of one point.
// ---------------------------------------------------------------------------

struct Walk {
    SlideMesh *m;
    SlidePoint *p;
    double P[3];        // current position of the walk
    double r;           // distance still to go
    const double *axis; // the point's slide axis
    long crossings;     // sides crossed so far (walkMayCross bounds them)
};

// A crossing of the motion line with a side from corner a to corner b.
struct Crossing {
    double X[3];
    double t;     // from corner a
    int a, b;     // corner indices
    double along; // (X - P) . motion
};

void motionIn(const double normal[3], const double axis[3], double out[3])
{
    cross3(normal, axis, out);
    normalize3D(out);
}

// The motion line through P along `motion` crosses the side a -> b when the
// across values of its ends lie on different sides of the line; an end
// exactly on the line counts with the ends on its positive side, so that a
// line through a corner crosses exactly one of the corner's two sides and
// the walk goes on past it.
bool crossSide(const Walk &w, const SlidePolygon *f, int a, int b, const double motion[3], Crossing *c)
{
    const double *pa = f->corners[a]->start, *pb = f->corners[b]->start;
    double da[3], db[3];
    sub3(pa, w.P, da);
    sub3(pb, w.P, db);
    double xa = dot3(da, w.axis), xb = dot3(db, w.axis);
    if ((xa < 0.0) == (xb < 0.0)) return false;
    double t = xa / (xa - xb);
    for (int k = 0; k < 3; k++) c->X[k] = pa[k] + (pb[k] - pa[k]) * t;
    double dx[3];
    sub3(c->X, w.P, dx);
    c->t = t;
    c->a = a;
    c->b = b;
    c->along = dot3(dx, motion);
    return true;
}

// Moves P by the distance left towards X and ends the walk there.
void moveTowards(Walk &w, const double X[3], double D)
{
    for (int k = 0; k < 3; k++) w.P[k] += (X[k] - w.P[k]) * (w.r / D);
    w.r = 0.0;
}

enum StepResult { kNoCrossing, kEnded, kCrossed };

// Half h of a quad: (c0, c1, c2) or (c2, c3, c0); its outer sides are 2h
// and 2h + 1.
const double *halfNormal(const SlidePolygon *f, int h) { return f->triNormal[h]; }

// Tries the outer sides `sides` (count of them) of a half or a triangle with
// normal n; along must be >= 0, or > 0 when `strict`.
bool trySides(const Walk &w, const SlidePolygon *f, const int *sides, int count, const double n[3], bool strict,
              Crossing *x)
{
    double motion[3];
    motionIn(n, w.axis, motion);
    for (int i = 0; i < count; i++) {
        int s = sides[i];
        if (!crossSide(w, f, s, (s + 1) % f->numCorners, motion, x)) continue;
        if (strict ? x->along > 0.0 : x->along >= 0.0) {
            x->a = s;
            return true;
        }
    }
    return false;
}

// Crosses a quad's diagonal from half h into the other half, then tries the
// other half's outer sides in order. The diagonal's crossing is taken as it
// is; when the distance left ends before it, the walk ends inside the quad.
StepResult crossDiagonal(Walk &w, SlidePolygon *f, int h, Crossing *x)
{
    double motion[3];
    motionIn(halfNormal(f, h), w.axis, motion);
    Crossing d;
    if (!crossSide(w, f, 0, 2, motion, &d) || !(d.along >= 0.0)) return kNoCrossing;
    double D = dist3D(d.X, w.P);
    w.p->onPolygon = f;
    copy3(f->normal, w.p->surfNormal);
    if (D > w.r) {
        moveTowards(w, d.X, D);
        return kEnded;
    }
    copy3(d.X, w.P);
    w.r -= D;
    if (!walkMayCross(w.m, ++w.crossings)) return kEnded;
    int other = 1 - h;
    int sides[2] = {2 * other, 2 * other + 1};
    if (trySides(w, f, sides, 2, halfNormal(f, other), false, x)) return kCrossed;
    return kEnded;
}

// Start of the walk from the point's corner c of polygon f.
StepResult startIn(Walk &w, SlidePolygon *f, int c, Crossing *x)
{
    if (f->numCorners == 3) {
        int side = (c + 1) % 3;
        return trySides(w, f, &side, 1, f->normal, false, x) ? kCrossed : kNoCrossing;
    }
    if ((c & 1) == 0) {
        // On the diagonal: the half of c, c + 1, c + 2, then the other one.
        int h = c == 0 ? 0 : 1;
        int first = (c + 1) % 4, second = (c + 2) % 4;
        if (trySides(w, f, &first, 1, halfNormal(f, h), false, x)) return kCrossed;
        if (trySides(w, f, &second, 1, halfNormal(f, 1 - h), false, x)) return kCrossed;
        return kNoCrossing;
    }
    return crossDiagonal(w, f, c == 1 ? 0 : 1, x);
}

// The walk entered polygon f through side `entry`.
StepResult continueIn(Walk &w, SlidePolygon *f, int entry, Crossing *x)
{
    if (f->numCorners == 3) {
        int sides[2] = {(entry + 1) % 3, (entry + 2) % 3};
        return trySides(w, f, sides, 2, f->normal, true, x) ? kCrossed : kEnded;
    }
    int h = entry < 2 ? 0 : 1;
    int otherOuter = entry ^ 1;
    if (trySides(w, f, &otherOuter, 1, halfNormal(f, h), false, x)) return kCrossed;
    StepResult r = crossDiagonal(w, f, h, x);
    return r == kNoCrossing ? kEnded : r;
}

// Crosses the outer side x of polygon f. Answers the polygon on its other
// side (entered through *entry) when the walk goes on there, else null (the
// walk ended in f or left the surface).
SlidePolygon *crossOuterSide(Walk &w, SlidePolygon *f, const Crossing &x, int *entry)
{
    SlidePoint *p = w.p;
    const double *pa = f->corners[x.a]->start, *pb = f->corners[x.b]->start;
    SlideEdge *e = sideEdge(w.m, f, x.a);
    double dir[3];
    if (e) {
        double s = e->p1 == f->corners[x.a] ? 1.0 : -1.0;
        for (int k = 0; k < 3; k++) dir[k] = s * e->dir[k];
    } else {
        vect3D(pa, pb, dir);
    }
    double X[3];
    copy3(x.X, X);
    double ax[3], bx[3];
    sub3(X, pa, ax);
    sub3(pb, X, bx);
    if (dot3(ax, dir) < kSideMargin) {
        for (int k = 0; k < 3; k++) X[k] = pa[k] + kSideMargin * dir[k];
    } else if (dot3(bx, dir) < kSideMargin) {
        for (int k = 0; k < 3; k++) X[k] = pb[k] - kSideMargin * dir[k];
    }
    p->onPolygon = f;
    copy3(f->normal, p->surfNormal);
    double D = dist3D(X, w.P);
    if (D > w.r) {
        moveTowards(w, X, D);
        return nullptr;
    }
    SlidePolygon *next = e ? (e->poly1 == f ? e->poly2 : e->poly1) : nullptr;
    copy3(X, w.P);
    w.r -= D;
    if (next && next != f) {
        *entry = sideOfEdge(e, next);
        if (*entry >= 0) return next;
    }
    // An open border or an empty side: off the surface, straight on along
    // the tangent there.
    expandPoint(w.m, f->corners[x.a]);
    expandPoint(w.m, f->corners[x.b]);
    const double *na = f->corners[x.a]->normal, *nb = f->corners[x.b]->normal;
    double n[3];
    for (int k = 0; k < 3; k++) n[k] = na[k] + (nb[k] - na[k]) * x.t;
    normalize3D(n);
    copy3(n, p->surfNormal);
    double motion[3];
    motionIn(n, w.axis, motion);
    for (int k = 0; k < 3; k++) w.P[k] += w.r * motion[k];
    w.r = 0.0;
    p->onPolygon = nullptr;
    return nullptr;
}

} // namespace

void pntTraceOnSurface(SlideMesh *m, SlidePoint *p, double distance)
{
    Walk w;
    w.m = m;
    w.p = p;
    copy3(p->pos, w.P);
    w.r = distance;
    w.axis = p->axis;
    w.crossings = 0;
    p->onPolygon = nullptr;

    Crossing x;
    SlidePolygon *f = nullptr;
    StepResult r = kNoCrossing;
    for (int i = 0; i < p->numPolygons && r == kNoCrossing; i++) {
        f = p->polygons[i];
        r = startIn(w, f, p->corners[i], &x);
    }
    if (r == kNoCrossing) {
        // No polygon leads away from the point: straight on along the
        // tangent of its normal.
        copy3(p->normal, p->surfNormal);
        double motion[3];
        motionIn(p->normal, w.axis, motion);
        for (int k = 0; k < 3; k++) w.P[k] += w.r * motion[k];
        p->onPolygon = nullptr;
    }
    while (r == kCrossed) {
        if (!walkMayCross(m, ++w.crossings)) break;
        int entry = 0;
        SlidePolygon *next = crossOuterSide(w, f, x, &entry);
        if (!next) break;
        f = next;
        r = continueIn(w, f, entry, &x);
    }
    copy3(w.P, p->pos);
}

void touchPoint(SlideMesh *m, SlidePoint *p)
{
    if (p->moveStamp == m->moveStamp) return;
    if (!growList(m->touched, m->capTouched, m->numTouched + 1)) return;
    p->moveStamp = m->moveStamp;
    m->touched[m->numTouched++] = p;
}

void resetMovedPoints(SlideMesh *m)
{
    for (int i = 0; i < m->numTouched; i++) {
        SlidePoint *p = m->touched[i];
        copy3(p->start, p->pos);
        copy3(p->normal, p->surfNormal);
        p->active &= kActiveWeighted;
        p->onPolygon = nullptr;
    }
    m->numTouched = 0;
    m->numRelaxed = 0;
    m->moveStamp++;
}

namespace {

// The active points whose axes each active point takes in when the axes are
// smoothed: its active linked points, then the active corners of its
// polygons of more than three corners that are not next to it. Border
// points keep their axes.
bool buildAxisNeighbours(SlideMesh *m)
{
    const int n = m->numActive;
    int i = 0;
    long total = 0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive, i++) {
        p->activeIndex = i;
        total += p->numLinks;
        for (int k = 0; k < p->numPolygons; k++)
            if (p->polygons[k]->numCorners > 3) total += p->polygons[k]->numCorners - 3;
    }
    const size_t rows = n > 0 ? n : 1;
    m->axes = (double(*)[3])std::malloc(sizeof(double[3]) * rows);
    m->axesScratch = (double(*)[3])std::malloc(sizeof(double[3]) * rows);
    m->axisNeighbourStart = (int *)std::malloc(sizeof(int) * (rows + 1));
    m->axisNeighbours = (int *)std::malloc(sizeof(int) * (total > 0 ? total : 1));
    m->axisFixed = (unsigned char *)std::malloc(rows);
    if (!m->axes || !m->axesScratch || !m->axisNeighbourStart || !m->axisNeighbours || !m->axisFixed) {
        freeAxisArrays(m);
        return false;
    }
    int at = 0;
    i = 0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive, i++) {
        m->axisNeighbourStart[i] = at;
        m->axisFixed[i] = p->border ? 1 : 0;
        if (p->border) continue;
        for (int k = 0; k < p->numLinks; k++)
            if (p->links[k]->active & kActiveWeighted) m->axisNeighbours[at++] = p->links[k]->activeIndex;
        for (int k = 0; k < p->numPolygons; k++) {
            const SlidePolygon *g = p->polygons[k];
            int cn = g->numCorners, c = p->corners[k];
            for (int j = 2; j < cn - 1; j++) {
                const SlidePoint *q = g->corners[(c + j) % cn];
                if (q->active & kActiveWeighted) m->axisNeighbours[at++] = q->activeIndex;
            }
        }
    }
    m->axisNeighbourStart[n] = at;
    return true;
}

// Slide axes: the drag's 2-D axis in the picked polygon, carried to every
// active point as its unfolding carried the 2-D directions, then smoothed.
void computeSlideAxes(SlideMesh *m, const SlideMoveParams &params)
{
    const SlidePolygon *f = m->picked;
    double motion[3];
    motionIn(f->normal, params.dragAxis, motion);
    double uv[2] = {dot3(motion, f->U), dot3(motion, f->V)};
    normalize2D2(uv, uv);
    const double e0 = -uv[1], e1 = uv[0];
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) {
        double d[3], s[3], fw[3];
        if (p->pred == &m->hitRecord && dist3D(p->start, p->pred->start) < kGeomZero) {
            // A point at the hit has no arrival direction to carry the
            // drag's axis along: it takes the drag axis itself, so that in
            // any polygon it starts in it moves along the drag as seen.
            copy3(params.dragAxis, p->axis);
            continue;
        }
        sub3(p->start, p->pred->start, d);
        cross3(p->normal, d, s);
        normalize3D(s);
        cross3(s, p->normal, fw);
        double a = p->unfoldDir[0], b = p->unfoldDir[1];
        double F = e0 * a + e1 * b, G = e0 * b - e1 * a;
        for (int k = 0; k < 3; k++) p->axis[k] = F * fw[k] + G * s[k];
    }
    if (!m->axes && !buildAxisNeighbours(m)) return;
    // The smoothing runs on compact arrays; each point adds its own axis,
    // then its neighbours' in their order, as on the records.
    double(*axis)[3] = m->axes, (*scratch)[3] = m->axesScratch;
    int i = 0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive, i++) copy3(p->axis, axis[i]);
    const int n = m->numActive;
    const int *start = m->axisNeighbourStart, *items = m->axisNeighbours;
    const unsigned char *fixed = m->axisFixed;
    for (int pass = 0; pass < m->directionPasses; pass++) {
        std::memcpy(scratch, axis, sizeof(double[3]) * n);
        for (int k = 0; k < n; k++) {
            if (fixed[k]) continue;
            double sum[3];
            copy3(scratch[k], sum);
            for (int j = start[k]; j < start[k + 1]; j++)
                for (int c = 0; c < 3; c++) sum[c] += scratch[items[j]][c];
            normalize3D(sum);
            copy3(sum, axis[k]);
        }
    }
    i = 0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive, i++) copy3(axis[i], p->axis);
}

// Lifts a point that ended inside a polygon onto the smooth surface.
void liftPoint(SlideMesh *m, SlidePoint *p)
{
    SlidePolygon *f = p->onPolygon;
    if (!f) return;
    // The lift reads the polygon's sides and its corners' normals.
    expandCorners(m, f);
    double P[3], n[3];
    copy3(p->pos, P);
    if (f->numCorners == 3)
        getInfluenceOnTri(f, P, n);
    else
        getInfluenceOnQuad(f, P, n);
    if (!isFinite3(P)) return;
    copy3(P, p->pos);
    if (isFinite3(n)) copy3(n, p->surfNormal);
}

} // namespace

void slideActivePoints(SlideMesh *m, const SlideMoveParams &params)
{
    if (!m->activeHead || !(params.dragLength > kMinDrag)) return;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) touchPoint(m, p);
    if (m->chart)
        slideInChart(m, params);
    else
        computeSlideAxes(m, params);
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) {
        if (m->chart)
            pntTraceOnSurfaceInUVSpace(m, p, params.dragLength * p->weight);
        else
            pntTraceOnSurface(m, p, params.dragLength * p->weight);
        if (params.smoothSliding) liftPoint(m, p);
        // A position that is not finite is never kept.
        if (!isFinite3(p->pos)) {
            copy3(p->start, p->pos);
            p->onPolygon = nullptr;
        }
    }
    if (params.makeWrinkles) relaxMeshDistortion3D(m, params);
}

void writeStrokeMesh(SlideMesh *m, VhMeshEditOp *edit)
{
    // Points the relaxation moved besides the active ones, in list order,
    // merged with the active points.
    int extra = 0;
    for (int i = 0; i < m->numRelaxed; i++)
        if (!(m->relaxed[i]->active & kActiveWeighted)) m->relaxed[extra++] = m->relaxed[i];
    for (int k = 0; k < extra; k++) pointRank(m, m->relaxed[k]);
    auto byList = [](const SlidePoint *a, const SlidePoint *b) { return a->rank < b->rank; };
    std::sort(m->relaxed, m->relaxed + extra, byList);
    int lastLayer = 0;
    bool first = true;
    int i = 0, j = 0;
    while (i < m->numActive || j < extra) {
        SlidePoint *p;
        if (j >= extra || (i < m->numActive && m->writeList[i]->rank < m->relaxed[j]->rank))
            p = m->writeList[i++];
        else
            p = m->relaxed[j++];
        if (!isFinite3(p->pos)) continue;
        if (first || p->layer != lastLayer) {
            edit->setLayer(edit->state, p->layer);
            lastLayer = p->layer;
            first = false;
        }
        edit->pointMove(edit->state, p->id, p->pos);
    }
    m->numRelaxed = extra;
}

} // namespace slide_tool
