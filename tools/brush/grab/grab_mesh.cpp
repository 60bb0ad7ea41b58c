// VRK Grab's stroke mesh: the foreground mesh copied into point, polygon
// and edge records at the first build of a stroke, with lines, triangles
// and quads in place of the host's polygons, the points' normals and their
// rings.
#include <cstdlib>
#include <cstring>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/brush/grab/grab.h"

namespace grab_tool {

namespace {

using vec::cross3;
using vec::dot3;
using vec::sub3;

// What the scans fill in besides the mesh: the counts of the counting scan
// and whether a record could not be stored.
struct Collect {
    GrabMesh *m;
    long long edges;
    long long polygons;
    bool failed;
};

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

void freePointArrays(GrabPoint *p)
{
    releaseInlineArray(p->ring, p->capRing, p->ringInline, kInlineRing);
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

bool addLink(GrabPoint *p, GrabPoint *q, GrabEdge *e)
{
    if (!growInlineArrayPair(p->links, p->linkEdges, p->capLinks, p->numLinks, p->linksInline)) return false;
    p->links[p->numLinks] = q;
    p->linkEdges[p->numLinks] = e;
    p->numLinks++;
    return true;
}

bool addPolygonToPoint(GrabPoint *p, GrabPolygon *f, int corner)
{
    if (!growInlineArrayPair(p->polygons, p->corners, p->capPolygons, p->numPolygons, p->polygonsInline)) return false;
    p->polygons[p->numPolygons] = f;
    p->corners[p->numPolygons] = corner;
    p->numPolygons++;
    return true;
}

bool addRing(GrabPoint *p, GrabPoint *q)
{
    if (!growInlineArray(p->ring, p->capRing, p->numRing, p->ringInline)) return false;
    p->ring[p->numRing++] = q;
    return true;
}

// The stroke-mesh point of a host point, made at its first use; null when
// the point array is full or the host gives no user-data block.
GrabPoint *getPoint(GrabMesh *m, VhPointID id)
{
    VhMeshEditOp *op = m->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info || !info->userData) return nullptr;
    GrabPoint *p = static_cast<GrabPoint *>(recordInUserData(info->userData));
    if (p) return p;
    if (m->numPoints >= m->capPoints) return nullptr;
    p = &m->points[m->numPoints++];
    std::memset(p, 0, sizeof(*p));
    p->id = id;
    p->layer = info->layer;
    p->selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    p->open = 1;
    for (int i = 0; i < 3; i++) p->pos[i] = p->start[i] = p->relaxed[i] = info->position[i];
    p->straightDist = p->pathDist = p->effectiveDist = p->key = kFarDistance;
    p->heapIndex = -1;
    freePointArrays(p);
    linkRecordInUserData(info->userData, p);
    return p;
}

GrabEdge *findLinkEdge(const GrabPoint *a, const GrabPoint *b)
{
    for (int i = 0; i < a->numLinks; i++)
        if (a->links[i] == b) return a->linkEdges[i];
    return nullptr;
}

bool ensurePolyScratch(GrabMesh *m, int n)
{
    if (n <= m->polyScratchCapacity) return true;
    int cap = (int)grownCapacity(m->polyScratchCapacity, n, kRecordIntLimit);
    double(*pos)[3] = (double(*)[3])std::malloc(sizeof(double[3]) * cap);
    void **ids = (void **)std::malloc(sizeof(void *) * cap);
    if (!pos || !ids) {
        std::free(pos);
        std::free(ids);
        return false;
    }
    std::free(m->polyPositions);
    std::free(m->polyIds);
    m->polyPositions = pos;
    m->polyIds = ids;
    m->polyScratchCapacity = cap;
    return true;
}

// Records one line, triangle or quad of host polygon `polygon` with its
// points and edges. Each side, from the previous corner to the corner, gets
// a new edge when its end is not yet a neighbour of its start; an edge that
// has only one polygon and runs the other way takes this one as its second;
// any other side gets no edge. False when a record could not be stored.
bool add1PolygonToList(Collect *c, VhPolygonID polygon, int n, const VhPointID *ids)
{
    GrabMesh *m = c->m;
    if (n < 2 || n > 4) return true;
    if (m->numPolygons >= m->capPolygons) return false;
    GrabPoint *corners[4];
    for (int i = 0; i < n; i++) {
        corners[i] = getPoint(m, ids[i]);
        if (!corners[i]) return false;
    }
    GrabPolygon *f = &m->polygons[m->numPolygons];
    std::memset(f, 0, sizeof(*f));
    f->index = m->numPolygons++;
    f->id = polygon;
    f->numCorners = n;
    for (int i = 0; i < n; i++) {
        f->corners[i] = corners[i];
        if (corners[i]->selected) f->selectedCorner = 1;
        if (!addPolygonToPoint(corners[i], f, i)) return false;
    }
    for (int i = 0; i < n; i++) {
        int h = (i + n - 1) % n;
        GrabPoint *a = corners[h], *b = corners[i];
        // A repeated corner gives no edge: a point is never its own neighbour.
        if (a == b) continue;
        GrabEdge *e = findLinkEdge(a, b);
        if (!e) {
            if (m->numEdges >= m->capEdges) return false;
            e = &m->edges[m->numEdges++];
            std::memset(e, 0, sizeof(*e));
            e->p1 = a;
            e->p2 = b;
            e->poly1 = f;
            e->c1 = h;
            e->c2 = i;
            if (!addLink(a, b, e) || !addLink(b, a, e)) return false;
            f->edges[h] = e;
        } else if (!e->poly2 && e->p1 == b && e->p2 == a) {
            e->poly2 = f;
            e->d1 = i;
            e->d2 = h;
            f->edges[h] = e;
        }
    }
    return true;
}

// Quad test on corners P0..P3: one quad when both diagonals split it into
// triangles facing alike (stored from P1 when the triangles either side of
// P1-P3 agree more), else two triangles along the diagonal that folds less.
bool tryToAdd1QuadPolygonToList(Collect *c, VhPolygonID polygon, const VhPointID ids[4], const double P[4][3])
{
    double a[3], b[3], c1[3], c2[3];
    sub3(P[1], P[0], a);
    sub3(P[3], P[0], b);
    cross3(a, b, c1);
    sub3(P[3], P[2], a);
    sub3(P[1], P[2], b);
    cross3(a, b, c2);
    const double B = dot3(c1, c2);
    sub3(P[2], P[1], a);
    sub3(P[0], P[1], b);
    cross3(a, b, c1);
    sub3(P[0], P[3], a);
    sub3(P[2], P[3], b);
    cross3(a, b, c2);
    const double T = dot3(c1, c2);
    if (B > 0.0 && T > 0.0) {
        if (B > T) {
            VhPointID q[4] = {ids[1], ids[2], ids[3], ids[0]};
            return add1PolygonToList(c, polygon, 4, q);
        }
        return add1PolygonToList(c, polygon, 4, ids);
    }
    if (B > 0.0) {
        VhPointID t1[3] = {ids[1], ids[2], ids[3]};
        VhPointID t2[3] = {ids[3], ids[0], ids[1]};
        return add1PolygonToList(c, polygon, 3, t1) && add1PolygonToList(c, polygon, 3, t2);
    }
    VhPointID t1[3] = {ids[0], ids[1], ids[2]};
    VhPointID t2[3] = {ids[2], ids[3], ids[0]};
    return add1PolygonToList(c, polygon, 3, t1) && add1PolygonToList(c, polygon, 3, t2);
}

// Splits a polygon of more than four corners through the triangulation
// workspace: triangles as they come, quads through the quad test. One that
// cannot be triangulated is left out.
bool addLargePolygon(Collect *c, VhPolygonID polygon, int n, const VhPointID *corners)
{
    GrabMesh *m = c->m;
    VhMeshEditOp *op = m->edit;
    if (!ensurePolyScratch(m, n)) return false;
    double(*p)[3] = m->polyPositions;
    void **ids = m->polyIds;
    for (int i = 0; i < n; i++) {
        ids[i] = corners[i];
        op->pointPos(op->state, corners[i], p[i]);
    }
    // Normal from the first corner, else from a well-shaped corner, else -z.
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
    if (!createTCDTriangulationData(tcd, ids, (const double(*)[3])p, n)) return true;
    if (!tcTriangulation(tcd)) return true;
    spinTDCTTrigons(tcd);
    unTripleTDCTTrigons(tcd);
    for (TCDTrigon *t = tcd->trigonHead; t; t = t->next) {
        if (t->consumed) continue;
        if (t->count == 3) {
            VhPointID tri[3];
            for (int k = 0; k < 3; k++) tri[k] = (VhPointID)t->corner[k]->element;
            if (!add1PolygonToList(c, polygon, 3, tri)) return false;
        } else if (t->count == 4) {
            VhPointID quad[4];
            double pos[4][3];
            for (int k = 0; k < 4; k++) {
                quad[k] = (VhPointID)t->corner[k]->element;
                for (int d = 0; d < 3; d++) pos[k][d] = t->corner[k]->pos[d];
            }
            if (!tryToAdd1QuadPolygonToList(c, polygon, quad, pos)) return false;
        }
    }
    return true;
}

// Counting scan: the edges and polygons a host polygon can give.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    Collect *c = (Collect *)data;
    int n = info->numPoints;
    if (n < 4) {
        c->edges += n > 0 ? n : 0;
        c->polygons += 1;
    } else {
        c->edges += 2LL * n - 3;
        c->polygons += n - 2;
    }
    return 0;
}

// Point scan: clears the record pointer kept in the user-data block.
int initPntUserData(void *data, const VhPointInfo *info)
{
    linkRecordInUserData(info->userData, nullptr);
    return 0;
}

// Polygon scan: adds one host polygon as a line, triangles and quads.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    Collect *c = (Collect *)data;
    int n = info->numPoints;
    if (c->failed || !isCollectedType(info->type) || n < 2 || !info->points) return 0;
    VhMeshEditOp *op = c->m->edit;
    bool ok = true;
    if (n <= 3) {
        ok = add1PolygonToList(c, info->id, n, info->points);
    } else if (n == 4) {
        VhPointID ids[4] = {info->points[0], info->points[1], info->points[2], info->points[3]};
        double pos[4][3];
        for (int i = 0; i < 4; i++) op->pointPos(op->state, ids[i], pos[i]);
        ok = tryToAdd1QuadPolygonToList(c, info->id, ids, pos);
    } else {
        ok = addLargePolygon(c, info->id, n, info->points);
    }
    if (!ok) c->failed = true;
    return 0;
}

// Unit normal of a triangle or quad from the given positions of its corners:
// (p1 - p0) x (p2 - p0), plus (p3 - p2) x (p0 - p2) for a quad; zero when
// degenerate.
template <class PositionOf>
void polygonNormal(const GrabPolygon *f, PositionOf at, double out[3])
{
    const double *p0 = at(f->corners[0]), *p1 = at(f->corners[1]), *p2 = at(f->corners[2]);
    double a[3], b[3];
    sub3(p1, p0, a);
    sub3(p2, p0, b);
    cross3(a, b, out);
    if (f->numCorners == 4) {
        const double *p3 = at(f->corners[3]);
        double e[3];
        sub3(p3, p2, a);
        sub3(p0, p2, b);
        cross3(a, b, e);
        for (int k = 0; k < 3; k++) out[k] += e[k];
    }
    normalize3D(out);
}

bool edgeHasFace(const GrabEdge *e)
{
    return (e->poly1 && e->poly1->numCorners >= 3) || (e->poly2 && e->poly2->numCorners >= 3);
}

// The ring of p: its edge neighbours through triangles and quads, the
// corners facing it across its quads, then its neighbours through lines
// alone (the last numLineRing entries).
bool buildRing(GrabPoint *p)
{
    for (int i = 0; i < p->numLinks; i++)
        if (edgeHasFace(p->linkEdges[i]) && !addRing(p, p->links[i])) return false;
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *f = p->polygons[i];
        int n = f->numCorners, c = p->corners[i];
        for (int k = 2; k < n - 1; k++)
            if (!addRing(p, f->corners[(c + k) % n])) return false;
    }
    for (int i = 0; i < p->numLinks; i++) {
        if (edgeHasFace(p->linkEdges[i])) continue;
        if (!addRing(p, p->links[i])) return false;
        p->numLineRing++;
    }
    return true;
}

} // namespace

void computeStartNormal(GrabPolygon *f)
{
    if (f->startNormalReady) return;
    polygonNormal(
        f, [](const GrabPoint *p) { return p->start; }, f->startNormal);
    for (int k = 0; k < 3; k++) f->startNormal[k] = -f->startNormal[k];
    f->startNormalReady = 1;
}

void computeRelaxedNormal(GrabPolygon *f, unsigned move)
{
    auto relaxedOf = [move](const GrabPoint *p) { return p->regionMove == move ? p->relaxed : p->pos; };
    polygonNormal(f, relaxedOf, f->relaxedNormal);
    for (int k = 0; k < 3; k++) f->relaxedNormal[k] = -f->relaxedNormal[k];
}

namespace {

// The point lists and the polygon lists of a stroke mesh, each set sharing
// one kept capacity.
constexpr int kPointLists = 9, kPolygonLists = 5;

void pointListsOf(GrabMesh *m, GrabPoint ***lists[kPointLists])
{
    GrabPoint ***all[kPointLists] = {&m->selected, &m->unselected, &m->weighted,  &m->passList, &m->order,
                                     &m->queue,    &m->touched,    &m->writeList, &m->region};
    for (int i = 0; i < kPointLists; i++) lists[i] = all[i];
}

void polygonListsOf(GrabMesh *m, GrabPolygon ***lists[kPolygonLists])
{
    GrabPolygon ***all[kPolygonLists] = {&m->faces, &m->lines, &m->polyList, &m->batch, &m->nextBatch};
    for (int i = 0; i < kPolygonLists; i++) lists[i] = all[i];
}

} // namespace

void clearGrabMesh(GrabMesh *m)
{
    for (int i = 0; i < m->numPoints; i++) freePointArrays(&m->points[i]);
    std::free(m->polyPositions);
    std::free(m->polyIds);
    frontierFree(&m->frontier);
    destroyTCDTriangulationData(&m->tcd);
    m->polyPositions = nullptr;
    m->polyIds = nullptr;
    m->numPoints = m->capPoints = m->numPolygons = m->capPolygons = m->numEdges = m->capEdges = 0;
    m->numSelected = m->numUnselected = m->numFaces = m->numLines = 0;
    m->numWeighted = m->numPassList = m->numTouched = m->numWrite = 0;
    m->numRegion = m->numPolyList = m->numBatch = m->numNextBatch = 0;
    m->numCandidates = 0;
    m->polyScratchCapacity = 0;
    m->ringDepth = 0;
    m->symmetric = 0;
    m->move = 0;
    m->pass = 0;
    m->built = 0;
    m->edit = nullptr;
}

void destroyGrabMesh(GrabMesh *m)
{
    clearGrabMesh(m);
    freeKeptArray(m->points, m->keptPoints);
    freeKeptArray(m->polygons, m->keptPolygons);
    freeKeptArray(m->edges, m->keptEdges);
    GrabPoint ***pointLists[kPointLists];
    GrabPolygon ***polygonLists[kPolygonLists];
    pointListsOf(m, pointLists);
    polygonListsOf(m, polygonLists);
    freeKeptArrays(pointLists, kPointLists, m->keptPointLists);
    freeKeptArrays(polygonLists, kPolygonLists, m->keptPolygonLists);
}

int buildGrabMesh(GrabMesh *m, VhMeshEditOp *edit)
{
    clearGrabMesh(m);
    if (!edit) return 0;
    m->edit = edit;
    int numHostPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    int numHostPolys = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numHostPoints <= 0 || numHostPolys <= 0) return 0;

    Collect c = {m, 0, 0, false};
    edit->polyScan(edit->state, getTmpNumEdges, &c, VH_LAYERS_FG);
    long long capEdges = c.edges + kSpareRecords;
    long long capPolys = c.polygons + kSpareRecords;
    long long capPoints = (long long)numHostPoints + kSpareRecords;
    if (capEdges > kRecordIntLimit || capPolys > kRecordIntLimit || capPoints > kRecordIntLimit) return 0;
    // The arrays of the last stroke are reused when large enough.
    if (!reserveKeptArray(m->points, m->keptPoints, capPoints) ||
        !reserveKeptArray(m->polygons, m->keptPolygons, capPolys) ||
        !reserveKeptArray(m->edges, m->keptEdges, capEdges)) {
        clearGrabMesh(m);
        return 0;
    }
    m->capPoints = (int)capPoints;
    m->capPolygons = (int)capPolys;
    m->capEdges = (int)capEdges;

    edit->pointScan(edit->state, initPntUserData, m, VH_LAYERS_FG);
    edit->polyScan(edit->state, makeMeshData, &c, VH_LAYERS_FG);
    if (c.failed) {
        clearGrabMesh(m);
        return 0;
    }

    size_t np = m->numPoints > 0 ? (size_t)m->numPoints : 1;
    size_t nf = m->numPolygons > 0 ? (size_t)m->numPolygons : 1;
    GrabPoint ***pointLists[kPointLists];
    GrabPolygon ***polygonLists[kPolygonLists];
    pointListsOf(m, pointLists);
    polygonListsOf(m, polygonLists);
    if (!reserveKeptArrays(pointLists, kPointLists, m->keptPointLists, (long long)np) ||
        !reserveKeptArrays(polygonLists, kPolygonLists, m->keptPolygonLists, (long long)nf)) {
        clearGrabMesh(m);
        return 0;
    }

    // Lists in creation order; polygon normals from the start positions,
    // added to their corners' normal sums.
    for (int i = 0; i < m->numPolygons; i++) {
        GrabPolygon *f = &m->polygons[i];
        if (f->numCorners == 2) {
            f->listIndex = m->numLines;
            m->lines[m->numLines++] = f;
            continue;
        }
        f->listIndex = m->numFaces;
        m->faces[m->numFaces++] = f;
        polygonNormal(
            f, [](const GrabPoint *p) { return p->start; }, f->normal);
        for (int k = 0; k < f->numCorners; k++) {
            double *n = f->corners[k]->normal;
            for (int d = 0; d < 3; d++) n[d] += f->normal[d];
        }
    }
    for (int i = 0; i < m->numPoints; i++) {
        GrabPoint *p = &m->points[i];
        if (p->selected) {
            p->listIndex = m->numSelected;
            m->selected[m->numSelected++] = p;
        } else {
            p->listIndex = m->numUnselected;
            m->unselected[m->numUnselected++] = p;
        }
    }
    for (int pass = 0; pass < 2; pass++) {
        GrabPoint **list = pass == 0 ? m->selected : m->unselected;
        int count = pass == 0 ? m->numSelected : m->numUnselected;
        for (int i = 0; i < count; i++) {
            normalize3D(list[i]->normal);
            if (!buildRing(list[i])) {
                clearGrabMesh(m);
                return 0;
            }
        }
    }
    frontierSetTies(&m->frontier, kFrontierNewestFirst);
    return 1;
}

} // namespace grab_tool
