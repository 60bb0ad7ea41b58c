// VRK Grab's stroke mesh: the foreground mesh copied into point, polygon
// and edge records at the first build of a stroke, with lines, triangles
// and quads in place of the host's polygons; the points' normals and rings
// when first needed.
//
// The scan makes the point and polygon records and the points' polygon
// lists follow it, slices of one pool sized by counting, so a stroke start
// allocates nothing per point and writes only the small point record of
// every point. A point's links, ring and normal are made from its polygons
// when first needed, so only the points the brush reaches pay for them.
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
    long long polygons;
    long long entries; // corners of the recorded polygons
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
    m->numPoints++;
    p->selected = (flags & VH_FLAG_SELECTED) ? 1 : 0;
    p->state = p->normalReady = p->ringReady = p->movesReady = 0;
    p->layer = layer;
    p->linksReady = 0;
    p->listIndex = 0;
    for (int i = 0; i < 3; i++) p->pos[i] = position[i];
    p->numPolygons = 0;
    p->pass = p->walkPass = 0;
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
// points. False when a record could not be stored.
bool add1PolygonOfPoints(Collect *c, VhPolygonID polygon, int n, GrabPoint *const *corners)
{
    GrabMesh *m = c->m;
    if (m->numPolygons >= m->capPolygons) return false;
    GrabPolygon *f = &m->polygons[m->numPolygons];
    m->numPolygons++;
    f->id = polygon;
    f->listIndex = 0;
    f->selectedCorner = 0;
    f->startNormalReady = 0;
    f->numCorners = (unsigned char)n;
    f->listMoveReady = 0;
    for (int i = 0; i < 4; i++) f->corner[i] = i < n ? (int)(corners[i] - m->points) : 0;
    for (int i = 0; i < n; i++) {
        if (corners[i]->selected) f->selectedCorner = 1;
        corners[i]->numPolygons++;
    }
    c->entries += n;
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

// Counting scan: the polygons a host polygon can give.
int countPolygons(void *data, const VhPolygonInfo *info)
{
    Collect *c = (Collect *)data;
    int n = info->numPoints;
    c->polygons += n < 4 ? 1 : n - 2;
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
void polygonNormal(const GrabMesh *m, const GrabPolygon *f, PositionOf at, double out[3])
{
    const double *p0 = at(cornerOf(m, f, 0)), *p1 = at(cornerOf(m, f, 1)), *p2 = at(cornerOf(m, f, 2));
    double a[3], b[3];
    sub3(p1, p0, a);
    sub3(p2, p0, b);
    cross3(a, b, out);
    if (f->numCorners == 4) {
        const double *p3 = at(cornerOf(m, f, 3));
        double e[3];
        sub3(p3, p2, a);
        sub3(p0, p2, b);
        cross3(a, b, e);
        for (int k = 0; k < 3; k++) out[k] += e[k];
    }
    normalize3D(out);
}

bool linkHasFace(const GrabLink &l)
{
    return (l.poly1 && l.poly1->numCorners >= 3) || (l.poly2 && l.poly2->numCorners >= 3);
}

} // namespace

GrabLinks makeLinks(GrabMesh *m, GrabPoint *p)
{
    GrabPointDetail *x = detailOf(m, p);
    GrabLink *links = m->linkPool + 2 * (long long)p->firstPolygon;
    int count = 0;
    // Every side that touches p is a side of one of p's polygons; they come
    // in the order the polygons, and their sides, make edges.
    for (int i = 0; i < p->numPolygons; i++) {
        GrabPolygon *f = polygonOf(m, p, i);
        if (i > 0 && polygonOf(m, p, i - 1) == f) continue;
        const int n = f->numCorners;
        for (int j = 0; j < n; j++) {
            GrabPoint *a = cornerOf(m, f, (j + n - 1) % n), *b = cornerOf(m, f, j);
            // A repeated corner gives no edge: a point is never its own neighbour.
            if (a == b || (a != p && b != p)) continue;
            GrabPoint *q = a == p ? b : a;
            const unsigned char outgoing = a == p;
            int k = 0;
            while (k < count && links[k].point != q) k++;
            if (k == count) {
                links[count++] = {q, f, nullptr, outgoing};
            } else if (!links[k].poly2 && links[k].outgoing != outgoing) {
                links[k].poly2 = f;
            }
        }
    }
    x->links = {links, count};
    p->linksReady = 1;
    return x->links;
}

GrabRing makeRing(GrabMesh *m, GrabPoint *p)
{
    GrabPointDetail *x = detailOf(m, p);
    const GrabLinks links = linksOf(m, p);
    const unsigned char *corners = cornersOf(m, p);
    GrabPoint **ring = m->ringPool + 3 * (long long)p->firstPolygon;
    int count = 0, lineRing = 0;
    for (int i = 0; i < links.count; i++)
        if (linkHasFace(links.at[i])) ring[count++] = links.at[i].point;
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *f = polygonOf(m, p, i);
        int n = f->numCorners, c = corners[i];
        for (int k = 2; k < n - 1; k++) ring[count++] = cornerOf(m, f, (c + k) % n);
    }
    for (int i = 0; i < links.count; i++) {
        if (linkHasFace(links.at[i])) continue;
        ring[count++] = links.at[i].point;
        lineRing++;
    }
    x->ring = {ring, count, lineRing};
    p->ringReady = 1;
    return x->ring;
}

const double *startNormalOf(GrabMesh *m, GrabPolygon *f)
{
    double *n = m->polyNormals[f - m->polygons].startNormal;
    if (f->startNormalReady) return n;
    polygonNormal(
        m, f, [m](const GrabPoint *p) { return startOf(m, p); }, n);
    for (int k = 0; k < 3; k++) n[k] = -n[k];
    f->startNormalReady = 1;
    return n;
}

void computeRelaxedNormal(GrabMesh *m, GrabPolygon *f, unsigned move)
{
    auto relaxedOf = [m, move](const GrabPoint *p) {
        return regionMoveOf(m, p) == move ? (const double *)detailOf(m, p)->relaxed : p->pos;
    };
    double *n = m->polyNormals[f - m->polygons].relaxedNormal;
    polygonNormal(m, f, relaxedOf, n);
    for (int k = 0; k < 3; k++) n[k] = -n[k];
}

const double *pointNormalOf(GrabMesh *m, GrabPoint *p)
{
    double *n = detailOf(m, p)->normal;
    if (p->normalReady) return n;
    // Summed from zero in the order of the point's polygons, which is the
    // order in which a pass over all polygons would add them.
    n[0] = n[1] = n[2] = 0.0;
    for (int i = 0; i < p->numPolygons; i++) {
        const GrabPolygon *f = polygonOf(m, p, i);
        if (f->numCorners < 3) continue;
        double fn[3];
        polygonNormal(
            m, f, [m](const GrabPoint *q) { return startOf(m, q); }, fn);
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
    m->numPoints = m->capPoints = m->numPolygons = m->capPolygons = 0;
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
    freeKeptArray(m->details, m->keptDetails);
    freeKeptArray(m->weights, m->keptWeights);
    freeKeptArray(m->polyNormals, m->keptPolyNormals);
    freeKeptArray(m->polygonPool, m->keptPolygonPool);
    freeKeptArray(m->cornerPool, m->keptCornerPool);
    freeKeptArray(m->linkPool, m->keptLinkPool);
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
    edit->polyScan(edit->state, countPolygons, &c, VH_LAYERS_FG);
    long long capPolys = c.polygons + kSpareRecords;
    long long capPoints = (long long)numHostPoints + kSpareRecords;
    if (capPolys > kRecordIntLimit || capPoints > kRecordIntLimit) return 0;
    // The arrays of the last stroke are reused when large enough.
    if (!reserveKeptArray(m->points, m->keptPoints, capPoints) ||
        !reserveKeptArray(m->polygons, m->keptPolygons, capPolys)) {
        clearGrabMesh(m);
        return 0;
    }
    m->capPoints = (int)capPoints;
    m->capPolygons = (int)capPolys;

    // A point's record is linked from its user-data block as it is made;
    // a block holding anything else reads as no record, so no scan clears
    // the blocks first.
    edit->polyScan(edit->state, makeMeshData, &c, VH_LAYERS_FG);
    if (c.failed) {
        clearGrabMesh(m);
        return 0;
    }

    // Places in the polygon pool are ints.
    const long long entries = c.entries;
    if (entries > kRecordIntLimit) {
        clearGrabMesh(m);
        return 0;
    }
    size_t np = m->numPoints > 0 ? (size_t)m->numPoints : 1;
    size_t nf = m->numPolygons > 0 ? (size_t)m->numPolygons : 1;
    GrabPoint ***pointLists[kPointLists];
    GrabPolygon ***polygonLists[kPolygonLists];
    pointListsOf(m, pointLists);
    polygonListsOf(m, polygonLists);
    // The link and ring pools are only reserved: a point writes its slices
    // when it first needs them.
    if (!reserveKeptArrays(pointLists, kPointLists, m->keptPointLists, (long long)np) ||
        !reserveKeptArrays(polygonLists, kPolygonLists, m->keptPolygonLists, (long long)nf) ||
        !reserveKeptArray(m->details, m->keptDetails, (long long)np) ||
        !reserveKeptArray(m->weights, m->keptWeights, (long long)np) ||
        !reserveKeptArray(m->polyNormals, m->keptPolyNormals, (long long)nf) ||
        !reserveKeptArray(m->polygonPool, m->keptPolygonPool, entries) ||
        !reserveKeptArray(m->cornerPool, m->keptCornerPool, entries) ||
        !reserveKeptArray(m->linkPool, m->keptLinkPool, 2 * entries) ||
        !reserveKeptArray(m->ringPool, m->keptRingPool, 3 * entries)) {
        clearGrabMesh(m);
        return 0;
    }

    // The point lists in creation order, and the points' polygon slices.
    int used = 0;
    for (int i = 0; i < m->numPoints; i++) {
        GrabPoint *p = &m->points[i];
        if (p->selected) {
            p->listIndex = m->numSelected;
            m->selected[m->numSelected++] = p;
        } else {
            p->listIndex = m->numUnselected;
            m->unselected[m->numUnselected++] = p;
        }
        p->firstPolygon = used;
        used += p->numPolygons;
        p->numPolygons = 0;
    }
    // The polygon lists in creation order, and the points' polygons in
    // polygon order.
    for (int i = 0; i < m->numPolygons; i++) {
        GrabPolygon *f = &m->polygons[i];
        if (f->numCorners == 2) {
            f->listIndex = m->numLines;
            m->lines[m->numLines++] = f;
        } else {
            f->listIndex = m->numFaces;
            m->faces[m->numFaces++] = f;
        }
        for (int k = 0; k < f->numCorners; k++) {
            GrabPoint *p = cornerOf(m, f, k);
            const int at = p->firstPolygon + p->numPolygons++;
            m->cornerPool[at] = (unsigned char)k;
            m->polygonPool[at] = i;
        }
    }
    frontierSetTies(&m->frontier, kFrontierNewestFirst);
    return 1;
}

} // namespace grab_tool
