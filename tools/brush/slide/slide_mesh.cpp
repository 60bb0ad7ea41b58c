// VRK Slide's stroke mesh: the foreground mesh copied into point, polygon
// and edge records at the first build of a stroke, with triangles and quads
// in place of the host's polygons, local frames, normals and corner angles.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/brush/slide/slide.h"
#include "core/geom/portable_math.h"

namespace slide_tool {

void destroySurfaceChart(SlideMesh *m);

namespace {

using vec::cross3;
using vec::dot3;
using vec::sub3;

struct EdgeCount {
    long long edges;
    long long polygons;
};

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

void freePointArrays(SlidePoint *p)
{
    if (p->links != p->linksInline) {
        std::free(p->links);
        std::free(p->linkEdges);
    }
    if (p->polygons != p->polygonsInline) {
        std::free(p->polygons);
        std::free(p->corners);
    }
    p->links = p->linksInline;
    p->linkEdges = p->linkEdgesInline;
    p->capLinks = kInlineLinks;
    p->polygons = p->polygonsInline;
    p->corners = p->cornersInline;
    p->capPolygons = kInlinePolygons;
}

int addLink(SlidePoint *p, SlidePoint *q, SlideEdge *e)
{
    if (!growInlineArrayPair(p->links, p->linkEdges, p->capLinks, p->numLinks, p->linksInline)) return 0;
    p->links[p->numLinks] = q;
    p->linkEdges[p->numLinks] = e;
    p->numLinks++;
    return 1;
}

void removeLink(SlidePoint *p, const SlidePoint *q)
{
    for (int i = 0; i < p->numLinks; i++) {
        if (p->links[i] != q) continue;
        for (int j = i + 1; j < p->numLinks; j++) {
            p->links[j - 1] = p->links[j];
            p->linkEdges[j - 1] = p->linkEdges[j];
        }
        p->numLinks--;
        return;
    }
}

int addPolygonToPoint(SlidePoint *p, SlidePolygon *f, int corner)
{
    if (!growInlineArrayPair(p->polygons, p->corners, p->capPolygons, p->numPolygons, p->polygonsInline)) return 0;
    p->polygons[p->numPolygons] = f;
    p->corners[p->numPolygons] = corner;
    p->numPolygons++;
    return 1;
}

void removePolygonFromPoint(SlidePoint *p, const SlidePolygon *f)
{
    int k = 0;
    for (int i = 0; i < p->numPolygons; i++) {
        if (p->polygons[i] == f) continue;
        p->polygons[k] = p->polygons[i];
        p->corners[k] = p->corners[i];
        k++;
    }
    p->numPolygons = k;
    // Few enough polygons again: back into the record.
    if (p->polygons != p->polygonsInline && k <= kInlinePolygons) {
        SlidePolygon **polys = p->polygons;
        int *corners = p->corners;
        std::memcpy(p->polygonsInline, polys, sizeof(SlidePolygon *) * k);
        std::memcpy(p->cornersInline, corners, sizeof(int) * k);
        std::free(polys);
        std::free(corners);
        p->polygons = p->polygonsInline;
        p->corners = p->cornersInline;
        p->capPolygons = kInlinePolygons;
    }
    if (k == 0) p->listed = 0;
}

// The stroke-mesh point of a host point, made at its first use; null when
// the point array is full or the host gives no user-data block.
SlidePoint *getPoint(SlideMesh *m, VhPointID id)
{
    VhMeshEditOp *op = m->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info || !info->userData) return nullptr;
    SlidePoint *p = *(SlidePoint **)info->userData;
    if (p) return p;
    if (m->numPoints >= m->capPoints) return nullptr;
    p = &m->points[m->numPoints++];
    std::memset(p, 0, sizeof(*p));
    p->id = id;
    p->layer = info->layer;
    p->selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    p->listed = 1;
    for (int i = 0; i < 3; i++) p->pos[i] = p->start[i] = info->position[i];
    p->straight = p->path = p->key = kFarDistance;
    p->heapIndex = -1;
    freePointArrays(p);
    *(SlidePoint **)info->userData = p;
    return p;
}

SlideEdge *findLinkEdge(const SlidePoint *a, const SlidePoint *b)
{
    for (int i = 0; i < a->numLinks; i++)
        if (a->links[i] == b) return a->linkEdges[i];
    return nullptr;
}

// Unit direction of side i of f, from corner i to corner i + 1.
void sideDirection(const SlidePolygon *f, int i, double out[3])
{
    const SlideEdge *e = f->sides[i];
    const SlidePoint *a = f->corners[i];
    if (e) {
        double s = e->p1 == a ? 1.0 : -1.0;
        for (int k = 0; k < 3; k++) out[k] = s * e->dir[k];
        return;
    }
    vect3D(a->start, f->corners[(i + 1) % f->numCorners]->start, out);
}

int ensurePolyScratch(SlideMesh *m, int n)
{
    if (n <= m->polyScratchCapacity) return 1;
    int cap = m->polyScratchCapacity * 2;
    if (cap < n) cap = n;
    double(*pos)[3] = (double(*)[3])std::malloc(sizeof(double[3]) * cap);
    void **ids = (void **)std::malloc(sizeof(void *) * cap);
    if (!pos || !ids) {
        std::free(pos);
        std::free(ids);
        return 0;
    }
    std::free(m->polyPositions);
    std::free(m->polyIds);
    m->polyPositions = pos;
    m->polyIds = ids;
    m->polyScratchCapacity = cap;
    return 1;
}

} // namespace

int sideOfEdge(const SlideEdge *e, const SlidePolygon *q)
{
    int a, b;
    if (q == e->poly1) {
        a = e->c1, b = e->c2;
    } else if (q == e->poly2) {
        a = e->d1, b = e->d2;
    } else {
        return -1;
    }
    return b == (a + 1) % q->numCorners ? a : b;
}

// Adds one triangle or quad record of host polygon `polygon` with its points
// and edges. Returns the record, or null when it could not be stored.
SlidePolygon *add1PolygonToList(SlideMesh *m, VhPolygonID polygon, int n, const VhPointID *ids)
{
    if (n < 3 || n > 4 || m->numPolygons >= m->capPolygons) return nullptr;
    SlidePoint *corners[4];
    for (int i = 0; i < n; i++) {
        corners[i] = getPoint(m, ids[i]);
        if (!corners[i]) return nullptr;
    }
    SlidePolygon *f = &m->polygons[m->numPolygons++];
    std::memset(f, 0, sizeof(*f));
    f->id = polygon;
    f->numCorners = n;
    m->numLivePolygons++;
    for (int i = 0; i < n; i++) {
        f->corners[i] = corners[i];
        if (!addPolygonToPoint(corners[i], f, i)) return nullptr;
        if (corners[i]->selected) f->selectedCorner = 1;
    }
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        SlidePoint *a = corners[i], *b = corners[j];
        // A repeated corner gives no edge: a point is never its own neighbour.
        if (a == b) continue;
        SlideEdge *e = findLinkEdge(a, b);
        if (!e) {
            if (m->numEdges >= m->capEdges) return nullptr;
            e = &m->edges[m->numEdges++];
            std::memset(e, 0, sizeof(*e));
            e->p1 = a;
            e->p2 = b;
            e->poly1 = f;
            e->c1 = i;
            e->c2 = j;
            e->length = vect3D(a->start, b->start, e->dir);
            if (!addLink(a, b, e) || !addLink(b, a, e)) return nullptr;
            f->sides[i] = e;
        } else if (!e->poly2 && e->p2 == a && e->poly1 != f) {
            e->poly2 = f;
            e->d1 = j;
            e->d2 = i;
            f->sides[i] = e;
        }
        // Otherwise a third polygon on the edge, or two running it the same
        // way: the side stays empty.
    }
    return f;
}

// Quad rule: one quad when both diagonals split it into triangles facing
// alike (stored so that its corner 0 - corner 2 diagonal agrees best),
// else two triangles along the diagonal that folds less.
void tryToAdd1QuadPolygonToList(SlideMesh *m, VhPolygonID polygon, const VhPointID ids[4], const double pos[4][3])
{
    double e10[3], e30[3], e32[3], e12[3], c1[3], c2[3];
    sub3(pos[1], pos[0], e10);
    sub3(pos[3], pos[0], e30);
    sub3(pos[3], pos[2], e32);
    sub3(pos[1], pos[2], e12);
    cross3(e10, e30, c1);
    cross3(e32, e12, c2);
    double B = dot3(c1, c2);
    double e21[3], e01[3], e03[3], e23[3];
    sub3(pos[2], pos[1], e21);
    sub3(pos[0], pos[1], e01);
    sub3(pos[0], pos[3], e03);
    sub3(pos[2], pos[3], e23);
    cross3(e21, e01, c1);
    cross3(e03, e23, c2);
    double T = dot3(c1, c2);
    if (!(B > 0.0)) {
        VhPointID t1[3] = {ids[0], ids[1], ids[2]};
        VhPointID t2[3] = {ids[2], ids[3], ids[0]};
        add1PolygonToList(m, polygon, 3, t1);
        add1PolygonToList(m, polygon, 3, t2);
    } else if (!(T > 0.0)) {
        VhPointID t1[3] = {ids[1], ids[2], ids[3]};
        VhPointID t2[3] = {ids[3], ids[0], ids[1]};
        add1PolygonToList(m, polygon, 3, t1);
        add1PolygonToList(m, polygon, 3, t2);
    } else if (B > T) {
        VhPointID q[4] = {ids[1], ids[2], ids[3], ids[0]};
        add1PolygonToList(m, polygon, 4, q);
    } else {
        add1PolygonToList(m, polygon, 4, ids);
    }
}

namespace {

// Splits a polygon of more than four corners through the triangulation
// workspace; one that cannot be triangulated is left out.
void addLargePolygon(SlideMesh *m, VhPolygonID polygon, int n, const VhPointID *corners)
{
    VhMeshEditOp *op = m->edit;
    if (!ensurePolyScratch(m, n)) return;
    double(*p)[3] = m->polyPositions;
    void **ids = m->polyIds;
    for (int i = 0; i < n; i++) {
        ids[i] = corners[i];
        op->pointPos(op->state, corners[i], p[i]);
    }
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
        N[0] = N[1] = 0.0;
        N[2] = -1.0;
    }
    // The workspace looks along -n.
    double frameNormal[3] = {-N[0], -N[1], -N[2]};
    TCDTriangulationData *tcd = &m->tcd;
    double w[3], u[3];
    getLocalAxis(frameNormal, w, u);
    for (int k = 0; k < 3; k++) {
        tcd->axisU[k] = w[k];
        tcd->axisV[k] = u[k];
        tcd->normal[k] = frameNormal[k];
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
            add1PolygonToList(m, polygon, 3, tri);
        } else if (t->count == 4) {
            VhPointID quad[4];
            double pos[4][3];
            for (int k = 0; k < 4; k++) {
                quad[k] = (VhPointID)t->corner[k]->element;
                for (int c = 0; c < 3; c++) pos[k][c] = t->corner[k]->pos[c];
            }
            tryToAdd1QuadPolygonToList(m, polygon, quad, pos);
        }
    }
}

// Counting scan: the edges and polygons a host polygon can give.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    EdgeCount *count = (EdgeCount *)data;
    int n = info->numPoints;
    if (n < 4) {
        count->edges += n > 0 ? n : 0;
        count->polygons += 1;
    } else {
        count->edges += 2LL * n - 3;
        count->polygons += n - 2;
    }
    return 0;
}

// Point scan: clears the record pointer kept in the user-data block.
int initPntUserData_Slide(void *data, const VhPointInfo *info)
{
    if (info->userData) std::memset(info->userData, 0, sizeof(void *));
    return 0;
}

// Polygon scan: adds one host polygon as triangles and quads.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    SlideMesh *m = (SlideMesh *)data;
    int n = info->numPoints;
    if (!isCollectedType(info->type) || n < 3 || !info->points) return 0;
    VhMeshEditOp *op = m->edit;
    if (n == 3) {
        add1PolygonToList(m, info->id, 3, info->points);
    } else if (n == 4) {
        VhPointID ids[4] = {info->points[0], info->points[1], info->points[2], info->points[3]};
        double pos[4][3];
        for (int i = 0; i < 4; i++) op->pointPos(op->state, ids[i], pos[i]);
        tryToAdd1QuadPolygonToList(m, info->id, ids, pos);
    } else {
        addLargePolygon(m, info->id, n, info->points);
    }
    return 0;
}

} // namespace

// Takes a polygon record out again: its edges lose it (an edge it shared
// passes to the other polygon, an edge of its own goes), its corners lose it.
void remove1PolygonFromList(SlideMesh *m, SlidePolygon *f)
{
    if (f->removed) return;
    f->removed = 1;
    m->numLivePolygons--;
    for (int i = 0; i < f->numCorners; i++) {
        SlideEdge *e = f->sides[i];
        if (!e) continue;
        if (e->poly2 == f) {
            e->poly2 = nullptr;
        } else if (e->poly2) {
            SlidePoint *t = e->p1;
            e->p1 = e->p2;
            e->p2 = t;
            for (int k = 0; k < 3; k++) e->dir[k] = -e->dir[k];
            e->poly1 = e->poly2;
            e->c1 = e->d2;
            e->c2 = e->d1;
            e->poly2 = nullptr;
        } else {
            removeLink(e->p1, e->p2);
            removeLink(e->p2, e->p1);
            e->removed = 1;
        }
        f->sides[i] = nullptr;
    }
    for (int i = 0; i < f->numCorners; i++) removePolygonFromPoint(f->corners[i], f);
}

namespace {

// Normals, frame, 2-D corners and angles of a polygon; false when a normal
// is degenerate.
bool derivePolygon(SlidePolygon *f)
{
    const int n = f->numCorners;
    double e[4][3];
    for (int i = 0; i < n; i++) sideDirection(f, i, e[i]);
    for (int i = 0; i < n; i++) {
        const double *prev = e[(i + n - 1) % n];
        double d = -dot3(prev, e[i]);
        f->angles[i] = portableAcos(d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d));
    }
    const double *c0 = f->corners[0]->start, *c1 = f->corners[1]->start, *c2 = f->corners[2]->start;
    double a[3], b[3], t1[3];
    sub3(c1, c0, a);
    sub3(c2, c0, b);
    cross3(a, b, t1);
    if (n == 3) {
        for (int k = 0; k < 3; k++) f->normal[k] = f->triNormal[0][k] = t1[k];
        if (normalize3D(f->normal) == 0.0) return false;
        normalize3D(f->triNormal[0]);
    } else {
        const double *c3 = f->corners[3]->start;
        double t2[3];
        sub3(c3, c2, a);
        sub3(c0, c2, b);
        cross3(a, b, t2);
        for (int k = 0; k < 3; k++) {
            f->triNormal[0][k] = t1[k];
            f->triNormal[1][k] = t2[k];
            f->normal[k] = t1[k] + t2[k];
        }
        if (normalize3D(f->triNormal[0]) == 0.0 || normalize3D(f->triNormal[1]) == 0.0 || normalize3D(f->normal) == 0.0)
            return false;
    }
    double negated[3] = {-f->normal[0], -f->normal[1], -f->normal[2]};
    getLocalAxis(negated, f->U, f->V);
    for (int i = 0; i < n; i++) {
        double d[3];
        sub3(f->corners[i]->start, c0, d);
        f->corner2d[i][0] = i == 0 ? 0.0 : dot3(d, f->U);
        f->corner2d[i][1] = i == 0 ? 0.0 : dot3(d, f->V);
    }
    return true;
}

} // namespace

void clearStrokeMesh(SlideMesh *m)
{
    destroySurfaceChart(m);
    freeAxisArrays(m);
    for (int i = 0; i < m->numPoints; i++) freePointArrays(&m->points[i]);
    std::free(m->writeList);
    std::free(m->touched);
    std::free(m->relaxPolygons);
    std::free(m->relaxed);
    std::free(m->polyPositions);
    std::free(m->polyIds);
    frontierFree(&m->frontier);
    destroyTCDTriangulationData(&m->tcd);
    m->writeList = m->touched = m->relaxed = nullptr;
    m->relaxPolygons = nullptr;
    m->polyPositions = nullptr;
    m->polyIds = nullptr;
    m->numPoints = m->capPoints = m->numPolygons = m->capPolygons = m->numEdges = m->capEdges = 0;
    m->numLivePolygons = m->numSelected = m->numUnselected = 0;
    m->numTouched = m->capTouched = m->capRelaxPolygons = m->numRelaxed = m->capRelaxed = 0;
    m->polyScratchCapacity = 0;
    m->picked = nullptr;
    m->activeHead = nullptr;
    m->numActive = 0;
    m->largestRing = 0;
    m->moveStamp = 0;
    m->built = 0;
    m->edit = nullptr;
}

void destroyStrokeMesh(SlideMesh *m)
{
    clearStrokeMesh(m);
    freeKeptArray(m->points, m->keptPoints);
    freeKeptArray(m->polygons, m->keptPolygons);
    freeKeptArray(m->edges, m->keptEdges);
    SlidePoint ***lists[] = {&m->selected, &m->unselected};
    freeKeptArrays(lists, 2, m->keptLists);
}

int buildStrokeMesh(SlideMesh *m, VhMeshEditOp *edit)
{
    clearStrokeMesh(m);
    if (!edit) return 0;
    m->edit = edit;
    int numHostPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    int numHostPolys = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numHostPoints <= 0 || numHostPolys <= 0) return 0;

    EdgeCount count = {0, 0};
    edit->polyScan(edit->state, getTmpNumEdges, &count, VH_LAYERS_FG);
    long long capEdges = count.edges + kSpareRecords;
    long long capPolys = count.polygons + kSpareRecords;
    long long capPoints = (long long)numHostPoints + kSpareRecords;
    if (capEdges > 0x7fffffff || capPolys > 0x7fffffff || capPoints > 0x7fffffff) return 0;
    // The arrays of the last stroke are reused when large enough.
    if (!reserveKeptArray(m->points, m->keptPoints, capPoints) ||
        !reserveKeptArray(m->polygons, m->keptPolygons, capPolys) ||
        !reserveKeptArray(m->edges, m->keptEdges, capEdges)) {
        clearStrokeMesh(m);
        return 0;
    }
    m->capPoints = (int)capPoints;
    m->capPolygons = (int)capPolys;
    m->capEdges = (int)capEdges;

    edit->pointScan(edit->state, initPntUserData_Slide, m, VH_LAYERS_FG);
    edit->polyScan(edit->state, makeMeshData, m, VH_LAYERS_FG);

    // Normals, frames and angles, in polygon-list order; degenerate
    // polygons go.
    for (int i = 0; i < m->numPolygons; i++) {
        SlidePolygon *f = &m->polygons[i];
        if (!derivePolygon(f)) remove1PolygonFromList(m, f);
    }
    for (int i = 0; i < m->numPolygons; i++) {
        SlidePolygon *f = &m->polygons[i];
        if (f->removed) continue;
        for (int k = 0; k < f->numCorners; k++) {
            double *n = f->corners[k]->surfNormal; // the normal sum, for now
            for (int c = 0; c < 3; c++) n[c] += f->normal[c];
        }
    }

    int n = m->numPoints > 0 ? m->numPoints : 1;
    SlidePoint ***lists[] = {&m->selected, &m->unselected};
    if (!reserveKeptArrays(lists, 2, m->keptLists, (long long)n)) {
        clearStrokeMesh(m);
        return 0;
    }
    for (int i = 0; i < m->numPoints; i++) {
        SlidePoint *p = &m->points[i];
        if (!p->listed) continue;
        if (p->selected) {
            p->listIndex = m->numSelected;
            m->selected[m->numSelected++] = p;
        } else {
            p->listIndex = m->numUnselected;
            m->unselected[m->numUnselected++] = p;
        }
        for (int k = 0; k < p->numLinks; k++)
            if (!p->linkEdges[k]->poly2) p->border = 1;
        for (int k = 0; k < 3; k++) p->normal[k] = p->surfNormal[k];
        normalize3D(p->normal);
        for (int k = 0; k < 3; k++) p->surfNormal[k] = p->normal[k];
        double d[3];
        sub3(p->start, m->click, d);
        p->view[0] = dot3(d, m->X);
        p->view[1] = dot3(d, m->Y);
        p->view[2] = dot3(d, m->W);
    }
    m->directionPasses = kInitialDirectionPasses;
    return 1;
}

} // namespace slide_tool
