// VRK Add Points: the foreground mesh gathered at the first build of a
// press, the front polygon and the edge pick.
//
// Within one edit every build starts from the mesh as it was when the edit
// began, and the view does not change during a drag. So the first build of
// a press reads the foreground points, edges and (when a front polygon is
// searched) polygons once, and files their screen boxes in the press frame
// into screen grids. Every build then tests, in the host's scan order, only
// the elements the grids offer near the mouse's viewing ray, with exactly
// the arithmetic a scan of the whole mesh would use, so the pick is the
// same.
//
// Why the grids miss nothing: an edge is picked only when a point of it lies
// within the tolerance r of the event's viewing ray (the picks measure
// screen offsets perpendicular to that ray). Projected along the press
// frame's depth axis, that point lies within r of the ray's projection, on
// the part of the ray whose depth lies within r of the mesh's depth range.
// A polygon is hit only when the ray meets its corners' convex hull, whose
// projection lies in the polygon's screen box. The grids offer everything
// whose box comes that close, with a small slack for rounding.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/frame/frame.h"
#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/touch/addpoints/addpoints.h"

namespace addpoints_tool {

namespace {

using vec::dot3;

// Records kept beyond the host's counts when the gathered arrays are sized.
constexpr int kGatherMargin = 16;
// An item whose box spans more cells than this is offered to every query.
constexpr int kWideCells = 256;
// Largest number of cells along one side of a grid.
constexpr int kMaxCellsPerSide = 4096;
// Relative slack of the grid queries, for the rounding of view coordinates.
constexpr double kCullSlack = 1e-7;
// When the ray's depth component in the press frame is below this, the
// query cannot bound the ray and offers everything.
constexpr double kMinRayDepth = 1e-6;

// ---------------------------------------------------------------------------
// Growable arrays of the gathered mesh
// ---------------------------------------------------------------------------

// Makes room for needed elements, keeping those held; false when memory
// runs out (array and capacity unchanged).
template <typename T>
bool growTo(T *&array, int &capacity, int needed)
{
    if (needed <= capacity) return true;
    const long grown = grownCapacity(capacity, needed, kRecordIntLimit);
    T *fresh = static_cast<T *>(realloc(array, sizeof(T) * (size_t)grown));
    if (!fresh) return false;
    array = fresh;
    capacity = (int)grown;
    return true;
}

// Index of a gathered point, read from word 0 of its user data; -1 when the
// block holds no index of this press (the point was not gathered).
int gatheredIndex(const PressMesh *m, VhPointID id, const void *userData)
{
    if (!userData) return -1;
    uint32_t index;
    memcpy(&index, userData, sizeof index);
    if (index >= (uint32_t)m->numPoints || m->pointIds[index] != id) return -1;
    return (int)index;
}

// ---------------------------------------------------------------------------
// Gathering
// ---------------------------------------------------------------------------

struct Gather {
    AddPointsToolState *st;
    PressMesh *m;
    VhPointID *scratch; // one polygon's corner ids
    int scratchCapacity;
    // Ids of the added-point list, sorted, and whether each was seen.
    VhPointID *pending;
    unsigned char *pendingSeen;
    int numPending;
    bool failed;
};

bool lessId(VhPointID a, VhPointID b) { return (uintptr_t)a < (uintptr_t)b; }

int findPending(const Gather *g, VhPointID id)
{
    VhPointID *end = g->pending + g->numPending;
    VhPointID *at = std::lower_bound(g->pending, end, id, lessId);
    return at != end && *at == id ? (int)(at - g->pending) : -1;
}

int gatherPoint(void *data, const VhPointInfo *info)
{
    Gather *g = static_cast<Gather *>(data);
    PressMesh *m = g->m;
    if (g->numPending) {
        const int k = findPending(g, info->id);
        if (k >= 0) g->pendingSeen[k] = 1;
    }
    if (g->failed || !info->userData) return 0;
    const int n = m->numPoints + 1;
    if (!growTo(m->pointIds, m->idCapacity, n) || !growTo(m->pointPos, m->posCapacity, n)) {
        g->failed = true;
        return 0;
    }
    const uint32_t index = (uint32_t)m->numPoints++;
    m->pointIds[index] = info->id;
    vec::copy3(info->position, m->pointPos[index]);
    memcpy(info->userData, &index, sizeof index);
    return 0;
}

int gatherEdge(void *data, const VhEdgeInfo *info)
{
    Gather *g = static_cast<Gather *>(data);
    if (g->failed) return 0;
    PressMesh *m = g->m;
    VhMeshEditOp *edit = g->st->edit;
    const VhEdgeID id = info->id;
    const VhPointID p1 = info->p1, p2 = info->p2;
    const int a = gatheredIndex(m, p1, pointUserDataOf(edit, p1));
    const int b = gatheredIndex(m, p2, pointUserDataOf(edit, p2));
    if (a < 0 || b < 0) return 0; // an end outside the gathered points: never picked
    const int n = m->numEdges + 1;
    if (!growTo(m->edgeIds, m->edgeIdCapacity, n) || !growTo(m->edgeEnds, m->edgeEndCapacity, n)) {
        g->failed = true;
        return 0;
    }
    m->edgeIds[m->numEdges] = id;
    m->edgeEnds[m->numEdges][0] = (uint32_t)a;
    m->edgeEnds[m->numEdges][1] = (uint32_t)b;
    ++m->numEdges;
    return 0;
}

bool isFrontCandidate(const VhPolygonInfo *info)
{
    return (info->type == VH_POLY_FACE || info->type == VH_POLY_PTCH || info->type == VH_POLY_SUBD) &&
           info->numPoints > 2;
}

int gatherPolygon(void *data, const VhPolygonInfo *info)
{
    Gather *g = static_cast<Gather *>(data);
    if (g->failed || !isFrontCandidate(info)) return 0;
    PressMesh *m = g->m;
    VhMeshEditOp *edit = g->st->edit;
    const int n = info->numPoints;
    const VhPolygonID id = info->id;
    const uint32_t first = m->cornerStart[m->numPolygons];
    if (!growTo(g->scratch, g->scratchCapacity, n) || !growTo(m->corners, m->cornerCapacity, (int)first + n) ||
        !growTo(m->polygonIds, m->polygonIdCapacity, m->numPolygons + 1) ||
        !growTo(m->cornerStart, m->startCapacity, m->numPolygons + 2)) {
        g->failed = true;
        return 0;
    }
    // The corner ids are copied before any other host call.
    memcpy(g->scratch, info->points, sizeof(VhPointID) * (size_t)n);
    for (int i = 0; i < n; ++i) {
        const int k = gatheredIndex(m, g->scratch[i], pointUserDataOf(edit, g->scratch[i]));
        if (k < 0) return 0; // a corner outside the gathered points: never hit
        m->corners[first + i] = (uint32_t)k;
    }
    m->polygonIds[m->numPolygons] = id;
    ++m->numPolygons;
    m->cornerStart[m->numPolygons] = first + (uint32_t)n;
    return 0;
}

// ---------------------------------------------------------------------------
// Screen grids
// ---------------------------------------------------------------------------

struct Box {
    double x0, y0, x1, y1;
};

// Cells along a side of length `extent`: 1 up to kMaxCellsPerSide (1 also
// when the extent is not a number).
int sideCells(double extent, double cell)
{
    const double n = floor(extent / cell) + 1;
    if (!(n >= 1)) return 1;
    return n >= kMaxCellsPerSide ? kMaxCellsPerSide : (int)n;
}

int cellOf(double v, double origin, double cell, int n)
{
    const double f = floor((v - origin) / cell);
    if (!(f >= 0)) return 0; // also NaN
    if (f >= n - 1) return n - 1;
    return (int)f;
}

// Makes room for needed elements of a kept array whose contents need not be
// kept; false when memory runs out (array and capacity unchanged).
template <typename T>
bool reserveScratch(T *&array, long &capacity, size_t needed)
{
    if (needed <= (size_t)capacity && array) return true;
    T *fresh = static_cast<T *>(malloc(sizeof(T) * (needed > 0 ? needed : 1)));
    if (!fresh) return false;
    free(array);
    array = fresh;
    capacity = (long)needed;
    return true;
}

// Files numItems boxes (box(i) gives item i's) into a grid over `bounds`,
// in the grid's kept arrays.
template <typename BoxOf>
bool buildGrid(ScreenGrid *g, int numItems, const Box &bounds, BoxOf box)
{
    g->x0 = g->y0 = g->cell = 0;
    g->nx = g->ny = 0;
    g->numWide = 0;
    if (numItems <= 0) return true;
    const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
    const double big = w > h ? w : h;
    double cell = sqrt(w * h / (numItems > 1 ? numItems / 2.0 : 1.0));
    if (!(cell * kMaxCellsPerSide >= big)) cell = big / kMaxCellsPerSide;
    if (!(cell > 0) || !isfinite(cell)) cell = 1.0;
    g->x0 = bounds.x0;
    g->y0 = bounds.y0;
    g->cell = cell;
    g->nx = sideCells(w, cell);
    g->ny = sideCells(h, cell);
    const size_t cells = (size_t)g->nx * (size_t)g->ny;

    if (!reserveScratch(g->start, g->startCapacity, cells + 1) ||
        !reserveScratch(g->cursor, g->cursorCapacity, cells + 1))
        return false;
    memset(g->start, 0, sizeof(uint32_t) * (cells + 1));
    uint32_t *cursor = g->cursor;
    size_t total = 0;
    int numWide = 0;
    for (int i = 0; i < numItems; ++i) {
        const Box b = box(i);
        const int cx0 = cellOf(b.x0, g->x0, cell, g->nx), cx1 = cellOf(b.x1, g->x0, cell, g->nx);
        const int cy0 = cellOf(b.y0, g->y0, cell, g->ny), cy1 = cellOf(b.y1, g->y0, cell, g->ny);
        const long span = (long)(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
        if (span > kWideCells) {
            ++numWide;
            continue;
        }
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) ++g->start[(size_t)cy * g->nx + cx + 1];
        total += (size_t)span;
    }
    for (size_t c = 0; c < cells; ++c) g->start[c + 1] += g->start[c];
    if (!reserveScratch(g->items, g->itemCapacity, total) || !reserveScratch(g->wide, g->wideCapacity, (size_t)numWide))
        return false;
    memcpy(cursor, g->start, sizeof(uint32_t) * (cells + 1));
    for (int i = 0; i < numItems; ++i) {
        const Box b = box(i);
        const int cx0 = cellOf(b.x0, g->x0, cell, g->nx), cx1 = cellOf(b.x1, g->x0, cell, g->nx);
        const int cy0 = cellOf(b.y0, g->y0, cell, g->ny), cy1 = cellOf(b.y1, g->y0, cell, g->ny);
        const long span = (long)(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
        if (span > kWideCells) {
            g->wide[g->numWide++] = (uint32_t)i;
            continue;
        }
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) g->items[cursor[(size_t)cy * g->nx + cx]++] = (uint32_t)i;
    }
    return true;
}

// Distance from p to the segment a-b in the plane.
double segmentDistance(const double p[2], const double a[2], const double b[2])
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const double ex = a[0] + dx * t - p[0], ey = a[1] + dy * t - p[1];
    return sqrt(ex * ex + ey * ey);
}

// Offers, in ascending order in mesh->found, every item of the grid whose
// box comes within `reach` of the current viewing ray (origin o and unit
// direction dir, both in the press frame) between the depths zMin - reach
// and zMax + reach. Answers the count, or -1 when memory runs out.
int queryGrid(PressMesh *m, const ScreenGrid *g, uint32_t *stamps, int numItems, double reach, const double o[3],
              const double dir[3])
{
    if (!growTo(m->found, m->foundCapacity, numItems > 0 ? numItems : 1)) return -1;
    if (numItems <= 0) return 0;
    if (fabs(dir[2]) < kMinRayDepth) {
        for (int i = 0; i < numItems; ++i) m->found[i] = (uint32_t)i;
        return numItems;
    }
    if (++m->stamp == 0) {
        memset(m->edgeStamp, 0, sizeof(uint32_t) * (size_t)m->numEdges);
        memset(m->polygonStamp, 0, sizeof(uint32_t) * (size_t)m->numPolygons);
        m->stamp = 1;
    }
    const double l1 = (m->zMin - reach - o[2]) / dir[2];
    const double l2 = (m->zMax + reach - o[2]) / dir[2];
    const double a[2] = {o[0] + l1 * dir[0], o[1] + l1 * dir[1]};
    const double b[2] = {o[0] + l2 * dir[0], o[1] + l2 * dir[1]};
    int count = 0;
    const int cx0 = cellOf(std::min(a[0], b[0]) - reach, g->x0, g->cell, g->nx);
    const int cx1 = cellOf(std::max(a[0], b[0]) + reach, g->x0, g->cell, g->nx);
    const int cy0 = cellOf(std::min(a[1], b[1]) - reach, g->y0, g->cell, g->ny);
    const int cy1 = cellOf(std::max(a[1], b[1]) + reach, g->y0, g->cell, g->ny);
    const double halfDiagonal = g->cell * 0.7071067811865476;
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const size_t c = (size_t)cy * g->nx + cx;
            if (g->start[c] == g->start[c + 1]) continue;
            // Border cells also hold everything beyond the grid's bounds.
            const bool border = cx == 0 || cy == 0 || cx == g->nx - 1 || cy == g->ny - 1;
            const double centre[2] = {g->x0 + (cx + 0.5) * g->cell, g->y0 + (cy + 0.5) * g->cell};
            if (!border && segmentDistance(centre, a, b) > reach + halfDiagonal) continue;
            for (uint32_t k = g->start[c]; k < g->start[c + 1]; ++k) {
                const uint32_t item = g->items[k];
                if (stamps[item] == m->stamp) continue;
                stamps[item] = m->stamp;
                m->found[count++] = item;
            }
        }
    for (int k = 0; k < g->numWide; ++k) {
        const uint32_t item = g->wide[k];
        if (stamps[item] == m->stamp) continue;
        stamps[item] = m->stamp;
        m->found[count++] = item;
    }
    std::sort(m->found, m->found + count);
    return count;
}

// The current event's ray in the press frame and the query reach for a
// screen tolerance r.
void rayInPressFrame(const AddPointsToolState *st, double r, double o[3], double dir[3], double *reach)
{
    const PressMesh *m = &st->mesh;
    getViewCoords(m->X0, m->Y0, m->Z0, m->origin0, st->click, o);
    dir[0] = dot3(m->X0, st->Z);
    dir[1] = dot3(m->Y0, st->Z);
    dir[2] = dot3(m->Z0, st->Z);
    double scale = fabs(m->zMin) + fabs(m->zMax) + fabs(o[0]) + fabs(o[1]) + fabs(o[2]);
    const ScreenGrid *g = &m->edgeGrid;
    if (g->cell > 0) scale += fabs(g->x0) + fabs(g->y0) + g->cell * (g->nx + g->ny);
    *reach = r + kCullSlack * (r + scale);
}

} // namespace

bool gatherPressMesh(AddPointsToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    PressMesh *m = &st->mesh;
    resetPressMesh(m);

    Gather g = {};
    g.st = st;
    g.m = m;
    for (PendingPoint *p = st->newest; p; p = p->older) ++g.numPending;
    if (g.numPending) {
        g.pending = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)g.numPending));
        g.pendingSeen = static_cast<unsigned char *>(calloc((size_t)g.numPending, 1));
        if (!g.pending || !g.pendingSeen) {
            free(g.pending);
            free(g.pendingSeen);
            return false;
        }
        int k = 0;
        for (PendingPoint *p = st->newest; p; p = p->older) g.pending[k++] = p->id;
        std::sort(g.pending, g.pending + g.numPending, lessId);
    }

    // Sized from the host's count; the arrays still grow if the scan gives more.
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int expected = (numPoints > 0 ? numPoints : 0) + kGatherMargin;
    if (!growTo(m->pointIds, m->idCapacity, expected) || !growTo(m->pointPos, m->posCapacity, expected)) {
        free(g.pending);
        free(g.pendingSeen);
        freePressMesh(m);
        return false;
    }
    edit->pointScan(edit->state, gatherPoint, &g, VH_LAYERS_FG);

    // The newest added points that no longer exist are forgotten.
    while (st->newest) {
        const int k = g.numPending ? findPending(&g, st->newest->id) : -1;
        if (k >= 0 && g.pendingSeen[k]) break;
        dropNewestPendingPoint(st);
    }
    free(g.pending);
    free(g.pendingSeen);
    if (g.failed) {
        freePressMesh(m);
        return false;
    }

    edit->edgeScan(edit->state, gatherEdge, &g, VH_LAYERS_FG);
    if (!g.failed && usesFrontPolygon(st->noDepth, st->viewIndex)) {
        if (growTo(m->cornerStart, m->startCapacity, 1)) {
            m->cornerStart[0] = 0;
            edit->polyScan(edit->state, gatherPolygon, &g, VH_LAYERS_FG);
        } else {
            g.failed = true;
        }
        m->hasPolygons = true;
    }
    free(g.scratch);
    if (g.failed) {
        freePressMesh(m);
        return false;
    }

    // Press frame coordinates, the depth range and the grids.
    vec::copy3(st->X, m->X0);
    vec::copy3(st->Y, m->Y0);
    vec::copy3(st->Z, m->Z0);
    vec::copy3(st->click, m->origin0);
    if (!growTo(m->view, m->viewCapacity, m->numPoints > 0 ? m->numPoints : 1)) {
        freePressMesh(m);
        return false;
    }
    double(*view)[3] = m->view;
    Box bounds = {0, 0, 0, 0};
    m->zMin = m->zMax = 0;
    for (int i = 0; i < m->numPoints; ++i) {
        getViewCoords(m->X0, m->Y0, m->Z0, m->origin0, m->pointPos[i], view[i]);
        if (i == 0) {
            bounds = {view[i][0], view[i][1], view[i][0], view[i][1]};
            m->zMin = m->zMax = view[i][2];
        }
        bounds.x0 = std::min(bounds.x0, view[i][0]);
        bounds.y0 = std::min(bounds.y0, view[i][1]);
        bounds.x1 = std::max(bounds.x1, view[i][0]);
        bounds.y1 = std::max(bounds.y1, view[i][1]);
        m->zMin = std::min(m->zMin, view[i][2]);
        m->zMax = std::max(m->zMax, view[i][2]);
    }
    bool ok = buildGrid(&m->edgeGrid, m->numEdges, bounds, [&](int e) {
        const double *a = view[m->edgeEnds[e][0]], *b = view[m->edgeEnds[e][1]];
        return Box{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    });
    if (ok && m->hasPolygons)
        ok = buildGrid(&m->polygonGrid, m->numPolygons, bounds, [&](int p) {
            Box b = {1e300, 1e300, -1e300, -1e300};
            for (uint32_t k = m->cornerStart[p]; k < m->cornerStart[p + 1]; ++k) {
                const double *v = view[m->corners[k]];
                b.x0 = std::min(b.x0, v[0]);
                b.y0 = std::min(b.y0, v[1]);
                b.x1 = std::max(b.x1, v[0]);
                b.y1 = std::max(b.y1, v[1]);
            }
            return b;
        });
    ok = ok && growTo(m->edgeStamp, m->edgeStampCapacity, m->numEdges > 0 ? m->numEdges : 1) &&
         growTo(m->polygonStamp, m->polygonStampCapacity, m->numPolygons > 0 ? m->numPolygons : 1);
    if (!ok) {
        freePressMesh(m);
        return false;
    }
    memset(m->edgeStamp, 0, sizeof(uint32_t) * (size_t)m->numEdges);
    memset(m->polygonStamp, 0, sizeof(uint32_t) * (size_t)m->numPolygons);
    m->stamp = 0;
    m->ready = true;
    return true;
}

void findFrontPolygon(AddPointsToolState *st)
{
    PressMesh *m = &st->mesh;
    if (!m->ready || !m->hasPolygons) return;
    VhMeshEditOp *edit = st->edit;
    double o[3], dir[3], reach;
    rayInPressFrame(st, 0.0, o, dir, &reach);
    const int count = queryGrid(m, &m->polygonGrid, m->polygonStamp, m->numPolygons, reach, o, dir);
    if (count <= 0) return;
    if (!reserveCrossBuffer(&st->cross, kFrontCrossRecords)) return;
    for (int k = 0; k < count; ++k) {
        const uint32_t p = m->found[k];
        // The corners' view coordinates go where the crossing test reads them.
        for (uint32_t c = m->cornerStart[p]; c < m->cornerStart[p + 1]; ++c) {
            const uint32_t i = m->corners[c];
            unsigned char *data = static_cast<unsigned char *>(pointUserDataOf(edit, m->pointIds[i]));
            if (!data) continue;
            double v[3];
            getViewCoords(st->X, st->Y, st->Z, st->click, m->pointPos[i], v);
            memcpy(data + kViewOffset, v, sizeof v);
        }
        const VhPolygonInfo *info = edit->polyInfo(edit->state, m->polygonIds[p]);
        if (info) considerFrontPolygon(&st->front, &st->cross, edit, info, st->Z, kViewOffset);
    }
    freeCrossBuffer(&st->cross);
}

void pickNearestEdge(AddPointsToolState *st)
{
    PressMesh *m = &st->mesh;
    if (!m->ready) return;
    VhMeshEditOp *edit = st->edit;
    const double r = st->tolerance;
    double o[3], dir[3], reach;
    rayInPressFrame(st, r, o, dir, &reach);
    const int count = queryGrid(m, &m->edgeGrid, m->edgeStamp, m->numEdges, reach, o, dir);
    for (int k = 0; k < count; ++k) {
        const uint32_t e = m->found[k];
        const uint32_t ia = m->edgeEnds[e][0], ib = m->edgeEnds[e][1];
        const double *A = m->pointPos[ia], *B = m->pointPos[ib];
        double a[3], b[3];
        getViewCoords(st->X, st->Y, st->Z, st->click, A, a);
        getViewCoords(st->X, st->Y, st->Z, st->click, B, b);
        if (std::min(a[0], b[0]) > r || std::min(a[1], b[1]) > r || std::max(a[0], b[0]) < -r ||
            std::max(a[1], b[1]) < -r)
            continue;
        double d[2];
        const double L = vect2D(a, b, d);
        const double s = d[0] * -a[0] + d[1] * -a[1];
        if (!(s > 0 && s < L)) continue;
        const double h = fabs(d[0] * a[1] - d[1] * a[0]);
        if (h > r) continue;
        if (st->bestEdge && h > st->bestDist) continue;
        const double t = s / L;
        double q[3];
        for (int c = 0; c < 3; ++c) q[c] = A[c] + (B[c] - A[c]) * t;
        if (dist3D(q, A) < kEndMargin || dist3D(q, B) < kEndMargin) continue;
        if (st->front.polygon && !isFrontPolygonEdge(edit, &st->front, m->pointIds[ia], m->pointIds[ib])) {
            const double depth[3] = {q[0] - st->click[0], q[1] - st->click[1], q[2] - st->click[2]};
            if (!passesFrontDepth(&st->front, dot3(st->Z, depth))) continue;
        }
        st->bestEdge = m->edgeIds[e];
        st->bestA = m->pointIds[ia];
        st->bestB = m->pointIds[ib];
        st->bestDist = h;
        st->bestT = t;
    }
}

} // namespace addpoints_tool
