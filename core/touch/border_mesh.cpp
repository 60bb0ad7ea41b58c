// Mesh records of the drag tools (see border_mesh.h).
#include "core/touch/border_mesh.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/vec3.h"

namespace {

using vec::copy3;
using vec::dot3;

// A polygon's screen box is widened by this fraction of its size and of its
// coordinates' magnitude, so that a crossing computed a rounding step
// outside its corners still finds the polygon in the grid.
constexpr double kGridBoxSlack = 1e-9;
// Smallest widening, so that no box is a bare point.
constexpr double kGridBoxSlackFloor = 1e-300;

// A kept array that must grow gets this fraction of its size beyond what
// is needed, so that the few points and polygons an accepted stroke adds do
// not move it to fresh memory (and fresh page faults) at the next press. The
// headroom is never written, so it costs no memory the stroke touches.
constexpr long long kKeptHeadroomDivisor = 8;

template <typename T>
[[nodiscard]] bool reserveWithHeadroom(T *&array, long long &capacity, long long needed)
{
    if (needed <= capacity && array) return true;
    return reserveKeptArray(array, capacity, needed + needed / kKeptHeadroomDivisor);
}

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// ---------------------------------------------------------------------------
// Collection
// ---------------------------------------------------------------------------

struct CornerCount {
    long total;
    int largest;
};

// Polygon scan: sums the corner counts and finds the largest.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    CornerCount *c = static_cast<CornerCount *>(data);
    const int n = info->numPoints > 0 ? info->numPoints : 0;
    c->total += n;
    if (n > c->largest) c->largest = n;
    return 0;
}

struct Collecting {
    BorderMesh *mesh;
    VhMeshEditOp *edit;
};

// Point scan: a record for every foreground point, linked from the first
// word of its user data.
int initPntUserData(void *data, const VhPointInfo *info)
{
    Collecting *c = static_cast<Collecting *>(data);
    BorderMesh *m = c->mesh;
    if (m->numPoints >= m->pointCapacity) return 0;
    DragPoint *p = &m->pointArray[m->numPoints++];
    memset(p, 0, sizeof *p);
    p->id = info->id;
    p->layer = info->layer;
    p->lastEdge = -1;
    copy3(info->position, p->pos);
    linkRecordInUserData(info->userData, p);
    return 0;
}

int failCollection(BorderMesh *m)
{
    m->collectFailed = 1;
    return 1;
}

int passOver(BorderMesh *m, const VhPolygonInfo *info)
{
    return notePassedOverPolygon(&m->passedOver, info) ? 0 : failCollection(m);
}

// The edge after e in p's edge chain (an array index, -1 at the end).
int nextEdgeAt(const BorderMesh *m, const DragEdge *e, const DragPoint *p)
{
    return m->pointPolygonPool[2 * (e - m->edgeArray) + (edgeA(m, e) == p ? 0 : 1)];
}

// The edge already joining a and b, or null; the shorter edge chain is
// searched.
DragEdge *findEdge(BorderMesh *m, DragPoint *a, DragPoint *b)
{
    DragPoint *from = a->numNeighbours <= b->numNeighbours ? a : b;
    DragPoint *to = from == a ? b : a;
    for (int k = from->lastEdge; k >= 0;) {
        DragEdge *e = &m->edgeArray[k];
        if ((edgeA(m, e) == from ? edgeB(m, e) : edgeA(m, e)) == to) return e;
        k = nextEdgeAt(m, e, from);
    }
    return nullptr;
}

// The point record linked from a corner's user data, or null when the
// block holds no record of this collection.
DragPoint *cornerRecord(BorderMesh *m, VhMeshEditOp *edit, VhPointID id)
{
    const uintptr_t p = (uintptr_t)pointRecordOf(edit, id), base = (uintptr_t)m->pointArray;
    if (p < base || p >= base + sizeof(DragPoint) * (size_t)m->numPoints || (p - base) % sizeof(DragPoint))
        return nullptr;
    DragPoint *record = &m->pointArray[(p - base) / sizeof(DragPoint)];
    return record->id == id ? record : nullptr;
}

// Makes or joins the edge from corner i0 to corner i1 of poly (slot i0): an
// edge is made once per pair of points and joined by the first polygon that
// runs it the other way; any other polygon leaves its slot null.
void joinEdge(BorderMesh *m, DragPolygon *poly, int i0, int i1)
{
    DragPoint *a = poly->corners[i0], *b = poly->corners[i1];
    DragEdge *e = findEdge(m, a, b);
    if (e) {
        if (e->second < 0 && edgeB(m, e) == a && edgeA(m, e) == b) {
            e->second = (int)(poly - m->polygonArray);
            m->slotPool[(poly->corners - m->cornerPool) + i0] = (int)(e - m->edgeArray);
        }
        return;
    }
    if (m->numEdges >= m->edgeCapacity) return; // no room: the slot stays null
    const int k = m->numEdges++;
    e = &m->edgeArray[k];
    e->a = (int)(a - m->pointArray);
    e->b = (int)(b - m->pointArray);
    e->first = (int)(poly - m->polygonArray);
    e->second = -1;
    int *chain = m->pointPolygonPool + 2 * (long)k;
    chain[0] = a->lastEdge;
    a->lastEdge = k;
    chain[1] = -1;
    if (b != a) {
        chain[1] = b->lastEdge;
        b->lastEdge = k;
    }
    m->slotPool[(poly->corners - m->cornerPool) + i0] = k;
    a->numNeighbours += 1;
    b->numNeighbours += 1;
}

// Polygon scan: one record for every FACE, PTCH or SUBD polygon of at least
// 3 corners; every other polygon is noted as passed over.
int getMeshData(void *data, const VhPolygonInfo *info)
{
    Collecting *c = static_cast<Collecting *>(data);
    BorderMesh *m = c->mesh;
    VhMeshEditOp *edit = c->edit;
    const int n = info->numPoints;
    if (!isCollectedType(info->type) || n < 3 || m->numPolygons >= m->polygonCapacity) return passOver(m, info);
    if (m->numCorners + n > m->cornerCapacity) return failCollection(m);
    if (!reserveMeshIds(m, n)) return failCollection(m);
    // The polygon's fields are taken before the point information calls.
    memcpy(m->ids, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;

    DragPolygon *poly = &m->polygonArray[m->numPolygons];
    poly->corners = m->cornerPool + m->numCorners;
    for (int i = 0; i < n; ++i) {
        DragPoint *p = cornerRecord(m, edit, m->ids[i]);
        if (!p) {
            // A corner without a record: the polygon is left out.
            VhPolygonInfo left = {};
            left.id = id;
            left.numPoints = n;
            left.points = m->ids;
            return passOver(m, &left);
        }
        poly->corners[i] = p;
        m->slotPool[m->numCorners + i] = -1;
    }
    ++m->numPolygons;
    m->numCorners += n;
    poly->id = id;
    poly->numCorners = n;
    poly->next = m->polygonList;
    poly->visit = 0;
    m->polygonList = poly;
    if (n > m->largestCorners) m->largestCorners = n;
    if (edit->polyNormal(edit->state, id, poly->normal))
        normalize3D(poly->normal);
    else
        poly->normal[0] = poly->normal[1] = poly->normal[2] = 0.0;

    for (int i = 0; i < n; ++i) {
        const int i0 = i == 0 ? n - 1 : i - 1;
        ++poly->corners[i0]->numPolygons;
        joinEdge(m, poly, i0, i);
    }
    return 0;
}

// Lays out every point's run of polygons in the pool, in scan order (each
// polygon's corners from its last one round), over the edge chains.
void layOutPointLists(BorderMesh *m)
{
    long polygonAt = 0;
    for (int i = 0; i < m->numPoints; ++i) {
        DragPoint *p = &m->pointArray[i];
        p->polygonAt = (int)polygonAt;
        polygonAt += p->numPolygons;
        p->numPolygons = 0;
    }
    for (int j = 0; j < m->numPolygons; ++j) {
        DragPolygon *poly = &m->polygonArray[j];
        const int n = poly->numCorners;
        for (int i = 0; i < n; ++i) {
            DragPoint *a = poly->corners[i == 0 ? n - 1 : i - 1];
            m->pointPolygonPool[a->polygonAt + a->numPolygons++] = j;
        }
    }
}

// The list of the open edges, newest first; false when memory runs out.
[[nodiscard]] bool listOpenEdges(BorderMesh *m)
{
    int count = 0;
    for (int i = 0; i < m->numEdges; ++i)
        if (m->edgeArray[i].second < 0) ++count;
    m->openEdgeList = static_cast<DragEdge **>(malloc(sizeof(DragEdge *) * (size_t)(count + 1)));
    if (!m->openEdgeList) return false;
    for (int i = m->numEdges - 1; i >= 0; --i)
        if (m->edgeArray[i].second < 0) m->openEdgeList[m->numOpenEdges++] = &m->edgeArray[i];
    return true;
}

// Classes every point by its open edges and lists the border points,
// newest first; false when memory runs out.
[[nodiscard]] bool listBorderPoints(BorderMesh *m)
{
    int count = 0;
    for (int i = 0; i < m->numPoints; ++i) {
        DragPoint *p = &m->pointArray[i];
        p->pointClass = p->openEdges >= kBorderOpenEdges ? 1 : 0;
        count += p->pointClass;
    }
    m->borderList = static_cast<DragPoint **>(malloc(sizeof(DragPoint *) * (size_t)(count + 1)));
    if (!m->borderList) return false;
    for (int i = m->numPoints - 1; i >= 0; --i)
        if (m->pointArray[i].pointClass) m->borderList[m->numBorderPoints++] = &m->pointArray[i];
    return true;
}

// ---------------------------------------------------------------------------
// Grids
// ---------------------------------------------------------------------------

bool polygonBox(const void *context, int i, double box[4])
{
    const BorderMesh *m = static_cast<const BorderMesh *>(context);
    // Item i is the i-th polygon of the list, the array's (count - 1 - i)-th.
    const DragPolygon *poly = &m->polygonArray[m->numPolygons - 1 - i];
    double lox = INFINITY, loy = INFINITY, hix = -INFINITY, hiy = -INFINITY;
    for (int k = 0; k < poly->numCorners; ++k) {
        const double *v = poly->corners[k]->view;
        lox = fmin(lox, v[0]);
        hix = fmax(hix, v[0]);
        loy = fmin(loy, v[1]);
        hiy = fmax(hiy, v[1]);
    }
    const double sx = (hix - lox) * kGridBoxSlack + fmax(fabs(lox), fabs(hix)) * kGridBoxSlack + kGridBoxSlackFloor;
    const double sy = (hiy - loy) * kGridBoxSlack + fmax(fabs(loy), fabs(hiy)) * kGridBoxSlack + kGridBoxSlackFloor;
    box[0] = lox - sx;
    box[1] = loy - sy;
    box[2] = hix + sx;
    box[3] = hiy + sy;
    return true;
}

void *polygonNext(void *p) { return static_cast<DragPolygon *>(p)->next; }
int polygonCorners(const void *p) { return static_cast<const DragPolygon *>(p)->numCorners; }
const double *polygonCornerView(const void *p, int i) { return static_cast<const DragPolygon *>(p)->corners[i]->view; }
const double *polygonNormal(const void *p) { return static_cast<const DragPolygon *>(p)->normal; }

void *candidateNext(void *c) { return static_cast<GridCandidate *>(c)->next; }
int candidateCorners(const void *c) { return polygonCorners(static_cast<const GridCandidate *>(c)->polygon); }
const double *candidateCornerView(const void *c, int i)
{
    return polygonCornerView(static_cast<const GridCandidate *>(c)->polygon, i);
}
const double *candidateNormal(const void *c) { return polygonNormal(static_cast<const GridCandidate *>(c)->polygon); }
const TouchPolygonAccess kCandidateAccess = {candidateNext, candidateCorners, candidateCornerView, candidateNormal};

// Room for n grid candidates; false when memory runs out.
[[nodiscard]] bool reserveGridCandidates(BorderMesh *mesh, int n)
{
    if (n <= mesh->gridCandidateCapacity) return true;
    const long grown = grownCapacity(mesh->gridCandidateCapacity, n, kRecordIntLimit);
    GridCandidate *moved =
        static_cast<GridCandidate *>(realloc(mesh->gridCandidates, sizeof(GridCandidate) * (size_t)grown));
    if (!moved) return false;
    mesh->gridCandidates = moved;
    mesh->gridCandidateCapacity = (int)grown;
    return true;
}

} // namespace

const TouchPolygonAccess kDragPolygonListAccess = {polygonNext, polygonCorners, polygonCornerView, polygonNormal};

void makeDragFrame(DragFrame *frame, const VhToolEvent *event)
{
    makeViewFrameGeneral(event, frame->X, frame->Y, frame->Z);
    copy3(event->position, frame->press);
    frame->pixelSize = getPixelSize(event);
    frame->viewIndex = event->viewIndex;
}

bool isDragLongEnough(const DragFrame *frame, const double drag[3])
{
    return sqrt(drag[0] * drag[0] + drag[1] * drag[1] + drag[2] * drag[2]) >= kDragMinPixels * frame->pixelSize;
}

bool reserveMeshIds(BorderMesh *mesh, int n)
{
    if (n <= mesh->idCapacity) return true;
    const long grown = grownCapacity(mesh->idCapacity, n, kRecordIntLimit / 2);
    VhPointID *ids = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)grown * 2));
    unsigned char *flags = static_cast<unsigned char *>(malloc((size_t)grown));
    if (!ids || !flags) {
        free(ids);
        free(flags);
        return false;
    }
    free(mesh->ids);
    free(mesh->flags);
    mesh->ids = ids;
    mesh->flags = flags;
    mesh->idCapacity = (int)grown;
    return true;
}

void clearMeshData(BorderMesh *mesh)
{
    freeCrossBuffer(&mesh->cross);
    freeAttributeMaps(&mesh->maps);
    freePassedOverUses(&mesh->passedOver);
    freeScreenGrid(&mesh->polygonGrid);
    freeScreenGrid(&mesh->borderGrid);
    free(mesh->ids);
    free(mesh->flags);
    free(mesh->weldCandidates);
    free(mesh->weldMade);
    free(mesh->openEdgeList);
    free(mesh->borderList);
    free(mesh->removed);
    free(mesh->pointEdges);
    free(mesh->gridCandidates);
    BorderMesh kept = {};
    kept.pointArray = mesh->pointArray;
    kept.polygonArray = mesh->polygonArray;
    kept.edgeArray = mesh->edgeArray;
    kept.keptPoints = mesh->keptPoints;
    kept.keptPolygons = mesh->keptPolygons;
    kept.keptEdges = mesh->keptEdges;
    kept.cornerPool = mesh->cornerPool;
    kept.slotPool = mesh->slotPool;
    kept.pointPolygonPool = mesh->pointPolygonPool;
    kept.keptCorners = mesh->keptCorners;
    kept.keptSlots = mesh->keptSlots;
    kept.keptPointPolygons = mesh->keptPointPolygons;
    *mesh = kept;
}

void destroyMeshData(BorderMesh *mesh)
{
    clearMeshData(mesh);
    freeKeptArray(mesh->pointArray, mesh->keptPoints);
    freeKeptArray(mesh->polygonArray, mesh->keptPolygons);
    freeKeptArray(mesh->edgeArray, mesh->keptEdges);
    freeKeptArray(mesh->cornerPool, mesh->keptCorners);
    freeKeptArray(mesh->slotPool, mesh->keptSlots);
    freeKeptArray(mesh->pointPolygonPool, mesh->keptPointPolygons);
}

bool collectBorderMesh(BorderMesh *mesh, VhMeshEditOp *edit, const DragFrame *frame, const VhObjectFuncs *objects,
                       bool withOpenEdges)
{
    clearMeshData(mesh);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return false;

    CornerCount corners = {0, 0};
    edit->polyScan(edit->state, getTmpNumEdges, &corners, VH_LAYERS_FG);
    if (corners.total > kRecordIntLimit - kDragRecordMargin) corners.total = kRecordIntLimit - kDragRecordMargin;

    // The arrays of the last collection are reused when large enough.
    if (!reserveWithHeadroom(mesh->pointArray, mesh->keptPoints, (long long)numPoints + kDragRecordMargin) ||
        !reserveWithHeadroom(mesh->polygonArray, mesh->keptPolygons, (long long)numPolygons + kDragRecordMargin) ||
        !reserveWithHeadroom(mesh->edgeArray, mesh->keptEdges, (long long)corners.total + kDragRecordMargin) ||
        !reserveWithHeadroom(mesh->cornerPool, mesh->keptCorners, (long long)corners.total + 1) ||
        !reserveWithHeadroom(mesh->slotPool, mesh->keptSlots, (long long)corners.total + 1) ||
        !reserveWithHeadroom(mesh->pointPolygonPool, mesh->keptPointPolygons,
                             2 * ((long long)corners.total + kDragRecordMargin)) ||
        !reserveCrossBuffer(&mesh->cross, corners.largest + kTouchCrossMargin) ||
        !reserveMeshIds(mesh, corners.largest + kDragRecordMargin)) {
        clearMeshData(mesh);
        return false;
    }
    mesh->pointCapacity = numPoints + kDragRecordMargin;
    mesh->polygonCapacity = numPolygons + kDragRecordMargin;
    mesh->edgeCapacity = (int)corners.total + kDragRecordMargin;
    mesh->cornerCapacity = corners.total;

    Collecting c = {mesh, edit};
    edit->pointScan(edit->state, initPntUserData, &c, VH_LAYERS_FG);
    edit->polyScan(edit->state, getMeshData, &c, VH_LAYERS_FG);
    if (mesh->collectFailed || mesh->numPolygons == 0) {
        clearMeshData(mesh);
        return false;
    }
    layOutPointLists(mesh);
    sealPassedOverUses(&mesh->passedOver);

    for (int i = 0; i < mesh->numEdges; ++i) {
        const DragEdge *e = &mesh->edgeArray[i];
        if (e->second >= 0) continue;
        DragPoint *a = edgeA(mesh, e), *b = edgeB(mesh, e);
        if (a->openEdges < kBorderOpenEdges) ++a->openEdges;
        if (b->openEdges < kBorderOpenEdges) ++b->openEdges;
    }
    if ((withOpenEdges && !listOpenEdges(mesh)) || !listBorderPoints(mesh)) {
        clearMeshData(mesh);
        return false;
    }
    for (int i = 0; i < mesh->numPoints; ++i) {
        DragPoint *p = &mesh->pointArray[i];
        getViewCoords(frame->X, frame->Y, frame->Z, frame->press, p->pos, p->view);
    }

    if (!readAttributeMaps(&mesh->maps, edit, objects)) {
        clearMeshData(mesh);
        return false;
    }
    return true;
}

void clearRemoveMarks(BorderMesh *mesh)
{
    for (int k = 0; k < mesh->numRemoved; ++k) mesh->removed[k]->removeMark = 0;
    mesh->numRemoved = 0;
}

void pointNormal(const BorderMesh *mesh, const DragPoint *p, double normal[3])
{
    normal[0] = normal[1] = normal[2] = 0.0;
    for (int k = 0; k < p->numPolygons; ++k)
        for (int i = 0; i < 3; ++i) normal[i] += pointPolygon(mesh, p, k)->normal[i];
    normalize3D(normal);
}

DragEdge **pointEdgesOf(BorderMesh *mesh, const DragPoint *p, int *count)
{
    *count = 0;
    if (p->numNeighbours > mesh->pointEdgeCapacity) {
        const long grown = grownCapacity(mesh->pointEdgeCapacity, p->numNeighbours, kRecordIntLimit);
        DragEdge **edges = static_cast<DragEdge **>(realloc(mesh->pointEdges, sizeof(DragEdge *) * (size_t)grown));
        if (!edges) return nullptr;
        mesh->pointEdges = edges;
        mesh->pointEdgeCapacity = (int)grown;
    }
    // Every edge at p fills the slot of the polygon that made it, a polygon
    // of p; a slot holds an edge at p exactly when one of its ends is p.
    DragEdge **out = mesh->pointEdges;
    int n = 0;
    for (int k = 0; k < p->numPolygons; ++k) {
        const DragPolygon *poly = pointPolygon(mesh, p, k);
        for (int i = 0; i < poly->numCorners; ++i) {
            DragEdge *e = polygonEdge(mesh, poly, i);
            if (!e || (edgeA(mesh, e) != p && edgeB(mesh, e) != p)) continue;
            bool seen = false;
            for (int j = 0; j < n && !seen; ++j) seen = out[j] == e;
            if (seen) continue;
            out[n++] = e;
            if (e->a == e->b) out[n++] = e;
        }
    }
    std::sort(out, out + n);
    *count = n;
    return out;
}

double maxDepthOfPolygon(const DragPolygon *poly)
{
    double h = poly->corners[0]->view[2];
    for (int i = 1; i < poly->numCorners; ++i)
        if (poly->corners[i]->view[2] > h) h = poly->corners[i]->view[2];
    return h;
}

bool isPolygonCorner(const DragPolygon *poly, const DragPoint *p)
{
    for (int i = 0; i < poly->numCorners; ++i)
        if (poly->corners[i] == p) return true;
    return false;
}

bool makePolygonGrid(BorderMesh *mesh)
{
    if (mesh->polygonGridMade) return true;
    if (!buildScreenGrid(&mesh->polygonGrid, mesh->numPolygons, polygonBox, mesh)) return false;
    mesh->polygonGridMade = 1;
    return true;
}

DragPolygon *getClickedNearPol(BorderMesh *mesh, const DragFrame *frame, double px, double py, double bound,
                               double *depth)
{
    *depth = 0;
    if (!mesh->cross.records) return nullptr;
    TouchPickRule rule = {};
    rule.px = px;
    rule.py = py;
    rule.facing = kTouchFacingViewer;
    rule.facingEps = kTouchFacingEps;
    rule.Z = frame->Z;
    rule.bounded = true;
    rule.bound = bound;
    int ix0, iy0, ix1, iy1;
    const int *items = nullptr;
    int count = 0;
    if (mesh->polygonGridMade) {
        if (!screenGridCells(&mesh->polygonGrid, px, py, px, py, &ix0, &iy0, &ix1, &iy1)) return nullptr;
        screenGridCell(&mesh->polygonGrid, ix0, iy0, &items, &count);
    }
    // Without the grid, or without memory for the cell's chain, the whole
    // list is walked, with the same answer.
    if (!mesh->polygonGridMade || !reserveGridCandidates(mesh, count))
        return static_cast<DragPolygon *>(
            pickNearestPolygon(mesh->polygonList, &kDragPolygonListAccess, &rule, mesh->cross.records, depth));
    // The cell's polygons in list order, chained for the pick.
    GridCandidate *chain = mesh->gridCandidates;
    for (int k = 0; k < count; ++k)
        chain[k] = {&mesh->polygonArray[mesh->numPolygons - 1 - items[k]], k + 1 < count ? &chain[k + 1] : nullptr};
    const GridCandidate *best = static_cast<const GridCandidate *>(
        pickNearestPolygon(count > 0 ? chain : nullptr, &kCandidateAccess, &rule, mesh->cross.records, depth));
    return best ? best->polygon : nullptr;
}

void insertGrabCandidate(GrabCandidates *list, void *item, double distance, double value)
{
    int at = list->count;
    for (int k = 0; k < list->count; ++k)
        if (list->entry[k].distance > distance) {
            at = k;
            break;
        }
    if (at >= kGrabCandidates) return;
    const int kept = list->count < kGrabCandidates ? list->count : kGrabCandidates - 1;
    for (int k = kept; k > at; --k) list->entry[k] = list->entry[k - 1];
    list->entry[at] = {item, distance, value};
    if (list->count < kGrabCandidates) ++list->count;
}

void collectPointCandidates(const BorderMesh *mesh, const DragFrame *frame, GrabCandidates *list)
{
    list->count = 0;
    const double r = kGrabPixels * frame->pixelSize;
    for (int i = mesh->numPoints - 1; i >= 0; --i) {
        DragPoint *p = &mesh->pointArray[i];
        const double x = p->view[0], y = p->view[1];
        if (fabs(x) > r || fabs(y) > r) continue;
        const double d = sqrt(x * x + y * y);
        if (d > r) continue;
        insertGrabCandidate(list, p, d, p->view[2]);
    }
}

DragPoint *choosePointCandidate(const GrabCandidates *list, const DragPolygon *front)
{
    if (list->count == 0) return nullptr;
    if (!front) return static_cast<DragPoint *>(list->entry[0].item);
    const double hmax = maxDepthOfPolygon(front);
    for (int k = 0; k < list->count; ++k) {
        DragPoint *p = static_cast<DragPoint *>(list->entry[k].item);
        if (isPolygonCorner(front, p) || p->view[2] < hmax) return p;
    }
    return nullptr;
}
