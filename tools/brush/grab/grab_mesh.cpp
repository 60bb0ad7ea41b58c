// VRK Grab's stroke mesh: the foreground mesh copied into point, polygon
// and edge records at the first build of a stroke, with lines, triangles
// and quads in place of the host's polygons; the points' normals and rings
// when first needed.
//
// The scan makes the point and polygon records; the points' polygon lists,
// the edges and the link lists follow it, each list a slice of one pool
// sized by counting, so a stroke start allocates nothing per point and
// writes only the small point record of every point.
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

// The stroke-mesh point of a host point: the one linked from its user-data
// block in this build, else a fresh one. Null when the point array is full
// or the host gives no user-data block.
GrabPoint *pointRecord(GrabMesh *m, VhPointID id, void *userData, int layer, unsigned flags, const double position[3])
{
    if (!userData) return nullptr;
    GrabPoint *p = linkedRecordInUserData(userData, m->points, m->numPoints, id);
    if (p) return p;
    if (m->numPoints >= m->capPoints) return nullptr;
    p = &m->points[m->numPoints];
    p->id = id;
    p->index = m->numPoints++;
    p->selected = (flags & VH_FLAG_SELECTED) ? 1 : 0;
    p->state = p->normalReady = p->ringReady = p->initialMark = 0;
    p->layer = layer;
    p->listIndex = 0;
    for (int i = 0; i < 3; i++) p->pos[i] = p->start[i] = position[i];
    p->numLinks = p->numPolygons = p->numRing = p->numLineRing = 0;
    p->links = p->ring = nullptr;
    p->linkEdges = nullptr;
    p->polygons = nullptr;
    p->corners = nullptr;
    p->pass = p->walkPass = p->regionMove = p->markMove = p->touchMove = 0;
    linkRecordInUserData(userData, p);
    return p;
}

GrabPoint *getPoint(GrabMesh *m, VhPointID id)
{
    VhMeshEditOp *op = m->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info) return nullptr;
    return pointRecord(m, id, info->userData, info->layer, info->flags, info->position);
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
// points; its edges follow the scan (linkPolygons). False when a record
// could not be stored.
bool add1PolygonOfPoints(Collect *c, VhPolygonID polygon, int n, GrabPoint *const *corners)
{
    GrabMesh *m = c->m;
    if (m->numPolygons >= m->capPolygons) return false;
    GrabPolygon *f = &m->polygons[m->numPolygons];
    f->id = polygon;
    f->index = m->numPolygons++;
    f->listIndex = 0;
    f->selectedCorner = 0;
    f->startNormalReady = 0;
    f->numCorners = n;
    f->listMove = 0;
    for (int i = 0; i < 4; i++) {
        f->corners[i] = i < n ? corners[i] : nullptr;
        f->edges[i] = nullptr;
    }
    for (int i = 0; i < n; i++) {
        if (corners[i]->selected) f->selectedCorner = 1;
        corners[i]->numPolygons++;
    }
    return true;
}

bool add1PolygonToList(Collect *c, VhPolygonID polygon, int n, const VhPointID *ids)
{
    if (n < 2 || n > 4) return true;
    GrabPoint *corners[4];
    for (int i = 0; i < n; i++) {
        corners[i] = getPoint(c->m, ids[i]);
        if (!corners[i]) return false;
    }
    return add1PolygonOfPoints(c, polygon, n, corners);
}

// Quad test on corners P0..P3: one quad when both diagonals split it into
// triangles facing alike (stored from P1 when the triangles either side of
// P1-P3 agree more), else two triangles along the diagonal that folds less.
// Answers the corner order: four corners, or two triangles of three.
const int *quadTest(const double P[4][3], int *numPieces)
{
    static const int kQuad0[4] = {0, 1, 2, 3}, kQuad1[4] = {1, 2, 3, 0};
    static const int kTriangles13[6] = {1, 2, 3, 3, 0, 1}, kTriangles02[6] = {0, 1, 2, 2, 3, 0};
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
        *numPieces = 1;
        return B > T ? kQuad1 : kQuad0;
    }
    *numPieces = 2;
    return B > 0.0 ? kTriangles13 : kTriangles02;
}

// The quad test over ids with their positions.
bool tryToAdd1QuadPolygonToList(Collect *c, VhPolygonID polygon, const VhPointID ids[4], const double P[4][3])
{
    int pieces;
    const int *order = quadTest(P, &pieces);
    const int n = pieces == 1 ? 4 : 3;
    for (int k = 0; k < pieces; k++) {
        VhPointID piece[4];
        for (int i = 0; i < n; i++) piece[i] = ids[order[k * n + i]];
        if (!add1PolygonToList(c, polygon, n, piece)) return false;
    }
    return true;
}

// A host quad: its corners' information is read once, for the quad test's
// positions and the point records; the records are made in the order the
// pieces list their corners.
bool addQuadPolygon(Collect *c, VhPolygonID polygon, const VhPointID ids[4])
{
    GrabMesh *m = c->m;
    VhMeshEditOp *op = m->edit;
    double P[4][3];
    void *userData[4];
    int layer[4];
    unsigned flags[4];
    for (int i = 0; i < 4; i++) {
        VhPointInfo *info = op->pointInfo(op->state, ids[i]);
        if (!info || !info->userData) return false;
        userData[i] = info->userData;
        layer[i] = info->layer;
        flags[i] = info->flags;
        for (int k = 0; k < 3; k++) P[i][k] = info->position[k];
    }
    int pieces;
    const int *order = quadTest(P, &pieces);
    const int n = pieces == 1 ? 4 : 3;
    for (int k = 0; k < pieces; k++) {
        GrabPoint *piece[4];
        for (int i = 0; i < n; i++) {
            int j = order[k * n + i];
            piece[i] = pointRecord(m, ids[j], userData[j], layer[j], flags[j], P[j]);
            if (!piece[i]) return false;
        }
        if (!add1PolygonOfPoints(c, polygon, n, piece)) return false;
    }
    return true;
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

// Polygon scan: adds one host polygon as a line, triangles and quads.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    Collect *c = (Collect *)data;
    int n = info->numPoints;
    if (c->failed || !isCollectedType(info->type) || n < 2 || !info->points) return 0;
    bool ok = true;
    if (n <= 3) {
        ok = add1PolygonToList(c, info->id, n, info->points);
    } else if (n == 4) {
        VhPointID ids[4] = {info->points[0], info->points[1], info->points[2], info->points[3]};
        ok = addQuadPolygon(c, info->id, ids);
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

// The edge joining a and b made so far, found among the polygons up to f
// of the one of them in fewer polygons (every edge is the side of the
// polygon that made it, which holds both); null when there is none.
GrabEdge *madeEdge(const GrabPolygon *f, const GrabPoint *a, const GrabPoint *b)
{
    const GrabPoint *p = a->numPolygons <= b->numPolygons ? a : b;
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *g = p->polygons[i];
        if (g > f) break;
        const int n = g->numCorners;
        for (int k = 0; k < n; k++) {
            const GrabPoint *c = g->corners[k], *d = g->corners[k + 1 < n ? k + 1 : 0];
            if (((c == a && d == b) || (c == b && d == a)) && g->edges[k]) return g->edges[k];
        }
    }
    return nullptr;
}

// After the polygon scan: the points' polygon lists (in polygon order),
// the edges (side by side in polygon order, each side from the previous
// corner to the corner: a new edge when its end is not yet a neighbour of
// its start; an edge that has only one polygon and runs the other way
// takes this one as its second; any other side gets no edge), the points'
// link lists (in edge order) and the room of their rings. False when
// memory runs out or the edge array is full.
bool linkPolygons(GrabMesh *m)
{
    long long entries = 0;
    for (int i = 0; i < m->numPoints; i++) entries += m->points[i].numPolygons;
    if (!reserveKeptArray(m->polygonPool, m->keptPolygonPool, entries) ||
        !reserveKeptArray(m->cornerPool, m->keptCornerPool, entries))
        return false;
    long long used = 0;
    for (int i = 0; i < m->numPoints; i++) {
        GrabPoint *p = &m->points[i];
        p->polygons = m->polygonPool + used;
        p->corners = m->cornerPool + used;
        used += p->numPolygons;
        p->numPolygons = 0;
    }
    for (int i = 0; i < m->numPolygons; i++) {
        GrabPolygon *f = &m->polygons[i];
        for (int k = 0; k < f->numCorners; k++) {
            GrabPoint *p = f->corners[k];
            p->polygons[p->numPolygons] = f;
            p->corners[p->numPolygons] = k;
            p->numPolygons++;
        }
    }

    for (int i = 0; i < m->numPolygons; i++) {
        GrabPolygon *f = &m->polygons[i];
        const int n = f->numCorners;
        for (int j = 0; j < n; j++) {
            const int h = (j + n - 1) % n;
            GrabPoint *a = f->corners[h], *b = f->corners[j];
            // A repeated corner gives no edge: a point is never its own neighbour.
            if (a == b) continue;
            GrabEdge *e = madeEdge(f, a, b);
            if (!e) {
                if (m->numEdges >= m->capEdges) return false;
                e = &m->edges[m->numEdges++];
                e->p1 = a;
                e->p2 = b;
                e->poly1 = f;
                e->poly2 = nullptr;
                e->c1 = (unsigned char)h;
                e->c2 = (unsigned char)j;
                e->d1 = e->d2 = 0;
                a->numLinks++;
                b->numLinks++;
                f->edges[h] = e;
            } else if (!e->poly2 && e->p1 == b && e->p2 == a) {
                e->poly2 = f;
                e->d1 = (unsigned char)j;
                e->d2 = (unsigned char)h;
                f->edges[h] = e;
            }
        }
    }

    long long links = 2LL * m->numEdges, ring = 0;
    if (!reserveKeptArray(m->linkPool, m->keptLinkPool, links) ||
        !reserveKeptArray(m->linkEdgePool, m->keptLinkEdgePool, links))
        return false;
    used = 0;
    for (int i = 0; i < m->numPoints; i++) {
        GrabPoint *p = &m->points[i];
        p->links = m->linkPool + used;
        p->linkEdges = m->linkEdgePool + used;
        used += p->numLinks;
        ring += p->numLinks;
        for (int k = 0; k < p->numPolygons; k++)
            if (p->polygons[k]->numCorners == 4) ring++;
        p->numLinks = 0;
    }
    for (int i = 0; i < m->numEdges; i++) {
        GrabEdge *e = &m->edges[i];
        GrabPoint *a = e->p1, *b = e->p2;
        a->links[a->numLinks] = b;
        a->linkEdges[a->numLinks++] = e;
        b->links[b->numLinks] = a;
        b->linkEdges[b->numLinks++] = e;
    }

    // Ring slices: one entry per link and one per quad.
    if (!reserveKeptArray(m->ringPool, m->keptRingPool, ring)) return false;
    used = 0;
    for (int i = 0; i < m->numPoints; i++) {
        GrabPoint *p = &m->points[i];
        p->ring = m->ringPool + used;
        used += p->numLinks;
        for (int k = 0; k < p->numPolygons; k++)
            if (p->polygons[k]->numCorners == 4) used++;
    }
    return true;
}

} // namespace

GrabPoint **ringOf(GrabPoint *p)
{
    if (p->ringReady) return p->ring;
    // The ring of p: its edge neighbours through triangles and quads, the
    // corners facing it across its quads, then its neighbours through lines
    // alone (the last numLineRing entries).
    int count = 0, lineRing = 0;
    for (int i = 0; i < p->numLinks; i++)
        if (edgeHasFace(p->linkEdges[i])) p->ring[count++] = p->links[i];
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *f = p->polygons[i];
        int n = f->numCorners, c = p->corners[i];
        for (int k = 2; k < n - 1; k++) p->ring[count++] = f->corners[(c + k) % n];
    }
    for (int i = 0; i < p->numLinks; i++) {
        if (edgeHasFace(p->linkEdges[i])) continue;
        p->ring[count++] = p->links[i];
        lineRing++;
    }
    p->numRing = count;
    p->numLineRing = lineRing;
    p->ringReady = 1;
    return p->ring;
}

const double *startNormalOf(GrabMesh *m, GrabPolygon *f)
{
    double *n = m->polyNormals[f->index].startNormal;
    if (f->startNormalReady) return n;
    polygonNormal(
        f, [](const GrabPoint *p) { return p->start; }, n);
    for (int k = 0; k < 3; k++) n[k] = -n[k];
    f->startNormalReady = 1;
    return n;
}

void computeRelaxedNormal(GrabMesh *m, GrabPolygon *f, unsigned move)
{
    auto relaxedOf = [m, move](const GrabPoint *p) {
        return p->regionMove == move ? (const double *)m->details[p->index].relaxed : p->pos;
    };
    double *n = m->polyNormals[f->index].relaxedNormal;
    polygonNormal(f, relaxedOf, n);
    for (int k = 0; k < 3; k++) n[k] = -n[k];
}

const double *pointNormalOf(GrabMesh *m, GrabPoint *p)
{
    double *n = m->details[p->index].normal;
    if (p->normalReady) return n;
    // Summed from zero in the order of the point's polygons, which is the
    // order in which a pass over all polygons would add them.
    n[0] = n[1] = n[2] = 0.0;
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *f = p->polygons[i];
        if (f->numCorners < 3) continue;
        double fn[3];
        polygonNormal(
            f, [](const GrabPoint *q) { return q->start; }, fn);
        for (int d = 0; d < 3; d++) n[d] += fn[d];
    }
    normalize3D(n);
    p->normalReady = 1;
    return n;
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
    freeKeptArray(m->details, m->keptDetails);
    freeKeptArray(m->views, m->keptViews);
    freeKeptArray(m->polyNormals, m->keptPolyNormals);
    freeKeptArray(m->linkPool, m->keptLinkPool);
    freeKeptArray(m->linkEdgePool, m->keptLinkEdgePool);
    freeKeptArray(m->polygonPool, m->keptPolygonPool);
    freeKeptArray(m->cornerPool, m->keptCornerPool);
    freeKeptArray(m->ringPool, m->keptRingPool);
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

    // A point's record is linked from its user-data block as it is made;
    // a block holding anything else reads as no record, so no scan clears
    // the blocks first.
    edit->polyScan(edit->state, makeMeshData, &c, VH_LAYERS_FG);
    if (c.failed || !linkPolygons(m)) {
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
        !reserveKeptArrays(polygonLists, kPolygonLists, m->keptPolygonLists, (long long)nf) ||
        !reserveKeptArray(m->details, m->keptDetails, (long long)np) ||
        !reserveKeptArray(m->views, m->keptViews, (long long)np) ||
        !reserveKeptArray(m->polyNormals, m->keptPolyNormals, (long long)nf)) {
        clearGrabMesh(m);
        return 0;
    }

    // Lists in creation order.
    for (int i = 0; i < m->numPolygons; i++) {
        GrabPolygon *f = &m->polygons[i];
        if (f->numCorners == 2) {
            f->listIndex = m->numLines;
            m->lines[m->numLines++] = f;
        } else {
            f->listIndex = m->numFaces;
            m->faces[m->numFaces++] = f;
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
    frontierSetTies(&m->frontier, kFrontierNewestFirst);
    return 1;
}

} // namespace grab_tool
