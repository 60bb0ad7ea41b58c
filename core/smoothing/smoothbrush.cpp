// Smoothing-brush engine: building and freeing the engine's mesh record.
#include "core/smoothing/smoothbrush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/smoothing/smoothbrush_index.h"
#include "core/geom/vec3.h"

namespace {

int isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

using vec::cross3;
using vec::dot3;
using vec::sub3;

// The engine's record of a host point: the one linked from its user-data
// block in this build, else a fresh one (links and facets are counted
// here and stored once the scan is over). Null when the point array is full
// or the host gives no user-data block.
SmbPoint *pointRecord(MeshData_Smb *md, VhPointID id, void *userData, int layer, unsigned flags,
                      const double position[3])
{
    if (!userData) return nullptr;
    SmbPoint *sp = linkedRecordInUserData(userData, md->points, md->numPoints, id);
    if (sp) return sp;
    if (md->numPoints >= md->capPoints) return nullptr;
    const int index = md->numPoints++;
    sp = &md->points[index];
    // Every field of the record; the step fields stay as they are (their
    // stamps are stale for this build).
    sp->id = id;
    for (int i = 0; i < 3; i++) sp->pos[i] = position[i];
    sp->weight = 0.0;
    sp->layer = layer;
    sp->facetStart = 0;
    sp->numFacets = 0;
    sp->selected = (flags & VH_FLAG_SELECTED) ? 1 : 0;
    sp->affected = sp->moving = sp->moved = 0;
    md->numSelected += sp->selected;
    linkRecordInUserData(userData, sp);
    filePoint_Smb(md, index);
    return sp;
}

SmbPoint *getSmbPoint(MeshData_Smb *md, VhPointID id)
{
    VhMeshEditOp *op = md->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info) return nullptr;
    return pointRecord(md, id, info->userData, info->layer, info->flags, info->position);
}

// A corner's point information, copied out of the host's answer record.
struct CornerInfo {
    VhPointID id;
    void *userData;
    int layer;
    unsigned flags;
    double position[3];
};

// False when the host gives no information or no user-data block.
bool readCorner(MeshData_Smb *md, VhPointID id, CornerInfo *c)
{
    VhMeshEditOp *op = md->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info || !info->userData) return false;
    c->id = id;
    c->userData = info->userData;
    c->layer = info->layer;
    c->flags = info->flags;
    for (int k = 0; k < 3; k++) c->position[k] = info->position[k];
    return true;
}

int ensurePolyScratch(MeshData_Smb *md, int n)
{
    if (n <= md->polyScratchCapacity) return 1;
    int cap = md->polyScratchCapacity * 2;
    if (cap < n) cap = n;
    double(*pos)[3] = (double(*)[3])std::malloc(sizeof(double[3]) * cap);
    void **ids = (void **)std::malloc(sizeof(void *) * cap);
    if (!pos || !ids) {
        std::free(pos);
        std::free(ids);
        return 0;
    }
    std::free(md->polyPositions);
    std::free(md->polyIds);
    md->polyPositions = pos;
    md->polyIds = ids;
    md->polyScratchCapacity = cap;
    return 1;
}

} // namespace

int add1PolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, const VhPointID *ids);
int tryToAdd1QuadPolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, const VhPointID ids[4],
                                   const double pos[4][3]);

// Room for one more facet in the polygon scan: the facet array grows,
// keeping its facets (nothing points into it before the scan is over).
// False, noting the loss in facetsLost, when memory runs out or the count
// would pass an int.
bool roomForFacet(MeshData_Smb *md)
{
    if (md->numFacets < md->capFacets) return true;
    if (md->numFacets >= kRecordIntLimit) {
        md->facetsLost = 1;
        return false;
    }
    const long cap = grownCapacity(md->capFacets, (long)md->numFacets + 1, kRecordIntLimit);
    SmbTrigon *grown = (SmbTrigon *)std::realloc(md->facets, sizeof(SmbTrigon) * (size_t)cap);
    if (!grown) {
        md->facetsLost = 1;
        return false;
    }
    md->facets = grown;
    md->keptFacets = cap;
    md->capFacets = (int)cap;
    return true;
}

// Adds one facet of three or four corners: its point records and the
// facet; the points' facet lists follow the scan (fileFacetLists). Returns
// 1, or 0 when the facet could not be stored (memory ran out, or a corner
// has no record).
int add1FacetOfPoints_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, SmbPoint *const *corners)
{
    const int index = md->numFacets++;
    SmbTrigon *f = &md->facets[index];
    f->id = polygon;
    f->numCorners = n;
    for (int i = 0; i < 4; i++) f->corners[i] = i < n ? corners[i] : nullptr;
    for (int i = 0; i < n; i++) corners[i]->numFacets++;
    fileFacet_Smb(md, index);
    return 1;
}

int add1PolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, const VhPointID *ids)
{
    if (n < 3 || n > 4 || !roomForFacet(md)) return 0;
    SmbPoint *corners[4];
    for (int i = 0; i < n; i++) {
        corners[i] = getSmbPoint(md, ids[i]);
        if (!corners[i]) return 0;
    }
    return add1FacetOfPoints_Smb(md, polygon, n, corners);
}

// add1PolygonToList_Smb for corners whose information was read already:
// corner k of the facet is corner order[k] of info.
int add1FacetFromInfo_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, const CornerInfo *info, const int *order)
{
    if (n < 3 || n > 4 || !roomForFacet(md)) return 0;
    SmbPoint *corners[4];
    for (int i = 0; i < n; i++) {
        const CornerInfo &c = info[order[i]];
        corners[i] = pointRecord(md, c.id, c.userData, c.layer, c.flags, c.position);
        if (!corners[i]) return 0;
    }
    return add1FacetOfPoints_Smb(md, polygon, n, corners);
}

namespace {

// Corner orders of the quad rule's facets.
constexpr int kQuadAsIs[4] = {0, 1, 2, 3};
constexpr int kQuadTurned[4] = {1, 2, 3, 0};
constexpr int kTrianglesAlong13[6] = {1, 2, 3, 3, 0, 1};
constexpr int kTrianglesAlong02[6] = {0, 1, 2, 2, 3, 0};

// Quad rule: one four-corner facet when both diagonals split the quad into
// triangles facing alike, else two triangles along the better diagonal.
// Answers the corner order: four corners, or two triangles of three.
const int *quadRule(const double pos[4][3], int *numFacets)
{
    double e10[3], e30[3], e32[3], e12[3], c1[3], c2[3];
    sub3(pos[1], pos[0], e10);
    sub3(pos[3], pos[0], e30);
    sub3(pos[3], pos[2], e32);
    sub3(pos[1], pos[2], e12);
    cross3(e10, e30, c1);
    cross3(e32, e12, c2);
    double B = dot3(c1, c2);
    cross3(e12, e10, c1);
    cross3(e30, e32, c2);
    double T = dot3(c1, c2);
    if (B > 0.0 && T > 0.0) {
        *numFacets = 1;
        return B > T ? kQuadTurned : kQuadAsIs;
    }
    *numFacets = 2;
    return B > 0.0 ? kTrianglesAlong13 : kTrianglesAlong02;
}

} // namespace

int tryToAdd1QuadPolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, const VhPointID ids[4],
                                   const double pos[4][3])
{
    int facets;
    const int *order = quadRule(pos, &facets);
    if (facets == 1) {
        VhPointID q[4] = {ids[order[0]], ids[order[1]], ids[order[2]], ids[order[3]]};
        return add1PolygonToList_Smb(md, polygon, 4, q);
    }
    VhPointID t1[3] = {ids[order[0]], ids[order[1]], ids[order[2]]};
    VhPointID t2[3] = {ids[order[3]], ids[order[4]], ids[order[5]]};
    int ok = add1PolygonToList_Smb(md, polygon, 3, t1);
    return add1PolygonToList_Smb(md, polygon, 3, t2) && ok;
}

namespace {

// A quad whose corners' information is read once: the positions the quad
// rule needs come with it. Falls back to reading each when a corner has no
// information or user data.
void addQuadPolygon(MeshData_Smb *md, VhPolygonID polygon, const VhPointID ids[4])
{
    CornerInfo info[4];
    bool known = true;
    for (int i = 0; i < 4 && known; i++) known = readCorner(md, ids[i], &info[i]);
    if (!known) {
        VhMeshEditOp *op = md->edit;
        double pos[4][3];
        for (int i = 0; i < 4; i++) op->pointPos(op->state, ids[i], pos[i]);
        tryToAdd1QuadPolygonToList_Smb(md, polygon, ids, pos);
        return;
    }
    const double pos[4][3] = {{info[0].position[0], info[0].position[1], info[0].position[2]},
                              {info[1].position[0], info[1].position[1], info[1].position[2]},
                              {info[2].position[0], info[2].position[1], info[2].position[2]},
                              {info[3].position[0], info[3].position[1], info[3].position[2]}};
    int facets;
    const int *order = quadRule(pos, &facets);
    if (facets == 1) {
        add1FacetFromInfo_Smb(md, polygon, 4, info, order);
        return;
    }
    add1FacetFromInfo_Smb(md, polygon, 3, info, order);
    add1FacetFromInfo_Smb(md, polygon, 3, info, order + 3);
}

} // namespace

// Splits an n-gon loaded with its frame normal N into facets (three corners
// as a facet, four through the quad rule); nothing when it cannot be
// triangulated.
namespace {

// Splits a polygon of more than four corners into facets through the
// triangulation workspace; a polygon that cannot be triangulated adds none.
void addLargePolygon(MeshData_Smb *md, VhPolygonID polygon, int n, const VhPointID *corners)
{
    VhMeshEditOp *op = md->edit;
    if (!ensurePolyScratch(md, n)) return;
    double(*p)[3] = md->polyPositions;
    void **ids = md->polyIds;
    for (int i = 0; i < n; i++) {
        ids[i] = corners[i];
        op->pointPos(op->state, corners[i], p[i]);
    }
    // Facing normal: from the first corner, else from a well-shaped corner,
    // else the z axis.
    double a[3], b[3], N[3];
    sub3(p[1], p[0], a);
    sub3(p[n - 1], p[0], b);
    int degenerate = norm3D(a, b, N);
    if (degenerate) {
        int h = searchFineZeroIndexOfPoly((const double(*)[3])p, n, nullptr);
        sub3(p[(h + 1) % n], p[h], a);
        sub3(p[(h + n - 1) % n], p[h], b);
        degenerate = norm3D(a, b, N);
    }
    if (degenerate) {
        N[0] = 0.0;
        N[1] = 0.0;
        N[2] = 1.0;
    } else {
        N[0] = -N[0];
        N[1] = -N[1];
        N[2] = -N[2];
    }

    TCDTriangulationData *tcd = &md->tcd;
    double w[3], u[3];
    getLocalAxis(N, w, u);
    for (int k = 0; k < 3; k++) {
        tcd->axisU[k] = w[k];
        tcd->axisV[k] = u[k];
        tcd->normal[k] = N[k];
        tcd->origin[k] = p[0][k];
    }
    if (!createTCDTriangulationData(tcd, ids, (const double(*)[3])p, n)) return;
    if (!tcTriangulation(tcd)) return;
    spinTDCTTrigons(tcd);
    unTripleTDCTTrigons(tcd);
    for (TCDTrigon *t = tcd->trigonHead; t; t = t->next) {
        if (t->consumed) continue;
        if (t->count == 3) {
            VhPointID tri[3];
            for (int k = 0; k < 3; k++) tri[k] = (VhPointID)t->corner[k]->element;
            add1PolygonToList_Smb(md, polygon, 3, tri);
        } else if (t->count == 4) {
            VhPointID quad[4];
            double pos[4][3];
            for (int k = 0; k < 4; k++) {
                quad[k] = (VhPointID)t->corner[k]->element;
                for (int c = 0; c < 3; c++) pos[k][c] = t->corner[k]->pos[c];
            }
            tryToAdd1QuadPolygonToList_Smb(md, polygon, quad, pos);
        }
    }
}

} // namespace

// Polygon scan: collects one host polygon as facets.
int makeMeshData_Smb(void *data, const VhPolygonInfo *info)
{
    MeshData_Smb *md = (MeshData_Smb *)data;
    int n = info->numPoints;
    if (!isCollectedType(info->type) || n <= 2 || !info->points) return 0;
    if (n == 3) {
        VhPointID ids[3] = {info->points[0], info->points[1], info->points[2]};
        add1PolygonToList_Smb(md, info->id, 3, ids);
    } else if (n == 4) {
        VhPointID ids[4] = {info->points[0], info->points[1], info->points[2], info->points[3]};
        addQuadPolygon(md, info->id, ids);
    } else {
        addLargePolygon(md, info->id, n, info->points);
    }
    return 0;
}

namespace {

// Slots of the scratch table that finds a point among a hub's links.
constexpr int kLinkTableFirstSlots = 256;
// Links searched one by one before a point's neighbours go into the table.
constexpr int kLinkLinearSearch = 32;

// Where q stands among links[0 .. count) (count when it is not there):
// searched one by one while there are few, then through the scratch table,
// which holds links[0 .. md->linkTableFilled). Falls back to the search one
// by one when the table cannot grow.
int findLink(MeshData_Smb *md, const SmbLink *links, int count, const SmbPoint *q)
{
    if (count <= kLinkLinearSearch || md->linkTableFilled < 0) {
        int j = 0;
        while (j < count && links[j].point != q) j++;
        return j;
    }
    // Every link in the table, in a table at most half full.
    if (2LL * (count + 1) > md->linkTableSlots) {
        long long slots = md->linkTableSlots ? md->linkTableSlots : kLinkTableFirstSlots;
        while (2LL * (count + 1) > slots) slots *= 2;
        int *grown = (int *)std::malloc(sizeof(int) * (size_t)slots);
        if (!grown) {
            md->linkTableFilled = -1;
            return findLink(md, links, count, q);
        }
        std::free(md->linkTable);
        md->linkTable = grown;
        md->linkTableSlots = slots;
        md->linkTableFilled = 0;
        for (long long s = 0; s < slots; s++) grown[s] = -1;
    }
    const size_t mask = (size_t)md->linkTableSlots - 1;
    auto slotOf = [&](const SmbPoint *p) {
        size_t h = (size_t)(p - md->points) * 0x9e3779b97f4a7c15ull;
        size_t s = (h >> 20) & mask;
        while (md->linkTable[s] >= 0 && links[md->linkTable[s]].point != p) s = (s + 1) & mask;
        return s;
    };
    for (; md->linkTableFilled < count; md->linkTableFilled++)
        md->linkTable[slotOf(links[md->linkTableFilled].point)] = md->linkTableFilled;
    const int at = md->linkTable[slotOf(q)];
    return at >= 0 ? at : count;
}

// Empties the scratch table for the next point's links.
void clearLinkTable(MeshData_Smb *md, const SmbLink *links)
{
    if (md->linkTableFilled <= 0) {
        md->linkTableFilled = 0;
        return;
    }
    const size_t mask = (size_t)md->linkTableSlots - 1;
    for (int j = 0; j < md->linkTableFilled; j++) {
        size_t s = ((size_t)(links[j].point - md->points) * 0x9e3779b97f4a7c15ull >> 20) & mask;
        while (md->linkTable[s] != j) s = (s + 1) & mask;
        md->linkTable[s] = -1;
    }
    md->linkTableFilled = 0;
}

} // namespace

SmbLinks makeLinks_Smb(MeshData_Smb *md, SmbPoint *p)
{
    SmbPointStep *ps = stepOf_Smb(md, p);
    SmbLink *links = md->linkPool + 2LL * p->facetStart;
    SmbTrigon *const *facets = facetsOf_Smb(md, p);
    int count = 0;
    // Every side that touches p is a side of one of p's facets; they come
    // in the order the facets, and their sides, make edges.
    for (int i = 0; i < p->numFacets; i++) {
        SmbTrigon *f = facets[i];
        if (i > 0 && facets[i - 1] == f) continue; // a facet holding p twice
        const int n = f->numCorners;
        for (int s = 0; s < n; s++) {
            const int k = md->linkFromLastCorner ? (s + n - 1) % n : s;
            SmbPoint *a = f->corners[k], *b = f->corners[k + 1 < n ? k + 1 : 0];
            // A repeated corner gives no edge: a point is never its own neighbour.
            if (a == b || (a != p && b != p)) continue;
            SmbPoint *q = a == p ? b : a;
            const unsigned char outgoing = a == p;
            const int j = findLink(md, links, count, q);
            if (j == count)
                links[count++] = {q, (int)(f - md->facets), (unsigned char)s, outgoing, 0};
            else if (links[j].outgoing != outgoing)
                links[j].shared = 1;
        }
    }
    clearLinkTable(md, links);
    int borderEdges = 0;
    for (int j = 0; j < count; j++) borderEdges += !links[j].shared;
    ps->numLinks = count;
    ps->border = borderEdges > 0;
    ps->numBorderEdges = (unsigned char)(borderEdges < kMaxBorderEdges_Smb ? borderEdges : kMaxBorderEdges_Smb);
    ps->linkStamp = md->buildStamp;
    return {links, count};
}

namespace {

// Growable array of loop entries under construction.
struct EntryBuffer {
    SmbPoint **items;
    int count, capacity;
};

int pushEntry(EntryBuffer *buf, SmbPoint *p)
{
    if (buf->count == buf->capacity) {
        int cap = buf->capacity ? buf->capacity * 2 : 16;
        SmbPoint **items = (SmbPoint **)std::realloc(buf->items, sizeof(SmbPoint *) * cap);
        if (!items) return 0;
        buf->items = items;
        buf->capacity = cap;
    }
    buf->items[buf->count++] = p;
    return 1;
}

int addLoop(MeshData_Smb *md, int closed, SmbPoint **backward, int numBackward, SmbPoint **forward, int numForward)
{
    int n = numBackward + numForward;
    if (md->numLoops == md->capLoops) {
        int cap = md->capLoops ? md->capLoops * 2 : md->loopBlockCapacity;
        SmbEdgeLoop *loops = (SmbEdgeLoop *)std::realloc(md->loops, sizeof(SmbEdgeLoop) * cap);
        if (!loops) return 0;
        md->loops = loops;
        md->capLoops = cap;
    }
    SmbLoopEntry *entries = (SmbLoopEntry *)std::calloc(n, sizeof(SmbLoopEntry));
    if (!entries) return 0;
    int k = 0;
    for (int i = numBackward - 1; i >= 0; i--) entries[k++].point = backward[i];
    for (int i = 0; i < numForward; i++) entries[k++].point = forward[i];
    SmbEdgeLoop *loop = &md->loops[md->numLoops++];
    loop->closed = closed;
    loop->active = 0;
    loop->numEntries = n;
    loop->entries = entries;
    return 1;
}

// A border edge and the place of its making: facet, then side.
struct BorderEdge {
    long long made;
    SmbEdge edge;
};

// The border edges, each point's among them and the chaining's marks.
struct BorderChains {
    BorderEdge *edges;
    int count;
    int *start; // point i's edges are edgeOf[start[i] .. start[i + 1])
    int *edgeOf;
    unsigned char *visited;
};

// The next unvisited border edge at p, when p continues a border chain
// (exactly two border edges and more than two linked points).
const SmbEdge *nextChainEdge(MeshData_Smb *md, const BorderChains &c, SmbPoint *p)
{
    if (linksOf_Smb(md, p).count <= 2 || stepOf_Smb(md, p)->numBorderEdges != 2) return nullptr;
    const int i = (int)(p - md->points);
    for (int k = c.start[i]; k < c.start[i + 1]; k++) {
        const int e = c.edgeOf[k];
        if (!c.visited[e]) {
            c.visited[e] = 1;
            return &c.edges[e].edge;
        }
    }
    return nullptr;
}

// Chains the border edges, in the order they are made, into loops: closed
// ones of three or more edges, open ones of three or more points (ends
// included). 0 when memory runs out.
int chainBorderLoops(MeshData_Smb *md, BorderChains &c)
{
    md->loopBlockCapacity = c.count / 10 + 8;
    EntryBuffer fwd = {nullptr, 0, 0}, bwd = {nullptr, 0, 0};
    int ok = 1;
    for (int k = 0; k < c.count && ok; k++) {
        if (c.visited[k]) continue;
        const SmbEdge *first = &c.edges[k].edge;
        c.visited[k] = 1;
        fwd.count = 0;
        bwd.count = 0;
        SmbPoint *start = first->p1;
        int closed = 0;
        ok = pushEntry(&fwd, first->p1) && pushEntry(&fwd, first->p2);
        SmbPoint *cur = first->p2;
        while (ok) {
            const SmbEdge *e = nextChainEdge(md, c, cur);
            if (!e) break;
            cur = e->p1 == cur ? e->p2 : e->p1;
            if (cur == start) {
                closed = 1;
                break;
            }
            ok = pushEntry(&fwd, cur);
        }
        if (!closed) {
            cur = start;
            while (ok) {
                const SmbEdge *e = nextChainEdge(md, c, cur);
                if (!e) break;
                cur = e->p1 == cur ? e->p2 : e->p1;
                ok = pushEntry(&bwd, cur);
            }
        }
        // A closed chain has as many edges as points.
        if (ok && fwd.count + bwd.count >= 3) ok = addLoop(md, closed, bwd.items, bwd.count, fwd.items, fwd.count);
    }
    std::free(fwd.items);
    std::free(bwd.items);
    return ok;
}

// The border loops: every point's links are made, the border edges taken
// from them in the order they are made and chained. 0 when memory runs out.
int buildBorderLoops(MeshData_Smb *md)
{
    BorderChains c = {};
    long long count = 0;
    // Each border edge is an outgoing link of the point it was made from.
    long long room = 0;
    for (int i = 0; i < md->numPoints; i++) {
        const SmbLinks links = linksOf_Smb(md, &md->points[i]);
        for (int j = 0; j < links.count; j++) room += !links.at[j].shared && links.at[j].outgoing;
    }
    if (room == 0) return 1;
    c.edges = (BorderEdge *)std::malloc(sizeof(BorderEdge) * (size_t)room);
    c.start = (int *)std::calloc((size_t)md->numPoints + 1, sizeof(int));
    c.edgeOf = (int *)std::malloc(sizeof(int) * 2 * (size_t)room);
    c.visited = (unsigned char *)std::calloc((size_t)room, 1);
    int ok = c.edges && c.start && c.edgeOf && c.visited;
    if (ok) {
        for (int i = 0; i < md->numPoints; i++) {
            SmbPoint *p = &md->points[i];
            const SmbLinks links = linksOf_Smb(md, p);
            for (int j = 0; j < links.count; j++) {
                const SmbLink &l = links.at[j];
                if (l.shared || !l.outgoing) continue;
                c.edges[count++] = {(long long)l.facet * 4 + l.side, {p, l.point}};
            }
        }
        c.count = (int)count;
        std::sort(c.edges, c.edges + c.count, [](const BorderEdge &a, const BorderEdge &b) { return a.made < b.made; });
        for (int k = 0; k < c.count; k++) {
            c.start[c.edges[k].edge.p1 - md->points + 1]++;
            c.start[c.edges[k].edge.p2 - md->points + 1]++;
        }
        for (int i = 0; i < md->numPoints; i++) c.start[i + 1] += c.start[i];
        int *fill = (int *)std::malloc(sizeof(int) * ((size_t)md->numPoints + 1));
        ok = fill != nullptr;
        if (ok) {
            for (int i = 0; i <= md->numPoints; i++) fill[i] = c.start[i];
            for (int k = 0; k < c.count; k++) {
                c.edgeOf[fill[c.edges[k].edge.p1 - md->points]++] = k;
                c.edgeOf[fill[c.edges[k].edge.p2 - md->points]++] = k;
            }
            std::free(fill);
            ok = chainBorderLoops(md, c);
        }
    }
    std::free(c.edges);
    std::free(c.start);
    std::free(c.edgeOf);
    std::free(c.visited);
    return ok;
}

// Index from points to the loops through them, and room for the active list.
int mapLoopsToPoints(MeshData_Smb *md)
{
    if (md->numLoops <= 0) return 1;
    int entries = 0;
    for (int i = 0; i < md->numLoops; i++) entries += md->loops[i].numEntries;
    md->pointLoopStart = (int *)std::calloc((size_t)md->numPoints + 1, sizeof(int));
    md->pointLoopItems = (int *)std::malloc(sizeof(int) * ((size_t)entries + 1));
    md->activeLoopList = (int *)std::malloc(sizeof(int) * (size_t)md->numLoops);
    int *fill = (int *)std::malloc(sizeof(int) * ((size_t)md->numPoints + 1));
    if (!md->pointLoopStart || !md->pointLoopItems || !md->activeLoopList || !fill) {
        std::free(fill);
        return 0;
    }
    int *start = md->pointLoopStart;
    for (int i = 0; i < md->numLoops; i++)
        for (int k = 0; k < md->loops[i].numEntries; k++) start[md->loops[i].entries[k].point - md->points + 1]++;
    for (int i = 0; i < md->numPoints; i++) {
        start[i + 1] += start[i];
        fill[i] = start[i];
    }
    for (int i = 0; i < md->numLoops; i++)
        for (int k = 0; k < md->loops[i].numEntries; k++) {
            int p = (int)(md->loops[i].entries[k].point - md->points);
            md->pointLoopItems[fill[p]++] = i;
        }
    std::free(fill);
    return 1;
}

// After the polygon scan: the points' facet lists (in facet order) and
// room for their links. 0 when memory runs out or the lists pass an int.
int fileFacetLists(MeshData_Smb *md)
{
    long long entries = 0;
    for (int i = 0; i < md->numPoints; i++) {
        SmbPoint *p = &md->points[i];
        p->facetStart = (int)entries;
        entries += p->numFacets;
        p->numFacets = 0;
        if (entries > kRecordIntLimit) return 0;
    }
    if (!reserveKeptArray(md->facetPool, md->keptFacetPool, entries) ||
        !reserveKeptArray(md->facetCornerPool, md->keptFacetCornerPool, entries) ||
        !reserveKeptArray(md->linkPool, md->keptLinkPool, 2 * entries))
        return 0;
    for (int i = 0; i < md->numFacets; i++) {
        SmbTrigon *f = &md->facets[i];
        for (int k = 0; k < f->numCorners; k++) {
            SmbPoint *p = f->corners[k];
            const int at = p->facetStart + p->numFacets++;
            md->facetPool[at] = f;
            md->facetCornerPool[at] = (unsigned char)k;
        }
    }
    return 1;
}

// Frees a kept array and zeroes its capacity.
template <typename T>
void freeKept(T *&array, long long &kept)
{
    std::free(array);
    array = nullptr;
    kept = 0;
}

} // namespace

void clearMeshData_Smb(MeshData_Smb *md)
{
    md->numPoints = md->capPoints = md->numFacets = md->capFacets = md->numSelected = 0;
    md->numMoving = md->numNormals = md->numTouched = md->numWalked = 0;

    std::free(md->pointLoopStart);
    std::free(md->pointLoopItems);
    std::free(md->activeLoopList);
    md->pointLoopStart = md->pointLoopItems = md->activeLoopList = nullptr;
    md->numActiveLoops = 0;
    md->numMovedList = 0;
    md->numMovedSorted = 0;
    for (int i = 0; i < md->numLoops; i++) std::free(md->loops[i].entries);
    std::free(md->loops);
    md->loops = nullptr;
    md->numLoops = md->capLoops = md->loopBlockCapacity = 0;

    while (md->chunks) {
        StcChunk *next = md->chunks->next;
        std::free(md->chunks);
        md->chunks = next;
    }
    frontierFree(&md->frontier);
    md->chunkCapacity = 0;

    // The index stays for the next build to refill; nothing reads it while
    // nothing is built.
    md->built = 0;
}

void destroyMeshData_Smb(MeshData_Smb *md)
{
    clearMeshData_Smb(md);
    destroyIndex_Smb(md);
    freeKept(md->points, md->keptPoints);
    freeKept(md->facets, md->keptFacets);
    freeKept(md->steps, md->keptSteps);
    md->stepStamp = md->walkStamp = md->pickStamp = md->stateStamp = md->buildStamp = 0;
    freeKept(md->facetPool, md->keptFacetPool);
    freeKept(md->facetCornerPool, md->keptFacetCornerPool);
    freeKept(md->linkPool, md->keptLinkPool);
    std::free(md->linkTable);
    md->linkTable = nullptr;
    md->linkTableSlots = 0;
    md->linkTableFilled = 0;
    SmbPoint ***lists[] = {&md->movingList, &md->normalsList, &md->touchedList, &md->walkedList, &md->movedList};
    for (SmbPoint ***l : lists) {
        std::free(*l);
        *l = nullptr;
    }
    md->keptLists = 0;

    destroyTCDTriangulationData(&md->tcd);
    std::free(md->polyPositions);
    std::free(md->polyIds);
    md->polyPositions = nullptr;
    md->polyIds = nullptr;
    md->polyScratchCapacity = 0;
}

namespace {

// Step fields for n points. The array is zeroed when allocated and kept as
// it is from one build to the next: only the engine's counters have to
// move on. Should a counter come near its end, the array is zeroed and the
// counters start again. 0 when memory runs out.
int reserveStepFields(MeshData_Smb *md, long long n)
{
    if (n > md->keptSteps || !md->steps) {
        SmbPointStep *steps = (SmbPointStep *)std::calloc((size_t)n, sizeof(SmbPointStep));
        if (!steps) return 0;
        std::free(md->steps);
        md->steps = steps;
        md->keptSteps = n;
        md->stepStamp = md->walkStamp = md->pickStamp = md->stateStamp = md->buildStamp = 0;
    }
    const unsigned counters[] = {md->stepStamp, md->walkStamp, md->pickStamp, md->stateStamp, md->buildStamp};
    for (unsigned c : counters)
        if (c >= kStampRestart_Smb) {
            std::memset(static_cast<void *>(md->steps), 0, sizeof(SmbPointStep) * (size_t)md->keptSteps);
            md->stepStamp = md->walkStamp = md->pickStamp = md->stateStamp = md->buildStamp = 0;
            break;
        }
    md->buildStamp++;
    return 1;
}

// Room in the per-step point lists for n points, reusing the kept arrays.
// 0 when memory runs out.
int reserveLists(MeshData_Smb *md, long long n)
{
    if (n <= md->keptLists) return 1;
    SmbPoint ***lists[] = {&md->movingList, &md->normalsList, &md->touchedList, &md->walkedList, &md->movedList};
    for (SmbPoint ***l : lists) {
        std::free(*l);
        *l = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * (size_t)n);
    }
    bool ok = true;
    for (SmbPoint ***l : lists) ok = ok && *l;
    md->keptLists = ok ? n : 0;
    return ok;
}

} // namespace

int getMeshData_Smb(MeshData_Smb *md)
{
    clearMeshData_Smb(md);
    VhMeshEditOp *op = md->edit;
    if (!op) return 0;
    int numHostPoints = op->pointCount(op->state, VH_LAYERS_FG, 0);
    int numHostPolys = op->polyCount(op->state, VH_LAYERS_FG, 0);
    if (numHostPoints <= 0 || numHostPolys <= 0) return 0;

    // Most polygons give one facet; the facet array grows in the scan when
    // they give more.
    long long capFacets = (long long)numHostPolys + kSpareRecords_Smb;
    long long capPoints = (long long)numHostPoints + kSpareRecords_Smb;
    if (capFacets > kRecordIntLimit || capPoints > kRecordIntLimit) return 0;
    if (!reserveKeptArray(md->points, md->keptPoints, capPoints) ||
        !reserveKeptArray(md->facets, md->keptFacets, capFacets)) {
        destroyMeshData_Smb(md);
        return 0;
    }
    md->capPoints = (int)capPoints;
    md->capFacets = (int)md->keptFacets;
    if (!reserveStepFields(md, capPoints)) {
        destroyMeshData_Smb(md);
        return 0;
    }
    beginIndex_Smb(md, capPoints, capFacets);

    // Points are linked to their records through their user-data blocks;
    // a block not linked in this build answers no record (no clearing scan).
    // The scan files the records in the index as it makes them.
    md->facetsLost = 0;
    op->polyScan(op->state, makeMeshData_Smb, md, VH_LAYERS_FG);
    if (md->facetsLost || !fileFacetLists(md) || !reserveLists(md, md->numPoints > 0 ? md->numPoints : 1)) {
        destroyMeshData_Smb(md);
        return 0;
    }
    finishIndex_Smb(md);

    // A point's links, border flag and border-edge count are made when a
    // step first needs them; the border loops need every point's.
    if (!md->fixOpenEdges && md->relaxPolygons) {
        if (!buildBorderLoops(md) || !mapLoopsToPoints(md)) {
            destroyMeshData_Smb(md);
            return 0;
        }
    }

    std::memset(&md->hitPoint, 0, sizeof(md->hitPoint));
    md->chunkCapacity = md->numPoints / 8 + 16;
    md->prevPickDepth = 0.0;
    md->built = 1;
    return 1;
}

void setBrushFrames_Smb(MeshData_Smb *md, const double b[3], const double a[3], const double d[3], const double p[3])
{
    for (int i = 0; i < 3; i++) {
        md->frame[kFrameB_Smb][i] = b[i];
        md->frame[kFrameA_Smb][i] = a[i];
        md->frame[kFrameD_Smb][i] = d[i];
        md->frame[kFrameP_Smb][i] = p[i];
    }
    std::memcpy(md->savedFrame, md->frame, sizeof(md->frame));
    double(*m)[3] = md->mirrorFrame;
    m[kFrameB_Smb][0] = b[0], m[kFrameB_Smb][1] = -b[1], m[kFrameB_Smb][2] = -b[2];
    m[kFrameA_Smb][0] = -a[0], m[kFrameA_Smb][1] = a[1], m[kFrameA_Smb][2] = a[2];
    m[kFrameD_Smb][0] = -d[0], m[kFrameD_Smb][1] = d[1], m[kFrameD_Smb][2] = d[2];
    m[kFrameP_Smb][0] = -p[0], m[kFrameP_Smb][1] = p[1], m[kFrameP_Smb][2] = p[2];
}
