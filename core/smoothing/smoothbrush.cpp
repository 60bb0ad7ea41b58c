// Smoothing-brush engine: building and freeing the engine's mesh record.
#include "core/smoothing/smoothbrush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/smoothing/smoothbrush_index.h"
#include "core/geom/vec3.h"

namespace {

struct CountData_Smb {
    long long edges;
    long long facets;
};

int isCollectedType(uint32_t type) {
    return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD;
}

using vec::cross3;
using vec::dot3;
using vec::sub3;

int addLink(SmbPoint *p, SmbPoint *q, SmbEdge *e) {
    if (!growInlineArrayPair(p->links, p->linkEdges, p->capLinks, p->numLinks, p->linksInline)) return 0;
    p->links[p->numLinks] = q;
    p->linkEdges[p->numLinks] = e;
    p->numLinks++;
    return 1;
}

int addFacetToPoint(SmbPoint *p, SmbTrigon *f, int corner) {
    if (!growInlineArrayPair(p->facets, p->facetCorners, p->capFacets, p->numFacets, p->facetsInline)) return 0;
    p->facets[p->numFacets] = f;
    p->facetCorners[p->numFacets] = corner;
    p->numFacets++;
    return 1;
}

// The engine's record of a host point, made on first use; null when the
// point array is full or the host gives no user-data block.
SmbPoint *getSmbPoint(MeshData_Smb *md, VhPointID id) {
    VhMeshEditOp *op = md->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info || !info->userData) return nullptr;
    SmbPoint *sp = static_cast<SmbPoint *>(recordInUserData(info->userData));
    if (sp) return sp;
    if (md->numPoints >= md->capPoints) return nullptr;
    sp = &md->points[md->numPoints++];
    std::memset(sp, 0, sizeof(*sp));
    sp->id = id;
    sp->layer = info->layer;
    sp->selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    for (int i = 0; i < 3; i++) sp->newPos[i] = sp->pos[i] = info->position[i];
    sp->open = 1;
    sp->straightDist = sp->pathDist = sp->effectiveDist = kFarDistance_Smb;
    sp->links = sp->linksInline;
    sp->linkEdges = sp->linkEdgesInline;
    sp->capLinks = kInlineLinks_Smb;
    sp->facets = sp->facetsInline;
    sp->facetCorners = sp->facetCornersInline;
    sp->capFacets = kInlineFacets_Smb;
    linkRecordInUserData(info->userData, sp);
    return sp;
}

SmbEdge *findLinkEdge(const SmbPoint *a, const SmbPoint *b) {
    for (int i = 0; i < a->numLinks; i++)
        if (a->links[i] == b) return a->linkEdges[i];
    return nullptr;
}

int ensurePolyScratch(MeshData_Smb *md, int n) {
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

// Counting scan: estimates the edges and facets a polygon can give.
int getTmpNumEdges_Smb(void *data, const VhPolygonInfo *info) {
    CountData_Smb *count = (CountData_Smb *)data;
    int n = info->numPoints;
    if (n < 4) {
        count->edges += n > 0 ? n : 0;
        count->facets += 1;
    } else {
        count->edges += 2LL * n - 3;
        count->facets += n - 2;
    }
    return 0;
}

// Point scan: clears the record pointer kept in the user-data block.
int initPntUserData_Smb(void *data, const VhPointInfo *info) {
    linkRecordInUserData(info->userData, nullptr);
    return 0;
}

// Adds one facet of three or four corners: point records, facet arrays,
// edges and links. Returns 1, or 0 when the facet could not be stored (the
// arrays sized by the counting scan are full, or memory ran out).
int add1PolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, int n, const VhPointID *ids) {
    if (n < 3 || n > 4 || md->numFacets >= md->capFacets) return 0;
    SmbPoint *corners[4];
    for (int i = 0; i < n; i++) {
        corners[i] = getSmbPoint(md, ids[i]);
        if (!corners[i]) return 0;
    }
    SmbTrigon *f = &md->facets[md->numFacets++];
    std::memset(f, 0, sizeof(*f));
    f->id = polygon;
    f->numCorners = n;
    for (int i = 0; i < n; i++) {
        f->corners[i] = corners[i];
        if (!addFacetToPoint(corners[i], f, i)) return 0;
    }
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        SmbPoint *a = corners[i], *b = corners[j];
        // A repeated corner gives no edge: a point is never its own neighbour.
        if (a == b) continue;
        SmbEdge *e = findLinkEdge(b, a);
        if (!e) {
            if (md->numEdges >= md->capEdges) return 0;
            e = &md->edges[md->numEdges++];
            std::memset(e, 0, sizeof(*e));
            e->p1 = a;
            e->p2 = b;
            e->f1 = f;
            e->f1c1 = i;
            e->f1c2 = j;
            if (!addLink(a, b, e) || !addLink(b, a, e)) return 0;
        } else if (e->p1 == b && e->p2 == a && !e->f2) {
            e->f2 = f;
            e->f2c1 = j;
            e->f2c2 = i;
        }
        f->edges[i] = e;
    }
    return 1;
}

// Quad rule: one four-corner facet when both diagonals split the quad into
// triangles facing alike, else two triangles along the better diagonal.
int tryToAdd1QuadPolygonToList_Smb(MeshData_Smb *md, VhPolygonID polygon, const VhPointID ids[4],
                                   const double pos[4][3]) {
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
        if (B > T) {
            VhPointID q[4] = {ids[1], ids[2], ids[3], ids[0]};
            return add1PolygonToList_Smb(md, polygon, 4, q);
        }
        return add1PolygonToList_Smb(md, polygon, 4, ids);
    }
    if (B > 0.0) {
        VhPointID t1[3] = {ids[1], ids[2], ids[3]};
        VhPointID t2[3] = {ids[3], ids[0], ids[1]};
        int ok = add1PolygonToList_Smb(md, polygon, 3, t1);
        return add1PolygonToList_Smb(md, polygon, 3, t2) && ok;
    }
    VhPointID t1[3] = {ids[0], ids[1], ids[2]};
    VhPointID t2[3] = {ids[2], ids[3], ids[0]};
    int ok = add1PolygonToList_Smb(md, polygon, 3, t1);
    return add1PolygonToList_Smb(md, polygon, 3, t2) && ok;
}

// Splits an n-gon loaded with its frame normal N into facets (three corners
// as a facet, four through the quad rule); nothing when it cannot be
// triangulated.
namespace {

// Splits a polygon of more than four corners into facets through the
// triangulation workspace; a polygon that cannot be triangulated adds none.
void addLargePolygon(MeshData_Smb *md, VhPolygonID polygon, int n, const VhPointID *corners) {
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
int makeMeshData_Smb(void *data, const VhPolygonInfo *info) {
    MeshData_Smb *md = (MeshData_Smb *)data;
    int n = info->numPoints;
    if (!isCollectedType(info->type) || n <= 2 || !info->points) return 0;
    VhMeshEditOp *op = md->edit;
    if (n == 3) {
        VhPointID ids[3] = {info->points[0], info->points[1], info->points[2]};
        add1PolygonToList_Smb(md, info->id, 3, ids);
    } else if (n == 4) {
        VhPointID ids[4] = {info->points[0], info->points[1], info->points[2], info->points[3]};
        double pos[4][3];
        for (int i = 0; i < 4; i++) op->pointPos(op->state, ids[i], pos[i]);
        tryToAdd1QuadPolygonToList_Smb(md, info->id, ids, pos);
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

int pushEntry(EntryBuffer *buf, SmbPoint *p) {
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
SmbEdge *nextChainEdge(SmbPoint *p, const unsigned char *visited, const SmbEdge *base) {
    if (p->numBorderEdges != 2 || p->numLinks <= 2) return nullptr;
    for (int i = 0; i < p->numLinks; i++) {
        SmbEdge *e = p->linkEdges[i];
        if (e->border && !visited[e - base]) return e;
    }
    return nullptr;
}

int addLoop(MeshData_Smb *md, int closed, SmbPoint **backward, int numBackward, SmbPoint **forward,
            int numForward) {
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
void buildBorderLoops(MeshData_Smb *md, int numBorderEdges) {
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
int mapLoopsToPoints(MeshData_Smb *md) {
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

void destroyMeshData_Smb(MeshData_Smb *md) {
    for (int i = 0; i < md->numPoints; i++) {
        SmbPoint *p = &md->points[i];
        if (p->links && p->links != p->linksInline) {
            std::free(p->links);
            std::free(p->linkEdges);
        }
        if (p->facets && p->facets != p->facetsInline) {
            std::free(p->facets);
            std::free(p->facetCorners);
        }
    }
    std::free(md->points);
    std::free(md->facets);
    std::free(md->edges);
    md->points = nullptr;
    md->facets = nullptr;
    md->edges = nullptr;
    md->numPoints = md->capPoints = md->numFacets = md->capFacets = md->numEdges = md->capEdges = 0;

    SmbPoint ***lists[] = {&md->selectedList, &md->adjacentList, &md->otherList, &md->movingList,
                           &md->normalsList, &md->touchedList, &md->walkedList};
    for (SmbPoint ***l : lists) {
        std::free(*l);
        *l = nullptr;
    }
    std::free(md->activeEdgeList);
    md->activeEdgeList = nullptr;
    md->numSelected = md->numAdjacent = md->numOther = md->numMoving = md->numNormals = 0;
    md->numActiveEdges = md->numTouched = md->numWalked = 0;

    std::free(md->pointLoopStart);
    std::free(md->pointLoopItems);
    std::free(md->activeLoopList);
    md->pointLoopStart = md->pointLoopItems = md->activeLoopList = nullptr;
    md->numActiveLoops = 0;
    std::free(md->movedList);
    md->movedList = nullptr;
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

    destroyIndex_Smb(md);
    destroyTCDTriangulationData(&md->tcd);
    std::free(md->polyPositions);
    std::free(md->polyIds);
    md->polyPositions = nullptr;
    md->polyIds = nullptr;
    md->polyScratchCapacity = 0;
    md->built = 0;
}

int getMeshData_Smb(MeshData_Smb *md) {
    destroyMeshData_Smb(md);
    VhMeshEditOp *op = md->edit;
    if (!op) return 0;
    int numHostPoints = op->pointCount(op->state, VH_LAYERS_FG, 0);
    int numHostPolys = op->polyCount(op->state, VH_LAYERS_FG, 0);
    if (numHostPoints <= 0 || numHostPolys <= 0) return 0;

    CountData_Smb count = {0, 0};
    op->polyScan(op->state, getTmpNumEdges_Smb, &count, VH_LAYERS_FG);
    long long capEdges = count.edges + kSpareRecords_Smb;
    long long capFacets = count.facets + kSpareRecords_Smb;
    long long capPoints = (long long)numHostPoints + kSpareRecords_Smb;
    if (capEdges > 0x7fffffff || capFacets > 0x7fffffff || capPoints > 0x7fffffff) return 0;
    md->points = (SmbPoint *)std::malloc(sizeof(SmbPoint) * capPoints);
    md->facets = (SmbTrigon *)std::malloc(sizeof(SmbTrigon) * capFacets);
    md->edges = (SmbEdge *)std::malloc(sizeof(SmbEdge) * capEdges);
    if (!md->points || !md->facets || !md->edges) {
        destroyMeshData_Smb(md);
        return 0;
    }
    md->capPoints = (int)capPoints;
    md->capFacets = (int)capFacets;
    md->capEdges = (int)capEdges;

    op->pointScan(op->state, initPntUserData_Smb, md, VH_LAYERS_FG);
    op->polyScan(op->state, makeMeshData_Smb, md, VH_LAYERS_FG);

    // Border edges and border points.
    int numBorderEdges = 0;
    for (int i = 0; i < md->numEdges; i++) {
        SmbEdge *e = &md->edges[i];
        if (e->f2) continue;
        e->border = 1;
        e->p1->border = 1;
        e->p2->border = 1;
        e->p1->numBorderEdges++;
        e->p2->numBorderEdges++;
        numBorderEdges++;
    }
    // Unselected corners of facets mixing selected and unselected corners.
    for (int i = 0; i < md->numFacets; i++) {
        SmbTrigon *f = &md->facets[i];
        int sel = 0;
        for (int k = 0; k < f->numCorners; k++) sel += f->corners[k]->selected;
        if (sel == 0 || sel == f->numCorners) continue;
        for (int k = 0; k < f->numCorners; k++)
            if (!f->corners[k]->selected) f->corners[k]->adjacent = 1;
    }

    int n = md->numPoints > 0 ? md->numPoints : 1;
    int ne = md->numEdges > 0 ? md->numEdges : 1;
    md->selectedList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->adjacentList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->otherList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->movingList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->normalsList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->touchedList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->walkedList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    md->activeEdgeList = (SmbEdge **)std::malloc(sizeof(SmbEdge *) * ne);
    if (!md->selectedList || !md->adjacentList || !md->otherList || !md->movingList || !md->normalsList ||
        !md->touchedList || !md->walkedList || !md->activeEdgeList) {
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

    md->movedList = (SmbPoint **)std::malloc(sizeof(SmbPoint *) * n);
    if (!md->movedList) {
        destroyMeshData_Smb(md);
        return 0;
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
    md->stepStamp = 0;
    md->walkStamp = 0;
    md->pickStamp = 0;
    md->stateStamp = 0;
    md->built = 1;
    return 1;
}

void setBrushFrames_Smb(MeshData_Smb *md, const double b[3], const double a[3], const double d[3],
                        const double p[3]) {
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
