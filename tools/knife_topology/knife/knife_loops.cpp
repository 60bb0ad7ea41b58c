// VRK Knife: segment loops of a cut polygon, the pairing of holes with the
// outer loops round them, hole bridging, and the new polygons made from the
// resulting outlines.
#include <math.h>
#include <string.h>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::copy3;
using vec::cross2;
using vec::dot3;
using vec::sub3;

// ---------------------------------------------------------------------------
// Loops
// ---------------------------------------------------------------------------

void setLoopFrame(SegmentLoopSet *set, const double normal[3], const double origin[3])
{
    // Later plane coordinates, in add1ScanSegLoop and pieceHasArea, are measured from origin along
    // U and V. The frame must therefore be set before any loop is added to the set.
    copy3(normal, set->normal);
    getLocalAxis(set->normal, set->U, set->V);
    copy3(origin, set->origin);
}

namespace {

// Walks a pointer-to-pointer to the tail, so an empty list and a non-empty one take the same path.
// Loops stay in insertion order. setPairLinkOfSegmentLoops depends on that order, because on equal
// areas the earlier loop wins or loses.
void appendLoop(SegmentLoop *&list, SegmentLoop *loop)
{
    SegmentLoop **tail = &list;
    while (*tail) tail = &(*tail)->next;
    *tail = loop;
}

// A loop owns its vertex array and each vertex's bridge array. Its holes array only points at
// loops that sit on the set's hole list, so those loops are freed there and not here.
void freeLoop(SegmentLoop *loop)
{
    for (int i = 0; i < loop->count; ++i) knifeFree(loop->verts[i].bridges);
    knifeFree(loop->verts);
    knifeFree(loop->holes);
    knifeFree(loop);
}

} // namespace

// Builds a closed ring of n vertices, projected onto the set's frame. The signed area then files
// the loop under outer or holes. Example: plane points (0,0),(0,1),(1,1),(1,0) fan from vertex 0
// to cross2 sums -1 and -1. Halved, that gives -1, so the clockwise square is outer with area 1.
SegmentLoop *add1ScanSegLoop(SegmentLoopSet *set, KnifePolygon *poly, const LoopInput *in, int n, bool slit)
{
    SegmentLoop *loop = allocRecords<SegmentLoop>(1);
    loop->poly = poly;
    loop->verts = allocRecords<SegLoopVertex>((size_t)n);
    loop->count = n;
    for (int i = 0; i < n; ++i) {
        SegLoopVertex *v = &loop->verts[i];
        v->point = in[i].point;
        copy3(in[i].point->pos, v->pos);
        double d[3];
        sub3(v->pos, set->origin, d);
        v->plane[0] = dot3(set->U, d);
        v->plane[1] = dot3(set->V, d);
        v->plane[2] = 0.0;
        v->code = in[i].code;
        v->loop = loop;
        // Wrapping by modulo links the last vertex back to the first. Adding n before subtracting
        // keeps prev's index non-negative at i = 0. This needs n >= 1.
        v->next = &loop->verts[(i + 1) % n];
        v->prev = &loop->verts[(i + n - 1) % n];
    }
    for (int i = 0; i < n; ++i) {
        SegLoopVertex *v = &loop->verts[i];
        // d is the plane edge vector to the next vertex. twoSegLoopCross, link2Points,
        // bridgeCrosses and leavesIntoRegion all read it, so it must be filled before any of them
        // runs.
        v->d[0] = v->next->plane[0] - v->plane[0];
        v->d[1] = v->next->plane[1] - v->plane[1];
    }
    loop->area = 0.0;
    loop->outer = 0;
    // Slits and rings of two or fewer vertices keep area 0 and outer 0, so they always land on the
    // hole list. Otherwise the shoelace sum is taken as a fan of cross products from vertex 0.
    if (!slit && n > 2) {
        double area = 0.0;
        const double *o = loop->verts[0].plane;
        for (int i = 1; i + 1 < n; ++i) {
            const double a[2] = {loop->verts[i].plane[0] - o[0], loop->verts[i].plane[1] - o[1]};
            const double b[2] = {loop->verts[i + 1].plane[0] - o[0], loop->verts[i + 1].plane[1] - o[1]};
            area += cross2(a, b);
        }
        area *= 0.5;
        // Only a negative (clockwise) signed area marks an outer loop. A zero area counts as a
        // hole. Either way the stored area is the absolute value.
        if (area < 0.0) {
            loop->outer = 1;
            loop->area = -area;
        } else {
            loop->area = area;
        }
    }
    if (loop->outer) {
        appendLoop(set->outer, loop);
        ++set->numOuter;
    } else {
        appendLoop(set->holes, loop);
        ++set->numHoles;
    }
    return loop;
}

// Outer loops are scanned before holes, and only a strictly larger area replaces the best. On a
// tie the earlier loop is kept, and an outer loop beats a hole. With both lists empty it returns
// null and sets *area to 0.
SegmentLoop *maxAreaSegLoop(SegmentLoopSet *set, double *area)
{
    SegmentLoop *best = nullptr;
    for (SegmentLoop *l = set->outer; l; l = l->next)
        if (!best || l->area > best->area) best = l;
    for (SegmentLoop *l = set->holes; l; l = l->next)
        if (!best || l->area > best->area) best = l;
    *area = best ? best->area : 0.0;
    return best;
}

namespace {

// x of every crossing of the loop's outline with the line y = py, by the
// scanline crossing rule.
void loopCrossings(const SegmentLoop *b, double py, KArray<double> &xs)
{
    // Shifts every y by py so the scanline becomes y = 0. s records how the previous edge ran: 1
    // up, 2 down, 3 flat going right, 4 flat going left. It is seeded from the edge n-2 to n-1, so
    // at i = 0 it describes the edge before edge n-1 to 0.
    xs.count = 0;
    const int n = b->count;
    if (n < 3) return;
    auto Y = [&](int i) { return b->verts[i].plane[1] - py; };
    auto X = [&](int i) { return b->verts[i].plane[0]; };
    int s;
    if (Y(n - 1) > Y(n - 2))
        s = 1;
    else if (Y(n - 1) < Y(n - 2))
        s = 2;
    else
        s = X(n - 1) > X(n - 2) ? 3 : 4;
    // A vertex lying exactly on the line is pushed at most once, by the edge leaving it. Rising
    // then rising pushes it once. Rising then falling, a touch, pushes nothing, because the rising
    // edge ending at y = 0 pushes no strict crossing.
    for (int i = 0; i < n; ++i) {
        const int p = (i + n - 1) % n;
        const double yp = Y(p), yc = Y(i), xp = X(p), xc = X(i);
        if (yc > yp) {
            // Strict crossings are interpolated. Example: the edge (0,-1) to (2,1) gives x = 0 + 2
            // * (1/2) = 1.
            if (yc > 0.0 && yp < 0.0)
                karrayPush(xs, xp + (xc - xp) * ((0.0 - yp) / (yc - yp)));
            else if (yp == 0.0 && (s == 1 || s == 3))
                karrayPush(xs, xp);
            s = 1;
        } else if (yc < yp) {
            if (yp > 0.0 && yc < 0.0)
                karrayPush(xs, xp + (xc - xp) * ((0.0 - yp) / (yc - yp)));
            else if (yp == 0.0 && (s == 2 || s == 4))
                karrayPush(xs, xp);
            s = 2;
        } else if (xp < xc) {
            if (yp == 0.0 && s == 2) karrayPush(xs, xp);
            s = 3;
        } else {
            if (yp == 0.0 && s == 1) karrayPush(xs, xp);
            s = 4;
        }
    }
}

} // namespace

// Containment is decided by a's first vertex alone, by even-odd counting on b's crossings at that
// vertex's y. An odd or zero crossing count counts as outside.
int segLoopAIsIncludedByB(const SegmentLoop *a, const SegmentLoop *b)
{
    if (a->count < 1) return 0;
    KArray<double> xs = {};
    loopCrossings(b, a->verts[0].plane[1], xs);
    int inside = 0;
    if (xs.count > 0 && xs.count % 2 == 0) {
        // Two crossings are ordered by a swap instead of a full sort.
        if (xs.count == 2) {
            if (xs.items[0] > xs.items[1]) {
                const double t = xs.items[0];
                xs.items[0] = xs.items[1];
                xs.items[1] = t;
            }
        } else {
            sortDoubleValue(xs.items, 0, xs.count - 1);
        }
        // Counts crossings at or left of px, and an odd count means inside. Example: xs {1,3} with
        // px 2 gives k 1, inside. With px 3, k is 2 and the vertex counts as outside, so a point
        // on b's outline counts as past the crossing.
        const double px = a->verts[0].plane[0];
        int k = 0;
        while (k < xs.count && xs.items[k] <= px) ++k;
        inside = k % 2;
    }
    karrayFree(xs);
    return inside;
}

// Tests every edge of a against every edge of b, na times nb calls. Any nonzero result from
// getCrossPoint2D_2 counts as a crossing. The parameters t and s are not used.
int twoSegLoopCross(const SegmentLoop *a, const SegmentLoop *b)
{
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j) {
            double t, s;
            if (getCrossPoint2D_2(a->verts[i].d, b->verts[j].d, a->verts[i].plane, b->verts[j].plane, &t, &s)) return 1;
        }
    return 0;
}

// First pass: each hole takes the outer loop of smallest area that holds its first vertex and
// whose outline it does not cross. An outer loop whose area reaches kLoopAreaFar is never chosen,
// and on equal areas the earlier outer loop stays.
void setPairLinkOfSegmentLoops(SegmentLoopSet *set)
{
    for (SegmentLoop *h = set->holes; h; h = h->next) {
        h->container = nullptr;
        double best = kLoopAreaFar;
        for (SegmentLoop *o = set->outer; o; o = o->next) {
            if (o->area >= best) continue;
            if (!segLoopAIsIncludedByB(h, o) || twoSegLoopCross(h, o)) continue;
            best = o->area;
            h->container = o;
        }
    }
    // Sibling holes whose outlines cross cannot both be cut from the same outer loop, so one of
    // them is left with no container.
    for (SegmentLoop *h1 = set->holes; h1; h1 = h1->next)
        for (SegmentLoop *h2 = h1->next; h2; h2 = h2->next) {
            if (!h1->container || h1->container != h2->container) continue;
            if (twoSegLoopCross(h1, h2)) {
                // The smaller loses its container; on equal areas the earlier.
                if (h2->area < h1->area)
                    h2->container = nullptr;
                else
                    h1->container = nullptr;
            }
        }
    // Of two sibling holes where one holds the other, the inner one loses its container. Holes
    // cleared in the pass before are skipped here.
    for (SegmentLoop *h1 = set->holes; h1; h1 = h1->next)
        for (SegmentLoop *h2 = h1->next; h2; h2 = h2->next) {
            if (!h1->container || h1->container != h2->container) continue;
            if (segLoopAIsIncludedByB(h1, h2))
                h1->container = nullptr;
            else if (segLoopAIsIncludedByB(h2, h1))
                h2->container = nullptr;
        }
    // Rebuilds each outer loop's holes array from scratch in two passes, a count and then a fill.
    // A hole left with no container stays on set->holes but is referenced by no outer loop.
    for (SegmentLoop *o = set->outer; o; o = o->next) {
        knifeFree(o->holes);
        o->holes = nullptr;
        o->numHoles = 0;
        int n = 0;
        for (SegmentLoop *h = set->holes; h; h = h->next)
            if (h->container == o) ++n;
        if (!n) continue;
        o->holes = allocRecords<SegmentLoop *>((size_t)n);
        for (SegmentLoop *h = set->holes; h; h = h->next)
            if (h->container == o) o->holes[o->numHoles++] = h;
    }
}

// Adds the directed link p to q at most once, and returns 0 when it already exists. The links are
// kept sorted by key, the order in which the walk in drillFrontLoopWithBackLoops tries them around
// p.
int link2Points(SegLoopVertex *p, SegLoopVertex *q)
{
    for (int i = 0; i < p->numBridges; ++i)
        if (p->bridges[i].target == q) return 0;
    double e[2], w[2];
    normalize2D2(p->d, e);
    const double pq[2] = {q->plane[0] - p->plane[0], q->plane[1] - p->plane[1]};
    normalize2D2(pq, w);
    const double ew = vec::dot2(e, w);
    // key is 1 + cos of the angle between p's outgoing edge and the direction to q when q lies
    // right of that edge, in (0,2]. Otherwise it is the negative, in [-2,0). Example: e (1,0) with
    // w (0,-1) gives cross -1 and key 1. With w (0,1) the key is -1.
    const double key = cross2(e, w) < 0.0 ? 1.0 + ew : -(1.0 + ew);
    // The capacity doubles from 2, and the old entries are copied before the old array is freed.
    if (p->numBridges == p->bridgeCap) {
        const int cap = p->bridgeCap ? p->bridgeCap * 2 : 2;
        SegBridge *grown = allocRecords<SegBridge>((size_t)cap);
        for (int i = 0; i < p->numBridges; ++i) grown[i] = p->bridges[i];
        knifeFree(p->bridges);
        p->bridges = grown;
        p->bridgeCap = cap;
    }
    int at = p->numBridges;
    // An insertion step keeps keys ascending. Because the comparison is strict, equal keys keep
    // the order in which they were added.
    while (at > 0 && p->bridges[at - 1].key > key) {
        p->bridges[at] = p->bridges[at - 1];
        --at;
    }
    p->bridges[at].target = q;
    p->bridges[at].used = 0;
    p->bridges[at].key = key;
    ++p->numBridges;
    return 1;
}

// ---------------------------------------------------------------------------
// Pieces of a walk
// ---------------------------------------------------------------------------

namespace {

// The corner index of point p in P, or -1 when p is no corner of P (new
// points are corners of nothing).
int cornerIndexIn(const KnifeMeshData *fg, const KnifePoint *p, const KnifePolygon *P)
{
    // Returns the corner of the first use that names P. A point P uses twice still yields only one
    // of its corners.
    const PointUse *uses = pointUses(fg, p);
    for (int u = 0; u < p->numUses; ++u)
        if (uses[u].poly == P) return uses[u].corner;
    return -1;
}

// How often P has point p as a corner.
int cornerUses(const KnifeMeshData *fg, const KnifePoint *p, const KnifePolygon *P)
{
    int n = 0;
    const PointUse *uses = pointUses(fg, p);
    for (int u = 0; u < p->numUses; ++u) n += uses[u].poly == P;
    return n;
}

} // namespace

// Three steps, in this order. Codes below zero become P's corner index where the point is one of
// P's corners. Runs of the same point are compacted in place. Then trailing copies of the first
// point are dropped. Example: A,A,B,C,A becomes A,B,C,A and then A,B,C.
void tidyPieceOutline(const KnifeToolState *st, const KnifePolygon *P, KArray<LoopInput> &verts)
{
    for (int i = 0; i < verts.count; ++i)
        if (verts.items[i].code < 0) {
            const int corner = cornerIndexIn(&st->fg, verts.items[i].point, P);
            if (corner >= 0) verts.items[i].code = corner;
        }
    int n = 0;
    for (int i = 0; i < verts.count; ++i)
        if (n == 0 || verts.items[i].point != verts.items[n - 1].point) verts.items[n++] = verts.items[i];
    while (n > 1 && verts.items[n - 1].point == verts.items[0].point) --n;
    verts.count = n;
}

// Projects the points' 3D positions onto the set's frame, not onto any stored plane coordinates.
// The index i % n closes the ring, so the edge back to the first point adds to both the area and
// the perimeter.
bool pieceHasArea(const SegmentLoopSet *set, const KArray<LoopInput> &verts)
{
    const int n = verts.count;
    if (n < 3) return false;
    double plane[2] = {0, 0}, first[2] = {0, 0}, prev[2] = {0, 0};
    double area2 = 0.0, perimeter = 0.0;
    for (int i = 0; i <= n; ++i) {
        double d[3];
        sub3(verts.items[i % n].point->pos, set->origin, d);
        plane[0] = dot3(set->U, d);
        plane[1] = dot3(set->V, d);
        if (i == 0) {
            first[0] = plane[0];
            first[1] = plane[1];
        } else {
            const double a[2] = {prev[0] - first[0], prev[1] - first[1]};
            const double b[2] = {plane[0] - first[0], plane[1] - first[1]};
            area2 += cross2(a, b);
            const double step[2] = {plane[0] - prev[0], plane[1] - prev[1]};
            perimeter += sqrt(vec::dot2(step, step));
        }
        prev[0] = plane[0];
        prev[1] = plane[1];
    }
    // Both sides grow with the square of the size, so the sliver test does not depend on scale.
    // Example: a unit square has area 1 and perimeter 4, and it passes only while kFlatPieceRatio
    // is below 1/16.
    return fabs(area2) * 0.5 > kFlatPieceRatio * perimeter * perimeter;
}

namespace {

// Splits a tidied outline that meets a corner at first and again at second
// into the two pieces between, when both have an area.
bool splitAtCorner(KnifeToolState *st, KnifePolygon *P, const KArray<LoopInput> &verts, int first, int second)
{
    // Both pieces start at the repeated corner. Example: with 6 entries, first 1 and second 4,
    // piece a is 1,2,3 and piece b is 4,5,0. If either piece is flat, neither is added and the
    // caller keeps the whole outline.
    KArray<LoopInput> a = {}, b = {};
    for (int i = first; i < second; ++i) karrayPush(a, verts.items[i]);
    for (int i = second; i < verts.count + first; ++i) karrayPush(b, verts.items[i % verts.count]);
    const bool apart = pieceHasArea(&st->loops, a) && pieceHasArea(&st->loops, b);
    if (apart) {
        // Each piece goes back through addPieceLoops, so a piece that still meets a corner twice
        // is split again.
        addPieceLoops(st, P, a);
        addPieceLoops(st, P, b);
    }
    karrayFree(a);
    karrayFree(b);
    return apart;
}

} // namespace

// scratch holds 1 + the index of the first meeting, with 0 meaning not seen yet. It is cleared
// before and after so that other code finds it zero.
void addPieceLoops(KnifeToolState *st, KnifePolygon *P, KArray<LoopInput> &verts)
{
    tidyPieceOutline(st, P, verts);
    // Corners met twice that P has once (scratch: 1 + where the outline met
    // the corner first).
    for (int i = 0; i < verts.count; ++i) verts.items[i].point->scratch = 0;
    bool split = false;
    // Only corners (code >= 0) are checked. A corner that P itself uses twice is expected to
    // appear twice, so it does not split. The loop stops at the first split, which matters because
    // the recursive calls clear scratch on these same points.
    for (int i = 0; i < verts.count && !split; ++i) {
        KnifePoint *p = verts.items[i].point;
        if (verts.items[i].code < 0) continue;
        if (p->scratch && cornerUses(&st->fg, p, P) == 1)
            split = splitAtCorner(st, P, verts, p->scratch - 1, i);
        else
            p->scratch = i + 1;
    }
    for (int i = 0; i < verts.count; ++i) verts.items[i].point->scratch = 0;
    // When nothing split, the whole outline becomes one loop that is not a slit. Its winding then
    // decides whether it joins the outer loops or the holes.
    if (!split && pieceHasArea(&st->loops, verts)) add1ScanSegLoop(&st->loops, P, verts.items, verts.count, false);
}

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

namespace {

MakePolsEntry *newOutline(int n)
{
    MakePolsEntry *m = allocRecords<MakePolsEntry>(1);
    m->count = n;
    m->points = allocRecords<KnifePoint *>((size_t)n);
    m->plane = allocRecords<double[3]>((size_t)n);
    m->positions = allocRecords<double[3]>((size_t)n);
    m->codes = allocRecords<int>((size_t)n);
    return m;
}

void freeOutline(MakePolsEntry *m)
{
    knifeFree(m->points);
    knifeFree(m->plane);
    knifeFree(m->positions);
    knifeFree(m->codes);
    knifeFree(m);
}

// The tail pointer makes each append constant-time and keeps outlines in the order added. A null
// tail means the list is empty.
void appendOutline(SegmentLoopSet *set, MakePolsEntry *m)
{
    if (set->makePolsTail)
        set->makePolsTail->next = m;
    else
        set->makePols = m;
    set->makePolsTail = m;
}

// An outline from ring vertices verts[0..n-1], starting at the corner that
// the start-corner search picks on their plane positions (normal: null, or
// the reference normal).
MakePolsEntry *outlineFromVertices(SegLoopVertex *const *verts, int n, const double *normal)
{
    const double **plane = allocRecords<const double *>((size_t)n);
    for (int i = 0; i < n; ++i) plane[i] = verts[i]->plane;
    // The plane pointers exist only for the start search. The outline is then the ring rotated so
    // that index start comes first.
    const int start = searchFineZeroIndexOfPoly_PtrList(plane, n, normal);
    knifeFree(plane);
    MakePolsEntry *m = newOutline(n);
    for (int i = 0; i < n; ++i) {
        const SegLoopVertex *v = verts[(start + i) % n];
        m->points[i] = v->point;
        copy3(v->plane, m->plane[i]);
        copy3(v->pos, m->positions[i]);
        m->codes[i] = v->code;
    }
    // The source is taken from the first vertex's loop. drillFrontLoopWithBackLoops overrides it
    // with the outer loop's polygon.
    m->source = verts[0]->loop->poly;
    return m;
}

MakePolsEntry *outlineOfLoop(const SegmentLoop *loop, const double *normal)
{
    SegLoopVertex **verts = allocRecords<SegLoopVertex *>((size_t)loop->count);
    for (int i = 0; i < loop->count; ++i) verts[i] = &loop->verts[i];
    MakePolsEntry *m = outlineFromVertices(verts, loop->count, normal);
    knifeFree(verts);
    return m;
}

// A bridge recorded for the crossing tests of later bridges.
struct Bridge {
    // Both pointers point into vertex plane arrays, so a Bridge is valid only while its loops
    // live. The segment runs from q to p.
    const double *q, *p;
};

// True when the segment q -> p crosses an edge from a to a + d, unless an
// end of that edge coincides with p or q.
bool bridgeCrosses(const double q[2], const double p[2], const double a[2], const double d[2])
{
    const double b[2] = {a[0] + d[0], a[1] + d[1]};
    // Shared ends are skipped so that a bridge can touch the edges meeting at its own end
    // vertices.
    if (isEqual2DPositions(a, p) || isEqual2DPositions(a, q) || isEqual2DPositions(b, p) || isEqual2DPositions(b, q))
        return false;
    const double V1[2] = {p[0] - q[0], p[1] - q[1]};
    double t, s;
    return getCrossPoint2D_2(V1, d, q, a, &t, &s) != 0;
}

// True when the direction d leaves vertex v into the region its ring
// bounds there. Every ring of a piece runs with that region on its right in
// the piece's plane (outer loops clockwise, holes counter-clockwise): at a
// convex corner d must lie right of the incoming or the outgoing side, at a
// reflex corner right of both.
bool leavesIntoRegion(const SegLoopVertex *v, const double d[2])
{
    const double *a = v->prev->d, *b = v->d;
    // Example: at a right turn with a (0,1) and b (1,0), d (1,-1) gives cross2 -1 against both
    // sides and is accepted.
    if (cross2(a, b) < 0.0) return cross2(a, d) < 0.0 && cross2(b, d) < 0.0;
    return cross2(a, d) < 0.0 || cross2(b, d) < 0.0;
}

// A bridge from q to p must leave both ends into the region between the
// rings.
bool bridgeAcceptedAt(const SegLoopVertex *q, const SegLoopVertex *p)
{
    const double toP[2] = {p->plane[0] - q->plane[0], p->plane[1] - q->plane[1]};
    const double toQ[2] = {-toP[0], -toP[1]};
    return leavesIntoRegion(q, toP) && leavesIntoRegion(p, toQ);
}

} // namespace

// Merges the outer loop (group 0) and its holes into one connected set. Each pass joins every
// surviving group to another by its shortest acceptable bridge. The outlines are then walked along
// ring edges and bridges. It returns false when some group can find no bridge, or when a walk does
// not close.
bool drillFrontLoopWithBackLoops(SegmentLoopSet *set, SegmentLoop *outer)
{
    const int h = outer->numHoles;
    if (h == 0) {
        appendOutline(set, outlineOfLoop(outer, nullptr));
        return true;
    }
    // Loops of this outer loop's set: the outer loop is group 0, the holes 1..h.
    SegmentLoop **loops = allocRecords<SegmentLoop *>((size_t)h + 1);
    loops[0] = outer;
    for (int i = 0; i < h; ++i) loops[i + 1] = outer->holes[i];
    for (int i = 0; i <= h; ++i) loops[i]->groupId = i;
    int totalVerts = 0;
    for (int i = 0; i <= h; ++i) totalVerts += loops[i]->count;
    KArray<Bridge> bridges = {};
    bool ok = true;
    int groups = h + 1;
    while (ok && groups > 1) {
        const int groupsAtStart = groups;
        for (int gi = 1; gi < groupsAtStart && ok; ++gi) {
            // A group merged away earlier in this pass has no loop left.
            bool hasLoop = false;
            for (int l = 0; l <= h; ++l)
                if (loops[l]->groupId == gi) hasLoop = true;
            if (!hasLoop) continue;
            SegLoopVertex *bestP = nullptr, *bestQ = nullptr;
            // Candidates at distance kBridgeFar or more are never taken. Because only a strictly
            // shorter dd replaces the best, ties keep the first pair found.
            double best = kBridgeFar * kBridgeFar;
            for (int li = 0; li <= h; ++li) {
                if (loops[li]->groupId != gi) continue;
                SegmentLoop *lp = loops[li];
                for (int pi = 0; pi < lp->count; ++pi) {
                    SegLoopVertex *p = &lp->verts[pi];
                    for (int lj = 0; lj <= h; ++lj) {
                        if (loops[lj]->groupId == gi) continue;
                        SegmentLoop *lq = loops[lj];
                        for (int qi = 0; qi < lq->count; ++qi) {
                            SegLoopVertex *q = &lq->verts[qi];
                            const double dx = p->plane[0] - q->plane[0], dy = p->plane[1] - q->plane[1];
                            const double dd = dx * dx + dy * dy;
                            if (dd >= best) continue;
                            if (!bridgeAcceptedAt(q, p)) continue;
                            bool crosses = false;
                            // A candidate is rejected if it crosses any ring edge of the outer
                            // loop or its holes, or any bridge already laid.
                            for (int l = 0; l <= h && !crosses; ++l)
                                for (int v = 0; v < loops[l]->count && !crosses; ++v)
                                    crosses = bridgeCrosses(q->plane, p->plane, loops[l]->verts[v].plane,
                                                            loops[l]->verts[v].d);
                            for (int b = 0; b < bridges.count && !crosses; ++b) {
                                const double d[2] = {bridges.items[b].p[0] - bridges.items[b].q[0],
                                                     bridges.items[b].p[1] - bridges.items[b].q[1]};
                                crosses = bridgeCrosses(q->plane, p->plane, bridges.items[b].q, d);
                            }
                            if (crosses) continue;
                            best = dd;
                            bestP = p;
                            bestQ = q;
                        }
                    }
                }
            }
            if (!bestP) {
                ok = false;
                break;
            }
            // Links are made in both directions so that the walk can cross the bridge either way.
            if (link2Points(bestP, bestQ)) link2Points(bestQ, bestP);
            karrayPush(bridges, Bridge{bestQ->plane, bestP->plane});
            // Merging into the smaller id keeps the outer loop in group 0 throughout.
            const int keep = bestP->loop->groupId < bestQ->loop->groupId ? bestP->loop->groupId : bestQ->loop->groupId;
            const int drop = bestP->loop->groupId < bestQ->loop->groupId ? bestQ->loop->groupId : bestP->loop->groupId;
            for (int l = 0; l <= h; ++l)
                if (loops[l]->groupId == drop) loops[l]->groupId = keep;
        }
        // Dense numbering for the next pass.
        int renumber[64];
        // Ids are compacted in the order the loops are listed. Example: ids {0,0,3,3,5} become
        // {0,0,1,1,2} and groups becomes 3. A stack buffer serves up to 64 groups, and the heap is
        // used beyond that.
        int *map = groupsAtStart <= 64 ? renumber : allocRecords<int>((size_t)groupsAtStart);
        for (int i = 0; i < groupsAtStart; ++i) map[i] = -1;
        int next = 0;
        for (int l = 0; l <= h; ++l) {
            int &id = loops[l]->groupId;
            if (map[id] < 0) map[id] = next++;
            id = map[id];
        }
        if (map != renumber) knifeFree(map);
        groups = next;
    }
    karrayFree(bridges);

    if (ok) {
        // Walk the outlines along the bridges.
        const int limit = 4 * (totalVerts + 4 * h);
        KArray<SegLoopVertex *> walk = {};
        for (int l = 0; l <= h; ++l)
            for (int vi = 0; vi < loops[l]->count; ++vi) {
                SegLoopVertex *v0 = &loops[l]->verts[vi];
                for (int b0 = 0; b0 < v0->numBridges; ++b0) {
                    if (v0->bridges[b0].used) continue;
                    walk.count = 0;
                    SegLoopVertex *v = v0;
                    int link = b0;
                    bool closed = false;
                    for (int steps = 0; steps < limit;) {
                        // A walk closes when it comes back to the starting vertex about to take
                        // the starting link.
                        if (v == v0 && link == b0 && steps > 0) {
                            closed = true;
                            break;
                        }
                        v->bridges[link].used = 1;
                        karrayPush(walk, v);
                        ++steps;
                        SegLoopVertex *from = v;
                        v = v->bridges[link].target;
                        int back = 0;
                        while (back < v->numBridges && v->bridges[back].target != from) ++back;
                        // From the arriving vertex, the walk takes the link after the one it came
                        // in on, in key order.
                        if (back + 1 < v->numBridges) {
                            link = back + 1;
                            continue;
                        }
                        // The back link is the last: along the ring to the
                        // next vertex with links.
                        for (;;) {
                            // Ring vertices without links are pushed as the walk passes them. The
                            // next vertex with links is pushed at the top of the outer loop.
                            karrayPush(walk, v);
                            ++steps;
                            v = v->next;
                            if (v->numBridges || steps >= limit) break;
                        }
                        link = 0;
                    }
                    // An outline cut short by the step limit is no piece.
                    if (!closed) {
                        // A failed walk makes the result false, but the remaining starting links
                        // are still walked, and outlines already appended stay in the list.
                        ok = false;
                        continue;
                    }
                    MakePolsEntry *m = outlineFromVertices(walk.items, walk.count, nullptr);
                    m->source = outer->poly;
                    appendOutline(set, m);
                }
            }
        karrayFree(walk);
    }
    knifeFree(loops);
    return ok;
}

void destroyMakePolsList(SegmentLoopSet *set)
{
    for (MakePolsEntry *m = set->makePols; m;) {
        MakePolsEntry *next = m->next;
        freeOutline(m);
        m = next;
    }
    // Resetting the tail as well lets appendOutline start a new list.
    set->makePols = set->makePolsTail = nullptr;
}

void destroySegmentLoops(SegmentLoopSet *set)
{
    destroyMakePolsList(set);
    for (SegmentLoop *l = set->outer; l;) {
        SegmentLoop *next = l->next;
        freeLoop(l);
        l = next;
    }
    for (SegmentLoop *l = set->holes; l;) {
        SegmentLoop *next = l->next;
        freeLoop(l);
        l = next;
    }
    // Only the loops and outlines are freed. The frame (normal, U, V, origin) is left as it was.
    set->outer = set->holes = nullptr;
    set->numOuter = set->numHoles = 0;
}

// ---------------------------------------------------------------------------
// New polygon data
// ---------------------------------------------------------------------------

namespace {

// A new polygon from corners idx[0..n-1] of an outline; twins reverses the
// order (corner 0 first, then the others backwards) and takes every point's
// twin.
void makeNewPolygonData(KnifeToolState *st, const MakePolsEntry *m, const int *idx, int n, KnifePolygon *templ,
                        bool cap, bool twins)
{
    NewPolygonData *np = alloc1NewPolygonData(&st->newMesh);
    np->templ = templ;
    np->isCap = cap;
    np->source = cap ? m->source : templ;
    np->count = n;
    np->points = allocRecords<KnifePoint *>((size_t)n);
    np->newIds = allocRecords<VhPointID>((size_t)n);
    np->positions = allocRecords<double[3]>((size_t)n);
    np->codes = allocRecords<int>((size_t)n);
    for (int i = 0; i < n; ++i) {
        // Reversal reads idx[(n - i) % n]. Example: with n = 4 the order is 0,3,2,1, so corner 0
        // stays first. The codes come from the original corners even when twin points are taken.
        const int k = twins ? idx[(n - i) % n] : idx[i];
        KnifePoint *p = m->points[k];
        if (twins) p = p->twin;
        np->points[i] = p;
        copy3(p->pos, np->positions[i]);
        np->codes[i] = m->codes[k];
    }
}

} // namespace

bool makePolygonsFromOutline(KnifeToolState *st, const MakePolsEntry *m, KnifePolygon *templ, bool cap)
{
    const int n = m->count;
    // An outline of fewer than three corners makes no polygon and still counts as success.
    if (n < 3) return true;
    if (st->triangulation) {
        void **records = allocRecords<void *>((size_t)n);
        double(*uv)[2] = allocRecords<double[2]>((size_t)n);
        const double **pos = allocRecords<const double *>((size_t)n);
        int *indices = allocRecords<int>((size_t)n);
        for (int i = 0; i < n; ++i) {
            records[i] = m->points[i];
            uv[i][0] = m->plane[i][0];
            uv[i][1] = m->plane[i][1];
            pos[i] = m->positions[i];
            // Each record carries its outline index, so the triangulator's corners map back to
            // positions in m.
            indices[i] = i;
        }
        TCDTriangulationData *w = &st->tcd;
        bool ok = createTCDTriangulationData_forKnife(w, records, uv, pos, indices, n) && tcTriangulation(w);
        if (ok) {
            spinTDCTTrigons(w);
            for (TCDTrigon *t = w->trigonHead; t; t = t->next) {
                if (t->consumed) continue;
                // idx has room for four corners, so each TCDTrigon used here must have count <= 4.
                // Consumed trigons are skipped.
                int idx[4];
                for (int k = 0; k < t->count; ++k) idx[k] = t->corner[k]->index;
                makeNewPolygonData(st, m, idx, t->count, templ, cap, false);
                // For a cap, each piece is emitted twice: once as is, and once reversed on twin
                // points.
                if (cap) makeNewPolygonData(st, m, idx, t->count, templ, cap, true);
            }
        }
        knifeFree(records);
        knifeFree(uv);
        knifeFree(pos);
        knifeFree(indices);
        return ok;
    }
    // Without triangulation, the whole outline becomes a single polygon.
    int *idx = allocRecords<int>((size_t)n);
    for (int i = 0; i < n; ++i) idx[i] = i;
    makeNewPolygonData(st, m, idx, n, templ, cap, false);
    if (cap) makeNewPolygonData(st, m, idx, n, templ, cap, true);
    knifeFree(idx);
    return true;
}

void makeRawPolygon(KnifeToolState *st, const LoopInput *in, int n, KnifePolygon *templ)
{
    // Builds a one-off outline straight from the input, never as a cap or with twins. Its plane
    // array is not filled, and makeNewPolygonData does not read it.
    MakePolsEntry *m = newOutline(n);
    for (int i = 0; i < n; ++i) {
        m->points[i] = in[i].point;
        copy3(in[i].point->pos, m->positions[i]);
        m->codes[i] = in[i].code;
    }
    m->source = templ;
    int *idx = allocRecords<int>((size_t)n);
    for (int i = 0; i < n; ++i) idx[i] = i;
    makeNewPolygonData(st, m, idx, n, templ, false, false);
    knifeFree(idx);
    freeOutline(m);
}

bool makePolygonsFromOuterLoops(KnifeToolState *st, KnifePolygon *templ, bool cap)
{
    // Holes are ignored here. The fixed reference normal is passed to the start-corner search for
    // each outer loop.
    static const double reference[3] = {0.0, 0.0, -1.0};
    bool ok = true;
    for (SegmentLoop *o = st->loops.outer; o; o = o->next) {
        MakePolsEntry *m = outlineOfLoop(o, reference);
        // Keeps going after a failure, and returns false if any outline failed. Each outline is
        // freed at once and never enters the makePols list.
        if (!makePolygonsFromOutline(st, m, templ, cap)) ok = false;
        freeOutline(m);
    }
    return ok;
}

bool makePolygonsWithHoles(KnifeToolState *st, KnifePolygon *templ, bool cap)
{
    SegmentLoopSet *set = &st->loops;
    // Order matters. Pairing fills each outer loop's holes before drilling. Drilling appends
    // outlines to makePols. Polygons are made from them, and the list is then emptied. A hole left
    // without a container yields no outline.
    setPairLinkOfSegmentLoops(set);
    bool ok = true;
    for (SegmentLoop *o = set->outer; o; o = o->next)
        if (!drillFrontLoopWithBackLoops(set, o)) ok = false;
    for (MakePolsEntry *m = set->makePols; m; m = m->next)
        if (!makePolygonsFromOutline(st, m, templ, cap)) ok = false;
    destroyMakePolsList(set);
    return ok;
}

} // namespace knife_tool
