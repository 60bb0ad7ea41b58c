// VRK Slide's surface chart: built once per Surface-mode stroke from the
// picked polygon over the polygons the weight walk touched, it flattens the
// brushed region so that points slide in a plane and map back onto the
// unchanged surface; it also gives the active points their weights.
#include "tools/brush/slide/slide_chart.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/geom/geometry.h"
#include "core/geom/interpolation.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/geom/surface_walk.h"
#include "core/geom/vec3.h"
#include "core/geom/portable_math.h"

namespace slide_tool {

// ---------------------------------------------------------------------------
// Record pools: every chart record comes from chunks freed all at once.
// ---------------------------------------------------------------------------

struct ChartChunk {
    ChartChunk *next;
    size_t used, capacity; // bytes
    alignas(8) unsigned char bytes[1];
};

namespace {

constexpr double kPi = 3.14159265358979323846;

using vec::copy3;
using vec::cross2;
using vec::cross3;
using vec::dot2;
using vec::dot3;
using vec::sub3;

// A zeroed record of `size` bytes from the chart's chunks; a new chunk
// holds `perChunk` of them. Null when memory runs out.
void *chartAlloc(SlideChart *c, size_t size, int perChunk)
{
    size = (size + 7) & ~(size_t)7;
    ChartChunk *k = c->chunks;
    if (!k || k->used + size > k->capacity) {
        size_t cap = size * (size_t)(perChunk > 0 ? perChunk : 16);
        k = (ChartChunk *)std::malloc(sizeof(ChartChunk) + cap);
        if (!k) return nullptr;
        k->next = c->chunks;
        k->used = 0;
        k->capacity = cap;
        c->chunks = k;
    }
    void *p = k->bytes + k->used;
    k->used += size;
    std::memset(p, 0, size);
    return p;
}

void freeVertexArrays(TrPoint *v)
{
    if (v->nbrs != v->nbrsInline) {
        std::free(v->nbrs);
        std::free(v->nbrEdges);
    }
    if (v->tris != v->trisInline) {
        std::free(v->tris);
        std::free(v->triCorners);
    }
    v->nbrs = v->nbrsInline;
    v->nbrEdges = v->nbrEdgesInline;
    v->tris = v->trisInline;
    v->triCorners = v->triCornersInline;
    v->capNbrs = kChartInlineLinks;
    v->capTris = kChartInlineTriangles;
}

bool addNeighbour(TrPoint *v, TrPoint *w, TrEdge *e)
{
    if (!growInlineArrayPair(v->nbrs, v->nbrEdges, v->capNbrs, v->numNbrs, v->nbrsInline)) return false;
    v->nbrs[v->numNbrs] = w;
    v->nbrEdges[v->numNbrs] = e;
    v->numNbrs++;
    return true;
}

bool addTriangle(TrPoint *v, Trigon *t, int corner)
{
    if (!growInlineArrayPair(v->tris, v->triCorners, v->capTris, v->numTris, v->trisInline)) return false;
    v->tris[v->numTris] = t;
    v->triCorners[v->numTris] = corner;
    v->numTris++;
    return true;
}

// New chart vertex of a mesh point: appended to the list and put first in
// the point's chain.
TrPoint *add1TrPointToList(SlideChart *c, SlidePoint *p)
{
    TrPoint *v = (TrPoint *)chartAlloc(c, sizeof(TrPoint), c->vertexChunk);
    if (!v) return nullptr;
    v->point = p;
    freeVertexArrays(v);
    v->prev = c->vertexTail;
    if (c->vertexTail)
        c->vertexTail->next = v;
    else
        c->vertexHead = v;
    c->vertexTail = v;
    c->numVertices++;
    v->nextOfPoint = p->chartVertex;
    p->chartVertex = v;
    return v;
}

// Unlinks a chart vertex, frees its arrays and takes it out of its mesh
// point's chain.
void remove1TrPointFromList(SlideChart *c, TrPoint *v)
{
    if (v->prev)
        v->prev->next = v->next;
    else
        c->vertexHead = v->next;
    if (v->next)
        v->next->prev = v->prev;
    else
        c->vertexTail = v->prev;
    c->numVertices--;
    freeVertexArrays(v);
    v->numNbrs = v->numTris = 0;
    v->removed = 1;
    for (TrPoint **at = &v->point->chartVertex; *at; at = &(*at)->nextOfPoint)
        if (*at == v) {
            *at = v->nextOfPoint;
            break;
        }
}

// New UV vertex of chart vertex v: first in the UV list and in v's chain.
TrPLnk *add1TrPLnkToList(SlideChart *c, TrPoint *v)
{
    TrPLnk *u = (TrPLnk *)chartAlloc(c, sizeof(TrPLnk), c->vertexChunk);
    if (!u) return nullptr;
    u->v = v;
    u->value = 1.0;
    u->heapIndex = -1;
    u->links = u->linksInline;
    u->capLinks = kChartInlineLinks;
    u->next = c->uvHead;
    c->uvHead = u;
    u->nextOfVertex = v->firstUV;
    v->firstUV = u;
    c->numUV++;
    return u;
}

bool appendLink(TrPLnk *u, TrPLnk *w)
{
    if (!growInlineArray(u->links, u->capLinks, u->numLinks, u->linksInline)) return false;
    u->links[u->numLinks++] = w;
    return true;
}

// Appends each of two UV vertices to the other's links (no duplicate check).
void link2TrSubPnt(TrPLnk *a, TrPLnk *b)
{
    if (!a || !b) return;
    appendLink(a, b);
    appendLink(b, a);
}

TrEdge *findEdge(const TrPoint *v, const TrPoint *w)
{
    for (int i = 0; i < v->numNbrs; i++)
        if (v->nbrs[i] == w) return v->nbrEdges[i];
    return nullptr;
}

// Unit direction of side i of t (from corner i to corner i + 1), from its
// chart edge, else from the start positions.
void sideDir(const Trigon *t, int i, double out[3])
{
    const TrEdge *e = t->e[i];
    if (e) {
        double s = e->a == t->v[i] ? 1.0 : -1.0;
        for (int k = 0; k < 3; k++) out[k] = s * e->dir[k];
        return;
    }
    vect3D(t->v[i]->point->start, t->v[(i + 1) % 3]->point->start, out);
}

// New chart triangle of polygon f over three mesh points, with the mesh
// edges of its sides.
Trigon *add1TrigonToList(SlideChart *c, SlidePolygon *f, SlidePoint *const p[3], SlideEdge *const mesh[3])
{
    Trigon *t = (Trigon *)chartAlloc(c, sizeof(Trigon), c->triangleChunk);
    if (!t) return nullptr;
    t->poly = f;
    for (int i = 0; i < 3; i++) {
        TrPoint *v = p[i]->chartVertex;
        if (!v) v = add1TrPointToList(c, p[i]);
        if (!v) return nullptr;
        t->v[i] = v;
        t->mesh[i] = mesh[i];
        addTriangle(v, t, i);
    }
    if (c->triangleTail)
        c->triangleTail->next = t;
    else
        c->triangleHead = t;
    c->triangleTail = t;
    c->numTriangles++;
    t->nextOfPolygon = f->firstTrigon;
    f->firstTrigon = t;
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        TrPoint *a = t->v[i], *b = t->v[j];
        if (a == b) continue;
        TrEdge *e = findEdge(a, b);
        if (!e) {
            e = (TrEdge *)chartAlloc(c, sizeof(TrEdge), c->edgeChunk);
            if (!e) return nullptr;
            e->open = 1;
            e->a = a;
            e->b = b;
            e->t1 = t;
            e->a1 = (unsigned char)i;
            e->b1 = (unsigned char)j;
            e->length = vect3D(a->point->start, b->point->start, e->dir);
            e->meshEdge = mesh[i];
            e->next = c->edgeHead;
            c->edgeHead = e;
            addNeighbour(a, b, e);
            addNeighbour(b, a, e);
            t->e[i] = e;
        } else if (!e->t2 && e->b == a && e->t1 != t) {
            e->t2 = t;
            e->a2 = (unsigned char)j;
            e->b2 = (unsigned char)i;
            t->e[i] = e;
        }
    }
    for (int i = 0; i < 3; i++) {
        double out[3], in[3];
        sideDir(t, i, out);
        sideDir(t, (i + 2) % 3, in);
        double d = -dot3(in, out);
        t->start[i] = t->angle[i] = portableAcos(d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d));
    }
    return t;
}

bool vertexOpen(const TrPoint *v)
{
    for (int i = 0; i < v->numNbrs; i++)
        if (v->nbrEdges[i]->open) return true;
    return false;
}

// Merge rules for a triangle attached through its side a.
void testMergeBorderWithTrigon(Trigon *t, int a)
{
    int r = (a + 1) % 3, s = (a + 2) % 3;
    if (t->e[a]) t->e[a]->open = 0;
    TrEdge *er = t->e[r], *es = t->e[s];
    bool rTwo = er && er->t2, sTwo = es && es->t2;
    TrPoint *va = t->v[a], *va1 = t->v[r], *va2 = t->v[s];
    if (rTwo && sTwo) {
        er->open = 0;
        es->open = 0;
        if (vertexOpen(va2)) {
            if (vertexOpen(va1)) er->open = 1;
            if (vertexOpen(va)) es->open = 1;
        } else if (vertexOpen(va) && vertexOpen(va1)) {
            er->open = 1;
            es->open = 1;
        }
    } else if (rTwo) {
        er->open = 0;
        if (vertexOpen(va1)) er->open = 1;
    } else if (sTwo) {
        es->open = 0;
        if (vertexOpen(va)) es->open = 1;
    }
}

// Agreement values of the two diagonals of the quad q0..q3 (start positions).
void diagonalAgreement(SlidePoint *const q[4], double *B, double *T)
{
    const double *P0 = q[0]->start, *P1 = q[1]->start, *P2 = q[2]->start, *P3 = q[3]->start;
    double a[3], b[3], c1[3], c2[3];
    sub3(P1, P0, a);
    sub3(P3, P0, b);
    cross3(a, b, c1);
    sub3(P3, P2, a);
    sub3(P1, P2, b);
    cross3(a, b, c2);
    *B = dot3(c1, c2);
    sub3(P2, P1, a);
    sub3(P0, P1, b);
    cross3(a, b, c1);
    sub3(P0, P3, a);
    sub3(P2, P3, b);
    cross3(a, b, c2);
    *T = dot3(c1, c2);
}

// Chart triangles of polygon f, its corners relabelled from `entry`;
// `merge` attaches them through their sides (false for the picked polygon).
bool addPolygonTriangles(SlideChart *c, SlidePolygon *f, int entry, bool merge)
{
    if (f->numCorners == 3) {
        SlidePoint *p[3] = {f->corners[0], f->corners[1], f->corners[2]};
        SlideEdge *m[3] = {f->sides[0], f->sides[1], f->sides[2]};
        Trigon *t = add1TrigonToList(c, f, p, m);
        if (!t) return false;
        if (merge) testMergeBorderWithTrigon(t, entry);
        return true;
    }
    SlidePoint *q[4];
    SlideEdge *side[4];
    for (int k = 0; k < 4; k++) {
        q[k] = f->corners[(entry + k) % 4];
        side[k] = f->sides[(entry + k) % 4];
    }
    double B, T;
    diagonalAgreement(q, &B, &T);
    Trigon *t1, *t2;
    if (B > T) {
        SlidePoint *p1[3] = {q[3], q[0], q[1]}, *p2[3] = {q[1], q[2], q[3]};
        SlideEdge *m1[3] = {side[3], side[0], nullptr}, *m2[3] = {side[1], side[2], nullptr};
        if (!(t1 = add1TrigonToList(c, f, p1, m1)) || !(t2 = add1TrigonToList(c, f, p2, m2))) return false;
        if (merge) {
            testMergeBorderWithTrigon(t1, 1);
            testMergeBorderWithTrigon(t2, 2);
        } else if (t2->e[2]) {
            t2->e[2]->open = 0;
        }
    } else {
        SlidePoint *p1[3] = {q[0], q[1], q[2]}, *p2[3] = {q[2], q[3], q[0]};
        SlideEdge *m1[3] = {side[0], side[1], nullptr}, *m2[3] = {side[2], side[3], nullptr};
        if (!(t1 = add1TrigonToList(c, f, p1, m1)) || !(t2 = add1TrigonToList(c, f, p2, m2))) return false;
        if (merge) {
            testMergeBorderWithTrigon(t1, 0);
            testMergeBorderWithTrigon(t2, 2);
        } else if (t2->e[2]) {
            t2->e[2]->open = 0;
        }
    }
    return true;
}

// Queues the polygons across f's sides that the weight walk touched.
void queueNeighbours(SlidePolygon *f, SlidePolygon **tail)
{
    for (int i = 0; i < f->numCorners; i++) {
        SlideEdge *e = f->sides[i];
        if (!e) continue;
        SlidePolygon *g = e->poly1 == f ? e->poly2 : e->poly1;
        if (!g || !g->queued) continue;
        int side = sideOfEdge(e, g);
        if (side < 0) continue;
        g->queued = 0;
        g->entrySide = side;
        g->chartNext = nullptr;
        (*tail)->chartNext = g;
        *tail = g;
    }
}

// ---- Stars ---------------------------------------------------------------------

// Splits border vertices whose triangles form more than one fan: one chart
// vertex per fan. Each fan walk is bounded by the triangle count.
void splitFans(SlideChart *c)
{
    TrPoint *last = c->vertexTail;
    for (TrPoint *v = c->vertexHead; v; v = v == last ? nullptr : v->next) {
        if (!v->border) continue;
        int open = 0;
        for (int i = 0; i < v->numNbrs; i++)
            if (!v->nbrEdges[i]->t2) open++;
        if (open <= 2) continue;
        TrPoint *next = v->next;
        for (int i = 0; i < v->numNbrs; i++) {
            TrEdge *start = v->nbrEdges[i];
            if (start->t2 || start->b != v) continue;
            TrPoint *w = add1TrPointToList(c, v->point);
            if (!w) return;
            w->border = 1;
            // Walk the fan: from the triangle of the starting edge across the
            // edges at v, until an edge with one triangle.
            Trigon *t = start->t1;
            TrEdge *e = start;
            for (int steps = 0; t && steps <= c->numTriangles; steps++) {
                int cv = t->v[0] == v ? 0 : (t->v[1] == v ? 1 : 2);
                if (t->v[cv] != v) break;
                t->v[cv] = w;
                addTriangle(w, t, cv);
                // The edge entering the corner and the one leaving it.
                TrEdge *in = t->e[(cv + 2) % 3], *out = t->e[cv];
                for (TrEdge *x : {in, out}) {
                    if (!x || (x->a != v && x->b != v)) continue;
                    TrPoint *other = x->a == v ? x->b : x->a;
                    if (x->a == v) x->a = w;
                    if (x->b == v) x->b = w;
                    addNeighbour(w, other, x);
                    for (int k = 0; k < other->numNbrs; k++)
                        if (other->nbrs[k] == v && other->nbrEdges[k] == x) other->nbrs[k] = w;
                }
                (void)e;
                e = out;
                if (!out || !out->t2) break;
                t = out->t1 == t ? out->t2 : out->t1;
            }
        }
        remove1TrPointFromList(c, v);
        (void)next;
    }
}

// Merges chains of cuts that end at a vertex with no other open edge.
void closeDeadEndCuts(SlideChart *c)
{
    auto openCount = [](const TrPoint *v, TrEdge **only) {
        int n = 0;
        for (int i = 0; i < v->numNbrs; i++)
            if (v->nbrEdges[i]->open) {
                n++;
                *only = v->nbrEdges[i];
            }
        return n;
    };
    for (TrEdge *e = c->edgeHead; e; e = e->next) {
        if (!e->open || !e->t2) continue;
        TrEdge *only = nullptr;
        TrPoint *from = nullptr;
        if (openCount(e->a, &only) == 1)
            from = e->a;
        else if (openCount(e->b, &only) == 1)
            from = e->b;
        if (!from) continue;
        TrEdge *x = e;
        for (int steps = 0; x && steps <= c->numTriangles * 3; steps++) {
            x->open = 0;
            TrPoint *to = x->a == from ? x->b : x->a;
            TrEdge *nextEdge = nullptr;
            if (openCount(to, &nextEdge) != 1 || !nextEdge->t2) break;
            from = to;
            x = nextEdge;
        }
    }
}

// Orders a vertex's star round it: from the triangle of its open edge
// without a second triangle that ends at it (a border vertex), else from
// its first triangle, across side c of each triangle.
void orderStar(TrPoint *v, int maxSteps)
{
    if (v->numTris == 0) return;
    Trigon *t0 = v->tris[0];
    int c0 = v->triCorners[0];
    if (v->border)
        for (int i = 0; i < v->numNbrs; i++) {
            TrEdge *e = v->nbrEdges[i];
            if (!e->t2 && e->b == v) {
                t0 = e->t1;
                c0 = e->b1;
                break;
            }
        }
    Trigon *tris[64], **ts = tris;
    int corners[64], *cs = corners;
    Trigon **heapT = nullptr;
    int *heapC = nullptr;
    const int cap = v->numTris;
    if (cap > 64) {
        heapT = (Trigon **)std::malloc(sizeof(Trigon *) * cap);
        heapC = (int *)std::malloc(sizeof(int) * cap);
        if (!heapT || !heapC) {
            std::free(heapT);
            std::free(heapC);
            return;
        }
        ts = heapT;
        cs = heapC;
    }
    TrPoint *nbrStore[65];
    TrEdge *edgeStore[65];
    TrPoint **nb = nbrStore;
    TrEdge **ne = edgeStore;
    TrPoint **heapN = nullptr;
    TrEdge **heapE = nullptr;
    if (cap + 1 > 65) {
        heapN = (TrPoint **)std::malloc(sizeof(TrPoint *) * (cap + 1));
        heapE = (TrEdge **)std::malloc(sizeof(TrEdge *) * (cap + 1));
        if (!heapN || !heapE) {
            std::free(heapT);
            std::free(heapC);
            std::free(heapN);
            std::free(heapE);
            return;
        }
        nb = heapN;
        ne = heapE;
    }
    int n = 0, nn = 0;
    nb[nn] = t0->v[(c0 + 2) % 3];
    ne[nn++] = t0->e[(c0 + 2) % 3];
    Trigon *t = t0;
    int c = c0;
    bool closed = false;
    for (int steps = 0; steps < maxSteps && n < cap; steps++) {
        ts[n] = t;
        cs[n++] = c;
        TrEdge *e = t->e[c];
        Trigon *next = nullptr;
        if (e && e->t2) next = e->t1 == t ? e->t2 : e->t1;
        if (next == t0) {
            closed = true;
            break;
        }
        if (nn < cap + 1) {
            nb[nn] = t->v[(c + 1) % 3];
            ne[nn++] = e;
        }
        if (!next) break;
        t = next;
        c = t->v[0] == v ? 0 : (t->v[1] == v ? 1 : 2);
        if (t->v[c] != v) break;
    }
    (void)closed;
    // Rewritten in star order; triangles the walk did not reach (a star
    // broken by an empty side) follow in their old order.
    int k = n;
    for (int i = 0; i < v->numTris && k < cap; i++) {
        bool seen = false;
        for (int j = 0; j < n && !seen; j++) seen = ts[j] == v->tris[i];
        if (!seen) {
            ts[k] = v->tris[i];
            cs[k++] = v->triCorners[i];
        }
    }
    std::memcpy(v->tris, ts, sizeof(Trigon *) * k);
    std::memcpy(v->triCorners, cs, sizeof(int) * k);
    v->numTris = k;
    if (nn <= v->numNbrs) {
        int m = nn;
        for (int i = 0; i < v->numNbrs && m < v->numNbrs; i++) {
            bool seen = false;
            for (int j = 0; j < nn && !seen; j++) seen = nb[j] == v->nbrs[i] && ne[j] == v->nbrEdges[i];
            if (!seen) {
                nb[m] = v->nbrs[i];
                ne[m++] = v->nbrEdges[i];
            }
        }
        std::memcpy(v->nbrs, nb, sizeof(TrPoint *) * m);
        std::memcpy(v->nbrEdges, ne, sizeof(TrEdge *) * m);
        v->numNbrs = m;
    }
    std::free(heapT);
    std::free(heapC);
    std::free(heapN);
    std::free(heapE);
}

// The edge of v's star that lies before its i-th triangle: side c + 2 of it.
TrEdge *edgeBefore(const TrPoint *v, int i) { return v->tris[i]->e[(v->triCorners[i] + 2) % 3]; }

// One UV vertex per sector of v's star between open edges.
bool makeUVVertices(SlideChart *c, TrPoint *v)
{
    const int n = v->numTris;
    if (n == 0) return true;
    int firstCut = -1;
    for (int i = 0; i < n && firstCut < 0; i++) {
        TrEdge *e = edgeBefore(v, i);
        if (e && e->open && e->t2) firstCut = i;
    }
    if (firstCut < 0) {
        TrPLnk *u = add1TrPLnkToList(c, v);
        if (!u) return false;
        for (int i = 0; i < n; i++) v->tris[i]->uv[v->triCorners[i]] = u;
        return true;
    }
    TrPLnk *u = nullptr;
    for (int k = 0; k < n; k++) {
        int i = (firstCut + k) % n;
        TrEdge *e = edgeBefore(v, i);
        if (!u || !e || e->open) {
            u = add1TrPLnkToList(c, v);
            if (!u) return false;
        }
        v->tris[i]->uv[v->triCorners[i]] = u;
    }
    return true;
}

// ---- Angle relaxation and layout ---------------------------------------------------

double clampCos(double d) { return d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d); }

double angleBetween2D(const double a[2], const double b[2])
{
    double la = std::sqrt(dot2(a, a)), lb = std::sqrt(dot2(b, b));
    if (!(la > 0.0) || !(lb > 0.0)) return 0.0;
    return portableAcos(clampCos(dot2(a, b) / (la * lb)));
}

// Iterate angles of v's star scaled to a full turn; their sum before scaling.
double normaliseStar(TrPoint *v)
{
    double S = 0.0;
    for (int i = 0; i < v->numTris; i++) S += v->tris[i]->angle[v->triCorners[i]];
    for (int i = 0; i < v->numTris; i++) {
        Trigon *t = v->tris[i];
        int c = v->triCorners[i], c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        double a = S > 0.0 ? t->angle[c] * 2.0 * kPi / S : t->angle[c];
        double bg = t->angle[c1] + t->angle[c2];
        t->iter[c] = a;
        t->iter[c1] = bg > 0.0 ? t->angle[c1] * (kPi - a) / bg : 0.0;
        t->iter[c2] = bg > 0.0 ? t->angle[c2] * (kPi - a) / bg : 0.0;
    }
    return S;
}

// Lays v's star out in v's local frame: v at the origin, its first
// neighbour at (1, 0), each triangle placing its (c + 1) corner from v and
// its (c + 2) corner with the given angles (iterate or working). Answers x1,
// the x where a closed star's last corner (the first neighbour again) came
// back; the first neighbour is left at (1, 0).
double layStar(TrPoint *v, bool iterate)
{
    const double origin[2] = {0.0, 0.0};
    if (v->numTris == 0) return 1.0;
    Trigon *t0 = v->tris[0];
    int c0 = v->triCorners[0];
    TrPoint *first = t0->v[(c0 + 2) % 3];
    first->local[0] = 1.0;
    first->local[1] = 0.0;
    double x1 = 1.0;
    for (int i = 0; i < v->numTris; i++) {
        Trigon *t = v->tris[i];
        int c = v->triCorners[i], c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        const double *ang = iterate ? t->iter : t->angle;
        double out[2];
        unfoldStep(origin, t->v[c2]->local, out, ang[c], ang[c2]);
        if (t->v[c1] == first) {
            x1 = out[0];
        } else {
            t->v[c1]->local[0] = out[0];
            t->v[c1]->local[1] = out[1];
        }
    }
    first->local[0] = 1.0;
    first->local[1] = 0.0;
    return x1;
}

// The closing correction of a closed star: each ring corner's local
// position is divided by 1 + (x1 - 1) A / total, A the star's angle up to
// and including its triangle.
void correctRing(TrPoint *v, double x1, bool iterate, double total)
{
    if (!(total > 0.0)) return;
    TrPoint *first = v->tris[0]->v[(v->triCorners[0] + 2) % 3];
    double A = 0.0;
    for (int i = 0; i + 1 < v->numTris; i++) {
        Trigon *t = v->tris[i];
        int c = v->triCorners[i];
        A += iterate ? t->iter[c] : t->angle[c];
        TrPoint *w = t->v[(c + 1) % 3];
        if (w == first) continue;
        double d = 1.0 + (x1 - 1.0) * A / total;
        if (d != 0.0) {
            w->local[0] /= d;
            w->local[1] /= d;
        }
    }
}

bool starClosed(const TrPoint *v)
{
    if (v->border || v->numTris == 0) return false;
    const Trigon *t = v->tris[v->numTris - 1];
    int c = v->triCorners[v->numTris - 1];
    return t->v[(c + 1) % 3] == v->tris[0]->v[(v->triCorners[0] + 2) % 3];
}

void relaxAngles(SlideChart *c)
{
    long passes = kChartAngleBudget / (c->numTriangles > 0 ? c->numTriangles : 1) + 1;
    if (passes > kChartMaxPasses) passes = kChartMaxPasses;
    for (Trigon *t = c->triangleHead; t; t = t->next)
        for (int k = 0; k < 3; k++) {
            t->angle[k] = t->start[k];
            t->angleSum[k] = t->weightSum[k] = 0.0;
        }
    c->passesRun = 0;
    for (long pass = 0; pass < passes; pass++) {
        double deviation = 0.0;
        for (TrPoint *v = c->vertexHead; v; v = v->next) {
            if (v->numTris == 0) continue;
            if (v->border || !starClosed(v)) {
                for (int i = 0; i < v->numTris; i++) {
                    Trigon *t = v->tris[i];
                    int k = v->triCorners[i];
                    for (int j = 0; j < 3; j++) {
                        double w = j == k ? 1.0 : 0.5;
                        t->angleSum[j] += w * t->angle[j];
                        t->weightSum[j] += w;
                    }
                }
                continue;
            }
            double S = normaliseStar(v);
            double dev = std::fabs(S - 2.0 * kPi);
            if (dev > deviation) deviation = dev;
            double x1 = layStar(v, true);
            correctRing(v, x1, true, 2.0 * kPi);
            const double origin[2] = {0.0, 0.0};
            for (int i = 0; i < v->numTris; i++) {
                Trigon *t = v->tris[i];
                int k = v->triCorners[i], k1 = (k + 1) % 3, k2 = (k + 2) % 3;
                const double *p1 = t->v[k1]->local, *p2 = t->v[k2]->local;
                double toV[2] = {origin[0] - p1[0], origin[1] - p1[1]};
                double toC[2] = {p2[0] - p1[0], p2[1] - p1[1]};
                double beta = angleBetween2D(toV, toC);
                double gamma = kPi - (beta + t->iter[k]);
                t->angleSum[k] += t->iter[k];
                t->weightSum[k] += 1.0;
                t->angleSum[k1] += 0.5 * beta;
                t->weightSum[k1] += 0.5;
                t->angleSum[k2] += 0.5 * gamma;
                t->weightSum[k2] += 0.5;
            }
        }
        for (Trigon *t = c->triangleHead; t; t = t->next) {
            double a[3];
            bool ok = true;
            for (int k = 0; k < 3; k++) {
                ok = ok && t->weightSum[k] > 0.0;
                a[k] = t->weightSum[k] > 0.0 ? t->angleSum[k] / t->weightSum[k] : t->angle[k];
                t->angleSum[k] = t->weightSum[k] = 0.0;
            }
            double sq = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
            if (!ok || !(sq > 0.0)) continue;
            double D = kPi - (a[0] + a[1] + a[2]);
            for (int k = 0; k < 3; k++) t->angle[k] = a[k] + a[k] * a[k] * D / sq;
        }
        c->passesRun = (int)pass + 1;
        if (deviation < kChartFlatDeviation) break;
    }
}

void placeUV(TrPLnk *u, const double p[2], TrPLnk ***queueTail)
{
    if (!u->placed) {
        u->placed = 1;
        u->uv[0] = u->sum[0] = p[0];
        u->uv[1] = u->sum[1] = p[1];
        u->count = 1.0;
        u->nextInQueue = nullptr;
        **queueTail = u;
        *queueTail = &u->nextInQueue;
        return;
    }
    u->sum[0] += p[0];
    u->sum[1] += p[1];
    u->count += 1.0;
    u->uv[0] = u->sum[0] / u->count;
    u->uv[1] = u->sum[1] / u->count;
}

double signedAngle2D(const double from[2], const double to[2])
{
    double a = angleBetween2D(from, to);
    return cross2(from, to) < 0.0 ? -a : a;
}

void layOutChart(SlideChart *c, SlidePolygon *picked)
{
    // The first triangle of the picked polygon starts the layout.
    Trigon *first = nullptr;
    for (Trigon *t = picked->firstTrigon; t; t = t->nextOfPolygon) first = t;
    if (!first || !first->uv[0] || !first->uv[1] || !first->uv[2]) return;
    const double L = first->e[2] ? first->e[2]->length : dist3D(first->v[2]->point->start, first->v[0]->point->start);
    double p0[2] = {0.0, 0.0}, p2[2] = {L, 0.0}, p1[2];
    unfoldStep(p0, p2, p1, first->angle[0], first->angle[2]);
    double area3 = areaTriangle3D(first->v[0]->point->start, first->v[1]->point->start, first->v[2]->point->start);
    double area2 = std::fabs(areaTriangle2D(p0, p1, p2));
    // A layout triangle of no area keeps its size (nothing to divide by).
    double k = area2 > 0.0 && area3 > 0.0 ? std::sqrt(area3 / area2) : 1.0;
    double *pts[3] = {p0, p1, p2};
    TrPLnk *queue = nullptr, **tail = &queue;
    for (int i : {0, 1, 2}) {
        double p[2] = {pts[i][0] * k, pts[i][1] * k};
        placeUV(first->uv[i], p, &tail);
    }
    const double origin[2] = {0.0, 0.0};
    for (TrPLnk *u = queue; u; u = u->nextInQueue) {
        TrPoint *v = u->v;
        if (v->numTris == 0) continue;
        bool closed = starClosed(v);
        if (closed) normaliseStar(v);
        double x1 = layStar(v, closed);
        if (closed) {
            double total = 0.0;
            for (int i = 0; i < v->numTris; i++) total += v->tris[i]->angle[v->triCorners[i]];
            // Each ring corner is corrected by the working angles' share of the turn.
            TrPoint *firstNbr = v->tris[0]->v[(v->triCorners[0] + 2) % 3];
            double A = 0.0;
            for (int i = 0; i + 1 < v->numTris && total > 0.0; i++) {
                Trigon *t = v->tris[i];
                A += t->angle[v->triCorners[i]];
                TrPoint *w = t->v[(v->triCorners[i] + 1) % 3];
                if (w == firstNbr) continue;
                double d = 1.0 + (x1 - 1.0) * A / total;
                if (d != 0.0) {
                    w->local[0] /= d;
                    w->local[1] /= d;
                }
            }
        }
        // Fit: the placed linked UV vertices give the turn (their mean signed
        // angle) and the scale (their smallest ratio).
        double angleSum = 0.0, scale = 0.0;
        int placed = 0;
        for (int i = 0; i < u->numLinks; i++) {
            TrPLnk *w = u->links[i];
            if (!w->placed) continue;
            double local[2] = {w->v->local[0], w->v->local[1]};
            double uvDir[2] = {w->uv[0] - u->uv[0], w->uv[1] - u->uv[1]};
            double ll = std::sqrt(dot2(local, local)), lu = std::sqrt(dot2(uvDir, uvDir));
            // A local or UV distance of 0 says nothing about the turn or scale.
            if (!(ll > 0.0) || !(lu > 0.0)) continue;
            double ratio = lu / ll;
            if (placed == 0 || ratio < scale) scale = ratio;
            angleSum += signedAngle2D(local, uvDir);
            placed++;
        }
        if (placed == 0 || !std::isfinite(scale)) continue;
        const double turn = angleSum / placed, ct = portableCos(turn), st = portableSin(turn);
        for (int i = 0; i < u->numLinks; i++) {
            TrPLnk *w = u->links[i];
            const double *l = w->v->local;
            double p[2] = {u->uv[0] + scale * (l[0] * ct - l[1] * st), u->uv[1] + scale * (l[0] * st + l[1] * ct)};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
            placeUV(w, p, &tail);
        }
        u->sum[0] += u->uv[0];
        u->sum[1] += u->uv[1];
        u->count += 1.0;
        (void)origin;
    }
}

void computeUVSides(SlideChart *c)
{
    for (Trigon *t = c->triangleHead; t; t = t->next)
        for (int i = 0; i < 3; i++) {
            if (t->uvLen[i] != 0.0) continue;
            const TrPLnk *a = t->uv[i], *b = t->uv[(i + 1) % 3];
            if (!a || !b) continue;
            double d[2] = {b->uv[0] - a->uv[0], b->uv[1] - a->uv[1]};
            t->uvLen[i] = normalize2D2(d, t->uvDir[i]);
            TrEdge *e = t->e[i];
            if (e && !e->open && e->t2) {
                Trigon *o = e->t1 == t ? e->t2 : e->t1;
                int side = o == e->t1 ? (e->b1 == (e->a1 + 1) % 3 ? e->a1 : e->b1)
                                      : (e->b2 == (e->a2 + 1) % 3 ? e->a2 : e->b2);
                o->uvLen[side] = t->uvLen[i];
                o->uvDir[side][0] = -t->uvDir[i][0];
                o->uvDir[side][1] = -t->uvDir[i][1];
            }
        }
}

// ---- Chart weights ------------------------------------------------------------------

void chartWeights(SlideMesh *m, SlideChart *c)
{
    frontierClear(&c->frontier);
    for (TrPLnk *u = c->uvHead; u; u = u->next) {
        u->value = 0.0;
        u->heapIndex = -1;
        u->pred = nullptr;
        if (u->v->rim & (kRimInside | kRimCut)) {
            u->straight = u->path = 0.0;
            u->placed = 1; // reached
            u->origin = u->uv;
            frontierPush(&c->frontier, u, 0.0, c->numUV / 8 + 16);
        } else {
            u->straight = u->path = u->key = kChartUnreached;
            u->placed = 0;
            u->origin = nullptr;
        }
    }
    const FalloffCurve &curve = m->curve;
    while (TrPLnk *x = frontierPop<TrPLnk>(&c->frontier)) {
        x->placed = 1;
        for (int i = 0; i < x->numLinks; i++) {
            TrPLnk *s = x->links[i];
            if (s->placed || s == x->pred) continue;
            double G = portableHypot(s->uv[0] - x->origin[0], s->uv[1] - x->origin[1]);
            double E = x->path + portableHypot(s->uv[0] - x->uv[0], s->uv[1] - x->uv[1]);
            double K = unfoldedPathKey(G, E, [&curve](double k) { return evalFalloffCurve(curve, 1.0 - k); });
            if (unfoldedPathRejected(K, E, G, s->key, s->path, s->straight)) continue;
            s->straight = G;
            s->path = E;
            s->pred = x;
            s->origin = x->origin;
            if (s->heapIndex >= 0)
                frontierLower(&c->frontier, s, K);
            else if (!frontierPush(&c->frontier, s, K, c->numUV / 8 + 16))
                s->key = K;
        }
    }
    double M = kGeomZero;
    for (TrPLnk *u = c->uvHead; u; u = u->next)
        if (u->key < kChartUnreached && u->key > M) M = u->key;
    for (TrPLnk *u = c->uvHead; u; u = u->next) {
        double t = u->key / M;
        u->value = 1.0 - (t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
    }
    double W = 0.0;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) {
        double u = 0.0, v = 0.0;
        bool any = false;
        for (TrPoint *cv = p->chartVertex; cv; cv = cv->nextOfPoint)
            for (TrPLnk *x = cv->firstUV; x; x = x->nextOfVertex) {
                double d = portableHypot(x->uv[0] - c->hitUV[0], x->uv[1] - c->hitUV[1]);
                if (!any || d > u) u = d;
                if (!any || x->value > v) v = x->value;
                any = true;
            }
        p->chartValue[0] = u;
        p->chartValue[1] = any ? v : -1.0;
        if (u > W) W = u;
    }
    if (!(W > kGeomZero)) W = m->radiusFloor;
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive) {
        // A point the walk reached but the chart did not has no chart
        // position: it stays where it is.
        if (p->chartValue[1] < 0.0) {
            p->weight = 0.0;
            continue;
        }
        double t = p->chartValue[0] / W;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        if (p->chartValue[1] > t) t = p->chartValue[1];
        p->weight = evalFalloffCurve(curve, t);
    }
}

} // namespace

// ---------------------------------------------------------------------------

void unfoldStep(const double a[2], const double b[2], double out[2], double alpha, double beta)
{
    double ab[2] = {b[0] - a[0], b[1] - a[1]}, ba[2] = {-ab[0], -ab[1]};
    double ca = portableCos(alpha), sa = portableSin(alpha), cb = portableCos(beta), sb = portableSin(beta);
    double d1[2] = {ab[0] * ca - ab[1] * sa, ab[0] * sa + ab[1] * ca};
    double d2[2] = {ba[0] * cb + ba[1] * sb, -ba[0] * sb + ba[1] * cb};
    double k = cross2(d1, d2);
    if (std::fabs(k) < kGeomZero) {
        // The midpoint plus a - b turned clockwise by a right angle.
        out[0] = (a[0] + b[0]) * 0.5 + (a[1] - b[1]);
        out[1] = (a[1] + b[1]) * 0.5 - (a[0] - b[0]);
        return;
    }
    double s = cross2(ab, d2) / k;
    out[0] = a[0] + s * d1[0];
    out[1] = a[1] + s * d1[1];
}

double transPosWorldToTriUV(const Trigon *t, const double point[3], double uv[2])
{
    const double *U = t->poly->U, *V = t->poly->V, *o = t->v[0]->point->start;
    double c[3][2], p[2], d[3];
    for (int i = 0; i < 3; i++) {
        sub3(t->v[i]->point->start, o, d);
        c[i][0] = dot3(d, U);
        c[i][1] = dot3(d, V);
    }
    sub3(point, o, d);
    p[0] = dot3(d, U);
    p[1] = dot3(d, V);
    double w[3];
    double dist = getTriangleInterpolationAndDistance(c[0], c[1], c[2], p, w);
    uv[0] = uv[1] = 0.0;
    for (int i = 0; i < 3; i++) {
        const TrPLnk *u = t->uv[i];
        if (!u) continue;
        uv[0] += w[i] * u->uv[0];
        uv[1] += w[i] * u->uv[1];
    }
    return dist;
}

void transPosTriUVToWorld(const Trigon *t, const double uv[2], double point[3])
{
    const double zero[2] = {0.0, 0.0};
    const double *a = t->uv[0] ? t->uv[0]->uv : zero, *b = t->uv[1] ? t->uv[1]->uv : zero,
                 *c = t->uv[2] ? t->uv[2]->uv : zero;
    double w[3];
    getTriangleInterpolationAndDistance(a, b, c, uv, w);
    for (int k = 0; k < 3; k++)
        point[k] = w[0] * t->v[0]->point->start[k] + w[1] * t->v[1]->point->start[k] + w[2] * t->v[2]->point->start[k];
}

// ---------------------------------------------------------------------------
// Sliding in the chart.
// ---------------------------------------------------------------------------

namespace {

struct UVWalk {
    const SlideChart *c;
    SlidePoint *p;
    double r; // distance still to go
    long crossingsLeft;
};

// along and across of a UV position, relative to the point's UV position,
// in the chart drag frame.
void frameCoords(const SlideChart *c, const double uv[2], const double w[2], double *along, double *across)
{
    double d[2] = {w[0] - uv[0], w[1] - uv[1]};
    *along = c->frame[0] * d[0] + c->frame[1] * d[1];
    *across = c->frame[2] * d[0] + c->frame[3] * d[1];
}

struct UVCrossing {
    double X[2];
    double s; // from the side's start
    int side;
};

// The drag line through the point's UV position crosses side `side` of t
// (its ends on different sides of the line; an end on the line counts with
// the positive side, as in the 3-D walk). along at the crossing >= 0, or
// > 0 when strict.
bool crossUVSide(const UVWalk &w, const Trigon *t, int side, bool strict, UVCrossing *x)
{
    const TrPLnk *a = t->uv[side], *b = t->uv[(side + 1) % 3];
    if (!a || !b) return false;
    double alA, acA, alB, acB;
    frameCoords(w.c, w.p->uv, a->uv, &alA, &acA);
    frameCoords(w.c, w.p->uv, b->uv, &alB, &acB);
    if ((acA < 0.0) == (acB < 0.0)) return false;
    double s = acA / (acA - acB);
    double along = alA + (alB - alA) * s;
    if (strict ? !(along > 0.0) : !(along >= 0.0)) return false;
    x->X[0] = a->uv[0] + (b->uv[0] - a->uv[0]) * s;
    x->X[1] = a->uv[1] + (b->uv[1] - a->uv[1]) * s;
    x->s = s;
    x->side = side;
    return true;
}

void becomeOn(SlidePoint *p, const Trigon *t)
{
    p->onPolygon = t->poly;
    copy3(t->poly->normal, p->surfNormal);
}

// The fallback of a point whose star starts no walk: straight on along the
// chart drag direction carried onto its tangent plane by its linked UV
// vertices.
void slideWithoutStart(const SlideChart *c, SlidePoint *p, double r)
{
    TrPoint *cv = p->chartVertex;
    if (!cv || !cv->firstUV) return;
    TrPLnk *R = cv->firstUV;
    double t1[3], t2[3];
    getLocalAxis(p->normal, t1, t2);
    auto tangentOf = [&](const TrPLnk *q, const double e1[3], const double e2[3], double out[2]) {
        double d[3];
        sub3(q->v->point->start, p->start, d);
        double v[2] = {dot3(d, e1), dot3(d, e2)};
        return normalize2D2(v, out) > 0.0;
    };
    double minusT1[3] = {-t1[0], -t1[1], -t1[2]};
    double e1[3], e2[3];
    bool haveFrame = false;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < R->numLinks; i++) {
        const TrPLnk *q = R->links[i];
        double uvDir[2] = {q->uv[0] - R->uv[0], q->uv[1] - R->uv[1]};
        if (normalize2D2(uvDir, uvDir) == 0.0) continue;
        double tan[2];
        if (!haveFrame) {
            if (!tangentOf(q, minusT1, t2, tan)) continue;
            double v = portableAcos(clampCos(dot2(tan, uvDir)));
            if (cross2(uvDir, tan) < 0.0) v = -v;
            double sv = portableSin(v), cvv = portableCos(v);
            for (int k = 0; k < 3; k++) {
                e1[k] = sv * t2[k] - cvv * t1[k];
                e2[k] = cvv * t2[k] + sv * t1[k];
            }
            haveFrame = true;
        }
        if (!tangentOf(q, e1, e2, tan)) continue;
        double a = portableAcos(clampCos(dot2(tan, uvDir)));
        sum += cross2(uvDir, tan) < 0.0 ? -a : a;
        count++;
    }
    // Without a linked UV vertex to measure against, the point stays.
    if (!haveFrame || count == 0) return;
    const double J = sum / count, cj = portableCos(J), sj = portableSin(J);
    const double dx = c->frame[0], dy = c->frame[1];
    const double x = dx * cj - dy * sj, y = dx * sj + dy * cj;
    for (int k = 0; k < 3; k++) p->pos[k] += r * (x * e1[k] + y * e2[k]);
    copy3(p->normal, p->surfNormal);
    p->onPolygon = nullptr;
}

} // namespace

void pntTraceOnSurfaceInUVSpace(SlideMesh *m, SlidePoint *p, double distance)
{
    SlideChart *c = m->chart;
    UVWalk w{c, p, distance, (long)kWalkCrossingsPerPolygon * (c->numTriangles > 0 ? c->numTriangles : 1)};
    p->onPolygon = nullptr;
    Trigon *t = nullptr;
    UVCrossing x;
    bool started = false;
    for (TrPoint *cv = p->chartVertex; cv && !started; cv = cv->nextOfPoint)
        for (int i = 0; i < cv->numTris && !started; i++) {
            Trigon *s = cv->tris[i];
            int k = cv->triCorners[i];
            if (!s->uv[k]) continue;
            p->uv[0] = s->uv[k]->uv[0];
            p->uv[1] = s->uv[k]->uv[1];
            if (crossUVSide(w, s, (k + 1) % 3, false, &x)) {
                started = true;
                t = s;
                becomeOn(p, t);
            }
        }
    if (!started) {
        slideWithoutStart(c, p, w.r);
        return;
    }
    for (;;) {
        if (--w.crossingsLeft < 0) return;
        // Keep the crossing 4e-6 from the side's ends, along the side.
        const TrPLnk *a = t->uv[x.side], *b = t->uv[(x.side + 1) % 3];
        const double *dir = t->uvDir[x.side];
        double fromA[2] = {x.X[0] - a->uv[0], x.X[1] - a->uv[1]}, toB[2] = {b->uv[0] - x.X[0], b->uv[1] - x.X[1]};
        if (dot2(fromA, dir) < kSideMargin) {
            x.X[0] = a->uv[0] + kSideMargin * dir[0];
            x.X[1] = a->uv[1] + kSideMargin * dir[1];
        } else if (dot2(toB, dir) < kSideMargin) {
            x.X[0] = b->uv[0] - kSideMargin * dir[0];
            x.X[1] = b->uv[1] - kSideMargin * dir[1];
        }
        double D = portableHypot(x.X[0] - p->uv[0], x.X[1] - p->uv[1]);
        if (D > w.r) {
            p->uv[0] += (x.X[0] - p->uv[0]) * (w.r / D);
            p->uv[1] += (x.X[1] - p->uv[1]) * (w.r / D);
            transPosTriUVToWorld(t, p->uv, p->pos);
            becomeOn(p, t);
            return;
        }
        TrEdge *e = t->e[x.side];
        Trigon *o = e && !e->open && e->t2 ? (e->t1 == t ? e->t2 : e->t1) : nullptr;
        if (!o) {
            // Open or missing: off the surface, straight on along its tangent.
            double X3[3], U3[3], d3[3];
            transPosTriUVToWorld(t, x.X, X3);
            transPosTriUVToWorld(t, p->uv, U3);
            vect3D(U3, X3, d3);
            w.r -= D;
            const double *na = t->v[x.side]->point->normal, *nb = t->v[(x.side + 1) % 3]->point->normal;
            double n[3];
            for (int k = 0; k < 3; k++) n[k] = na[k] + (nb[k] - na[k]) * x.s;
            normalize3D(n);
            copy3(n, p->surfNormal);
            double dn = dot3(d3, n);
            for (int k = 0; k < 3; k++) d3[k] -= n[k] * dn;
            normalize3D(d3);
            for (int k = 0; k < 3; k++) p->pos[k] = X3[k] + d3[k] * w.r;
            p->onPolygon = nullptr;
            return;
        }
        p->uv[0] = x.X[0];
        p->uv[1] = x.X[1];
        w.r -= D;
        int entry =
            o == e->t1 ? (e->b1 == (e->a1 + 1) % 3 ? e->a1 : e->b1) : (e->b2 == (e->a2 + 1) % 3 ? e->a2 : e->b2);
        t = o;
        becomeOn(p, t);
        if (!crossUVSide(w, t, (entry + 1) % 3, true, &x) && !crossUVSide(w, t, (entry + 2) % 3, true, &x)) {
            // No way on: the point keeps its position.
            p->onPolygon = nullptr;
            copy3(p->normal, p->surfNormal);
            return;
        }
    }
}

namespace {

// The unit chart direction of a 3-D direction d in the plane of t's
// polygon: d written on t's sides in the polygon's (U, V) frame, with the
// same weights on the sides' UV differences. This is the direction from the
// UV position of any point of t to that of a point further along d.
// Answers false when t is degenerate in either space.
bool chartDirectionIn(const Trigon *t, const double d[3], double dir[2])
{
    const double *U = t->poly->U, *V = t->poly->V, *o = t->v[0]->point->start;
    if (!t->uv[0] || !t->uv[1] || !t->uv[2]) return false;
    double c[2][2], e[3];
    for (int i = 0; i < 2; i++) {
        sub3(t->v[i + 1]->point->start, o, e);
        c[i][0] = dot3(e, U);
        c[i][1] = dot3(e, V);
    }
    const double d2[2] = {dot3(d, U), dot3(d, V)};
    const double det = cross2(c[0], c[1]);
    if (!(det != 0.0)) return false;
    const double b1 = cross2(d2, c[1]) / det, b2 = cross2(c[0], d2) / det;
    const double *u0 = t->uv[0]->uv, *u1 = t->uv[1]->uv, *u2 = t->uv[2]->uv;
    const double w[2] = {b1 * (u1[0] - u0[0]) + b2 * (u2[0] - u0[0]), b1 * (u1[1] - u0[1]) + b2 * (u2[1] - u0[1])};
    return normalize2D2(w, dir) > 0.0;
}

} // namespace

void slideInChart(SlideMesh *m, const SlideMoveParams &params)
{
    SlideChart *c = m->chart;
    const Trigon *t = c->hitTrigon;
    if (!t) return;
    // The chart drag frame: the drag carried into the chart through the exit
    // of the motion line from the hit's triangle.
    double motion[3];
    cross3(t->poly->normal, params.dragAxis, motion);
    normalize3D(motion);
    double al[3], ac[3];
    for (int i = 0; i < 3; i++) {
        double d[3];
        sub3(t->v[i]->point->start, m->hit, d);
        al[i] = dot3(motion, d);
        ac[i] = dot3(params.dragAxis, d);
    }
    double E[3];
    copy3(m->hit, E);
    for (int side : {2, 0, 1}) {
        int a = side, b = (side + 1) % 3;
        if (!((ac[a] < 0.0 && ac[b] > 0.0) || (ac[a] > 0.0 && ac[b] < 0.0))) continue;
        double s = ac[a] / (ac[a] - ac[b]);
        if (!(al[a] + (al[b] - al[a]) * s > 0.0)) continue;
        for (int k = 0; k < 3; k++)
            E[k] = t->v[a]->point->start[k] + (t->v[b]->point->start[k] - t->v[a]->point->start[k]) * s;
        break;
    }
    double uvE[2];
    transPosWorldToTriUV(t, E, uvE);
    double dir[2] = {uvE[0] - c->hitUV[0], uvE[1] - c->hitUV[1]};
    // No exit ahead of the hit: it lies on the side the motion leaves
    // through, or on a corner. The triangle's chart map then carries the
    // motion direction itself.
    if (normalize2D2(dir, dir) == 0.0 && !chartDirectionIn(t, motion, dir)) dir[0] = 1.0, dir[1] = 0.0;
    c->frame[0] = dir[0];
    c->frame[1] = dir[1];
    c->frame[2] = -dir[1];
    c->frame[3] = dir[0];
}

void destroySurfaceChart(SlideMesh *m)
{
    SlideChart *c = m->chart;
    if (!c) return;
    for (TrPoint *v = c->vertexHead; v; v = v->next) freeVertexArrays(v);
    for (TrPLnk *u = c->uvHead; u; u = u->next)
        if (u->links != u->linksInline) std::free(u->links);
    while (c->chunks) {
        ChartChunk *next = c->chunks->next;
        std::free(c->chunks);
        c->chunks = next;
    }
    frontierFree(&c->frontier);
    for (int i = 0; i < m->numPoints; i++) m->points[i].chartVertex = nullptr;
    for (int i = 0; i < m->numPolygons; i++) m->polygons[i].firstTrigon = nullptr;
    std::free(c);
    m->chart = nullptr;
}

int buildSurfaceChart(SlideMesh *m)
{
    destroySurfaceChart(m);
    if (!m->picked) return 0;
    SlideChart *c = (SlideChart *)std::calloc(1, sizeof(SlideChart));
    if (!c) return 0;
    m->chart = c;
    c->vertexChunk = m->numPoints / 10 + 16;
    c->triangleChunk = m->numPolygons / 10 + 16;
    c->edgeChunk = m->numEdges / 16 + 16;

    // 1. Chart triangles, breadth first from the picked polygon.
    // The chart reads its polygons' sides, and its walks the normals of
    // their corners.
    SlidePolygon *f = m->picked;
    f->queued = 0;
    if (!expandCorners(m, f) || !addPolygonTriangles(c, f, 0, false)) {
        destroySurfaceChart(m);
        return 0;
    }
    f->chartNext = nullptr;
    SlidePolygon head{};
    SlidePolygon *tail = &head;
    queueNeighbours(f, &tail);
    for (SlidePolygon *g = head.chartNext; g; g = g->chartNext) {
        if (!expandCorners(m, g) || !addPolygonTriangles(c, g, g->entrySide, true)) {
            destroySurfaceChart(m);
            return 0;
        }
        queueNeighbours(g, &tail);
    }
    // Polygons the walk touched but the chart did not reach keep no flag.
    for (int i = 0; i < m->numPolygons; i++) m->polygons[i].queued = 0;

    // 4. Border flags; 5. fans; 6. dead-end cuts; 7. rim flags.
    for (TrPoint *v = c->vertexHead; v; v = v->next)
        for (int i = 0; i < v->numNbrs; i++)
            if (!v->nbrEdges[i]->t2) v->border = 1;
    splitFans(c);
    closeDeadEndCuts(c);
    for (TrEdge *e = c->edgeHead; e; e = e->next) {
        if (!e->open) continue;
        unsigned char bits = kRimOpen;
        if (e->t2) bits |= kRimCut;
        if (e->meshEdge && e->meshEdge->poly2) bits |= kRimInside;
        e->a->rim |= bits;
        e->b->rim |= bits;
    }
    // 8. Stars in order; 9. UV vertices; 10. their links.
    for (TrPoint *v = c->vertexHead; v; v = v->next) orderStar(v, c->numTriangles + 1);
    for (TrPoint *v = c->vertexHead; v; v = v->next)
        if (!makeUVVertices(c, v)) {
            destroySurfaceChart(m);
            return 0;
        }
    for (TrEdge *e = c->edgeHead; e; e = e->next) {
        link2TrSubPnt(e->t1->uv[e->a1], e->t1->uv[e->b1]);
        if (e->open && e->t2) link2TrSubPnt(e->t2->uv[e->a2], e->t2->uv[e->b2]);
    }
    // 11. Angles; 12. layout; 13. UV sides.
    relaxAngles(c);
    layOutChart(c, m->picked);
    computeUVSides(c);
    // 14. The hit's chart triangle, nearest of the picked polygon's.
    double best = 0.0;
    for (Trigon *t = m->picked->firstTrigon; t; t = t->nextOfPolygon) {
        double uv[2];
        double d = transPosWorldToTriUV(t, m->hit, uv);
        if (!c->hitTrigon || d < best) {
            best = d;
            c->hitTrigon = t;
            c->hitUV[0] = uv[0];
            c->hitUV[1] = uv[1];
        }
    }
    c->frame[0] = 1.0, c->frame[1] = 0.0, c->frame[2] = 0.0, c->frame[3] = 1.0;
    // 15. Chart weights.
    chartWeights(m, c);
    return 1;
}

} // namespace slide_tool
