// VRK Knife: the foreground's records, the cutter sheet, the polygon groups
// and the store of new points and polygons.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

namespace {

// Point and polygon flags used while forming groups (cleared by the reset).
constexpr unsigned char kPointGrouped = 0x01;
// kPolyGrouped is kept in the polygon's flag[POLY_TOUCHED] byte, kPointGrouped in the point's own
// flag; refreshPoint and refreshPolygon zero both, which is why prepareCutSheet calls
// refreshMeshData after makePolygonGroups.
constexpr unsigned char kPolyGrouped = 0x02;

// Scan state of the collection: the block being filled and what the
// callbacks could not do.
struct CollectScan {
    KnifeToolState *st;
    VhMeshEditOp *edit;
    VhPointID *ids; // corner ids of the polygon being collected
    // Number of ids the buffer holds; it only grows, to the largest corner count met so far in the
    // scan.
    int idCapacity;
    // Set by makeMeshData when a bad_alloc is caught inside the scan; collectForeground throws
    // again once the scan has returned.
    bool outOfMemory;
};

} // namespace

// Only face, patch and subdivision polygons are taken by collectPolygon; any other type is passed
// over without setting the block's skipped flag.
bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// First polyScan callback of collectForeground: it counts corners of every polygon, whatever its
// type or selection, so the totals are upper bounds for the arrays taken afterwards. It returns 0,
// the value makeMeshData returns when it goes on.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    KnifeToolState *st = static_cast<KnifeToolState *>(data);
    if (info->numPoints > st->largestCorners) st->largestCorners = info->numPoints;
    st->totalCorners += info->numPoints;
    return 0;
}

// Pushes e onto the head of p's edge list; end says which nextAt slot threads p's list (0 when p
// is e->a, 1 when p is e->b), the same rule findEdge and makePolygonGroups use to step.
void linkPointEdge(KnifePoint *p, KnifeEdge *e, int end)
{
    e->nextAt[end] = p->firstEdge;
    p->firstEdge = e;
}

// Capacity is fixed by allocBlock, so a full block throws instead of growing; the record is
// zeroed, its twin points to itself and newId starts equal to id (null for cutter points).
KnifePoint *addPointRecord(KnifeMeshData *block, const double pos[3], VhPointID id, int layer)
{
    if (block->numPoints >= block->pointCap) throw std::bad_alloc();
    KnifePoint *p = &block->points[block->numPoints++];
    memset(p, 0, sizeof *p);
    copy3(pos, p->pos);
    p->id = id;
    p->newId = id;
    p->twin = p;
    p->layer = layer;
    return p;
}

// Both limits are checked before any count changes, so a throw leaves the block as it was; the
// polygon's corner points and edges are n consecutive slots of the block's shared corner arrays,
// and index equals its position in polys.
KnifePolygon *addPolygonRecord(KnifeMeshData *block, int n)
{
    if (block->numPolys >= block->polyCap || block->cornersUsed + n > block->cornerCap) throw std::bad_alloc();
    KnifePolygon *poly = &block->polys[block->numPolys];
    memset(poly, 0, sizeof *poly);
    poly->index = block->numPolys++;
    poly->numCorners = n;
    poly->points = block->cornerPoints + block->cornersUsed;
    poly->edges = block->cornerEdges + block->cornersUsed;
    block->cornersUsed += n;
    return poly;
}

namespace {

// Side edges of a polygon whose corners are set (step 4 of the collection):
// a new edge per side not seen before; the neighbour running the other way
// takes it as its second polygon; otherwise the slot stays null.
void makePolygonEdges(KnifeMeshData *block, KnifePolygon *poly)
{
    const int n = poly->numCorners;
    for (int k = 0; k < n; ++k) {
        // Side n-1 -> 0 first, then 0 -> 1, 1 -> 2 ...
        const int i = (k == 0) ? n - 1 : k - 1;
        // j wraps to 0 after the last corner, so side i always runs from corner i to corner i+1.
        const int j = (i + 1) % n;
        KnifePoint *a = poly->points[i], *b = poly->points[j];
        // The slot is cleared first so every path that adds no edge leaves it null, which
        // markBadEdgePolygons later reads.
        poly->edges[i] = nullptr;
        if (a == b) continue; // a side of no length has no edge
        // findEdge matches a pair in either direction, so a side already made by a neighbour is
        // found here.
        KnifeEdge *e = findEdge(a, b);
        if (!e) {
            if (block->numEdges >= block->edgeCap) throw std::bad_alloc();
            e = &block->edges[block->numEdges++];
            memset(e, 0, sizeof *e);
            e->a = a;
            e->b = b;
            e->poly[0] = poly;
            // cornerA and cornerB hold the corner indices of e->a and e->b within poly[0].
            e->cornerA[0] = i;
            e->cornerB[0] = j;
            linkPointEdge(a, e, 0);
            linkPointEdge(b, e, 1);
            poly->edges[i] = e;
        } else if (!e->poly[1] && e->b == a) {
            e->poly[1] = poly;
            // In the second polygon the side runs from e->b at corner i to e->a at corner j, so
            // the corner indices swap.
            e->cornerA[1] = j;
            e->cornerB[1] = i;
            poly->edges[i] = e;
        }
    }
}

// The unnormalised cross product is twice the triangle's area along its normal, so adding it to
// sum weights the polygon normal by area; e.g. (0,0,0),(1,0,0),(0,1,0) gives e1=(1,0,0),
// e2=(0,1,0), c=(0,0,1). The trigon is pushed at the head of the polygon's list, so the list runs
// newest first.
KnifeTrigon *add1TrigonToList(KnifeMeshData *block, KnifePolygon *poly, int c0, int c1, int c2, double sum[3])
{
    if (block->numTrigons >= block->trigonCap) throw std::bad_alloc();
    KnifeTrigon *t = &block->trigons[block->numTrigons++];
    memset(t, 0, sizeof *t);
    t->poly = poly;
    t->corner[0] = c0;
    t->corner[1] = c1;
    t->corner[2] = c2;
    const double *p0 = poly->points[c0]->pos, *p1 = poly->points[c1]->pos, *p2 = poly->points[c2]->pos;
    double e1[3], e2[3], c[3];
    sub3(p1, p0, e1);
    sub3(p2, p0, e2);
    cross3(e1, e2, c);
    if (sum) {
        sum[0] += c[0];
        sum[1] += c[1];
        sum[2] += c[2];
    }
    copy3(c, t->normal);
    normalize3D(t->normal);
    t->polyNext = poly->trigons;
    poly->trigons = t;
    return t;
}

} // namespace

void triangulatePolygon(KnifeToolState *st, KnifeMeshData *block, KnifePolygon *poly)
{
    const int n = poly->numCorners;
    double sum[3] = {0, 0, 0};
    // A triangle has one trigon, whose normal is used as is; sum is not needed.
    if (n == 3) {
        KnifeTrigon *t = add1TrigonToList(block, poly, 0, 1, 2, nullptr);
        copy3(t->normal, poly->normal);
        return;
    }
    if (n == 4) {
        const double *p[4];
        for (int i = 0; i < 4; ++i) p[i] = poly->points[i]->pos;
        // boolSpinTrigon picks the diagonal: true splits along corners 1-3, false along corners
        // 0-2; both halves add to sum.
        if (boolSpinTrigon(p[0], p[1], p[2], p[3])) {
            add1TrigonToList(block, poly, 1, 2, 3, sum);
            add1TrigonToList(block, poly, 3, 0, 1, sum);
        } else {
            add1TrigonToList(block, poly, 0, 1, 2, sum);
            add1TrigonToList(block, poly, 2, 3, 0, sum);
        }
        copy3(sum, poly->normal);
        normalize3D(poly->normal);
        return;
    }
    // Five or more corners: ear clipping in the polygon's plane.
    const double **pos = allocRecords<const double *>((size_t)n);
    void **elements = allocRecords<void *>((size_t)n);
    for (int i = 0; i < n; ++i) {
        pos[i] = poly->points[i]->pos;
        elements[i] = poly->points[i];
    }
    double a[3], b[3], e[3];
    // The first try takes the normal from the two sides at corner 0.
    sub3(pos[1], pos[0], a);
    sub3(pos[n - 1], pos[0], b);
    // When norm3D returns nonzero for those sides, the sides at the corner index from
    // searchFineZeroIndexOfPoly_PtrList are tried, and if that also returns nonzero the normal
    // falls back to (0,0,-1).
    if (norm3D(a, b, e)) {
        const int k = searchFineZeroIndexOfPoly_PtrList(pos, n, nullptr);
        sub3(pos[(k + 1) % n], pos[k], a);
        sub3(pos[(k + n - 1) % n], pos[k], b);
        if (norm3D(a, b, e)) {
            e[0] = 0.0;
            e[1] = 0.0;
            e[2] = -1.0;
        }
    }
    CCTriangulationData *cc = &st->cc;
    // The triangulator is given the negated normal, with a local U/V frame and an origin at corner
    // 0.
    cc->normal[0] = -e[0];
    cc->normal[1] = -e[1];
    cc->normal[2] = -e[2];
    getLocalAxis(cc->normal, cc->axisU, cc->axisV);
    copy3(pos[0], cc->origin);
    // When createCCTriangulationData returns false no trigons are added, and the polygon normal
    // comes from the zero sum.
    if (createCCTriangulationData(cc, elements, pos, n)) {
        ccTriangulation(cc);
        for (CCTrigon *t = cc->trigonHead; t; t = t->next)
            add1TrigonToList(block, poly, t->corner[0]->index, t->corner[1]->index, t->corner[2]->index, sum);
    }
    knifeFree(pos);
    knifeFree(elements);
    copy3(sum, poly->normal);
    normalize3D(poly->normal);
}

namespace {

// Liang-Barsky: true when the segment (u0, v0)-(u1, v1) meets the box.
bool segmentMeetsBox(const double *seg, const double lo[2], const double hi[2])
{
    // Liang-Barsky keeps the part t in [t0, t1] of the segment inside the box; e.g. (0,0)-(2,0)
    // against [1,3]x[-1,1]: axis 0 gives t in [0.5,1.5], clipped to [0.5,1]; axis 1 has d=0 and
    // v=0 inside, so it returns true.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {seg[2] - seg[0], seg[3] - seg[1]};
    for (int k = 0; k < 2; ++k) {
        const double s0 = seg[k];
        // A segment parallel to this axis meets the box only when its fixed coordinate lies within
        // the slab.
        if (d[k] == 0.0) {
            if (s0 < lo[k] || s0 > hi[k]) return false;
            continue;
        }
        double a = (lo[k] - s0) / d[k], b = (hi[k] - s0) / d[k];
        if (a > b) {
            const double t = a;
            a = b;
            b = t;
        }
        if (a > t0) t0 = a;
        if (b < t1) t1 = b;
        if (t0 > t1) return false;
    }
    return true;
}

// Maps a coordinate to a grid cell clamped to [0, n-1]; the negated test also sends NaN to 0. With
// lo 0, cell 2 and n 3: c=5 gives x=2.5, clamped to 2; c=3 gives 1; c=-1 gives 0.
int reachCell(double c, double lo, double cell, int n)
{
    double x = (c - lo) / cell;
    if (!(x >= 0.0)) return 0;
    if (x >= (double)(n - 1)) return n - 1;
    return (int)x;
}

} // namespace

// Projects the corners onto U and V about strokeOrigin, grows their box by the margin, rejects it
// against the grid's bounds, then tests only the segments listed in the cells the box covers; a
// segment listed in several cells may be tested more than once.
bool reachesCorners(const StrokeReach *r, const KnifeToolState *st, CornerPosition *position, const void *corners,
                    int n)
{
    if (r->numSegments == 0) return false; // a stroke of one point has no grid and reaches nothing
    double lo[2], hi[2];
    for (int c = 0; c < n; ++c) {
        double d[3];
        sub3(position(corners, c), st->strokeOrigin, d);
        const double u = dot3(st->U, d), v = dot3(st->V, d);
        // The c == 0 tests seed the box with the first corner.
        if (c == 0 || u < lo[0]) lo[0] = u;
        if (c == 0 || u > hi[0]) hi[0] = u;
        if (c == 0 || v < lo[1]) lo[1] = v;
        if (c == 0 || v > hi[1]) hi[1] = v;
    }
    for (int k = 0; k < 2; ++k) {
        lo[k] -= r->margin;
        hi[k] += r->margin;
        // r->lo and r->hi already include the margin from setStrokeReach, so both boxes carry it
        // here.
        if (hi[k] < r->lo[k] || lo[k] > r->hi[k]) return false;
    }
    const int i0 = reachCell(lo[0], r->lo[0], r->cell[0], r->nx), i1 = reachCell(hi[0], r->lo[0], r->cell[0], r->nx);
    const int j0 = reachCell(lo[1], r->lo[1], r->cell[1], r->ny), j1 = reachCell(hi[1], r->lo[1], r->cell[1], r->ny);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const int cell = j * r->nx + i;
            for (int k = r->cellStart[cell]; k < r->cellStart[cell + 1]; ++k)
                if (segmentMeetsBox(r->seg[r->items[k]], lo, hi)) return true;
        }
    return false;
}

namespace {

// CornerPosition callback for collected records: corner c of a KnifePolygon.
const double *recordCornerPosition(const void *poly, int c)
{
    return static_cast<const KnifePolygon *>(poly)->points[c]->pos;
}

void collectPolygon(CollectScan *scan, const VhPolygonInfo *info)
{
    KnifeToolState *st = scan->st;
    KnifeMeshData *block = &st->fg;
    VhMeshEditOp *edit = scan->edit;
    const int n = info->numPoints;
    // Polygons of other types or with two corners or fewer are dropped silently; unselected ones
    // are dropped but mark the block as skipped.
    if (!isCollectedType(info->type) || n <= 2) return;
    if (!(info->flags & VH_FLAG_SELECTED)) {
        block->skipped = 1;
        return;
    }
    // The new buffer is taken before the old one is freed, so a throw from allocRecords leaves
    // scan->ids still valid for collectForeground to free.
    if (n > scan->idCapacity) {
        VhPointID *ids = allocRecords<VhPointID>((size_t)n);
        knifeFree(scan->ids);
        scan->ids = ids;
        scan->idCapacity = n;
    }
    // The polygon's fields are taken before the point information calls.
    memcpy(scan->ids, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;
    const uint32_t type = info->type;
    // Throws bad_alloc when the block is full; makeMeshData turns that into a failed scan.
    KnifePolygon *poly = addPolygonRecord(block, n);
    poly->type = type;
    poly->id = id;
    for (int i = 0; i < n; ++i) {
        VhPointInfo *pi = edit->pointInfo(edit->state, scan->ids[i]);
        // Any throw here aborts the whole collection through makeMeshData.
        if (!pi || !pi->userData) throw std::bad_alloc(); // no user data: cannot keep records
        // Only userData stamped by this collection yields a record, so a point shared by several
        // polygons is recorded once and pointers left from an earlier collection are ignored.
        KnifePoint *p = pointRecordOf(st, pi->userData);
        if (!p) {
            p = addPointRecord(block, pi->position, pi->id, pi->layer);
            // The record, then this collection's stamp.
            memcpy(pi->userData, &p, sizeof p);
            memcpy(static_cast<char *>(pi->userData) + sizeof p, &st->userDataStamp, sizeof st->userDataStamp);
        }
        poly->points[i] = p;
        // numUses counts this point's corners; buildPointUses later sizes its slice of the uses
        // array from it.
        ++p->numUses;
    }
    makePolygonEdges(block, poly);
    // With an active reach only polygons whose box meets the stroke are triangulated now; the rest
    // keep no trigons until ensureGroupTriangulated.
    if (!st->reach.active || reachesCorners(&st->reach, st, recordCornerPosition, poly, n))
        triangulatePolygon(st, block, poly);
}

// polyScan callback: a bad_alloc is not let out through the host's scan; it is recorded and 1 is
// returned instead of 0.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    CollectScan *scan = static_cast<CollectScan *>(data);
    try {
        collectPolygon(scan, info);
    } catch (const std::bad_alloc &) {
        scan->outOfMemory = true;
        return 1;
    }
    return 0;
}

// An array of at least bytes, from the cache when one is kept there (its
// contents are not zeroed: every record is set when it is taken).
void *takeArray(ArrayCache *cache, CachedArray slot, size_t bytes)
{
    // Without a cache the array is zeroed; a zero size is raised to one byte so the pointer is
    // never null for an empty block.
    if (!cache) return knifeCalloc(1, bytes ? bytes : 1);
    // A cached array large enough is lent out and its slot emptied, so giveArray can put it back
    // later.
    if (cache->ptr[slot] && cache->bytes[slot] >= bytes) {
        void *p = cache->ptr[slot];
        cache->ptr[slot] = nullptr;
        return p;
    }
    // A cached array that is too small is freed before a new one is taken with malloc.
    knifeFree(cache->ptr[slot]);
    cache->ptr[slot] = nullptr;
    cache->bytes[slot] = 0;
    void *p = malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void giveArray(ArrayCache *cache, CachedArray slot, void *p, size_t bytes)
{
    if (!p) return;
    // With no cache, or a slot already holding an array, the array is freed; otherwise it is kept
    // along with its byte size for the next takeArray.
    if (!cache || cache->ptr[slot]) {
        knifeFree(p);
        return;
    }
    cache->ptr[slot] = p;
    cache->bytes[slot] = bytes;
}

} // namespace

// Counting sort of corners by point: numUses from the collection gives each point's slice, e.g. 2,
// 1 and 3 uses give firstUse 0, 2 and 3 with 6 slots in all, equal to cornersUsed; numUses is then
// reset and counts up again as a cursor, ending at its old value.
void buildPointUses(KnifeMeshData *block)
{
    const int total = block->cornersUsed;
    block->uses = static_cast<PointUse *>(takeArray(block->cache, CACHE_USES, sizeof(PointUse) * (size_t)total));
    int offset = 0;
    for (int i = 0; i < block->numPoints; ++i) {
        KnifePoint *p = &block->points[i];
        p->firstUse = offset;
        offset += p->numUses;
        p->numUses = 0;
    }
    for (int i = 0; i < block->numPolys; ++i) {
        KnifePolygon *poly = &block->polys[i];
        for (int c = 0; c < poly->numCorners; ++c) {
            KnifePoint *p = poly->points[c];
            PointUse &u = block->uses[p->firstUse + p->numUses++];
            u.poly = poly;
            u.corner = c;
        }
    }
}

// The sizes are capacities only; counts are left as they are, and freeBlock leaves a block zeroed.
// A null cache (the cutter sheet) makes every array a fresh zeroed one.
void allocBlock(KnifeMeshData *block, ArrayCache *cache, int points, int polys, int edges, int trigons, int corners)
{
    block->points = static_cast<KnifePoint *>(takeArray(cache, CACHE_POINTS, sizeof(KnifePoint) * (size_t)points));
    block->pointCap = points;
    block->polys = static_cast<KnifePolygon *>(takeArray(cache, CACHE_POLYS, sizeof(KnifePolygon) * (size_t)polys));
    block->polyCap = polys;
    block->edges = static_cast<KnifeEdge *>(takeArray(cache, CACHE_EDGES, sizeof(KnifeEdge) * (size_t)edges));
    block->edgeCap = edges;
    block->trigons = static_cast<KnifeTrigon *>(takeArray(cache, CACHE_TRIGONS, sizeof(KnifeTrigon) * (size_t)trigons));
    block->trigonCap = trigons;
    block->cornerPoints =
        static_cast<KnifePoint **>(takeArray(cache, CACHE_CORNER_POINTS, sizeof(KnifePoint *) * (size_t)corners));
    block->cornerEdges =
        static_cast<KnifeEdge **>(takeArray(cache, CACHE_CORNER_EDGES, sizeof(KnifeEdge *) * (size_t)corners));
    block->cornerCap = corners;
    block->cache = cache;
}

namespace {

void freeSideLists(KnifeEdge *e)
{
    for (int s = 0; s < 2; ++s) {
        knifeFree(e->side[s].items);
        e->side[s].items = nullptr;
        e->side[s].count = e->side[s].capacity = 0;
    }
}

void freeCutData(KnifePolygon *poly)
{
    KnifeCutData *cd = poly->cut;
    if (!cd) return;
    knifeFree(cd->plane);
    knifeFree(cd->uvFlag);
    knifeFree(cd->uv);
    knifeFree(cd->smgp);
    knifeFree(cd->surface);
    knifeFree(cd->hasEdgeWeight);
    knifeFree(cd->edgeWeight);
    knifeFree(cd);
    poly->cut = nullptr;
}

// Groups go first, then the side lists and cut data owned by records, then the arrays go back to
// the cache; the final memset also clears the cache pointer and every count.
void freeBlock(KnifeMeshData *block)
{
    for (PolygonGroup *g = block->groups; g;) {
        PolygonGroup *next = g->next;
        freeGroup(g);
        g = next;
    }
    for (int i = 0; i < block->numEdges; ++i) freeSideLists(&block->edges[i]);
    for (int i = 0; i < block->numPolys; ++i) freeCutData(&block->polys[i]);
    ArrayCache *cache = block->cache;
    giveArray(cache, CACHE_POINTS, block->points, sizeof(KnifePoint) * (size_t)block->pointCap);
    giveArray(cache, CACHE_POLYS, block->polys, sizeof(KnifePolygon) * (size_t)block->polyCap);
    giveArray(cache, CACHE_EDGES, block->edges, sizeof(KnifeEdge) * (size_t)block->edgeCap);
    giveArray(cache, CACHE_TRIGONS, block->trigons, sizeof(KnifeTrigon) * (size_t)block->trigonCap);
    giveArray(cache, CACHE_CORNER_POINTS, block->cornerPoints, sizeof(KnifePoint *) * (size_t)block->cornerCap);
    giveArray(cache, CACHE_CORNER_EDGES, block->cornerEdges, sizeof(KnifeEdge *) * (size_t)block->cornerCap);
    // The uses array was taken with cornersUsed entries by buildPointUses, so the same size is
    // recorded for the cache.
    giveArray(cache, CACHE_USES, block->uses, sizeof(PointUse) * (size_t)block->cornersUsed);
    knifeFree(block->view);
    memset(block, 0, sizeof *block);
}

} // namespace

// userData holds the record pointer followed by a 64-bit stamp, as collectPolygon writes it;
// memcpy reads both without relying on alignment.
KnifePoint *pointRecordOf(const KnifeToolState *st, const void *userData)
{
    if (!userData) return nullptr;
    uint64_t stamp;
    memcpy(&stamp, static_cast<const char *>(userData) + sizeof(KnifePoint *), sizeof stamp);
    if (stamp != st->userDataStamp) return nullptr;
    KnifePoint *p;
    memcpy(&p, userData, sizeof p);
    return p;
}

KnifeEdge *findEdge(const KnifePoint *a, const KnifePoint *b)
{
    // Each edge sits on the lists of both its ends, so the step takes the nextAt slot that belongs
    // to a's end; the cost is a's number of edges.
    for (KnifeEdge *e = a->firstEdge; e;) {
        if ((e->a == a && e->b == b) || (e->a == b && e->b == a)) return e;
        e = (e->a == a) ? e->nextAt[0] : e->nextAt[1];
    }
    return nullptr;
}

int polygonSideOfEdge(const KnifePolygon *p, const KnifeEdge *e, int corner)
{
    // Returns 0 only when p is the edge's first polygon at that corner; any other case, including
    // a polygon not on the edge, gives 1.
    return (e->poly[0] == p && e->cornerA[0] == corner) ? 0 : 1;
}

int groupLayer(const PolygonGroup *g) { return g->layer; }

void freeGroup(PolygonGroup *g)
{
    karrayFree(g->polys);
    karrayFree(g->trigons);
    destroyMat3D(&g->grid);
    freeCuttingEdges(&g->cut);
    knifeFree(g);
}

// Two host scans: the first totals corners over all foreground polygons, the second fills the
// block.
bool collectForeground(KnifeToolState *st, VhMeshEditOp *edit)
{
    KnifeMeshData *block = &st->fg;
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolys = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolys <= 0) return false;
    st->largestCorners = kLargestCornersMin;
    st->totalCorners = 0;
    edit->polyScan(edit->state, getTmpNumEdges, st, VH_LAYERS_FG);
    const int T = st->totalCorners;
    // Edges and trigons are capped at the corner total: each side makes at most one edge, and a
    // polygon of n corners gives fewer than n trigons.
    allocBlock(block, &st->cache, numPoints, numPolys, T, T, T);
    // The cross buffer is sized from the largest polygon plus a margin.
    if (!reserveCrossBuffer(&st->cross, st->largestCorners + kCrossBufferMargin)) throw std::bad_alloc();
    block->skipped = 0;
    st->filling = block;
    // A new stamp before the fill scan makes all userData written by earlier collections read as
    // empty in pointRecordOf.
    newUserDataStamp(st);
    // Markers exist only where the "base" map does.
    if (edit->selectVMap(edit->state, nullptr, VH_VMAP_MNVW, kDeleteMarkerMapName))
        scanDeleteMarkers(edit, &st->marker);
    CollectScan scan = {st, edit, nullptr, 0, false};
    edit->polyScan(edit->state, makeMeshData, &scan, VH_LAYERS_FG);
    knifeFree(scan.ids);
    // The id buffer is freed first, so only the block's arrays remain for freeBlock.
    if (scan.outOfMemory) throw std::bad_alloc();
    buildPointUses(block);
    initMeshData(st);
    return true;
}

// The counter is static and so shared by every state; each call gives a value different from
// earlier calls, up to wrap-around of the 64-bit count.
void newUserDataStamp(KnifeToolState *st)
{
    static uint64_t collections = 0;
    st->userDataStamp = kUserDataStampBase ^ ++collections;
}

// Signed distance of pos from the stroke origin along W.
double cutDepth(const KnifeToolState *st, const double pos[3])
{
    double d[3];
    sub3(pos, st->strokeOrigin, d);
    return dot3(st->W, d);
}

// With no points the range is the fixed ±kEmptyDepthRange; otherwise it is widened on both sides
// by kDepthMarginRatio times its length but at least kDepthMarginMin, e.g. lo 2 and hi 10 widen by
// the larger of kDepthMarginRatio*8 and kDepthMarginMin.
void setDepthRange(KnifeToolState *st, bool anyPoint, double lo, double hi)
{
    if (!anyPoint) {
        st->depthMin = -kEmptyDepthRange;
        st->depthMax = kEmptyDepthRange;
        return;
    }
    double m = kDepthMarginRatio * (hi - lo);
    if (m < kDepthMarginMin) m = kDepthMarginMin;
    st->depthMin = lo - m;
    st->depthMax = hi + m;
}

// A polygon with any null edge slot (a side of no length, a third polygon on a side, or a
// neighbour running the same way) is flagged POLY_BAD_EDGE; makePolygonGroups marks its group
// open.
void markBadEdgePolygons(KnifeMeshData *block)
{
    for (int i = 0; i < block->numPolys; ++i) {
        KnifePolygon *poly = &block->polys[i];
        for (int c = 0; c < poly->numCorners; ++c)
            if (!poly->edges[c]) {
                poly->flag[POLY_BAD_EDGE] = 1;
                break;
            }
    }
}

// The depth range covers every foreground point along W; makeCutterSheet builds its far and near
// points from it.
void initMeshData(KnifeToolState *st)
{
    KnifeMeshData *block = &st->fg;
    markBadEdgePolygons(block);
    double lo = 0, hi = 0;
    for (int i = 0; i < block->numPoints; ++i) {
        const double depth = cutDepth(st, block->points[i].pos);
        if (i == 0 || depth < lo) lo = depth;
        if (i == 0 || depth > hi) hi = depth;
    }
    setDepthRange(st, block->numPoints > 0, lo, hi);
}

// Each stroke point gives a far and a near point; each pair of stroke points gives one quad, so n
// points give 2n points and n-1 polygons, with 4(n-1) as the bound for edges, trigons and corners.
void makeCutterSheet(KnifeToolState *st)
{
    KnifeMeshData *block = &st->cutter;
    const int n = countStrokePoints(st);
    const bool closed = st->closure == CLOSURE_BACK;
    allocBlock(block, nullptr, 2 * n, n - 1, 4 * (n - 1), 4 * (n - 1), 4 * (n - 1));
    st->filling = block;
    for (StrokePoint *sp = st->strokeFirst; sp; sp = sp->next) {
        // In a closed stroke the last point reuses the first point's pair, so the last quad shares
        // points with the first.
        if (closed && !sp->next) {
            sp->far = st->strokeFirst->far;
            sp->near = st->strokeFirst->near;
            break;
        }
        double d[3];
        sub3(sp->pos, st->strokeOrigin, d);
        const double depth = dot3(st->W, d);
        double far[3], near[3];
        for (int k = 0; k < 3; ++k) {
            // The stroke point is moved along W to depthMax and to depthMin; e.g. depth 3 with
            // depthMax 10 moves it 7 along W for the far point.
            far[k] = sp->pos[k] + st->W[k] * (st->depthMax - depth);
            near[k] = sp->pos[k] + st->W[k] * (st->depthMin - depth);
        }
        sp->far = addPointRecord(block, far, nullptr, 0);
        sp->near = addPointRecord(block, near, nullptr, 0);
    }
    // The quad runs far, near, next near, next far; its side near(i+1) to far(i+1) runs opposite
    // to the next quad's far(i+1) to near(i+1), so makePolygonEdges pairs neighbours on one edge.
    for (StrokePoint *sp = st->strokeFirst; sp && sp->next; sp = sp->next) {
        KnifePolygon *poly = addPolygonRecord(block, 4);
        poly->points[0] = sp->far;
        poly->points[1] = sp->near;
        poly->points[2] = sp->next->near;
        poly->points[3] = sp->next->far;
        for (int c = 0; c < 4; ++c) ++poly->points[c]->numUses;
        makePolygonEdges(block, poly);
        triangulatePolygon(st, block, poly);
    }
    buildPointUses(block);
}

// Breadth-first walk that puts each connected set of points and polygons into one group, through
// shared edges and through point uses; each point enters the queue once thanks to kPointGrouped,
// so numPoints slots suffice.
void makePolygonGroups(KnifeMeshData *block)
{
    KnifePoint **queue = allocRecords<KnifePoint *>((size_t)block->numPoints);
    // The block's list runs newest first.
    for (int i = block->numPoints - 1; i >= 0; --i) {
        KnifePoint *seed = &block->points[i];
        if (seed->flag & kPointGrouped) continue;
        PolygonGroup *g = allocRecords<PolygonGroup>(1);
        // Groups are pushed at the head, so block->groups ends in reverse order of creation.
        g->next = block->groups;
        block->groups = g;
        seed->flag |= kPointGrouped;
        int head = 0, tail = 0;
        queue[tail++] = seed;
        while (head < tail) {
            KnifePoint *p = queue[head++];
            for (KnifeEdge *e = p->firstEdge; e; e = (e->a == p) ? e->nextAt[0] : e->nextAt[1]) {
                KnifePoint *q = (e->a == p) ? e->b : e->a;
                if (!(q->flag & kPointGrouped)) {
                    q->flag |= kPointGrouped;
                    queue[tail++] = q;
                }
                // An edge with only one polygon makes the group open.
                if (!e->poly[1]) g->open = 1;
            }
            const PointUse *uses = pointUses(block, p);
            for (int u = 0; u < p->numUses; ++u) {
                KnifePolygon *poly = uses[u].poly;
                if (poly->flag[POLY_TOUCHED] & kPolyGrouped) continue;
                poly->flag[POLY_TOUCHED] |= kPolyGrouped;
                poly->group = g;
                poly->groupIndex = g->polys.count;
                karrayPush(g->polys, poly);
                if (poly->flag[POLY_BAD_EDGE]) g->open = 1;
                // The group's layer is that of the first corner of its first polygon.
                if (g->polys.count == 1) g->layer = poly->points[0]->layer;
                // The trigon list is empty for polygons not yet triangulated;
                // ensureGroupTriangulated adds those later.
                for (KnifeTrigon *t = poly->trigons; t; t = t->polyNext) karrayPush(g->trigons, t);
                // Corners reached only through this polygon (sides without
                // an edge) still join the group.
                for (int c = 0; c < poly->numCorners; ++c) {
                    KnifePoint *q = poly->points[c];
                    if (!(q->flag & kPointGrouped)) {
                        q->flag |= kPointGrouped;
                        queue[tail++] = q;
                    }
                }
            }
        }
    }
    knifeFree(queue);
}

void freeStrokeReach(StrokeReach *r)
{
    knifeFree(r->cellStart);
    knifeFree(r->items);
    knifeFree(r->seg);
    memset(r, 0, sizeof *r);
}

// Builds a uniform grid over the stroke's segments in (u, v) so reachesCorners tests only nearby
// segments; it is rebuilt from nothing on each call.
void setStrokeReach(KnifeToolState *st, bool active)
{
    StrokeReach *r = &st->reach;
    freeStrokeReach(r);
    if (!active) return;
    r->active = 1;
    int n = 0;
    for (StrokePoint *sp = st->strokeFirst; sp && sp->next; sp = sp->next) ++n;
    r->numSegments = n;
    if (n == 0) return; // reaches nothing
    // Each entry holds u0, v0, u1, v1 of one segment.
    r->seg = allocRecords<double[4]>((size_t)n);
    int i = 0;
    double scale = 1.0;
    for (StrokePoint *sp = st->strokeFirst; sp && sp->next; sp = sp->next, ++i) {
        const double seg[4] = {sp->u, sp->v, sp->next->u, sp->next->v};
        for (int k = 0; k < 4; ++k) {
            r->seg[i][k] = seg[k];
            // scale tracks the largest coordinate magnitude, at least 1, so the margin grows with
            // the size of the numbers.
            if (fabs(seg[k]) > scale) scale = fabs(seg[k]);
        }
        for (int k = 0; k < 2; ++k) {
            const double a = seg[k] < seg[k + 2] ? seg[k] : seg[k + 2];
            const double b = seg[k] < seg[k + 2] ? seg[k + 2] : seg[k];
            if (i == 0 || a < r->lo[k]) r->lo[k] = a;
            if (i == 0 || b > r->hi[k]) r->hi[k] = b;
        }
    }
    for (int k = 0; k < 3; ++k)
        if (fabs(st->strokeOrigin[k]) > scale) scale = fabs(st->strokeOrigin[k]);
    // Far more than the nudges of many groups and any rounding.
    r->margin = kReachMargin + kPruneSlack * scale;
    for (int k = 0; k < 2; ++k) {
        r->lo[k] -= r->margin;
        r->hi[k] += r->margin;
    }
    // The grid has about one cell per segment: 10 segments give side 4, so 16 cells.
    int side = (int)ceil(sqrt((double)n));
    if (side < 1) side = 1;
    r->nx = r->ny = side;
    for (int k = 0; k < 2; ++k) r->cell[k] = (r->hi[k] - r->lo[k]) / side;
    // cellStart has one more entry than cells; pass 0 counts into cell+1 and the running sum turns
    // counts into starts, e.g. counts 2, 0, 1 give 0, 2, 2, 3.
    r->cellStart = allocRecords<int>((size_t)side * side + 1);
    // Two passes: count the segments per cell, then place them.
    for (int pass = 0; pass < 2; ++pass) {
        // In pass 1, fill is a per-cell cursor so each segment lands after those already placed in
        // that cell.
        int *fill = pass ? allocRecords<int>((size_t)side * side) : nullptr;
        for (int s2 = 0; s2 < n; ++s2) {
            double lo[2], hi[2];
            for (int k = 0; k < 2; ++k) {
                lo[k] = (r->seg[s2][k] < r->seg[s2][k + 2] ? r->seg[s2][k] : r->seg[s2][k + 2]) - r->margin;
                hi[k] = (r->seg[s2][k] < r->seg[s2][k + 2] ? r->seg[s2][k + 2] : r->seg[s2][k]) + r->margin;
            }
            const int i0 = reachCell(lo[0], r->lo[0], r->cell[0], side),
                      i1 = reachCell(hi[0], r->lo[0], r->cell[0], side);
            const int j0 = reachCell(lo[1], r->lo[1], r->cell[1], side),
                      j1 = reachCell(hi[1], r->lo[1], r->cell[1], side);
            for (int j = j0; j <= j1; ++j)
                for (int ii = i0; ii <= i1; ++ii) {
                    const int cell = j * side + ii;
                    if (pass == 0)
                        ++r->cellStart[cell + 1];
                    else
                        r->items[r->cellStart[cell] + fill[cell]++] = s2;
                }
        }
        if (pass == 0) {
            for (int c = 0; c < side * side; ++c) r->cellStart[c + 1] += r->cellStart[c];
            r->items = allocRecords<int>((size_t)r->cellStart[side * side]);
        }
        knifeFree(fill);
    }
}

// Triangulates on demand the group's polygons left without trigons by the reach filter, and
// appends their trigons to the group; polygons that already have trigons are skipped, so repeated
// calls add nothing twice.
void ensureGroupTriangulated(KnifeToolState *st, PolygonGroup *g)
{
    for (int i = 0; i < g->polys.count; ++i) {
        KnifePolygon *poly = g->polys.items[i];
        if (poly->trigons || poly->numCorners < 3) continue;
        triangulatePolygon(st, &st->fg, poly);
        for (KnifeTrigon *t = poly->trigons; t; t = t->polyNext) karrayPush(g->trigons, t);
    }
}

void resetNewMeshData(KnifeToolState *st)
{
    NewMeshData *nm = &st->newMesh;
    destroyNewMeshData(nm);
    // Block sizes for new points and polygons are estimated from the cutter's polygons and the
    // foreground's polygons and trigons, so this must follow makeCutterSheet and triangulation.
    nm->pointCapacity = (st->cutter.numPolys + st->fg.numPolys) / kNewPointBlockDivisor + kNewBlockMargin;
    nm->polyCapacity = st->cutter.numPolys + st->fg.numTrigons / kNewPolygonBlockDivisor + kNewBlockMargin;
}

namespace {

// Clears the per-cut state of a point, including the grouping bit and any new id.
void refreshPoint(KnifePoint *p)
{
    p->flag = 0;
    p->newId = nullptr;
    p->uvFlag = 0;
    p->scratch = 0;
}

void refreshPolygon(KnifePolygon *poly)
{
    poly->flag[0] = poly->flag[1] = poly->flag[2] = 0;
    poly->cutFirst = poly->cutLast = nullptr;
    poly->cutCount = 0;
    poly->chains = nullptr;
}

// Only the side list counts are reset; their storage is kept for reuse until freeSideLists.
void refreshEdge(KnifeEdge *e)
{
    e->flag = 0;
    e->side[0].count = e->side[1].count = 0;
}

} // namespace

// With a group, only its polygons, their corners and their edges are reset; points and edges
// shared with other groups are reset too.
void refreshMeshData(KnifeMeshData *block, PolygonGroup *group)
{
    if (group) {
        // A group's points and edges are those of its polygons.
        for (int i = 0; i < group->trigons.count; ++i) group->trigons.items[i]->flag = 0;
        for (int i = 0; i < group->polys.count; ++i) {
            KnifePolygon *poly = group->polys.items[i];
            refreshPolygon(poly);
            for (int c = 0; c < poly->numCorners; ++c) {
                refreshPoint(poly->points[c]);
                if (poly->edges[c]) refreshEdge(poly->edges[c]);
            }
        }
        return;
    }
    for (int i = 0; i < block->numPoints; ++i) refreshPoint(&block->points[i]);
    for (int i = 0; i < block->numTrigons; ++i) block->trigons[i].flag = 0;
    for (int i = 0; i < block->numPolys; ++i) refreshPolygon(&block->polys[i]);
    for (int i = 0; i < block->numEdges; ++i) refreshEdge(&block->edges[i]);
}

// Records live in blocks of pointCapacity and never move, so pointers stay valid until
// destroyNewMeshData; the size adds cap-1 records to the block header, so records is used as an
// array of cap.
KnifePoint *alloc1NewPointData(NewMeshData *nm, const double pos[3])
{
    NewPointBlock *b = nm->pointBlocks;
    if (!b || b->used >= b->capacity) {
        const int cap = nm->pointCapacity > 0 ? nm->pointCapacity : kNewBlockMargin;
        b = static_cast<NewPointBlock *>(
            knifeCalloc(1, sizeof(NewPointBlock) + sizeof(KnifePoint) * (size_t)(cap - 1)));
        b->capacity = cap;
        b->next = nm->pointBlocks;
        nm->pointBlocks = b;
    }
    KnifePoint *p = &b->records[b->used++];
    memset(p, 0, sizeof *p);
    copy3(pos, p->pos);
    p->twin = p;
    p->layer = nm->layer;
    // New points are linked newest first on nm->points.
    p->next = nm->points;
    nm->points = p;
    return p;
}

NewPolygonData *alloc1NewPolygonData(NewMeshData *nm)
{
    NewPolygonBlock *b = nm->polyBlocks;
    if (!b || b->used >= b->capacity) {
        const int cap = nm->polyCapacity > 0 ? nm->polyCapacity : kNewBlockMargin;
        b = static_cast<NewPolygonBlock *>(
            knifeCalloc(1, sizeof(NewPolygonBlock) + sizeof(NewPolygonData) * (size_t)(cap - 1)));
        b->capacity = cap;
        b->next = nm->polyBlocks;
        nm->polyBlocks = b;
    }
    NewPolygonData *np = &b->records[b->used++];
    memset(np, 0, sizeof *np);
    // serial counts up from 0 in creation order, while the list itself runs newest first.
    np->serial = nm->numPolys++;
    np->next = nm->polys;
    nm->polys = np;
    return np;
}

void destroyNewMeshData(NewMeshData *nm)
{
    // Per-polygon arrays are freed before the blocks that hold the polygon records.
    for (NewPolygonData *np = nm->polys; np; np = np->next) {
        knifeFree(np->points);
        knifeFree(np->newIds);
        knifeFree(np->positions);
        knifeFree(np->codes);
    }
    for (NewPointBlock *b = nm->pointBlocks; b;) {
        NewPointBlock *next = b->next;
        knifeFree(b);
        b = next;
    }
    for (NewPolygonBlock *b = nm->polyBlocks; b;) {
        NewPolygonBlock *next = b->next;
        knifeFree(b);
        b = next;
    }
    karrayFree(nm->removed);
    // The layer survives the reset, so alloc1NewPointData keeps stamping it on new points.
    const int layer = nm->layer;
    memset(nm, 0, sizeof *nm);
    nm->layer = layer;
}

// Frees the arrays held in the cache; arrays still lent to a block are not in the cache and are
// not touched.
void releaseArrayCache(KnifeToolState *st)
{
    freeOutline(&st->outline);
    for (int i = 0; i < CACHE_COUNT; ++i) {
        knifeFree(st->cache.ptr[i]);
        st->cache.ptr[i] = nullptr;
        st->cache.bytes[i] = 0;
    }
}

void destroyMeshData(KnifeToolState *st)
{
    // The foreground's arrays go back into st->cache and are freed only by releaseArrayCache; the
    // cutter has no cache, so its arrays are freed here.
    freeBlock(&st->fg);
    freeBlock(&st->cutter);
    st->filling = nullptr;
    st->pickedRegion = nullptr;
    destroyNewMeshData(&st->newMesh);
    destroySegmentLoops(&st->loops);
    destroyCCTriangulationData(&st->cc);
    destroyTCDTriangulationData(&st->tcd);
    freeCrossBuffer(&st->cross);
    freeStrokeReach(&st->reach);
    freePassedOverUses(&st->passedOver);
    st->outline.active = 0;
}

bool collectCutForeground(KnifeToolState *st, VhMeshEditOp *edit, bool reachedOnly)
{
    // The reach grid is set up in every mode except solid; reachedOnly picks
    // collectReachedForeground only when the grid is active.
    const bool reach = st->mode != MODE_SOLID;
    setStrokeReach(st, reach);
    return reach && reachedOnly ? collectReachedForeground(st, edit) : collectForeground(st, edit);
}

void prepareCutSheet(KnifeToolState *st)
{
    // The sheet is built from the depth range set while collecting, so a collection must come
    // first.
    makeCutterSheet(st);
    if (st->outline.active)
        makeReachedGroups(st);
    else
        makePolygonGroups(&st->fg);
    makePolygonGroups(&st->cutter);
    // Sizing needs the cutter's polygon count and the foreground's trigon count, so it follows the
    // sheet and the groups.
    resetNewMeshData(st);
    // Clears the grouping bits and other per-cut state set while grouping.
    refreshMeshData(&st->fg, nullptr);
    for (PolygonGroup *cg = st->cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
    if (st->mode == MODE_SOLID) classifySolidGroups(&st->fg);
}

} // namespace knife_tool
