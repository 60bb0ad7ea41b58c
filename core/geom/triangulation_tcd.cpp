// Polygon triangulation workspace: loading and orientation, ear clipping,
// diagonal flips, quad pairing and the quad diagonal choice.
#include "core/geom/triangulation_tcd.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "core/geom/portable_math.h"

namespace {

using vec::dot2;

constexpr double kHalfPi = 1.57079632679489661923;
// Flips allowed before the flip queue is abandoned: a guard against a flip
// sequence that would cycle. The allowance is the number of corner pairs
// (every possible diagonal once) plus a margin; sequences that end on their
// own use far fewer (about n^2 / 170 on a 10,000-corner wavy circle).
constexpr long long kFlipsExtra = 1024;

// (b - a) x2 (c - a): negative when a, b, c turn clockwise.
inline double turn2D(const double a[2], const double b[2], const double c[2])
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Bounding box of a, b, c grown by the inside margin.
struct EarBox {
    double lo[2], hi[2];
};

inline EarBox earBox(const double a[2], const double b[2], const double c[2])
{
    EarBox box;
    for (int k = 0; k < 2; ++k) {
        double lo = a[k], hi = a[k];
        if (b[k] < lo) lo = b[k];
        if (b[k] > hi) hi = b[k];
        if (c[k] < lo) lo = c[k];
        if (c[k] > hi) hi = c[k];
        box.lo[k] = lo - kEarInsideMargin;
        box.hi[k] = hi + kEarInsideMargin;
    }
    return box;
}

// 1 when q is on the inner (right) side of a -> b or within the margin of
// its line.
inline int isOnInnerSide(const double a[2], const double b[2], const double q[2])
{
    double ex = b[0] - a[0], ey = b[1] - a[1];
    double d = ex * (q[1] - a[1]) - ey * (q[0] - a[0]);
    if (d <= 0.0) return 1;
    return d <= kEarInsideMargin * std::sqrt(ex * ex + ey * ey);
}

inline int isBlockedInBox(const double q[2], const EarBox &box, const double a[2], const double b[2], const double c[2])
{
    if (q[0] < box.lo[0] || q[0] > box.hi[0] || q[1] < box.lo[1] || q[1] > box.hi[1]) return 0;
    if (isEqual2DPositions(q, a) || isEqual2DPositions(q, b) || isEqual2DPositions(q, c)) return 0;
    return isOnInnerSide(a, b, q) && isOnInnerSide(b, c, q) && isOnInnerSide(c, a, q);
}

// Cell of coordinate x along one grid axis; monotone in x, NaN gives 0.
inline int gridCell(double x, double min, double scale, int cells)
{
    double t = (x - min) * scale;
    if (!(t > 0.0)) return 0;
    if (t >= (double)cells) return cells - 1;
    return (int)t;
}

// Frees *p and allocates room for n elements of size bytes when n exceeds
// *cap, growing at least twofold. Contents are not kept. 0 on failure
// (*p null, *cap 0).
int growBuffer(void **p, int *cap, int n, std::size_t size)
{
    if (n <= *cap && *p) return 1;
    long want = grownCapacity(*cap, n, kMaxTriangulationCorners * 3L);
    std::free(*p);
    *p = std::malloc((std::size_t)want * size);
    *cap = *p ? (int)want : 0;
    return *p != nullptr;
}

void emptyWorkspace(TCDTriangulationData *w)
{
    w->count = 0;
    w->ringCount = 0;
    w->ringHead = w->ringTail = nullptr;
    w->trigonHead = nullptr;
    w->trigonCount = 0;
    w->edgeHead = nullptr;
    w->edgeCount = 0;
    w->result = 0;
    w->paired = 0;
    w->grid.count = 0;
}

void freeWorkspaceArrays(TCDTriangulationData *w)
{
    std::free(w->vertices);
    std::free(w->trigons);
    std::free(w->edges);
    w->vertices = nullptr;
    w->trigons = nullptr;
    w->edges = nullptr;
    w->capacity = 0;
}

// Makes room for an n-corner polygon: n vertices, n - 2 trigons and 3n - 6
// edges. Grows at least twofold and never shrinks.
int reserveWorkspace(TCDTriangulationData *w, int n)
{
    if (n <= w->capacity && w->vertices) return 1;
    long cap = grownCapacity(w->capacity, n, kMaxTriangulationCorners);
    freeWorkspaceArrays(w);
    w->vertices = (TCDVertex *)std::malloc((std::size_t)cap * sizeof(TCDVertex));
    w->trigons = (TCDTrigon *)std::malloc((std::size_t)(cap - 2) * sizeof(TCDTrigon));
    w->edges = (TCDEdge *)std::malloc((std::size_t)(3 * cap - 6) * sizeof(TCDEdge));
    if (!w->vertices || !w->trigons || !w->edges) {
        freeWorkspaceArrays(w);
        return 0;
    }
    w->capacity = (int)cap;
    return 1;
}

// Fills the vertices (their uv already set by the caller), the ring, the
// outline edges and the orientation.
void linkLoadedRing(TCDTriangulationData *w, int n)
{
    TCDVertex *v = w->vertices;
    TCDEdge *e = w->edges;
    for (int i = 0; i < n; ++i) {
        v[i].next = &v[i + 1 < n ? i + 1 : 0];
        v[i].prev = &v[i > 0 ? i - 1 : n - 1];
        v[i].inRing = 1;
        v[i].edge = &e[i];
        TCDEdge *ed = &e[i];
        std::memset(ed, 0, sizeof(*ed));
        ed->start = &v[i];
        ed->end = v[i].next;
        vect2D(ed->start->uv, ed->end->uv, ed->dir);
        ed->score = kPairNoScore;
        ed->next = i + 1 < n ? &e[i + 1] : nullptr;
    }
    w->count = n;
    w->ringCount = n;
    w->ringHead = &v[0];
    w->ringTail = &v[n - 1];
    w->edgeHead = &e[0];
    w->edgeCount = n;
    w->trigonHead = nullptr;
    w->trigonCount = 0;
    w->result = -1;
    w->paired = 0;
    w->grid.count = 0;

    double sum = sumRingTurning2D(n, [e](int i, double out[2]) {
        out[0] = e[i].dir[0];
        out[1] = e[i].dir[1];
    });
    if (sum < 0.0) {
        for (int i = 0; i < n; ++i) {
            v[i].uv[0] = -v[i].uv[0];
            e[i].dir[0] = -e[i].dir[0];
        }
    }
}

inline int isFinite2D(const double uv[2]) { return std::isfinite(uv[0]) && std::isfinite(uv[1]); }

// Records on edge e that trigon t uses it from corner k to corner k + 1.
// Slot 0 belongs to the trigon that runs the edge start -> end.
void attachEdge(TCDEdge *e, TCDTrigon *t, int k)
{
    int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    int slot = (e->start == t->corner[k]) ? 0 : 1;
    e->trigon[slot] = t;
    e->cornerPos[slot][0] = slot == 0 ? k : k1;
    e->cornerPos[slot][1] = slot == 0 ? k1 : k;
    e->cornerPos[slot][2] = k2;
    t->edge[k] = e;
}

void addTrigon(TCDTriangulationData *w, TCDVertex *a, TCDVertex *b, TCDVertex *c, TCDEdge *ab, TCDEdge *bc, TCDEdge *ca)
{
    TCDTrigon *t = &w->trigons[w->trigonCount];
    t->consumed = 0;
    t->count = 3;
    t->corner[0] = a;
    t->corner[1] = b;
    t->corner[2] = c;
    t->corner[3] = nullptr;
    t->edge[3] = nullptr;
    t->angle[0] = t->angle[1] = t->angle[2] = 0.0;
    t->next = nullptr;
    if (w->trigonCount > 0)
        w->trigons[w->trigonCount - 1].next = t;
    else
        w->trigonHead = t;
    ++w->trigonCount;
    attachEdge(ab, t, 0);
    attachEdge(bc, t, 1);
    attachEdge(ca, t, 2);
}

TCDEdge *addDiagonal(TCDTriangulationData *w, TCDVertex *from, TCDVertex *to)
{
    TCDEdge *e = &w->edges[w->edgeCount];
    std::memset(e, 0, sizeof(*e));
    e->start = from;
    e->end = to;
    vect2D(from->uv, to->uv, e->dir);
    e->score = kPairNoScore;
    w->edges[w->edgeCount - 1].next = e;
    ++w->edgeCount;
    return e;
}

int isTcdEar(const TCDTriangulationData *w, const TCDVertex *prev, const TCDVertex *cur, const TCDVertex *next,
             int useGrid)
{
    if (!(turn2D(cur->uv, next->uv, prev->uv) < -kEarConvexity)) return 0;
    if (useGrid)
        return !isEarBlockedInGrid(&w->grid, cur->uv, next->uv, prev->uv, (int)(cur - w->vertices),
                                   (int)(next - w->vertices), (int)(prev - w->vertices));
    EarBox box = earBox(cur->uv, next->uv, prev->uv);
    for (const TCDVertex *q = next->next; q != prev; q = q->next)
        if (isBlockedInBox(q->uv, box, cur->uv, next->uv, prev->uv)) return 0;
    return 1;
}

// Unit direction from a to b in the plane (zero when shorter than 1e-11).
inline void unit2D(const TCDVertex *a, const TCDVertex *b, double out[2]) { vect2D(a->uv, b->uv, out); }

inline int isPlainTrigon(const TCDTrigon *t) { return t && !t->consumed && t->count == 3; }

// Re-points side s from trigon oldT to trigon newT, where newT runs it from
// its corner k to corner k + 1 (the direction is unchanged by a flip).
void moveSide(TCDEdge *s, TCDTrigon *oldT, TCDTrigon *newT, int k)
{
    int slot = (s->trigon[0] == oldT) ? 0 : 1;
    int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    s->trigon[slot] = newT;
    s->cornerPos[slot][0] = slot == 0 ? k : k1;
    s->cornerPos[slot][1] = slot == 0 ? k1 : k;
    s->cornerPos[slot][2] = k2;
    newT->edge[k] = s;
}

// The four sides of the quad around diagonal e: h-p, o-p (first trigon),
// h-p3, o-p3 (second trigon), with h = start, o = end, p and p3 the
// opposite corners.
struct QuadSides {
    TCDVertex *h, *o, *p, *p3;
    TCDEdge *hp, *op, *hp3, *op3;
};

int getQuadSides(const TCDEdge *e, QuadSides *q)
{
    TCDTrigon *t1 = e->trigon[0], *t2 = e->trigon[1];
    if (!isPlainTrigon(t1) || !isPlainTrigon(t2)) return 0;
    const int *c1 = e->cornerPos[0], *c2 = e->cornerPos[1];
    q->h = e->start;
    q->o = e->end;
    q->p = t1->corner[c1[2]];
    q->p3 = t2->corner[c2[2]];
    q->op = t1->edge[c1[1]];  // o -> p in the first trigon
    q->hp = t1->edge[c1[2]];  // p -> h
    q->hp3 = t2->edge[c2[0]]; // h -> p3 in the second trigon
    q->op3 = t2->edge[c2[2]]; // p3 -> o
    return t1->edge[c1[0]] == e && t2->edge[c2[1]] == e;
}

// Decides and performs the flip of e; 1 when flipped.
int flipIfBetter(TCDEdge *e, QuadSides *q)
{
    if (!getQuadSides(e, q)) return 0;
    TCDVertex *h = q->h, *o = q->o, *p = q->p, *p3 = q->p3;
    double d[2], s1[2], s2[2];
    double cur[4], nxt[4];
    unit2D(h, o, d), unit2D(h, p, s1), unit2D(h, p3, s2);
    cur[0] = dot2(d, s1), cur[1] = dot2(d, s2);
    unit2D(o, h, d), unit2D(o, p, s1), unit2D(o, p3, s2);
    cur[2] = dot2(d, s1), cur[3] = dot2(d, s2);
    unit2D(p, p3, d), unit2D(p, h, s1), unit2D(p, o, s2);
    nxt[0] = dot2(d, s1), nxt[1] = dot2(d, s2);
    unit2D(p3, p, d), unit2D(p3, h, s1), unit2D(p3, o, s2);
    nxt[2] = dot2(d, s1), nxt[3] = dot2(d, s2);

    int anyNegative = 0;
    double curMax = cur[0], curMin = cur[0], nxtMax = nxt[0], nxtMin = nxt[0];
    for (int k = 0; k < 4; ++k) {
        if (cur[k] < 0.0 || nxt[k] < 0.0) anyNegative = 1;
        if (cur[k] > curMax) curMax = cur[k];
        if (cur[k] < curMin) curMin = cur[k];
        if (nxt[k] > nxtMax) nxtMax = nxt[k];
        if (nxt[k] < nxtMin) nxtMin = nxt[k];
    }
    int flip = anyNegative ? (nxtMin < curMin) : (nxtMax < curMax);
    if (!flip) return 0;
    // Only a strictly convex quad may swap its diagonal: both new triangles
    // must keep the ring's clockwise winding, else they would fold over.
    if (!(turn2D(h->uv, p3->uv, p->uv) < -kEarConvexity) || !(turn2D(o->uv, p->uv, p3->uv) < -kEarConvexity)) return 0;

    TCDTrigon *t1 = e->trigon[0], *t2 = e->trigon[1];
    // t1 becomes (h, p3, p), t2 becomes (o, p, p3); e runs p3 -> p.
    t1->corner[0] = h, t1->corner[1] = p3, t1->corner[2] = p;
    t2->corner[0] = o, t2->corner[1] = p, t2->corner[2] = p3;
    e->start = p3;
    e->end = p;
    vect2D(p3->uv, p->uv, e->dir);
    e->trigon[0] = t1;
    e->cornerPos[0][0] = 1, e->cornerPos[0][1] = 2, e->cornerPos[0][2] = 0;
    e->trigon[1] = t2;
    e->cornerPos[1][0] = 2, e->cornerPos[1][1] = 1, e->cornerPos[1][2] = 0;
    t1->edge[1] = e;
    t2->edge[1] = e;
    moveSide(q->hp3, t2, t1, 0);
    moveSide(q->hp, t1, t1, 2);
    moveSide(q->op, t1, t2, 0);
    moveSide(q->op3, t2, t2, 2);
    return 1;
}

inline int hasTwoTrigons(const TCDEdge *e) { return e->trigon[0] && e->trigon[1]; }

double trigonCornerAngle(const TCDTrigon *t, int k)
{
    double a[2], b[2];
    unit2D(t->corner[k], t->corner[(k + 1) % 3], a);
    unit2D(t->corner[k], t->corner[(k + 2) % 3], b);
    return portableAcos(clampUnitCosine(dot2(a, b)));
}

// How far the quad that e's two trigons would form is from four right
// angles; kPairNoScore when they cannot pair.
double pairingScore(const TCDEdge *e)
{
    if (!hasTwoTrigons(e) || !isPlainTrigon(e->trigon[0]) || !isPlainTrigon(e->trigon[1])) return kPairNoScore;
    const double *a1 = e->trigon[0]->angle, *a2 = e->trigon[1]->angle;
    const int *c1 = e->cornerPos[0], *c2 = e->cornerPos[1];
    double s = std::fabs(a1[c1[0]] + a2[c2[0]] - kHalfPi);
    double x = std::fabs(a1[c1[1]] + a2[c2[1]] - kHalfPi);
    if (x > s) s = x;
    x = std::fabs(a1[c1[2]] - kHalfPi);
    if (x > s) s = x;
    x = std::fabs(a2[c2[2]] - kHalfPi);
    if (x > s) s = x;
    if (!(s <= kPairMaxScore)) return kPairNoScore; // NaN included
    return s;
}

// Min-heap of candidate positions (the order of the edge list).
void heapPush(int *heap, int *size, int value)
{
    int i = (*size)++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (heap[parent] <= value) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = value;
}

int heapPop(int *heap, int *size)
{
    int top = heap[0];
    int last = heap[--(*size)];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= *size) break;
        if (child + 1 < *size && heap[child + 1] < heap[child]) ++child;
        if (last <= heap[child]) break;
        heap[i] = heap[child];
        i = child;
    }
    if (*size > 0) heap[i] = last;
    return top;
}

} // namespace

int isEarBlockedByPoint(const double q[2], const double a[2], const double b[2], const double c[2])
{
    return isBlockedInBox(q, earBox(a, b, c), a, b, c);
}

int reserveTriangulationGrid(TriangulationGrid *g, int n)
{
    if (n <= g->capacity && g->uv) return 1;
    long cap = grownCapacity(g->capacity, n, kMaxTriangulationCorners);
    destroyTriangulationGrid(g);
    g->uv = (double(*)[2])std::malloc((std::size_t)cap * sizeof(double[2]));
    g->alive = (unsigned char *)std::malloc((std::size_t)cap);
    g->cellItems = (int *)std::malloc((std::size_t)cap * sizeof(int));
    if (!g->uv || !g->alive || !g->cellItems) {
        destroyTriangulationGrid(g);
        return 0;
    }
    g->capacity = (int)cap;
    return 1;
}

int buildTriangulationGrid(TriangulationGrid *g, int n)
{
    g->count = 0;
    if (n <= 0 || n > g->capacity) return 0;
    double minU = g->uv[0][0], maxU = minU, minV = g->uv[0][1], maxV = minV;
    for (int i = 0; i < n; ++i) {
        double u = g->uv[i][0], v = g->uv[i][1];
        if (!std::isfinite(u) || !std::isfinite(v)) return 0;
        if (u < minU) minU = u;
        if (u > maxU) maxU = u;
        if (v < minV) minV = v;
        if (v > maxV) maxV = v;
    }
    double width = maxU - minU, height = maxV - minV;
    if (!std::isfinite(width) || !std::isfinite(height)) return 0;
    // About one vertex per cell, shaped after the bounding box.
    int cols = 1, rows = 1;
    if (width > 0.0 && height > 0.0) {
        double c = std::sqrt((double)n * (width / height));
        cols = !(c >= 1.0) ? 1 : (c > n ? n : (int)c);
        rows = n / cols;
        if (rows < 1) rows = 1;
    } else if (width > 0.0) {
        cols = n;
    } else if (height > 0.0) {
        rows = n;
    }
    double scaleU = width > 0.0 ? cols / width : 0.0;
    double scaleV = height > 0.0 ? rows / height : 0.0;
    if (!std::isfinite(scaleU)) scaleU = 0.0, cols = 1;
    if (!std::isfinite(scaleV)) scaleV = 0.0, rows = 1;
    if (scaleU == 0.0) cols = 1;
    if (scaleV == 0.0) rows = 1;
    int cells = cols * rows;
    if (!growBuffer((void **)&g->cellStart, &g->cellCapacity, cells + 1, sizeof(int))) return 0;

    g->cols = cols;
    g->rows = rows;
    g->minU = minU;
    g->minV = minV;
    g->scaleU = scaleU;
    g->scaleV = scaleV;
    std::memset(g->cellStart, 0, (std::size_t)(cells + 1) * sizeof(int));
    for (int i = 0; i < n; ++i) {
        int cell = gridCell(g->uv[i][1], minV, scaleV, rows) * cols + gridCell(g->uv[i][0], minU, scaleU, cols);
        ++g->cellStart[cell + 1];
    }
    for (int c = 0; c < cells; ++c) g->cellStart[c + 1] += g->cellStart[c];
    // Fill back to front so each cell's start ends up in cellStart[cell].
    for (int i = n - 1; i >= 0; --i) {
        int cell = gridCell(g->uv[i][1], minV, scaleV, rows) * cols + gridCell(g->uv[i][0], minU, scaleU, cols);
        g->cellItems[--g->cellStart[cell + 1]] = i;
    }
    // cellStart[cell + 1] now holds the start of cell; shift down by one.
    for (int c = 0; c < cells; ++c) g->cellStart[c] = g->cellStart[c + 1];
    g->cellStart[cells] = n;
    std::memset(g->alive, 1, (std::size_t)n);
    g->count = n;
    return 1;
}

int isEarBlockedInGrid(const TriangulationGrid *g, const double a[2], const double b[2], const double c[2], int ia,
                       int ib, int ic)
{
    EarBox box = earBox(a, b, c);
    int c0 = gridCell(box.lo[0], g->minU, g->scaleU, g->cols);
    int c1 = gridCell(box.hi[0], g->minU, g->scaleU, g->cols);
    int r0 = gridCell(box.lo[1], g->minV, g->scaleV, g->rows);
    int r1 = gridCell(box.hi[1], g->minV, g->scaleV, g->rows);
    for (int r = r0; r <= r1; ++r) {
        for (int col = c0; col <= c1; ++col) {
            int cell = r * g->cols + col;
            for (int k = g->cellStart[cell]; k < g->cellStart[cell + 1]; ++k) {
                int i = g->cellItems[k];
                if (!g->alive[i] || i == ia || i == ib || i == ic) continue;
                if (isBlockedInBox(g->uv[i], box, a, b, c)) return 1;
            }
        }
    }
    return 0;
}

void destroyTriangulationGrid(TriangulationGrid *g)
{
    std::free(g->uv);
    std::free(g->alive);
    std::free(g->cellStart);
    std::free(g->cellItems);
    g->uv = nullptr;
    g->alive = nullptr;
    g->cellStart = nullptr;
    g->cellItems = nullptr;
    g->capacity = 0;
    g->cellCapacity = 0;
    g->count = 0;
}

int createTCDTriangulationData(TCDTriangulationData *w, void *const *elements, const double (*positions)[3], int n)
{
    if (!w) return 0;
    emptyWorkspace(w);
    if (!elements || !positions || n < 3 || n > kMaxTriangulationCorners) return 0;
    if (!reserveWorkspace(w, n)) return 0;
    for (int i = 0; i < n; ++i) {
        TCDVertex *v = &w->vertices[i];
        const double *p = positions[i];
        double d[3] = {p[0] - w->origin[0], p[1] - w->origin[1], p[2] - w->origin[2]};
        v->element = elements[i];
        v->index = i;
        v->pos = p;
        v->uv[0] = d[0] * w->axisU[0] + d[1] * w->axisU[1] + d[2] * w->axisU[2];
        v->uv[1] = d[0] * w->axisV[0] + d[1] * w->axisV[1] + d[2] * w->axisV[2];
        if (!isFinite2D(v->uv)) return 0;
    }
    linkLoadedRing(w, n);
    return 1;
}

int createTCDTriangulationData_forKnife(TCDTriangulationData *w, void *const *records, const double (*uv)[2],
                                        const double *const *positions, const int *indices, int n)
{
    if (!w) return 0;
    emptyWorkspace(w);
    if (!records || !uv || !positions || !indices || n < 3 || n > kMaxTriangulationCorners) return 0;
    if (!reserveWorkspace(w, n)) return 0;
    for (int i = 0; i < n; ++i) {
        TCDVertex *v = &w->vertices[i];
        v->element = records[i];
        v->index = indices[i];
        v->pos = positions[i];
        v->uv[0] = uv[i][0];
        v->uv[1] = uv[i][1];
        if (!isFinite2D(v->uv)) return 0;
    }
    linkLoadedRing(w, n);
    return 1;
}

int tcTriangulation(TCDTriangulationData *w)
{
    if (!w || w->count < 3 || !w->ringHead) return 0;
    if (w->result >= 0) return w->result;

    int useGrid = 0;
    if (w->ringCount >= kEarGridMinCorners && reserveTriangulationGrid(&w->grid, w->count)) {
        for (int i = 0; i < w->count; ++i) {
            w->grid.uv[i][0] = w->vertices[i].uv[0];
            w->grid.uv[i][1] = w->vertices[i].uv[1];
        }
        useGrid = buildTriangulationGrid(&w->grid, w->count);
    }

    TCDVertex *cur = w->ringHead, *prev = cur->prev, *next = cur->next;
    int tried = 0;
    while (w->ringCount >= 4 && tried < w->ringCount) {
        if (!isTcdEar(w, prev, cur, next, useGrid)) {
            prev = cur;
            cur = next;
            next = next->next;
            ++tried;
            continue;
        }
        TCDEdge *diagonal = addDiagonal(w, next, prev);
        addTrigon(w, cur, next, prev, cur->edge, diagonal, prev->edge);
        prev->next = next;
        next->prev = prev;
        prev->edge = diagonal; // the ring now runs prev -> next along it
        if (w->ringHead == cur) w->ringHead = next;
        if (w->ringTail == cur) w->ringTail = prev;
        cur->inRing = 0;
        if (useGrid) w->grid.alive[cur - w->vertices] = 0;
        --w->ringCount;
        tried = 0;
        prev = next;
        cur = prev->next;
        next = cur->next;
    }
    // The last three corners close the ring - unless they wind against it,
    // which only happens when ears beside a point the outline passes twice
    // already reached outside the polygon: that cut is not a triangulation.
    w->result = 0;
    if (w->ringCount == 3 && !(turn2D(cur->uv, next->uv, prev->uv) > kEarConvexity)) {
        addTrigon(w, cur, next, prev, cur->edge, next->edge, prev->edge);
        w->result = 1;
    }
    return w->result;
}

void spinTDCTTrigons(TCDTriangulationData *w)
{
    if (!w || w->paired || w->trigonCount < 2) return;
    TCDEdge *head = nullptr, *tail = nullptr;
    for (TCDEdge *e = w->edgeHead; e; e = e->next) {
        e->queueNext = nullptr;
        e->queued = 0;
        if (!hasTwoTrigons(e)) continue;
        e->queued = 1;
        if (tail)
            tail->queueNext = e;
        else
            head = e;
        tail = e;
    }
    long long budget = (long long)w->count * (w->count - 1) / 2 + kFlipsExtra;
    QuadSides q;
    while (head && budget > 0) {
        TCDEdge *e = head;
        head = e->queueNext;
        e->queueNext = nullptr;
        e->queued = 0;
        if (!flipIfBetter(e, &q)) continue;
        --budget;
        // Sides waiting no longer are examined again, o-p3 first.
        TCDEdge *sides[4] = {q.hp, q.hp3, q.op, q.op3};
        for (TCDEdge *s : sides) {
            if (s->queued || !hasTwoTrigons(s)) continue;
            s->queued = 1;
            s->queueNext = head;
            head = s;
        }
    }
    for (; head; head = head->queueNext) head->queued = 0;
}

void unTripleTDCTTrigons(TCDTriangulationData *w)
{
    if (!w || w->paired || w->trigonCount < 1) return;
    w->paired = 1;
    for (TCDTrigon *t = w->trigonHead; t; t = t->next)
        if (isPlainTrigon(t))
            for (int k = 0; k < 3; ++k) t->angle[k] = trigonCornerAngle(t, k);

    int m = w->edgeCount;
    for (TCDEdge *e = w->edgeHead; e; e = e->next) {
        e->score = pairingScore(e);
        e->merge = 0;
    }
    // Scratch: candidate position per edge, the candidates in list order,
    // the heap of this pass, the list of the next and a state per candidate
    // (0 settled, 1 waiting in this pass, 2 waiting for the next).
    if (!growBuffer((void **)&w->scratch, &w->scratchCapacity, 5 * m, sizeof(int))) return;
    int *posOfEdge = w->scratch, *cand = posOfEdge + m, *heap = cand + m, *later = heap + m, *state = later + m;
    int count = 0;
    for (TCDEdge *e = w->edgeHead; e; e = e->next) {
        int id = (int)(e - w->edges);
        posOfEdge[id] = -1;
        if (e->score < kHalfPi) {
            posOfEdge[id] = count;
            cand[count] = id;
            heap[count] = count; // ascending, so already a heap
            state[count] = 1;
            ++count;
        }
    }
    // Passes over the candidates in list order. A candidate that did not
    // merge is settled: it cannot merge until a score around it changes, so
    // only candidates next to a merge are examined again - in this pass when
    // their turn is still to come, else in the next.
    int heapSize = count, laterCount = 0;
    while (heapSize > 0) {
        while (heapSize > 0) {
            int at = heapPop(heap, &heapSize);
            state[at] = 0;
            TCDEdge *e = &w->edges[cand[at]];
            if (e->score >= kPairNoScore) continue;
            TCDTrigon *tr[2] = {e->trigon[0], e->trigon[1]};
            int ok = 1;
            for (TCDTrigon *t : tr)
                for (int k = 0; k < 3; ++k)
                    if (t->edge[k] != e && e->score > t->edge[k]->score) ok = 0;
            if (!ok) continue;
            e->merge = 1;
            e->score = kPairNoScore;
            for (TCDTrigon *t : tr) {
                for (int k = 0; k < 3; ++k) {
                    TCDEdge *side = t->edge[k];
                    if (side == e) continue;
                    side->score = kPairNoScore;
                    TCDTrigon *other = side->trigon[0] == t ? side->trigon[1] : side->trigon[0];
                    if (!other) continue;
                    for (int j = 0; j < 3; ++j) {
                        TCDEdge *x = other->edge[j];
                        int xp = posOfEdge[x - w->edges];
                        if (x == side || xp < 0 || x->score >= kPairNoScore || state[xp] != 0) continue;
                        if (xp > at) {
                            state[xp] = 1;
                            heapPush(heap, &heapSize, xp);
                        } else {
                            state[xp] = 2;
                            later[laterCount++] = xp;
                        }
                    }
                }
            }
        }
        for (int i = 0; i < laterCount; ++i) {
            state[later[i]] = 1;
            heapPush(heap, &heapSize, later[i]);
        }
        laterCount = 0;
    }

    // Each merged pair becomes the second trigon's record, with the first
    // trigon's opposite corner inserted after the edge's end.
    for (TCDEdge *e = w->edgeHead; e; e = e->next) {
        if (!e->merge) continue;
        TCDTrigon *t1 = e->trigon[0], *t2 = e->trigon[1];
        const int *c1 = e->cornerPos[0];
        int atEnd = e->cornerPos[1][1];
        TCDVertex *corners[4];
        TCDEdge *edges[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            corners[n] = t2->corner[k];
            if (k == atEnd) {
                edges[n++] = t1->edge[c1[1]]; // o -> p
                corners[n] = t1->corner[c1[2]];
                edges[n++] = t1->edge[c1[2]]; // p -> h
            } else {
                edges[n++] = t2->edge[k];
            }
        }
        for (int k = 0; k < 4; ++k) {
            t2->corner[k] = corners[k];
            t2->edge[k] = edges[k];
        }
        t2->count = 4;
        t1->consumed = 1;
    }
}

void destroyTCDTriangulationData(TCDTriangulationData *w)
{
    if (!w) return;
    freeWorkspaceArrays(w);
    std::free(w->scratch);
    w->scratch = nullptr;
    w->scratchCapacity = 0;
    destroyTriangulationGrid(&w->grid);
    emptyWorkspace(w);
}

int boolSpinTrigon(const double a[3], const double b[3], const double c[3], const double d[3])
{
    auto sub = [](const double *x, const double *y, double *out) {
        out[0] = x[0] - y[0], out[1] = x[1] - y[1], out[2] = x[2] - y[2];
    };
    auto cross = [](const double *x, const double *y, double *out) {
        out[0] = x[1] * y[2] - x[2] * y[1];
        out[1] = x[2] * y[0] - x[0] * y[2];
        out[2] = x[0] * y[1] - x[1] * y[0];
    };
    auto dot = [](const double *x, const double *y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    double ba[3], da[3], dc[3], bc[3], n1[3], n2[3], n3[3], n4[3];
    sub(b, a, ba);
    sub(d, a, da);
    sub(d, c, dc);
    sub(b, c, bc);
    cross(ba, da, n1); // (b - a) x (d - a)
    cross(dc, bc, n2); // (d - c) x (b - c)
    cross(bc, ba, n3); // (b - c) x (b - a)
    cross(da, dc, n4); // (d - a) x (d - c)
    return dot(n1, n2) > dot(n3, n4) ? 1 : 0;
}
