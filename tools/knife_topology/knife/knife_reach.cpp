// VRK Knife: the foreground of a Split or Skin cut. Such a cut's result
// depends on the polygons its sheet can reach and on a few facts about the
// rest of the foreground (see ForegroundOutline): records are made for the
// first, plain arrays are filled for the second, both by one scan.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

namespace {

using vec::copy3;

// A polygon the sheet cannot reach, as the reached records see it: the
// other polygon of an edge, never cut and never read.
KnifePolygon stUnreachedPolygon;

// Kept arrays grow with room beyond what a cut needs, so that the points
// and polygons a cut adds still fit at the next cut.
constexpr long long kKeptSlackDivisor = 16;
constexpr long long kKeptSlackMin = 1024;

long long withSlack(long long needed) { return needed + needed / kKeptSlackDivisor + kKeptSlackMin; }

// The outline's arrays hold at least the given numbers of points, polygons
// and corners. Fresh mark arrays are zeroed and the marks start again.
void reserveOutline(ForegroundOutline *o, long long points, long long polys, long long corners)
{
    bool freshMarks = false;
    if (points + 1 > o->pointCap || !o->parent) {
        int **arrays[] = {&o->parent, &o->firstLayer, &o->useStart, &o->queue, &o->pointMark};
        if (!reserveKeptArrays(arrays, 5, o->pointCap, withSlack(points + 1))) throw std::bad_alloc();
        freshMarks = true;
    }
    if (polys + 1 > o->polyCap || !o->polyStart) {
        int **arrays[] = {&o->polyStart, &o->reached, &o->polyMark};
        if (!reserveKeptArrays(arrays, 3, o->polyCap, withSlack(polys + 1))) throw std::bad_alloc();
        freshMarks = true;
    }
    if (corners > o->cornerCap || !o->corners) {
        if (!reserveKeptArray(o->corners, o->cornerCap, withSlack(corners))) throw std::bad_alloc();
    }
    if (corners > o->useCap || !o->uses) {
        if (!reserveKeptArray(o->uses, o->useCap, withSlack(corners))) throw std::bad_alloc();
    }
    if (freshMarks) {
        memset(o->pointMark, 0, sizeof(int) * (size_t)o->pointCap);
        memset(o->polyMark, 0, sizeof(int) * (size_t)o->polyCap);
        o->epoch = 0;
    }
}

// A fresh mark for a search over the outline.
int nextMark(ForegroundOutline *o)
{
    if (o->epoch == INT_MAX) {
        memset(o->pointMark, 0, sizeof(int) * (size_t)o->pointCap);
        memset(o->polyMark, 0, sizeof(int) * (size_t)o->polyCap);
        o->epoch = 0;
    }
    return ++o->epoch;
}

int findPiece(ForegroundOutline *o, int p)
{
    int *parent = o->parent;
    while (parent[p] != p) {
        parent[p] = parent[parent[p]];
        p = parent[p];
    }
    return p;
}

// Joins the pieces of points a and b; the larger root stays a root.
void joinPieces(ForegroundOutline *o, int a, int b)
{
    a = findPiece(o, a);
    b = findPiece(o, b);
    if (a == b) return;
    if (a < b)
        o->parent[a] = b;
    else
        o->parent[b] = a;
}

// A reached polygon as the scan met it, and its corners.
struct StagedPolygon {
    VhPolygonID id;
    uint32_t type;
    int poly;        // polygon index in the outline
    int firstCorner; // its corners in the staged corners
    int numCorners;
};
struct StagedCorner {
    VhPointID id;
    int index; // point index in the outline
    int layer;
    double pos[3];
};

// State of the scan: what the callback cannot return, the corners of the
// polygon being read, the reached polygons.
struct ReachScan {
    KnifeToolState *st;
    VhMeshEditOp *edit;
    int pointBound, polyBound; // the host's counts
    long long cornerBound;     // the corner total of the count scan
    VhPointID *ids;            // the polygon's corner ids, copied before the information calls
    StagedCorner *corners;     // its corners' information
    int capacity;
    KArray<StagedPolygon> reached;
    KArray<StagedCorner> reachedCorners;
    bool anyPoint;
    double depthLo, depthHi;
    bool outOfMemory;
};

// The point index a point's user data holds from this collection, or -1.
// Offsets: the index, then this collection's stamp.
int outlineIndexOf(const KnifeToolState *st, const void *userData)
{
    uint64_t stamp;
    memcpy(&stamp, static_cast<const char *>(userData) + sizeof(int64_t), sizeof stamp);
    if (stamp != st->userDataStamp) return -1;
    int64_t index;
    memcpy(&index, userData, sizeof index);
    return (int)index;
}

void readPolygon(ReachScan *scan, const VhPolygonInfo *info)
{
    KnifeToolState *st = scan->st;
    ForegroundOutline *o = &st->outline;
    VhMeshEditOp *edit = scan->edit;
    const int n = info->numPoints;
    if (!isCollectedType(info->type) || n <= 2) return;
    if (!(info->flags & VH_FLAG_SELECTED)) {
        st->fg.skipped = 1;
        return;
    }
    if (o->numPolys >= scan->polyBound || o->numCorners + n > scan->cornerBound) throw std::bad_alloc();
    if (n > scan->capacity) {
        VhPointID *ids = allocRecords<VhPointID>((size_t)n);
        knifeFree(scan->ids);
        scan->ids = ids;
        StagedCorner *corners = allocRecords<StagedCorner>((size_t)n);
        knifeFree(scan->corners);
        scan->corners = corners;
        scan->capacity = n;
    }
    // The polygon's fields are taken before the point information calls.
    memcpy(scan->ids, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;
    const uint32_t type = info->type;
    const int f = o->numPolys++;
    const long long base = o->numCorners;
    o->polyStart[f] = (int)base;
    int firstLayer = 0;
    for (int i = 0; i < n; ++i) {
        VhPointInfo *pi = edit->pointInfo(edit->state, scan->ids[i]);
        if (!pi || !pi->userData) throw std::bad_alloc(); // no user data: cannot keep the index
        if (i == 0) firstLayer = pi->layer;
        int p = outlineIndexOf(st, pi->userData);
        if (p < 0) {
            if (o->numPoints >= scan->pointBound) throw std::bad_alloc();
            p = o->numPoints++;
            const int64_t index = p;
            memcpy(pi->userData, &index, sizeof index);
            memcpy(static_cast<char *>(pi->userData) + sizeof index, &st->userDataStamp, sizeof st->userDataStamp);
            o->parent[p] = p;
            o->firstLayer[p] = firstLayer;
            o->useStart[p] = 0;
            const double depth = cutDepth(st, pi->position);
            if (!scan->anyPoint || depth < scan->depthLo) scan->depthLo = depth;
            if (!scan->anyPoint || depth > scan->depthHi) scan->depthHi = depth;
            scan->anyPoint = true;
        }
        o->corners[base + i] = p;
        ++o->useStart[p];
        StagedCorner &c = scan->corners[i];
        c.id = scan->ids[i];
        c.index = p;
        c.layer = pi->layer;
        copy3(pi->position, c.pos);
    }
    o->numCorners += n;
    for (int i = 1; i < n; ++i) joinPieces(o, o->corners[base], o->corners[base + i]);
    o->reached[f] = -1;
    auto position = [](const void *corners, int i) -> const double * {
        return static_cast<const StagedCorner *>(corners)[i].pos;
    };
    if (!reachesCorners(&st->reach, st, position, scan->corners, n)) return;
    o->reached[f] = scan->reached.count;
    karrayPush(scan->reached, StagedPolygon{id, type, f, scan->reachedCorners.count, n});
    for (int i = 0; i < n; ++i) karrayPush(scan->reachedCorners, scan->corners[i]);
}

int readPolygonCallback(void *data, const VhPolygonInfo *info)
{
    ReachScan *scan = static_cast<ReachScan *>(data);
    try {
        readPolygon(scan, info);
    } catch (const std::bad_alloc &) {
        scan->outOfMemory = true;
        return 1;
    }
    return 0;
}

// Every point's corners, grouped by point in point order, each point's in
// scan order (the counts were kept while scanning).
void fillUses(ForegroundOutline *o)
{
    int offset = 0;
    for (int p = 0; p < o->numPoints; ++p) {
        const int count = o->useStart[p];
        o->useStart[p] = offset;
        o->queue[p] = offset;
        offset += count;
    }
    o->useStart[o->numPoints] = offset;
    o->polyStart[o->numPolys] = (int)o->numCorners;
    for (int f = 0; f < o->numPolys; ++f)
        for (int k = o->polyStart[f]; k < o->polyStart[f + 1]; ++k)
            o->uses[o->queue[o->corners[k]]++] = OutlineUse{f, k - o->polyStart[f]};
}

// A side of polygon f met at one of its corners: its position in the
// order the sides are taken (side k runs from corner k - 1 to corner k,
// side 0 from the last corner to corner 0) and its two points.
struct SideAt {
    int k;
    int from, to;
};

// The sides of the polygon of uses[u] at the point p, in the order they
// are taken; u is the first of the polygon's consecutive uses of p.
// Answers the number of uses of p by that polygon.
int sidesAtPoint(const ForegroundOutline *o, int p, int u, KArray<SideAt> &sides)
{
    const int f = o->uses[u].poly;
    const int base = o->polyStart[f], n = o->polyStart[f + 1] - base;
    const int *c = o->corners + base;
    sides.count = 0;
    int m = 0;
    for (; u + m < o->useStart[p + 1] && o->uses[u + m].poly == f; ++m) {
        const int corner = o->uses[u + m].corner;
        karrayPush(sides, SideAt{corner, c[(corner + n - 1) % n], p});
        karrayPush(sides, SideAt{(corner + 1) % n, p, c[(corner + 1) % n]});
    }
    std::sort(sides.items, sides.items + sides.count, [](const SideAt &a, const SideAt &b) { return a.k < b.k; });
    return m;
}

// Where the sides of points a and b (a != b) first appear in scan order:
// the side that makes their edge and the first later side running the
// other way, which gives the edge its second polygon.
struct PairSides {
    int poly0, k0, from0, to0;
    int poly1, k1; // -1 when no side runs back
};

PairSides pairSides(const ForegroundOutline *o, int a, int b, KArray<SideAt> &sides)
{
    PairSides r = {-1, 0, 0, 0, -1, 0};
    for (int u = o->useStart[a]; u < o->useStart[a + 1] && r.poly1 < 0;) {
        const int f = o->uses[u].poly;
        u += sidesAtPoint(o, a, u, sides);
        for (int i = 0; i < sides.count; ++i) {
            const SideAt &s = sides.items[i];
            if (s.from != b && s.to != b) continue;
            if (r.poly0 < 0) {
                r = {f, s.k, s.from, s.to, -1, 0};
            } else if (r.poly1 < 0 && s.from == r.to0) {
                r.poly1 = f;
                r.k1 = s.k;
            }
        }
    }
    return r;
}

// A reached polygon's side that holds an edge, with the side that made it.
struct EdgeClaim {
    int poly0, k0; // the edge's first side: when the edge was made
    KnifePolygon *poly;
    int corner; // the side's start corner in poly
};

// Index of point p's record among the reached points (sorted by index).
KnifePoint *recordOfPoint(KnifeMeshData *block, const KArray<int> &indices, int p)
{
    const int *at = std::lower_bound(indices.items, indices.items + indices.count, p);
    return &block->points[at - indices.items];
}

KnifePolygon *recordOfPolygon(KnifeToolState *st, int f)
{
    const int r = st->outline.reached[f];
    return r >= 0 ? &st->fg.polys[r] : &stUnreachedPolygon;
}

int sideStart(int k, int n) { return k == 0 ? n - 1 : k - 1; }

// The edges of the reached polygons, as the whole collection makes them:
// an edge belongs to the side that first joins its points and to the first
// later side running back; it is made in the order of its first side.
void makeReachedEdges(KnifeToolState *st, const KArray<int> &pointIndices)
{
    ForegroundOutline *o = &st->outline;
    KnifeMeshData *block = &st->fg;
    KArray<EdgeClaim> claims = {};
    KArray<SideAt> sides = {};
    for (int r = 0; r < block->numPolys; ++r) {
        KnifePolygon *poly = &block->polys[r];
        const int n = poly->numCorners;
        const int f = o->reachedPolys.items[r];
        const int *c = o->corners + o->polyStart[f];
        for (int k = 0; k < n; ++k) {
            const int i = sideStart(k, n);
            poly->edges[i] = nullptr;
            const int a = c[i], b = c[(i + 1) % n];
            if (a == b) continue; // a side of no length has no edge
            const PairSides ps = pairSides(o, a, b, sides);
            if ((ps.poly0 == f && ps.k0 == k) || (ps.poly1 == f && ps.k1 == k))
                karrayPush(claims, EdgeClaim{ps.poly0, ps.k0, poly, i});
        }
    }
    std::sort(claims.items, claims.items + claims.count, [](const EdgeClaim &x, const EdgeClaim &y) {
        return x.poly0 != y.poly0 ? x.poly0 > y.poly0 : x.k0 < y.k0;
    });
    KnifeEdge *e = nullptr;
    for (int i = 0; i < claims.count; ++i) {
        const EdgeClaim &cl = claims.items[i];
        if (!e || i == 0 || cl.poly0 != claims.items[i - 1].poly0 || cl.k0 != claims.items[i - 1].k0) {
            // The edge as its first side made it, with its second polygon.
            const int n0 = o->polyStart[cl.poly0 + 1] - o->polyStart[cl.poly0];
            const int *c0 = o->corners + o->polyStart[cl.poly0];
            const int i0 = sideStart(cl.k0, n0), j0 = (i0 + 1) % n0;
            const PairSides ps = pairSides(o, c0[i0], c0[j0], sides);
            if (block->numEdges >= block->edgeCap) throw std::bad_alloc();
            e = &block->edges[block->numEdges++];
            memset(e, 0, sizeof *e);
            e->a = recordOfPoint(block, pointIndices, c0[i0]);
            e->b = recordOfPoint(block, pointIndices, c0[j0]);
            e->poly[0] = recordOfPolygon(st, cl.poly0);
            e->cornerA[0] = i0;
            e->cornerB[0] = j0;
            if (ps.poly1 >= 0) {
                const int n1 = o->polyStart[ps.poly1 + 1] - o->polyStart[ps.poly1];
                e->poly[1] = recordOfPolygon(st, ps.poly1);
                e->cornerA[1] = ps.k1;
                e->cornerB[1] = sideStart(ps.k1, n1);
            }
            linkPointEdge(e->a, e, 0);
            linkPointEdge(e->b, e, 1);
        }
        cl.poly->edges[cl.corner] = e;
    }
    karrayFree(claims);
    karrayFree(sides);
}

} // namespace

bool collectReachedForeground(KnifeToolState *st, VhMeshEditOp *edit)
{
    KnifeMeshData *block = &st->fg;
    ForegroundOutline *o = &st->outline;
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolys = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolys <= 0) return false;
    st->largestCorners = kLargestCornersMin;
    st->totalCorners = 0;
    edit->polyScan(edit->state, getTmpNumEdges, st, VH_LAYERS_FG);
    reserveOutline(o, numPoints, numPolys, st->totalCorners);
    o->active = 1;
    o->numPoints = o->numPolys = 0;
    o->numCorners = 0;
    o->otherPieces = 0;
    if (!reserveCrossBuffer(&st->cross, st->largestCorners + kCrossBufferMargin)) throw std::bad_alloc();
    block->skipped = 0;
    st->filling = block;
    newUserDataStamp(st);
    if (edit->selectVMap(edit->state, nullptr, VH_VMAP_MNVW, kDeleteMarkerMapName))
        scanDeleteMarkers(edit, &st->marker);
    ReachScan scan = {};
    scan.st = st;
    scan.edit = edit;
    scan.pointBound = numPoints;
    scan.polyBound = numPolys;
    scan.cornerBound = st->totalCorners;
    edit->polyScan(edit->state, readPolygonCallback, &scan, VH_LAYERS_FG);
    knifeFree(scan.ids);
    knifeFree(scan.corners);
    KArray<int> pointIndices = {};
    try {
        if (scan.outOfMemory) throw std::bad_alloc();
        fillUses(o);

        // The reached points, in the order the scan met them.
        struct ReachedPoint {
            int index;  // point index in the outline
            int staged; // one of its staged corners
        };
        KArray<ReachedPoint> points = {};
        try {
            for (int i = 0; i < scan.reachedCorners.count; ++i)
                karrayPush(points, ReachedPoint{scan.reachedCorners.items[i].index, i});
            std::sort(points.items, points.items + points.count,
                      [](const ReachedPoint &a, const ReachedPoint &b) { return a.index < b.index; });
            for (int i = 0; i < points.count; ++i)
                if (i == 0 || points.items[i].index != points.items[i - 1].index)
                    karrayPush(pointIndices, points.items[i].index);
            const int corners = scan.reachedCorners.count;
            int trigons = 0;
            for (int i = 0; i < scan.reached.count; ++i) trigons += scan.reached.items[i].numCorners - 2;
            allocBlock(block, nullptr, pointIndices.count, scan.reached.count, corners, trigons, corners);
            for (int i = 0; i < points.count; ++i) {
                if (i > 0 && points.items[i].index == points.items[i - 1].index) continue;
                const StagedCorner &c = scan.reachedCorners.items[points.items[i].staged];
                addPointRecord(block, c.pos, c.id, c.layer);
            }
        } catch (...) {
            karrayFree(points);
            throw;
        }
        karrayFree(points);

        // The reached polygons in scan order.
        o->reachedPolys.count = 0;
        for (int r = 0; r < scan.reached.count; ++r) {
            const StagedPolygon &sp = scan.reached.items[r];
            KnifePolygon *poly = addPolygonRecord(block, sp.numCorners);
            poly->type = sp.type;
            poly->id = sp.id;
            for (int i = 0; i < sp.numCorners; ++i) {
                KnifePoint *p = recordOfPoint(block, pointIndices, scan.reachedCorners.items[sp.firstCorner + i].index);
                poly->points[i] = p;
                ++p->numUses;
            }
            o->reached[sp.poly] = r;
            karrayPush(o->reachedPolys, sp.poly);
        }
        makeReachedEdges(st, pointIndices);
        for (int r = 0; r < block->numPolys; ++r) triangulatePolygon(st, block, &block->polys[r]);
        buildPointUses(block);
        markBadEdgePolygons(block);
        setDepthRange(st, scan.anyPoint, scan.depthLo, scan.depthHi);
    } catch (...) {
        karrayFree(pointIndices);
        karrayFree(scan.reached);
        karrayFree(scan.reachedCorners);
        throw;
    }
    karrayFree(pointIndices);
    karrayFree(scan.reached);
    karrayFree(scan.reachedCorners);
    return true;
}

void makeReachedGroups(KnifeToolState *st)
{
    ForegroundOutline *o = &st->outline;
    KnifeMeshData *block = &st->fg;
    // Each reached polygon's piece: the root of its first corner, which is
    // the piece's last point (the whole collection's seed of its group).
    struct Member {
        int root;
        int record;
    };
    KArray<Member> members = {};
    KArray<SideAt> sides = {};
    KArray<int> neighbours = {};
    try {
        for (int r = 0; r < block->numPolys; ++r) {
            const int f = o->reachedPolys.items[r];
            karrayPush(members, Member{findPiece(o, o->corners[o->polyStart[f]]), r});
        }
        std::sort(members.items, members.items + members.count, [](const Member &a, const Member &b) {
            return a.root != b.root ? a.root < b.root : a.record < b.record;
        });
        int pieces = 0, reachedPieces = 0;
        for (int p = 0; p < o->numPoints; ++p) pieces += o->parent[p] == p;
        for (int i = 0; i < members.count; ++i)
            reachedPieces += i == 0 || members.items[i].root != members.items[i - 1].root;
        o->otherPieces = pieces - reachedPieces;

        // The groups in the order of their seeds, each polygon list in the
        // order a breadth-first search from the seed meets the polygons
        // (see makePolygonGroups); the search stops once it met them all.
        const int mark = nextMark(o);
        PolygonGroup *last = nullptr;
        for (int i = 0; i < members.count;) {
            const int seed = members.items[i].root;
            int remaining = 0;
            while (i < members.count && members.items[i].root == seed) ++remaining, ++i;
            PolygonGroup *g = allocRecords<PolygonGroup>(1);
            if (last)
                last->next = g;
            else
                block->groups = g;
            last = g;
            g->layer = o->firstLayer[seed];
            int head = 0, tail = 0;
            o->queue[tail++] = seed;
            o->pointMark[seed] = mark;
            while (head < tail && remaining > 0) {
                const int p = o->queue[head++];
                // Through its edges, newest first: the sides at p in scan
                // order, each new neighbour once, then taken backwards.
                neighbours.count = 0;
                for (int u = o->useStart[p]; u < o->useStart[p + 1];) {
                    u += sidesAtPoint(o, p, u, sides);
                    for (int s = 0; s < sides.count; ++s) {
                        const int q = sides.items[s].from == p ? sides.items[s].to : sides.items[s].from;
                        if (q == p || std::find(neighbours.items, neighbours.items + neighbours.count, q) !=
                                          neighbours.items + neighbours.count)
                            continue;
                        karrayPush(neighbours, q);
                    }
                }
                for (int k = neighbours.count - 1; k >= 0; --k) {
                    const int q = neighbours.items[k];
                    if (o->pointMark[q] == mark) continue;
                    o->pointMark[q] = mark;
                    o->queue[tail++] = q;
                }
                // Then through its polygons.
                for (int u = o->useStart[p]; u < o->useStart[p + 1] && remaining > 0; ++u) {
                    const int f = o->uses[u].poly;
                    if (o->polyMark[f] == mark) continue;
                    o->polyMark[f] = mark;
                    if (o->reached[f] >= 0) {
                        KnifePolygon *poly = &block->polys[o->reached[f]];
                        poly->group = g;
                        poly->groupIndex = g->polys.count;
                        karrayPush(g->polys, poly);
                        for (KnifeTrigon *t = poly->trigons; t; t = t->polyNext) karrayPush(g->trigons, t);
                        --remaining;
                    }
                    for (int k = o->polyStart[f]; k < o->polyStart[f + 1]; ++k) {
                        const int q = o->corners[k];
                        if (o->pointMark[q] == mark) continue;
                        o->pointMark[q] = mark;
                        o->queue[tail++] = q;
                    }
                }
            }
        }
    } catch (...) {
        karrayFree(members);
        karrayFree(sides);
        karrayFree(neighbours);
        throw;
    }
    karrayFree(members);
    karrayFree(sides);
    karrayFree(neighbours);
}

void freeOutline(ForegroundOutline *o)
{
    int **pointArrays[] = {&o->parent, &o->firstLayer, &o->useStart, &o->queue, &o->pointMark};
    freeKeptArrays(pointArrays, 5, o->pointCap);
    int **polyArrays[] = {&o->polyStart, &o->reached, &o->polyMark};
    freeKeptArrays(polyArrays, 3, o->polyCap);
    freeKeptArray(o->corners, o->cornerCap);
    freeKeptArray(o->uses, o->useCap);
    karrayFree(o->reachedPolys);
    memset(o, 0, sizeof *o);
}

} // namespace knife_tool
