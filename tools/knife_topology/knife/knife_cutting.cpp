// VRK Knife: cutting edges, where foreground triangles meet the cutter
// sheet's; their order along the mesh edges, their links into chains, and
// the retries with the sheet nudged when the configuration is degenerate.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

const double stDeltaEps[kCutAttempts][3] = {
    {0.0, 0.0, 0.0},     {4e-6, 2e-6, 1e-6},   {-4e-6, -2e-6, -1e-6}, {-2e-6, 4e-6, 1e-6}, {2e-6, -4e-6, -1e-6},
    {2e-6, -1e-6, 4e-6}, {-2e-6, 1e-6, -4e-6}, {-1e-6, -2e-6, 4e-6},  {1e-6, 2e-6, -4e-6},
};

// ---------------------------------------------------------------------------
// The crossing rule over a triangle's corners
// ---------------------------------------------------------------------------

namespace {

struct TriCross {
    double x;      // horizontal coordinate of the crossing
    double z;      // carried coordinate, interpolated like a depth
    double pos[3]; // carried position (when positions were given)
    int side;      // the side the crossing lies on (a corner: the side starting there)
};

// Where the outline of a triangle with corners 0, 1, 2 (vertical y,
// horizontal x, carried z and positions) crosses y = 0, by the scanline
// crossing rule: a corner exactly on the line counts once between two rising
// or two falling sides and not at a peak or valley. The sides are taken
// 2->0, 0->1, 1->2 (indices 2, 0, 1), the direction state starting from the
// side 1->2. Returns the number of crossings (at most 3).
int triangleCrossings(const double y[3], const double x[3], const double z[3], const double *const *pos,
                      TriCross out[3])
{
    int s;
    if (y[2] > y[1])
        s = 1;
    else if (y[2] < y[1])
        s = 2;
    else
        s = x[2] > x[1] ? 3 : 4;
    int n = 0;
    auto corner = [&](int p) {
        TriCross &c = out[n++];
        c.x = x[p];
        c.z = z[p];
        if (pos) copy3(pos[p], c.pos);
        c.side = p;
    };
    auto between = [&](int p, int q) {
        TriCross &c = out[n++];
        const double t = (0.0 - y[p]) / (y[q] - y[p]);
        c.x = x[p] + (x[q] - x[p]) * t;
        c.z = z[p] + (z[q] - z[p]) * t;
        if (pos)
            for (int k = 0; k < 3; ++k) c.pos[k] = pos[p][k] + (pos[q][k] - pos[p][k]) * t;
        c.side = p;
    };
    for (int i = 0; i < 3; ++i) {
        const int p = (i + 2) % 3, q = i;
        const double yp = y[p], yq = y[q];
        if (yq > yp) {
            if (yq > 0.0 && yp < 0.0)
                between(p, q);
            else if (yp == 0.0 && (s == 1 || s == 3))
                corner(p);
            s = 1;
        } else if (yq < yp) {
            if (yp > 0.0 && yq < 0.0)
                between(p, q);
            else if (yp == 0.0 && (s == 2 || s == 4))
                corner(p);
            s = 2;
        } else if (x[p] < x[q]) {
            if (yp == 0.0 && s == 2) corner(p);
            s = 3;
        } else {
            if (yp == 0.0 && s == 1) corner(p);
            s = 4;
        }
    }
    return n;
}

// The crossings of the triangle's outline with the line through start
// along the unit direction D in the plane of normal n: coordinates along D
// (x) and across it (y, along n x D). Answers the number of crossings.
int crossingsAlongLine(const double *const corners[3], const double start[3], const double D[3], const double n[3],
                       TriCross out[3])
{
    double across[3];
    cross3(n, D, across);
    double x[3], y[3], z[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        double d[3];
        sub3(corners[k], start, d);
        x[k] = dot3(D, d);
        y[k] = dot3(across, d);
    }
    return triangleCrossings(y, x, z, nullptr, out);
}

// The largest coordinate of a and b, at least 1: the scale of the rounding
// their differences carry.
double coordinateScale(const double a[3], const double b[3])
{
    double m = 1.0;
    for (int k = 0; k < 3; ++k) {
        if (fabs(a[k]) > m) m = fabs(a[k]);
        if (fabs(b[k]) > m) m = fabs(b[k]);
    }
    return m;
}

double boxSlack(const double a[3], const double b[3]) { return kPruneSlack * coordinateScale(a, b); }

// True when the boxes are apart by more than the prune slack.
bool boxesApart(const double aMin[3], const double aMax[3], const double bMin[3], const double bMax[3])
{
    const double slack = boxSlack(aMax, bMax) + boxSlack(aMin, bMin);
    for (int k = 0; k < 3; ++k)
        if (aMax[k] + slack < bMin[k] || bMax[k] + slack < aMin[k]) return true;
    return false;
}

// True when every corner of a lies clearly on one side of b's plane, so the
// two cannot meet.
bool oneSideOfPlane(const KnifeTrigon *a, const KnifeTrigon *b)
{
    const double *b0 = trigonPoint(b, 0)->pos;
    int above = 0, below = 0;
    for (int k = 0; k < 3; ++k) {
        const double *p = trigonPoint(a, k)->pos;
        double d[3];
        sub3(p, b0, d);
        const double h = dot3(b->normal, d);
        const double slack = boxSlack(p, b0);
        if (h > slack)
            ++above;
        else if (h < -slack)
            ++below;
    }
    return above == 3 || below == 3;
}

} // namespace

int trianglesCross(const KnifeTrigon *A, const KnifeTrigon *B)
{
    const double *a[3] = {trigonPoint(A, 0)->pos, trigonPoint(A, 1)->pos, trigonPoint(A, 2)->pos};
    const double *b[3] = {trigonPoint(B, 0)->pos, trigonPoint(B, 1)->pos, trigonPoint(B, 2)->pos};
    double e[3], X[3];
    sub3(a[2], a[0], e);
    cross3(e, A->normal, X);
    if (normalize3D(X) < kKnifeZero) return 0;
    double y[3], x[3], z[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        double d[3];
        sub3(b[k], a[0], d);
        y[k] = dot3(A->normal, d);
        x[k] = dot3(X, d);
    }
    TriCross c[3];
    if (triangleCrossings(y, x, z, b, c) != 2) return 0;
    double D[3];
    const double length = vect3D(c[0].pos, c[1].pos, D);
    if (length < kKnifeZero) return 0;
    TriCross ac[3];
    if (crossingsAlongLine(a, c[0].pos, D, A->normal, ac) != 2) return 0;
    const double hi = ac[0].x > ac[1].x ? ac[0].x : ac[1].x;
    const double lo = ac[0].x > ac[1].x ? ac[1].x : ac[0].x;
    return (hi >= kKnifeZero && lo <= length - kKnifeZero) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

void freeCuttingEdges(CuttingEdgeData *d)
{
    for (CuttingEdgeBlock *b = d->blocks; b;) {
        CuttingEdgeBlock *next = b->next;
        knifeFree(b);
        b = next;
    }
    for (CutChain *c = d->chains; c;) {
        CutChain *next = c->groupNext;
        knifeFree(c);
        c = next;
    }
    karrayFree(d->touchedPolys);
    karrayFree(d->touchedEdges);
    memset(d, 0, sizeof *d);
}

void startCuttingEdges(CuttingEdgeData *d, int capacity)
{
    freeCuttingEdges(d);
    d->blockCapacity = capacity > 0 ? capacity : kCuttingEdgeBlockMargin;
}

namespace {

CuttingEdge *newCuttingEdge(CuttingEdgeData *d)
{
    CuttingEdgeBlock *b = d->blocks;
    if (!b || b->used >= b->capacity) {
        const int cap = d->blockCapacity > 0 ? d->blockCapacity : kCuttingEdgeBlockMargin;
        b = static_cast<CuttingEdgeBlock *>(
            knifeCalloc(1, sizeof(CuttingEdgeBlock) + sizeof(CuttingEdge) * (size_t)(cap - 1)));
        b->capacity = cap;
        b->next = d->blocks;
        d->blocks = b;
    }
    CuttingEdge *e = &b->records[b->used++];
    memset(e, 0, sizeof *e);
    return e;
}

void pushSide(EdgeSideList &list, CuttingEdge *e)
{
    if (list.count == list.capacity) {
        const int cap = list.capacity ? list.capacity * 2 : 2;
        CuttingEdge **grown = allocRecords<CuttingEdge *>((size_t)cap);
        for (int i = 0; i < list.count; ++i) grown[i] = list.items[i];
        knifeFree(list.items);
        list.items = grown;
        list.capacity = cap;
    }
    list.items[list.count++] = e;
}

void dropFromSide(EdgeSideList &list, CuttingEdge *e)
{
    for (int i = 0; i < list.count; ++i)
        if (list.items[i] == e) {
            for (int j = i + 1; j < list.count; ++j) list.items[j - 1] = list.items[j];
            --list.count;
            return;
        }
}

// Files a cutting edge end on a mesh edge of its triangle's polygon: the
// side of poly that the edge's other end lies on.
void fileOnMeshEdge(CuttingEdge *c, KnifeEdge *edge, KnifePolygon *poly, int end)
{
    int side = 0;
    if (edge->poly[0] != edge->poly[1]) {
        if (poly != edge->poly[0]) side = 1;
    } else if (sideOfEdgeAtPoint(poly, edge, c->end[1 - end]) == 1) {
        side = 1;
    }
    pushSide(edge->side[side], c);
}

} // namespace

int sideOfEdgeAtPoint(const KnifePolygon *p, const KnifeEdge *e, const double point[3])
{
    double ab[3], ap[3], c[3];
    sub3(e->b->pos, e->a->pos, ab);
    sub3(point, e->a->pos, ap);
    cross3(ab, ap, c);
    return dot3(c, p->normal) > 0.0 ? 0 : 1;
}

KnifeEdge *fgEdgeAtEnd(const CuttingEdge *e, int k)
{
    return e->fgSide[k] >= 0 ? trigonEdge(e->fg, e->fgSide[k]) : nullptr;
}

KnifeEdge *cutterEdgeAtEnd(const CuttingEdge *e, int k)
{
    return e->cutterSide[k] >= 0 ? trigonEdge(e->cutter, e->cutterSide[k]) : nullptr;
}

KnifePoint *cornerAtEnd(const CuttingEdge *c, int k, double reach)
{
    const double *end = c->end[k];
    KnifePoint *best = nullptr;
    double bestD = 0.0;
    auto consider = [&](KnifePoint *corner) {
        const double d = dist3D(end, corner->pos);
        const double limit = reach > 0.0 ? reach : kAtCornerSlack * coordinateScale(end, corner->pos);
        if (d <= limit && (!best || d < bestD)) {
            best = corner;
            bestD = d;
        }
    };
    if (const KnifeEdge *edge = fgEdgeAtEnd(c, k)) {
        consider(edge->a);
        consider(edge->b);
    } else {
        const KnifePolygon *p = c->fg->poly;
        for (int i = 0; i < p->numCorners; ++i) consider(p->points[i]);
    }
    return best;
}

bool endsOnMeshEdge(const CuttingEdge *c, int k)
{
    const KnifeEdge *edge = fgEdgeAtEnd(c, k);
    if (!edge || !edge->poly[1] || edge->poly[0] == edge->poly[1] || c->link[k]) return false;
    // The sheet ends there: the end lies on a side of the sheet that no
    // further cutter polygon continues.
    const KnifeEdge *sheetSide = cutterEdgeAtEnd(c, k);
    if (!sheetSide || sheetSide->poly[1]) return false;
    return !cornerAtEnd(c, k, 0.0);
}

int testIntersectionWithTwoPols(CuttingEdgeData *d, KnifeTrigon *A, KnifeTrigon *B)
{
    if (A->poly->flag[POLY_BAD_EDGE] || B->poly->flag[POLY_BAD_EDGE]) return 0;
    const double *a[3] = {trigonPoint(A, 0)->pos, trigonPoint(A, 1)->pos, trigonPoint(A, 2)->pos};
    const double *b[3] = {trigonPoint(B, 0)->pos, trigonPoint(B, 1)->pos, trigonPoint(B, 2)->pos};
    const double *nA = A->normal, *nB = B->normal;

    // Frame in A's plane: Y runs along the line where the planes meet.
    double e[3], X[3], Y[3];
    sub3(a[2], a[0], e);
    cross3(e, nA, X);
    if (normalize3D(X) < kKnifeZero) return 0;
    double P[3];
    const double nn = dot3(nB, nA);
    for (int k = 0; k < 3; ++k) P[k] = nB[k] - nn * nA[k];
    if (normalize3D(P) >= kKnifeZero) copy3(P, X);
    cross3(nA, X, Y);

    // Where B's outline crosses A's plane.
    double along[3], height[3], across[3];
    for (int k = 0; k < 3; ++k) {
        double d3[3];
        sub3(b[k], a[0], d3);
        along[k] = dot3(Y, d3);
        height[k] = dot3(nA, d3);
        across[k] = dot3(X, d3);
    }
    TriCross bc[3];
    if (triangleCrossings(height, along, across, nullptr, bc) != 2) return 0;
    const TriCross &cs = bc[0].x <= bc[1].x ? bc[0] : bc[1];
    const TriCross &ce = bc[0].x <= bc[1].x ? bc[1] : bc[0];
    double start[3], end[3];
    for (int k = 0; k < 3; ++k) {
        start[k] = a[0][k] + Y[k] * cs.x + X[k] * cs.z;
        end[k] = a[0][k] + Y[k] * ce.x + X[k] * ce.z;
    }
    double D[3];
    const double H = vect3D(start, end, D);
    if (H < kKnifeZero) return 0;

    // Where A's outline crosses the segment's line.
    TriCross ac[3];
    if (crossingsAlongLine(a, start, D, nA, ac) != 2) return 0;
    const TriCross &cn = ac[0].x >= ac[1].x ? ac[0] : ac[1];
    const TriCross &co = ac[0].x >= ac[1].x ? ac[1] : ac[0];
    const double N = cn.x, O = co.x;
    if (N < kKnifeZero || O > H - kKnifeZero) return 0;
    // An overlap of no length: the sheet only touches a corner of A, which
    // rounding put a hair inside.
    if ((N < H ? N : H) - (O > 0.0 ? O : 0.0) < kKnifeZero) return 0;

    double p, q;
    int nearA, nearB, farA, farB;
    if (fabs(O) < kEndOnSideEps) {
        p = 0.0;
        nearA = co.side;
        nearB = cs.side;
    } else if (O < 0.0) {
        p = 0.0;
        nearA = -1;
        nearB = cs.side;
    } else {
        p = O / H;
        nearA = co.side;
        nearB = -1;
    }
    if (fabs(N - H) < kEndOnSideEps) {
        q = 1.0;
        farA = cn.side;
        farB = ce.side;
    } else if (N > H) {
        q = 1.0;
        farA = -1;
        farB = ce.side;
    } else {
        q = N / H;
        farA = cn.side;
        farB = -1;
    }

    // Orientation: end 0 to end 1 runs along nA x nB. On a shell whose
    // faces point inward the sheet is taken as facing the other way, so
    // that the chains run as on the same shell facing outward.
    double nAB[3];
    cross3(nA, nB, nAB);
    const bool inward = A->poly->group && A->poly->group->inward;
    const bool nearFirst = (dot3(D, nAB) > 0.0) != inward;

    CuttingEdge *c = newCuttingEdge(d);
    const double params[2] = {nearFirst ? p : q, nearFirst ? q : p};
    c->fgSide[0] = nearFirst ? nearA : farA;
    c->fgSide[1] = nearFirst ? farA : nearA;
    c->cutterSide[0] = nearFirst ? nearB : farB;
    c->cutterSide[1] = nearFirst ? farB : nearB;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) c->end[k][i] = start[i] + (end[i] - start[i]) * params[k];
    c->fg = A;
    c->cutter = B;

    c->prev = d->last;
    if (d->last)
        d->last->next = c;
    else
        d->first = c;
    d->last = c;
    ++d->count;
    KnifePolygon *pa = A->poly, *pb = B->poly;
    c->fgPrev = pa->cutLast;
    if (pa->cutLast)
        pa->cutLast->fgNext = c;
    else
        pa->cutFirst = c;
    pa->cutLast = c;
    if (pa->cutCount++ == 0) karrayPush(d->touchedPolys, pa);
    c->cutPrev = pb->cutLast;
    if (pb->cutLast)
        pb->cutLast->cutNext = c;
    else
        pb->cutFirst = c;
    pb->cutLast = c;
    ++pb->cutCount;

    for (int k = 0; k < 2; ++k) {
        if (KnifeEdge *edge = fgEdgeAtEnd(c, k)) {
            c->fgEnds |= (unsigned char)(1 << k);
            fileOnMeshEdge(c, edge, pa, k);
            if (!(edge->flag & kEdgeTouched)) {
                edge->flag |= kEdgeTouched;
                karrayPush(d->touchedEdges, edge);
            }
        }
        if (KnifeEdge *edge = cutterEdgeAtEnd(c, k)) {
            c->cutterEnds |= (unsigned char)(1 << k);
            fileOnMeshEdge(c, edge, pb, k);
        }
    }
    c->bothFg = c->fgEnds == 3;
    c->bothCutter = c->cutterEnds == 3;
    return 1;
}

void remove1CuttingEdge(CuttingEdgeData *d, CuttingEdge *c)
{
    if (c->removed) return;
    c->removed = 1;
    // Out of the group's list, onto the removed list.
    if (c->prev)
        c->prev->next = c->next;
    else
        d->first = c->next;
    if (c->next)
        c->next->prev = c->prev;
    else
        d->last = c->prev;
    --d->count;
    KnifePolygon *pa = c->fg->poly, *pb = c->cutter->poly;
    if (c->fgPrev)
        c->fgPrev->fgNext = c->fgNext;
    else
        pa->cutFirst = c->fgNext;
    if (c->fgNext)
        c->fgNext->fgPrev = c->fgPrev;
    else
        pa->cutLast = c->fgPrev;
    --pa->cutCount;
    if (c->cutPrev)
        c->cutPrev->cutNext = c->cutNext;
    else
        pb->cutFirst = c->cutNext;
    if (c->cutNext)
        c->cutNext->cutPrev = c->cutPrev;
    else
        pb->cutLast = c->cutPrev;
    --pb->cutCount;
    c->fgPrev = c->fgNext = c->cutPrev = c->cutNext = nullptr;
    // End links and the corner list, on both sides.
    if (c->link[0] && c->link[0]->link[1] == c) c->link[0]->link[1] = nullptr;
    if (c->link[1] && c->link[1]->link[0] == c) c->link[1]->link[0] = nullptr;
    c->link[0] = c->link[1] = nullptr;
    if (c->cornerPrev) c->cornerPrev->cornerNext = c->cornerNext;
    if (c->cornerNext) c->cornerNext->cornerPrev = c->cornerPrev;
    c->cornerPrev = c->cornerNext = nullptr;
    for (int k = 0; k < 2; ++k) {
        if (KnifeEdge *edge = fgEdgeAtEnd(c, k))
            for (int s = 0; s < 2; ++s) dropFromSide(edge->side[s], c);
        if (KnifeEdge *edge = cutterEdgeAtEnd(c, k))
            for (int s = 0; s < 2; ++s) dropFromSide(edge->side[s], c);
    }
    c->prev = nullptr;
    c->next = d->removed;
    d->removed = c;
}

// ---------------------------------------------------------------------------
// Finding, ordering and linking
// ---------------------------------------------------------------------------

namespace {

// Quicksort of side-list entries by t: middle element as pivot, Hoare
// partition, smaller part by recursion.
void sortCuttingEdgesListWithT(CuttingEdge **items, int first, int last)
{
    while (first < last) {
        const double pivot = items[(first + last) / 2]->t;
        int i = first, j = last;
        while (i <= j) {
            while (items[i]->t < pivot) ++i;
            while (items[j]->t > pivot) --j;
            if (i <= j) {
                CuttingEdge *tmp = items[i];
                items[i] = items[j];
                items[j] = tmp;
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            sortCuttingEdgesListWithT(items, first, j);
            first = i;
        } else {
            sortCuttingEdgesListWithT(items, i, last);
            last = j;
        }
    }
}

// The end of c that lies on the mesh edge (end 0 when both do).
int endOnMeshEdge(const CuttingEdge *c, const KnifeEdge *edge, bool cutter)
{
    const KnifeEdge *e0 = cutter ? cutterEdgeAtEnd(c, 0) : fgEdgeAtEnd(c, 0);
    return e0 == edge ? 0 : 1;
}

// Sorts both side lists of a mesh edge by the position of their ends along
// it. With check set, answers true when two consecutive entries lie closer
// than kSideSpacing.
bool sortSideLists(KnifeEdge *edge, bool cutter, bool check)
{
    bool degenerate = false;
    for (int s = 0; s < 2; ++s) {
        EdgeSideList &list = edge->side[s];
        if (list.count < 2) continue;
        const double *origin = s == 0 ? edge->a->pos : edge->b->pos;
        double dir[3];
        if (s == 0)
            vect3D(edge->a->pos, edge->b->pos, dir);
        else
            vect3D(edge->b->pos, edge->a->pos, dir);
        for (int i = 0; i < list.count; ++i) {
            CuttingEdge *c = list.items[i];
            double d[3];
            sub3(c->end[endOnMeshEdge(c, edge, cutter)], origin, d);
            c->t = dot3(d, dir);
        }
        sortCuttingEdgesListWithT(list.items, 0, list.count - 1);
        if (!check) continue;
        for (int i = 1; i < list.count; ++i)
            if (list.items[i]->t - list.items[i - 1]->t < kSideSpacing) degenerate = true;
    }
    return degenerate;
}

// Cutting edges of a polygon's list: the foreground list (fg true) or the
// cutter list.
inline CuttingEdge *polyFirst(const KnifePolygon *p) { return p->cutFirst; }
inline CuttingEdge *nextInPoly(const CuttingEdge *c, bool fg) { return fg ? c->fgNext : c->cutNext; }

double squaredDistance(const double a[3], const double b[3])
{
    double d[3];
    sub3(a, b, d);
    return dot3(d, d);
}

// Joins ends inside one polygon (no mesh edge of the kind checked there):
// each free end 0 to the nearest free end 1 within kJoinDistance, then each
// free end 1 to the nearest free end 0. With sameFgEdge, only ends whose
// foreground mesh edge is the same (or none for both) are joined.
void linkInsidePolygon(KnifePolygon *poly, bool fg, bool sameFgEdge)
{
    const double limit = kJoinDistance * kJoinDistance;
    for (CuttingEdge *e = polyFirst(poly); e; e = nextInPoly(e, fg)) {
        for (int k = 0; k < 2; ++k) {
            // k = 0: e's end 0 to another edge's end 1; k = 1 the reverse.
            const int other = 1 - k;
            if (e->link[k]) continue;
            if (fg ? endOnFg(e, k) : endOnCutter(e, k)) continue;
            CuttingEdge *best = nullptr;
            double bestD = 0.0;
            for (CuttingEdge *f = polyFirst(poly); f; f = nextInPoly(f, fg)) {
                if (f == e || f->link[other]) continue;
                if (fg ? endOnFg(f, other) : endOnCutter(f, other)) continue;
                if (sameFgEdge && fgEdgeAtEnd(e, k) != fgEdgeAtEnd(f, other)) continue;
                const double dd = squaredDistance(e->end[k], f->end[other]);
                if (dd < limit && (!best || dd < bestD)) {
                    best = f;
                    bestD = dd;
                }
            }
            if (best) {
                e->link[k] = best;
                best->link[other] = e;
            }
        }
    }
}

// Links the entries of both sides of a mesh edge pairwise (the i-th of
// side 0 with the i-th from the end of side 1) where one meets it with end
// 0 and the other with end 1.
void linkAcrossMeshEdge(KnifeEdge *edge, bool cutter)
{
    const int n = edge->side[0].count;
    if (n == 0 || n != edge->side[1].count) return;
    for (int i = 0; i < n; ++i) {
        CuttingEdge *c0 = edge->side[0].items[i], *c1 = edge->side[1].items[n - 1 - i];
        const int k0 = endOnMeshEdge(c0, edge, cutter), k1 = endOnMeshEdge(c1, edge, cutter);
        if (k0 == k1) continue;
        CuttingEdge *ender = k0 == 1 ? c0 : c1;   // meets the mesh edge with its end 1
        CuttingEdge *starter = k0 == 1 ? c1 : c0; // with its end 0
        if (ender->link[1] || starter->link[0]) continue;
        ender->link[1] = starter;
        starter->link[0] = ender;
    }
}

// Polygons and mesh edges the group's cutting edges lie on: polygons in the
// group's order, mesh edges in the order they were made.
struct TouchedLists {
    KArray<KnifePolygon *> polys;
    KArray<KnifeEdge *> edges;
};

template <typename T>
void sortByAddress(T **items, int n)
{
    std::sort(items, items + n, [](const T *a, const T *b) { return a < b; });
}

void collectTouched(const CuttingEdgeData *d, TouchedLists *out)
{
    for (int i = 0; i < d->touchedPolys.count; ++i)
        if (d->touchedPolys.items[i]->cutCount) karrayPush(out->polys, d->touchedPolys.items[i]);
    std::sort(out->polys.items, out->polys.items + out->polys.count,
              [](const KnifePolygon *a, const KnifePolygon *b) { return a->groupIndex < b->groupIndex; });
    for (int i = 0; i < d->touchedEdges.count; ++i) karrayPush(out->edges, d->touchedEdges.items[i]);
    // Edges live in one array: their addresses follow the order they were made.
    sortByAddress(out->edges.items, out->edges.count);
}

void freeTouched(TouchedLists *t)
{
    karrayFree(t->polys);
    karrayFree(t->edges);
}

void flagTouched(CuttingEdge *c)
{
    c->fg->poly->flag[POLY_TOUCHED] |= kPolyTouched;
    c->cutter->poly->flag[POLY_TOUCHED] |= kPolyTouched;
}

CutChain *addChain(CuttingEdgeData *d, KnifePolygon *owner, bool closed, CuttingEdge *first, CuttingEdge *last)
{
    CutChain *chain = allocRecords<CutChain>(1);
    chain->closed = closed;
    chain->first = first;
    chain->last = last;
    chain->groupNext = d->chains;
    d->chains = chain;
    chain->polyNext = owner->chains;
    owner->chains = chain;
    return chain;
}

bool endOnAnyMeshEdge(const CuttingEdge *c, int k) { return endOnFg(c, k) || endOnCutter(c, k); }

// Tests every group triangle against the cutter triangles of the cells its
// box overlaps, each pair once.
void findCuttingEdges(PolygonGroup *g, KnifeMeshData *cutter)
{
    CuttingEdgeData *d = &g->cut;
    KArray<KnifeTrigon *> seen = {};
    for (int i = 0; i < g->trigons.count; ++i) {
        KnifeTrigon *a = g->trigons.items[i];
        if (a->poly->flag[POLY_BAD_EDGE]) continue;
        double aMin[3], aMax[3];
        trigonBox(a, aMin, aMax);
        for (PolygonGroup *cg = cutter->groups; cg; cg = cg->next) {
            const Mat3D *m = &cg->grid;
            if (!m->cells) continue;
            int lo[3], hi[3];
            mat3DCellRange(m, aMin, aMax, lo, hi);
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x)
                        for (Mat3DEntry *en = m->cells[z * m->strideZ + y * m->strideY + x]; en; en = en->next) {
                            KnifeTrigon *b = en->trigon;
                            if (b->flag) continue;
                            b->flag = 1;
                            karrayPush(seen, b);
                            double bMin[3], bMax[3];
                            trigonBox(b, bMin, bMax);
                            if (boxesApart(aMin, aMax, bMin, bMax) || oneSideOfPlane(a, b)) continue;
                            testIntersectionWithTwoPols(d, a, b);
                        }
        }
        for (int s = 0; s < seen.count; ++s) seen.items[s]->flag = 0;
        seen.count = 0;
    }
    karrayFree(seen);
}

int largestCutCount(const PolygonGroup *g, const KnifeMeshData *cutter)
{
    int most = 0;
    for (int i = 0; i < g->polys.count; ++i)
        if (g->polys.items[i]->cutCount > most) most = g->polys.items[i]->cutCount;
    for (int i = 0; i < cutter->numPolys; ++i)
        if (cutter->polys[i].cutCount > most) most = cutter->polys[i].cutCount;
    return most;
}

// The side of its foreground triangle that the cutting edge lies on (a
// polygon side or a diagonal), or -1: the sheet runs along a line the mesh
// already has, and pieces cut along it would have no area.
int triangleSideAlong(const CuttingEdge *c)
{
    for (int s = 0; s < 3; ++s) {
        const double *a = trigonPoint(c->fg, s)->pos, *b = trigonPoint(c->fg, (s + 1) % 3)->pos;
        double side[3];
        const double length = vect3D(a, b, side);
        if (length < kKnifeZero) continue;
        bool along = true;
        for (int k = 0; k < 2 && along; ++k) {
            double d[3], off[3];
            sub3(c->end[k], a, d);
            cross3(side, d, off);
            along = sqrt(dot3(off, off)) <= kAtCornerSlack * coordinateScale(c->end[k], a);
        }
        if (along) return s;
    }
    return -1;
}

// Strings the chains of the open-sheet rules; removes loops of at most two
// corner edges and every edge no chain reached.
void makeOpenChains(PolygonGroup *g)
{
    CuttingEdgeData *d = &g->cut;
    for (CuttingEdge *e = d->first; e; e = e->next) {
        if (e->visited || !endOnAnyMeshEdge(e, 0)) continue;
        KnifePolygon *onePoly = e->fg->poly;
        bool samePoly = true, anyFg = false;
        int corners = 0;
        CuttingEdge *cornerTail = nullptr;
        auto take = [&](CuttingEdge *c) {
            c->visited = 1;
            if (c->fg->poly != onePoly) samePoly = false;
            if (c->fgEnds) anyFg = true;
            if (endOnAnyMeshEdge(c, 0)) {
                c->cornerPrev = cornerTail;
                if (cornerTail) cornerTail->cornerNext = c;
                cornerTail = c;
                ++corners;
            }
        };
        take(e);
        CuttingEdge *cur = e;
        while (cur->link[1] && !cur->link[1]->visited) {
            cur = cur->link[1];
            take(cur);
        }
        if (cur->link[1] == e) {
            if (corners <= 2) {
                CuttingEdge *c = e;
                do {
                    CuttingEdge *next = c->link[1];
                    remove1CuttingEdge(d, c);
                    c = next;
                } while (c && c != e && !c->removed);
                continue;
            }
            CuttingEdge *c = e;
            do {
                flagTouched(c);
                c = c->link[1];
            } while (c && c != e);
            if (samePoly && !anyFg) addChain(d, onePoly, true, e, cur);
            continue;
        }
        CuttingEdge *start = e;
        while (start->link[0] && !start->link[0]->visited) {
            start = start->link[0];
            take(start);
        }
        for (CuttingEdge *c = start;; c = c->link[1]) {
            flagTouched(c);
            if (c == cur || !c->link[1]) break;
        }
        if (samePoly && !anyFg) addChain(d, onePoly, false, start, cur);
    }
    // Every edge no chain reached is dropped.
    for (CuttingEdge *e = d->first; e;) {
        CuttingEdge *next = e->next;
        if (!e->visited) remove1CuttingEdge(d, e);
        e = next;
    }
}

} // namespace

int getCuttingEdgesWith2Meshes_Opened(PolygonGroup *g, KnifeMeshData *cutter)
{
    CuttingEdgeData *d = &g->cut;
    findCuttingEdges(g, cutter);
    g->maxCutsOnPolygon = largestCutCount(g, cutter);

    // A cutting edge along a side of its polygon cuts nothing: the sheet
    // meets the mesh exactly along a side it already has. One along a
    // diagonal would cut the polygon along a line its triangles share.
    bool degenerate = false;
    for (CuttingEdge *c = d->first; c && !degenerate;) {
        CuttingEdge *next = c->next;
        const int side = triangleSideAlong(c);
        if (side >= 0 && trigonEdge(c->fg, side))
            remove1CuttingEdge(d, c);
        else if (side >= 0)
            degenerate = true;
        c = next;
    }
    TouchedLists touched = {};
    collectTouched(d, &touched);
    for (int i = 0; i < touched.edges.count; ++i)
        if (sortSideLists(touched.edges.items[i], false, true)) degenerate = true;
    for (int i = 0; i < cutter->numEdges; ++i) sortSideLists(&cutter->edges[i], true, false);
    if (degenerate) {
        freeTouched(&touched);
        return 0;
    }
    for (int i = 0; i < touched.polys.count; ++i) linkInsidePolygon(touched.polys.items[i], true, false);
    for (int i = 0; i < touched.edges.count; ++i) linkAcrossMeshEdge(touched.edges.items[i], false);
    // Cutter polygons in the block's list order (newest first).
    for (int i = cutter->numPolys - 1; i >= 0; --i)
        if (cutter->polys[i].cutCount) linkInsidePolygon(&cutter->polys[i], false, true);
    freeTouched(&touched);

    // An end on a mesh edge between two polygons must continue there, but
    // where the stroke ends exactly on it.
    for (CuttingEdge *c = d->first; c; c = c->next)
        for (int k = 0; k < 2; ++k) {
            KnifeEdge *edge = fgEdgeAtEnd(c, k);
            if (edge && edge->poly[1] && !c->link[k] && !endsOnMeshEdge(c, k)) return 0;
        }
    makeOpenChains(g);
    // The polygon beyond such an end takes its point on its side.
    for (CuttingEdge *c = d->first; c; c = c->next)
        for (int k = 0; k < 2; ++k)
            if (endsOnMeshEdge(c, k)) {
                KnifeEdge *edge = fgEdgeAtEnd(c, k);
                KnifePolygon *beyond = edge->poly[0] == c->fg->poly ? edge->poly[1] : edge->poly[0];
                beyond->flag[POLY_TOUCHED] |= kPolyTouched;
            }
    return 1;
}

// ---------------------------------------------------------------------------
// The Solid rules: every chain must close
// ---------------------------------------------------------------------------

namespace {

// The polygon of a cutting edge on the foreground or the cutter side.
KnifePolygon *polyOf(const CuttingEdge *c, bool cutter) { return cutter ? c->cutter->poly : c->fg->poly; }
bool endOnKind(const CuttingEdge *c, int k, bool cutter) { return cutter ? endOnCutter(c, k) : endOnFg(c, k); }
CuttingEdge *nextOnPoly(const CuttingEdge *c, bool cutter) { return cutter ? c->cutNext : c->fgNext; }

// The nearest edge of poly (other than e) whose end `other` is on no mesh
// edge of the kind and has no link there, within kJoinDistance of point;
// with unmarkedOnly, marked edges are passed over.
CuttingEdge *nearestFreeEnd(KnifePolygon *poly, bool cutter, const CuttingEdge *e, int other, const double point[3],
                            bool unmarkedOnly)
{
    const double limit = kJoinDistance * kJoinDistance;
    CuttingEdge *best = nullptr;
    double bestD = 0.0;
    for (CuttingEdge *f = poly->cutFirst; f; f = nextOnPoly(f, cutter)) {
        if (f == e || f->link[other] || endOnKind(f, other, cutter)) continue;
        if (unmarkedOnly && f->mark) continue;
        const double dd = squaredDistance(point, f->end[other]);
        if (dd < limit && (!best || dd < bestD)) {
            best = f;
            bestD = dd;
        }
    }
    return best;
}

// Inside a cutter polygon an edge that meets the polygon's sides with one
// end only must continue at the other: linked to the nearest free end, or
// removed.
void continueInsideCutterPolygon(CuttingEdgeData *d, KnifePolygon *q)
{
    for (CuttingEdge *e = q->cutFirst; e;) {
        CuttingEdge *next = e->cutNext;
        for (int k = 0; k < 2; ++k) {
            const int free = 1 - k; // the end that must continue
            if (e->cutterEnds != (1 << k) || e->link[free]) continue;
            CuttingEdge *f = nearestFreeEnd(q, true, e, k, e->end[free], false);
            if (f) {
                e->link[free] = f;
                f->link[k] = e;
            } else {
                remove1CuttingEdge(d, e);
            }
            break;
        }
        e = next;
    }
}

// Inside a polygon every chain that enters it through a mesh edge of the
// kind must leave it through one: it is followed from its entering edge
// along end-1 links (a missing link taken by the nearest free end 0), and
// removed when it cannot go on. Edges left unmarked that leave through a
// mesh edge are removed.
void completeChainsInside(CuttingEdgeData *d, KnifePolygon *poly, bool cutter, int budget)
{
    KArray<CuttingEdge *> chain = {};
    for (CuttingEdge *e = poly->cutFirst; e;) {
        CuttingEdge *next = nextOnPoly(e, cutter);
        const bool both = cutter ? e->bothCutter : e->bothFg;
        if (e->mark || both || !endOnKind(e, 0, cutter)) {
            e = next;
            continue;
        }
        chain.count = 0;
        e->mark = 1;
        karrayPush(chain, e);
        CuttingEdge *cur = e;
        bool complete = false;
        for (int step = 0; step < budget; ++step) {
            if (endOnKind(cur, 1, cutter)) {
                complete = true;
                break;
            }
            CuttingEdge *n = cur->link[1];
            if (!n) {
                n = nearestFreeEnd(poly, cutter, cur, 0, cur->end[1], true);
                if (!n) break;
                cur->link[1] = n;
                n->link[0] = cur;
            }
            if (n->mark || polyOf(n, cutter) != poly) break;
            n->mark = 1;
            karrayPush(chain, n);
            cur = n;
        }
        if (!complete) {
            for (int i = 0; i < chain.count; ++i) remove1CuttingEdge(d, chain.items[i]);
            // The list may have lost the next edge: start over from the top.
            next = poly->cutFirst;
        }
        e = next;
    }
    for (CuttingEdge *e = poly->cutFirst; e;) {
        CuttingEdge *next = nextOnPoly(e, cutter);
        const bool both = cutter ? e->bothCutter : e->bothFg;
        if (!e->mark && !both && endOnKind(e, 1, cutter)) remove1CuttingEdge(d, e);
        e = next;
    }
    karrayFree(chain);
}

void clearMarks(CuttingEdgeData *d)
{
    for (CuttingEdge *c = d->first; c; c = c->next) c->mark = 0;
}

// Every chain must close; answers false when one could not (its edges are
// removed, the other chains still processed).
bool closeSolidChains(PolygonGroup *g, int budget)
{
    CuttingEdgeData *d = &g->cut;
    bool ok = true;
    KArray<CuttingEdge *> chain = {};
    for (CuttingEdge *e = d->first; e; e = e->next) {
        if (e->visited || !endOnAnyMeshEdge(e, 0)) continue;
        chain.count = 0;
        int corners = 0;
        auto take = [&](CuttingEdge *c) {
            c->visited = 1;
            karrayPush(chain, c);
            if (endOnAnyMeshEdge(c, 0)) ++corners;
        };
        take(e);
        CuttingEdge *cur = e;
        for (int step = 0; step < budget && cur->link[1] && !cur->link[1]->visited; ++step) {
            cur = cur->link[1];
            take(cur);
        }
        if (cur->link[1] != e) {
            // It ends without a link or runs into another chain.
            ok = false;
            for (int i = 0; i < chain.count; ++i) chain.items[i]->visited = 2; // removed below
            continue;
        }
        if (corners <= 2) {
            for (int i = 0; i < chain.count; ++i) chain.items[i]->visited = 2;
            continue;
        }
        KnifePolygon *fgPoly = e->fg->poly, *cutterPoly = e->cutter->poly;
        bool oneFg = true, oneCutter = true, meetsCutterSide = false;
        for (int i = 0; i < chain.count; ++i) {
            flagTouched(chain.items[i]);
            if (chain.items[i]->fg->poly != fgPoly) oneFg = false;
            if (chain.items[i]->cutter->poly != cutterPoly) oneCutter = false;
            if (chain.items[i]->cutterEnds) meetsCutterSide = true;
        }
        // A loop on one cutter polygon that meets its sides (the shell runs
        // along the sheet's edge) is walked from there; recorded as well, it
        // would make its caps twice.
        if (oneFg)
            addChain(d, fgPoly, true, e, cur);
        else if (oneCutter && !meetsCutterSide)
            addChain(d, cutterPoly, true, e, cur);
    }
    karrayFree(chain);
    for (CuttingEdge *e = d->first; e;) {
        CuttingEdge *next = e->next;
        if (e->visited != 1) remove1CuttingEdge(d, e);
        e = next;
    }
    return ok;
}

} // namespace

int getCuttingEdgesWith2Meshes(PolygonGroup *g, KnifeMeshData *cutter)
{
    CuttingEdgeData *d = &g->cut;
    findCuttingEdges(g, cutter);
    g->maxCutsOnPolygon = largestCutCount(g, cutter);
    const int budget = 2 * d->count + kWalkBudgetMargin;

    TouchedLists touched = {};
    collectTouched(d, &touched);
    for (int i = 0; i < touched.edges.count; ++i) sortSideLists(touched.edges.items[i], false, false);
    for (int i = 0; i < cutter->numEdges; ++i) sortSideLists(&cutter->edges[i], true, false);
    // Cutter polygons in the block's list order (newest first).
    for (int i = cutter->numPolys - 1; i >= 0; --i)
        if (cutter->polys[i].cutCount) continueInsideCutterPolygon(d, &cutter->polys[i]);
    for (int i = 0; i < cutter->numEdges; ++i) linkAcrossMeshEdge(&cutter->edges[i], true);
    clearMarks(d);
    for (int i = 0; i < touched.polys.count; ++i)
        if (touched.polys.items[i]->cutCount) completeChainsInside(d, touched.polys.items[i], false, budget);
    for (int i = 0; i < touched.edges.count; ++i) linkAcrossMeshEdge(touched.edges.items[i], false);
    clearMarks(d);
    for (int i = cutter->numPolys - 1; i >= 0; --i)
        if (cutter->polys[i].cutCount) completeChainsInside(d, &cutter->polys[i], true, budget);
    freeTouched(&touched);
    return closeSolidChains(g, budget) ? 1 : 0;
}

void offsetBGPointPositionsByDeltaEps(KnifeToolState *st, int from, int to)
{
    double delta[3];
    for (int k = 0; k < 3; ++k) delta[k] = stDeltaEps[to][k] - stDeltaEps[from][k];
    KnifeMeshData *cutter = &st->cutter;
    for (int i = 0; i < cutter->numPoints; ++i)
        for (int k = 0; k < 3; ++k) cutter->points[i].pos[k] += delta[k];
    st->sheetDrift += sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
}

namespace {

void freshAttempt(KnifeToolState *st, PolygonGroup *g)
{
    const int capacity =
        (st->cutter.numTrigons + g->trigons.count) / kCuttingEdgeBlockDivisor + kCuttingEdgeBlockMargin;
    startCuttingEdges(&g->cut, capacity);
}

bool usableAttempt(KnifeToolState *st, PolygonGroup *g, bool solid)
{
    return solid ? getCuttingEdgesWith2Meshes(g, &st->cutter) : getCuttingEdgesWith2Meshes_Opened(g, &st->cutter);
}

} // namespace

bool findGroupCuttingEdges(KnifeToolState *st, PolygonGroup *g, bool solid)
{
    // Once the nudges could carry the sheet out of the reach the polygons
    // were triangulated for, the group is triangulated whole (from the
    // whole foreground, when only the reached part was read).
    if (st->reach.active && st->sheetDrift + (kCutAttempts - 1) * kNudgeStepMax >= st->reach.margin) {
        if (st->outline.active) throw WholeForegroundNeeded();
        ensureGroupTriangulated(st, g);
    }
    freshAttempt(st, g);
    refreshMeshData(&st->cutter, nullptr);
    st->jitter = 0;
    g->attempts = 1;
    if (usableAttempt(st, g, solid)) return true;
    return retryGroupCuttingEdges(st, g, solid);
}

bool retryGroupCuttingEdges(KnifeToolState *st, PolygonGroup *g, bool solid)
{
    for (int j = g->attempts; j < kCutAttempts; ++j) {
        ++g->attempts;
        // The whole sheet moves to offset j from where this group found it;
        // its triangles' boxes follow the points they are taken from.
        offsetBGPointPositionsByDeltaEps(st, j - 1, j);
        st->jitter = j;
        freshAttempt(st, g);
        refreshMeshData(&st->cutter, nullptr);
        refreshMeshData(nullptr, g);
        for (PolygonGroup *cg = st->cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
        if (usableAttempt(st, g, solid)) {
            st->jitter = 0;
            return true;
        }
    }
    st->jitter = 0;
    return false;
}

} // namespace knife_tool
