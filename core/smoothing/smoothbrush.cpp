// Smoothing-brush engine: building and freeing the engine's mesh record.
#include "core/smoothing/smoothbrush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
    sp = &md->points[md->numPoints++];
    // Every field of the record; the step fields stay as they are (their
    // stamps are stale for this build).
    sp->selected = (flags & VH_FLAG_SELECTED) ? 1 : 0;
    sp->adjacent = sp->border = sp->affected = sp->moving = sp->moved = 0;
    sp->numBorderEdges = 0;
    sp->id = id;
    sp->layer = layer;
    for (int i = 0; i < 3; i++) sp->pos[i] = position[i];
    sp->weight = 0.0;
    sp->numLinks = 0;
    sp->links = sp->linksInline;
    sp->linkEdges = sp->linkEdgesInline;
    sp->numFacets = 0;
    sp->facets = sp->facetsInline;
    sp->facetCorners = sp->facetCornersInline;
    linkRecordInUserData(userData, sp);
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
// facet; the points' facet lists, the edges and the links follow the scan
// (linkFacets_Smb). Returns 1, or 0 when the facet could not be stored
// (memory ran out, or a corner has no record).
int add1FacetOfPoints_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, SmbPoint *const *corners)
{
    SmbTrigon *f = &md->facets[md->numFacets++];
    f->id = polygon;
    f->numCorners = n;
    for (int i = 0; i < 4; i++) {
        f->corners[i] = i < n ? corners[i] : nullptr;
        f->edges[i] = -1;
    }
    for (int i = 0; i < n; i++) corners[i]->numFacets++;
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

// The next unvisited border edge at p, when p continues a border chain
// (exactly two border edges and more than two linked points).
SmbEdge *nextChainEdge(SmbPoint *p, const unsigned char *visited, const SmbEdge *base)
{
    if (p->numBorderEdges != 2 || p->numLinks <= 2) return nullptr;
    for (int i = 0; i < p->numLinks; i++) {
        SmbEdge *e = p->linkEdges[i];
        if (e->border && !visited[e - base]) return e;
    }
    return nullptr;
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

// Chains the border edges into loops: closed ones of three or more edges,
// open ones of three or more points (ends included).
void buildBorderLoops(MeshData_Smb *md, int numBorderEdges)
{
    md->loopBlockCapacity = numBorderEdges / 10 + 8;
    unsigned char *visited = (unsigned char *)std::calloc(md->numEdges, 1);
    if (!visited) return;
    EntryBuffer fwd = {nullptr, 0, 0}, bwd = {nullptr, 0, 0};
    for (int k = 0; k < md->numEdges; k++) {
        SmbEdge *first = &md->edges[k];
        if (!first->border || visited[k]) continue;
        visited[k] = 1;
        fwd.count = 0;
        bwd.count = 0;
        SmbPoint *start = first->p1;
        int closed = 0, ok = pushEntry(&fwd, first->p1) && pushEntry(&fwd, first->p2);
        SmbPoint *cur = first->p2;
        while (ok) {
            SmbEdge *e = nextChainEdge(cur, visited, md->edges);
            if (!e) break;
            visited[e - md->edges] = 1;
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
                SmbEdge *e = nextChainEdge(cur, visited, md->edges);
                if (!e) break;
                visited[e - md->edges] = 1;
                cur = e->p1 == cur ? e->p2 : e->p1;
                ok = pushEntry(&bwd, cur);
            }
        }
        if (!ok) break;
        int points = fwd.count + bwd.count;
        // A closed chain has as many edges as points.
        if (points >= 3) addLoop(md, closed, bwd.items, bwd.count, fwd.items, fwd.count);
    }
    std::free(fwd.items);
    std::free(bwd.items);
    std::free(visited);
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

} // namespace

namespace {

// The edge joining a and b made so far, found among the facets of the one
// of them in fewer facets (every such edge is a side of a facet holding
// both; a side not linked yet has no edge); null when there is none.
SmbEdge *madeEdge(MeshData_Smb *md, const SmbTrigon *f, SmbPoint *a, SmbPoint *b)
{
    const SmbPoint *p = a->numFacets <= b->numFacets ? a : b;
    for (int i = 0; i < p->numFacets; i++) {
        const SmbTrigon *g = p->facets[i];
        if (g > f) break;
        // Side k of g joins its corners k and k + 1 (read from the facet,
        // which is at hand, rather than from the edge).
        const int n = g->numCorners;
        for (int k = 0; k < n; k++) {
            const SmbPoint *c = g->corners[k], *d = g->corners[k + 1 < n ? k + 1 : 0];
            if (((c == a && d == b) || (c == b && d == a)) && g->edges[k] >= 0) return &md->edges[g->edges[k]];
        }
    }
    return nullptr;
}

// After the polygon scan: the points' facet lists (in facet order) and
// adjacent flags, the edges (made side by side in facet order), and the
// points' link lists (in edge order). 0 when memory runs out.
int linkFacets(MeshData_Smb *md)
{
    // Facet lists: counted by the scan, stored in facet order.
    long long facetEntries = 0;
    for (int i = 0; i < md->numPoints; i++)
        if (md->points[i].numFacets > kInlineFacets_Smb) facetEntries += md->points[i].numFacets;
    if (!reserveKeptArray(md->facetPool, md->keptFacetPool, facetEntries) ||
        !reserveKeptArray(md->facetCornerPool, md->keptFacetCornerPool, facetEntries))
        return 0;
    long long used = 0;
    for (int i = 0; i < md->numPoints; i++) {
        SmbPoint *p = &md->points[i];
        if (p->numFacets > kInlineFacets_Smb) {
            p->facets = md->facetPool + used;
            p->facetCorners = md->facetCornerPool + used;
            used += p->numFacets;
        }
        p->numFacets = 0;
    }
    // The same pass marks the unselected corners of facets mixing selected
    // and unselected corners.
    long long sides = 0;
    for (int i = 0; i < md->numFacets; i++) {
        SmbTrigon *f = &md->facets[i];
        int sel = 0;
        for (int k = 0; k < f->numCorners; k++) {
            SmbPoint *p = f->corners[k];
            p->facets[p->numFacets] = f;
            p->facetCorners[p->numFacets] = (unsigned char)k;
            p->numFacets++;
            sel += p->selected;
        }
        sides += f->numCorners;
        if (sel == 0 || sel == f->numCorners) continue;
        for (int k = 0; k < f->numCorners; k++)
            if (!f->corners[k]->selected) f->corners[k]->adjacent = 1;
    }

    // A side makes at most one edge.
    const long long capEdges = sides + kSpareRecords_Smb;
    if (capEdges > kRecordIntLimit || !reserveKeptArray(md->edges, md->keptEdges, capEdges) ||
        !reserveKeptArray(md->edgeTerms, md->keptEdgeTerms, capEdges))
        return 0;
    md->capEdges = (int)capEdges;

    // Edges: a side joins the edge its two points already have, else makes
    // one; a facet running along an edge in its opposite direction shares it
    // (the edge is no border).
    for (int i = 0; i < md->numFacets; i++) {
        SmbTrigon *f = &md->facets[i];
        const int n = f->numCorners;
        for (int s = 0; s < n; s++) {
            int k = md->linkFromLastCorner ? (s + n - 1) % n : s;
            int j = (k + 1) % n;
            SmbPoint *a = f->corners[k], *b = f->corners[j];
            // A repeated corner gives no edge: a point is never its own neighbour.
            if (a == b) continue;
            SmbEdge *e = madeEdge(md, f, a, b);
            if (!e) {
                if (md->numEdges >= md->capEdges) break;
                e = &md->edges[md->numEdges++];
                e->border = 0;
                e->active = 0;
                e->shared = 0;
                e->p1 = a;
                e->p2 = b;
                a->numLinks++;
                b->numLinks++;
            } else if (e->p1 == b && e->p2 == a) {
                e->shared = 1;
            }
            f->edges[k] = (int)(e - md->edges);
        }
    }

    // Link lists, in the order the edges were made.
    long long linkEntries = 0;
    for (int i = 0; i < md->numPoints; i++)
        if (md->points[i].numLinks > kInlineLinks_Smb) linkEntries += md->points[i].numLinks;
    if (!reserveKeptArray(md->linkPool, md->keptLinkPool, linkEntries) ||
        !reserveKeptArray(md->linkEdgePool, md->keptLinkEdgePool, linkEntries))
        return 0;
    used = 0;
    for (int i = 0; i < md->numPoints; i++) {
        SmbPoint *p = &md->points[i];
        if (p->numLinks > kInlineLinks_Smb) {
            p->links = md->linkPool + used;
            p->linkEdges = md->linkEdgePool + used;
            used += p->numLinks;
        }
        p->numLinks = 0;
    }
    for (int i = 0; i < md->numEdges; i++) {
        SmbEdge *e = &md->edges[i];
        SmbPoint *a = e->p1, *b = e->p2;
        a->links[a->numLinks] = b;
        a->linkEdges[a->numLinks++] = e;
        b->links[b->numLinks] = a;
        b->linkEdges[b->numLinks++] = e;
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
    md->numPoints = md->capPoints = md->numFacets = md->capFacets = md->numEdges = md->capEdges = 0;
    md->numSelected = md->numAdjacent = md->numOther = md->numMoving = md->numNormals = 0;
    md->numActiveEdges = md->numTouched = md->numWalked = 0;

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
    freeKept(md->edges, md->keptEdges);
    freeKept(md->steps, md->keptSteps);
    freeKept(md->edgeTerms, md->keptEdgeTerms);
    md->stepStamp = md->walkStamp = md->pickStamp = md->stateStamp = md->buildStamp = 0;
    freeKept(md->linkPool, md->keptLinkPool);
    freeKept(md->linkEdgePool, md->keptLinkEdgePool);
    freeKept(md->facetPool, md->keptFacetPool);
    freeKept(md->facetCornerPool, md->keptFacetCornerPool);
    SmbPoint ***lists[] = {&md->selectedList, &md->adjacentList, &md->otherList,  &md->movingList,
                           &md->normalsList,  &md->touchedList,  &md->walkedList, &md->movedList};
    for (SmbPoint ***l : lists) {
        std::free(*l);
        *l = nullptr;
    }
    md->keptLists = 0;
    std::free(md->activeEdgeList);
    md->activeEdgeList = nullptr;
    md->keptEdgeLists = 0;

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

// Room in the point lists for n points and in the edge list for ne edges,
// reusing the kept arrays. 0 when memory runs out.
int reserveLists(MeshData_Smb *md, long long n, long long ne)
{
    if (n > md->keptLists) {
        SmbPoint ***lists[] = {&md->selectedList, &md->adjacentList, &md->otherList,  &md->movingList,
                               &md->normalsList,  &md->touchedList,  &md->walkedList, &md->movedList};
        for (SmbPoint ***l : lists) {
            std::free(*l);
            *l = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * (size_t)n);
        }
        bool ok = true;
        for (SmbPoint ***l : lists) ok = ok && *l;
        md->keptLists = ok ? n : 0;
        if (!ok) return 0;
    }
    if (ne > md->keptEdgeLists) {
        std::free(md->activeEdgeList);
        md->activeEdgeList = (SmbEdge **)std::malloc(sizeof(SmbEdge *) * (size_t)ne);
        md->keptEdgeLists = md->activeEdgeList ? ne : 0;
        if (!md->activeEdgeList) return 0;
    }
    return 1;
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
    // they give more, and the edges are counted once the facets are known.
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

    // Points are linked to their records through their user-data blocks;
    // a block not linked in this build answers no record (no clearing scan).
    md->facetsLost = 0;
    op->polyScan(op->state, makeMeshData_Smb, md, VH_LAYERS_FG);
    if (md->facetsLost || !linkFacets(md)) {
        destroyMeshData_Smb(md);
        return 0;
    }

    // Border edges and border points.
    int numBorderEdges = 0;
    for (int i = 0; i < md->numEdges; i++) {
        SmbEdge *e = &md->edges[i];
        if (e->shared) continue;
        e->border = 1;
        for (SmbPoint *p : {e->p1, e->p2}) {
            p->border = 1;
            if (p->numBorderEdges < kMaxBorderEdges_Smb) p->numBorderEdges++;
        }
        numBorderEdges++;
    }

    if (!reserveLists(md, md->numPoints > 0 ? md->numPoints : 1, md->numEdges > 0 ? md->numEdges : 1)) {
        destroyMeshData_Smb(md);
        return 0;
    }
    for (int i = 0; i < md->numPoints; i++) {
        SmbPoint *p = &md->points[i];
        if (p->selected)
            md->selectedList[md->numSelected++] = p;
        else if (p->adjacent)
            md->adjacentList[md->numAdjacent++] = p;
        else
            md->otherList[md->numOther++] = p;
    }

    if (numBorderEdges > 0 && !md->fixOpenEdges && md->relaxPolygons) {
        buildBorderLoops(md, numBorderEdges);
        if (!mapLoopsToPoints(md)) {
            destroyMeshData_Smb(md);
            return 0;
        }
    }

    std::memset(&md->hitPoint, 0, sizeof(md->hitPoint));
    md->chunkCapacity = md->numPoints / 8 + 16;
    buildIndex_Smb(md);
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
