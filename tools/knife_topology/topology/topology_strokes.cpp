// VRK Topology: laying strokes onto the visible background surface (see
// topology_strokes.h).
#include "tools/knife_topology/topology/topology_strokes.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "core/geom/vec3.h"
#include "core/touch/touch_pick.h"

namespace topology_tool {

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

// Cells are about this many times the side of a mean polygon's box, so a
// polygon lies in one to four cells and a cell lists a few polygons.
constexpr double kGridCellScale = 2.0;
// A grid side holds at most this many cells.
constexpr int kGridMaxSide = 4096;
// A polygon whose bounding box covers more cells than this is listed once,
// as a candidate of every query, instead of in each cell.
constexpr int kGridMaxCellsPerPolygon = 64;
// Bounding boxes and queries are grown by this fraction of the largest
// coordinate magnitude and extent of the grid (rounding of the projections).
constexpr double kGridMarginRatio = 1e-9;
constexpr double kGridMarginFloor = 1e-12;
// One step makes at most this many parts per piece it starts with (and this
// many more), whatever rounding does to the depth lines of nearly touching
// pieces; the walks stop there.
constexpr int kPartsPerPiece = 64;
constexpr int kPartsExtra = 1024;

// ---------------------------------------------------------------------------
// The background copy
// ---------------------------------------------------------------------------

// The copy's point index of each background point id. While the scanned ids
// rise by one fixed step (a host that hands out ids from one array), the
// index of an id is computed from the first id and the step; when a scanned
// id breaks that run, the ids seen so far are written out and every id is
// hashed (open addressing over a power-of-two table).
struct PointIndex {
    uintptr_t first = 0;      // the run: point k has id first + k * step
    uintptr_t step = 0;       // 0 while fewer than two points are in the run
    int stepShift = -1;       // log2 of step when it is a power of two, else -1
    bool inRun = true;        // false: ids and the table answer
    VhPointID *ids = nullptr; // the points' ids in copy order (out of the run only)
    int idCapacity = 0;
    VhPointID *keys = nullptr; // null marks an empty slot
    int *values = nullptr;
    size_t mask = 0;
    ~PointIndex()
    {
        free(ids);
        free(keys);
        free(values);
    }
};

size_t pointSlot(VhPointID id, size_t mask)
{
    uint64_t h = (uint64_t)(uintptr_t)id;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return (size_t)h & mask;
}

struct CacheScan {
    BackgroundCache *cache;
    VhMeshEditOp *edit;
    bool failed;
    PointIndex index;
};

// Records the id of point number count (the points before it are recorded
// already). False when memory runs out.
bool recordPointId(PointIndex *index, int count, VhPointID id)
{
    const uintptr_t at = (uintptr_t)id;
    if (index->inRun) {
        if (count == 0) {
            index->first = at;
            return true;
        }
        const uintptr_t last = index->first + (uintptr_t)(count - 1) * index->step;
        if (at > last && (count == 1 || at - last == index->step)) {
            if (count == 1) {
                index->step = at - last;
                if ((index->step & (index->step - 1)) == 0)
                    for (index->stepShift = 0; ((uintptr_t)1 << index->stepShift) != index->step;) ++index->stepShift;
            }
            return true;
        }
        // The run breaks: its ids are written out and hashed from here on.
        if (!growArray(index->ids, index->idCapacity, count + 1)) return false;
        for (int k = 0; k < count; ++k) index->ids[k] = (VhPointID)(index->first + (uintptr_t)k * index->step);
        index->inRun = false;
    }
    if (!growArray(index->ids, index->idCapacity, count + 1)) return false;
    index->ids[count] = id;
    return true;
}

// Fast point scan: the point's id and position.
int collectPoint(void *data, VhPointID id)
{
    CacheScan *scan = static_cast<CacheScan *>(data);
    BackgroundCache *c = scan->cache;
    double pos[3];
    if (!id || !scan->edit->pointPos(scan->edit->state, id, pos)) return 0;
    if (!growArray(c->points, c->pointCapacity, c->numPoints + 1) || !recordPointId(&scan->index, c->numPoints, id)) {
        scan->failed = true;
        return 1;
    }
    copy3(pos, c->points[c->numPoints++]);
    return 0;
}

// The table of every collected point by its id, when the ids do not form a
// run; false when memory runs out.
bool indexPoints(CacheScan *scan)
{
    PointIndex &index = scan->index;
    if (index.inRun) return true;
    size_t size = 16;
    while (size < (size_t)scan->cache->numPoints * 2) size *= 2;
    index.mask = size - 1;
    index.keys = static_cast<VhPointID *>(calloc(size, sizeof(VhPointID)));
    index.values = static_cast<int *>(malloc(sizeof(int) * size));
    if (!index.keys || !index.values) return false;
    for (int i = 0; i < scan->cache->numPoints; ++i) {
        size_t slot = pointSlot(index.ids[i], index.mask);
        while (index.keys[slot] && index.keys[slot] != index.ids[i]) slot = (slot + 1) & index.mask;
        index.keys[slot] = index.ids[i];
        index.values[slot] = i;
    }
    return true;
}

// The copy's index of a point among count collected points, -1 for a point
// the point scan did not see.
int indexOfPoint(const PointIndex &index, int count, VhPointID id)
{
    if (index.inRun) {
        const uintptr_t at = (uintptr_t)id;
        if (count == 0 || at < index.first) return -1;
        if (count == 1 || index.step == 0) return at == index.first ? 0 : -1;
        const uintptr_t offset = at - index.first;
        const uintptr_t k = index.stepShift >= 0 ? offset >> index.stepShift : offset / index.step;
        if (k >= (uintptr_t)count || k * index.step != offset) return -1;
        return (int)k;
    }
    for (size_t slot = pointSlot(id, index.mask); index.keys[slot]; slot = (slot + 1) & index.mask)
        if (index.keys[slot] == id) return index.values[slot];
    return -1;
}

bool isSketchType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// Fast polygon scan: a usable polygon's corners (as point indices of the
// copy) and unit normal.
int collectPolygon(void *data, VhPolygonID id)
{
    CacheScan *scan = static_cast<CacheScan *>(data);
    BackgroundCache *c = scan->cache;
    VhMeshEditOp *edit = scan->edit;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, id);
    if (!info || !isSketchType(info->type) || info->numPoints < 3) return 0;
    const int n = info->numPoints;
    if (!growArray(c->corners, c->cornerCapacity, c->numCorners + n) ||
        !growArray(c->polygons, c->polygonCapacity, c->numPolygons + 1)) {
        scan->failed = true;
        return 1;
    }
    for (int k = 0; k < n; ++k) {
        const int index = indexOfPoint(scan->index, c->numPoints, info->points[k]);
        // A corner the point scan did not see: the polygon is not usable.
        if (index < 0) return 0;
        c->corners[c->numCorners + k] = index;
    }
    double normal[3];
    if (!edit->polyNormal(edit->state, id, normal)) return 0;
    normalize3D(normal);
    BgPolygon &poly = c->polygons[c->numPolygons++];
    poly.id = id;
    poly.firstCorner = c->numCorners;
    poly.numCorners = n;
    copy3(normal, poly.normal);
    c->numCorners += n;
    if (n > c->largestCorners) c->largestCorners = n;
    return 0;
}

void freeScreenGrid(ScreenGrid *g)
{
    free(g->cellStart);
    free(g->cellItems);
    free(g->wide);
    free(g->stamp);
    free(g->candidates);
    memset(g, 0, sizeof *g);
}

// ---------------------------------------------------------------------------
// The screen grid
// ---------------------------------------------------------------------------

// Cell index of a coordinate, clamped to [0, n - 1].
int cellOf(double value, double lo, double cell, int n)
{
    const double f = (value - lo) / cell;
    if (!(f >= 0)) return 0;
    if (f >= n) return n - 1;
    return (int)f;
}

// Cells along a side of length d: 1 to kGridMaxSide (1 also when d is not
// a number).
int sideCells(double d, double cell)
{
    const double n = d / cell + 1;
    if (!(n >= 1)) return 1;
    return n >= kGridMaxSide ? kGridMaxSide : (int)n;
}

bool facesAlong(const BgPolygon &poly, const double Z[3]) { return !(dot3(poly.normal, Z) > -kFacingEps); }

// The cells of one polygon's box, kept between the counting and the filling
// pass of a grid build: 8 bytes a polygon (grid sides are below 65535).
struct CellSpan {
    uint16_t u0, v0, u1, v1; // u0 == kSpanNotListed: the polygon is in no cell
};
constexpr uint16_t kSpanNotListed = 0xFFFF;
constexpr uint16_t kSpanWide = 0xFFFE; // in v0 with u0 == kSpanNotListed: a wide polygon
static_assert(kGridMaxSide < kSpanWide, "cell indices must stay below the span marks");

// The cell spans of a grid build, freed with it.
struct GridScratch {
    CellSpan *spans = nullptr; // per polygon of the cache
    ~GridScratch() { free(spans); }
};

// The polygon's bounding box on the plane (U, V): low u, low v, high u, high
// v.
void projectedBox(const BackgroundCache *cache, const ScreenGrid *g, const BgPolygon &poly, double box[4])
{
    for (int k = 0; k < poly.numCorners; ++k) {
        const double *point = cache->points[cache->corners[poly.firstCorner + k]];
        const double p[2] = {dot3(point, g->U), dot3(point, g->V)};
        if (k == 0 || p[0] < box[0]) box[0] = p[0];
        if (k == 0 || p[1] < box[1]) box[1] = p[1];
        if (k == 0 || p[0] > box[2]) box[2] = p[0];
        if (k == 0 || p[1] > box[3]) box[3] = p[1];
    }
}

struct CellRange {
    int u0, u1, v0, v1;
    long long cells() const { return (long long)(u1 - u0 + 1) * (v1 - v0 + 1); }
};

CellRange cellRange(const ScreenGrid *g, const double lo[2], const double hi[2])
{
    return {cellOf(lo[0] - g->margin, g->lo[0], g->cell, g->nu), cellOf(hi[0] + g->margin, g->lo[0], g->cell, g->nu),
            cellOf(lo[1] - g->margin, g->lo[1], g->cell, g->nv), cellOf(hi[1] + g->margin, g->lo[1], g->cell, g->nv)};
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

// The 3-D point of a piece at chord parameter p.
void pointOnChord(const CrossEdge *e, double p, double out[3])
{
    for (int k = 0; k < 3; ++k) out[k] = e->chordStart[k] + (e->chordEnd[k] - e->chordStart[k]) * p;
}

double lengthInDepthPlane(double x0, double z0, double x1, double z1)
{
    const double dx = x1 - x0, dz = z1 - z0;
    return sqrt(dx * dx + dz * dz);
}

// Appends the part of `from` between (x0, z0, p0) and (x1, z1, p1), keeping
// its polygon, slope, normal and chord. False when memory runs out.
bool appendPart(TopologyToolState *st, const CrossEdge *from, double x0, double z0, double p0, double x1, double z1,
                double p1)
{
    CrossEdge *e = add1NewCrossEdge(st);
    if (!e) return false;
    e->polygon = from->polygon;
    e->x0 = x0;
    e->x1 = x1;
    e->z0 = z0;
    e->z1 = z1;
    e->slope = from->slope;
    e->zMin = z0 < z1 ? z0 : z1;
    e->zMax = z0 < z1 ? z1 : z0;
    e->nx = from->nx;
    e->nz = from->nz;
    e->p0 = p0;
    e->p1 = p1;
    copy3(from->chordStart, e->chordStart);
    copy3(from->chordEnd, e->chordEnd);
    e->alongSide = from->alongSide;
    return true;
}

// Depth and chord parameter of a piece at x.
void interpolateAt(const CrossEdge *e, double x, double *z, double *p)
{
    const double f = (x - e->x0) / (e->x1 - e->x0);
    *z = e->z0 + (e->z1 - e->z0) * f;
    *p = e->p0 + (e->p1 - e->p0) * f;
}

// Appends the two parts of e on either side of x, each when it is longer than
// kSameSpot in the (x, depth) plane.
void appendPartsAround(TopologyToolState *st, const CrossEdge *e, double x)
{
    double z, p;
    interpolateAt(e, x, &z, &p);
    if (lengthInDepthPlane(e->x0, e->z0, x, z) > kSameSpot) appendPart(st, e, e->x0, e->z0, e->p0, x, z, p);
    if (lengthInDepthPlane(x, z, e->x1, e->z1) > kSameSpot) appendPart(st, e, x, z, p, e->x1, e->z1, e->p1);
}

int countPieces(const TopologyToolState *st)
{
    int n = 0;
    for (const CrossEdge *e = st->firstEdge; e; e = e->next) ++n;
    return n;
}

// True when O hides (part of) S.
bool occludes(const CrossEdge *o, const CrossEdge *s)
{
    if (o == s || !(o->x1 > s->x0 && o->x0 < s->x1) || !(o->zMin < s->zMax)) return false;
    if (s->zMin >= o->zMax) return true;
    const bool oInFront = (o->x0 - s->x0) * s->nx + (o->z0 - s->z0) * s->nz > -kSameSpot &&
                          (o->x1 - s->x0) * s->nx + (o->z1 - s->z0) * s->nz > -kSameSpot;
    if (oInFront) return true;
    return (s->x0 - o->x0) * o->nx + (s->z0 - o->z0) * o->nz < kSameSpot &&
           (s->x1 - o->x0) * o->nx + (s->z1 - o->z0) * o->nz < kSameSpot;
}

// ---------------------------------------------------------------------------
// Cross-section of one polygon with the segment's plane
// ---------------------------------------------------------------------------

const double *cachedCornerView(const void *view, int i) { return static_cast<const double(*)[3]>(view)[i]; }

// Coordinates of the polygon's corners in the frame (X, Y, Z, o) into c->view.
void viewCoordsOf(BackgroundCache *c, const BgPolygon &poly, const double X[3], const double Y[3], const double Z[3],
                  const double o[3])
{
    for (int k = 0; k < poly.numCorners; ++k)
        getViewCoords(X, Y, Z, o, c->points[c->corners[poly.firstCorner + k]], c->view[k]);
}

// Owner of a stroke along a shared side. A corner exactly on the segment's
// line (y = 0) counts as lying above it: the outline crosses the line
// wherever it passes between a corner below it and a corner on or above it,
// and at a corner on the line the crossing is that corner itself. So a side
// lying on the line is crossed at both its ends by the polygon below it (on
// the stroke's right on the screen), which lays the stroke along it, and
// not at all by the polygon above it; an outline passing through the line
// at a corner crosses it once, there; one touching the line at a corner
// from above does not cross it, and one touching it from below crosses it
// twice at the corner (a piece of no length, or two pieces meeting there).
bool liesBelowSegmentLine(const double *view) { return view[1] < 0; }

// Appends the polygon's pieces: its outline's crossings with the plane y = 0
// of the segment frame, paired in x order, each pair clipped to 0..length.
// False when memory runs out.
bool getCrossEdgeWithSeg(TopologyToolState *st, int index, double length)
{
    BackgroundCache *c = &st->background;
    const BgPolygon &poly = c->polygons[index];
    if (dot3(poly.normal, st->Z) > -kFacingEps) return true;
    const int n = poly.numCorners;
    viewCoordsOf(c, poly, st->X, st->Y, st->Z, st->origin);
    double(*v)[3] = c->view;
    double minX = v[0][0], maxX = v[0][0], minY = v[0][1], maxY = v[0][1];
    for (int k = 1; k < n; ++k) {
        minX = std::min(minX, v[k][0]);
        maxX = std::max(maxX, v[k][0]);
        minY = std::min(minY, v[k][1]);
        maxY = std::max(maxY, v[k][1]);
    }
    if (minY >= 0 || maxY < 0 || minX >= length || maxX <= 0) return true;

    XCrossRecord *cross = c->cross;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int ia = (i + n - 1) % n;
        const double *a = v[ia], *b = v[i];
        if (liesBelowSegmentLine(a) == liesBelowSegmentLine(b)) continue;
        if (b[1] == 0) {
            // Up onto a corner on the line: the corner, from its own side.
            cross[count].x = b[0];
            cross[count].f[0].d = b[2];
            cross[count].f[1].i = i;
            cross[count].f[2].d = 0;
        } else {
            const double t = -a[1] / (b[1] - a[1]);
            cross[count].x = a[0] + (b[0] - a[0]) * t;
            cross[count].f[0].d = a[2] + (b[2] - a[2]) * t;
            cross[count].f[1].i = ia;
            cross[count].f[2].d = t;
        }
        ++count;
    }
    if (count == 0 || (count & 1)) return true;
    if (count == 2) {
        if (cross[0].x > cross[1].x) std::swap(cross[0], cross[1]);
    } else {
        sortXCrossList(cross, 0, count - 1);
    }

    for (int k = 0; k + 1 < count; k += 2) {
        const XCrossRecord &E = cross[k], &F = cross[k + 1];
        const double width = F.x - E.x;
        if (!(width > kGeomZero && E.x < length && F.x > 0)) continue;
        CrossEdge *e = add1NewCrossEdge(st);
        if (!e) return false;
        e->polygon = poly.id;
        if (E.x < 0) {
            e->p0 = -E.x / width;
            e->x0 = 0;
        } else {
            e->p0 = 0;
            e->x0 = E.x;
        }
        if (F.x > length) {
            e->p1 = 1 - (F.x - length) / width;
            e->x1 = length;
        } else {
            e->p1 = 1;
            e->x1 = F.x;
        }
        e->z0 = E.f[0].d + (F.f[0].d - E.f[0].d) * e->p0;
        e->z1 = E.f[0].d + (F.f[0].d - E.f[0].d) * e->p1;
        e->slope = (e->z1 - e->z0) / (e->x1 - e->x0);
        e->zMin = std::min(e->z0, e->z1);
        e->zMax = std::max(e->z0, e->z1);
        // Both ends at corners, one after the other: the piece is a side.
        const int cornerE = (int)E.f[1].i, cornerF = (int)F.f[1].i;
        e->alongSide = E.f[2].d == 0 && F.f[2].d == 0 && ((cornerE + 1) % n == cornerF || (cornerF + 1) % n == cornerE);
        const XCrossRecord *ends[2] = {&E, &F};
        double *chords[2] = {e->chordStart, e->chordEnd};
        for (int m = 0; m < 2; ++m) {
            const int corner = (int)ends[m]->f[1].i;
            const double *p = c->points[c->corners[poly.firstCorner + corner]];
            const double *q = c->points[c->corners[poly.firstCorner + (corner + 1) % n]];
            const double t = ends[m]->f[2].d;
            for (int j = 0; j < 3; ++j) chords[m][j] = p[j] + (q[j] - p[j]) * t;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The background copy and its grid
// ---------------------------------------------------------------------------

void freeBackgroundCache(BackgroundCache *cache)
{
    free(cache->points);
    free(cache->polygons);
    free(cache->corners);
    free(cache->cross);
    free(cache->view);
    freeScreenGrid(&cache->grid);
    memset(cache, 0, sizeof *cache);
}

bool buildBackgroundCache(BackgroundCache *cache, VhMeshEditOp *edit)
{
    freeBackgroundCache(cache);
    CacheScan scan = {cache, edit, false, {}};
    // Room for what the scans will give, so the arrays are not moved while
    // they grow (a corner count of four a polygon is a guess; more grows).
    const int points = edit->pointCount(edit->state, VH_LAYERS_BG, 0);
    const int polygons = edit->polyCount(edit->state, VH_LAYERS_BG, 0);
    if (points > 0 && polygons > 0 && polygons <= kRecordIntLimit / 4 &&
        (!growArray(cache->points, cache->pointCapacity, points) ||
         !growArray(cache->polygons, cache->polygonCapacity, polygons) ||
         !growArray(cache->corners, cache->cornerCapacity, polygons * 4))) {
        freeBackgroundCache(cache);
        return false;
    }
    edit->fastPointScan(edit->state, collectPoint, &scan, VH_LAYERS_BG, 0);
    scan.failed = scan.failed || !indexPoints(&scan);
    if (!scan.failed) edit->fastPolyScan(edit->state, collectPolygon, &scan, VH_LAYERS_BG, 0);
    if (!scan.failed) {
        cache->cross = static_cast<XCrossRecord *>(
            malloc(sizeof(XCrossRecord) * (size_t)(cache->largestCorners + kCrossBufferMargin)));
        cache->view = static_cast<double(*)[3]>(malloc(sizeof(double[3]) * (size_t)(cache->largestCorners + 1)));
        scan.failed = !cache->cross || !cache->view;
    }
    if (scan.failed) {
        freeBackgroundCache(cache);
        return false;
    }
    cache->valid = 1;
    return true;
}

bool ensureScreenGrid(BackgroundCache *cache, const double Z[3])
{
    ScreenGrid *g = &cache->grid;
    if (g->valid && memcmp(g->Z, Z, sizeof g->Z) == 0) return true;
    freeScreenGrid(g);
    copy3(Z, g->Z);
    // Plane axes: U across the axis Z leans on least.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (fabs(Z[k]) < fabs(Z[axis])) axis = k;
    double e[3] = {0, 0, 0};
    e[axis] = 1;
    norm3D(Z, e, g->U);
    cross3(Z, g->U, g->V);

    g->stamp = static_cast<unsigned *>(calloc((size_t)cache->numPolygons + 1, sizeof(unsigned)));
    if (!g->stamp) {
        freeScreenGrid(g);
        return false;
    }
    g->numStamps = cache->numPolygons;

    // The projected bounding box of every polygon facing along Z, and their
    // extent. The boxes are made again by the counting pass rather than
    // kept: 32 bytes a polygon of fresh memory cost more than the corners'
    // projections.
    int front = 0;
    double lo[2] = {0, 0}, hi[2] = {0, 0}, largest = 0;
    for (int i = 0; i < cache->numPolygons; ++i) {
        const BgPolygon &poly = cache->polygons[i];
        if (!facesAlong(poly, Z)) continue;
        double box[4];
        projectedBox(cache, g, poly, box);
        for (int k = 0; k < 2; ++k) {
            if (front == 0 || box[k] < lo[k]) lo[k] = box[k];
            if (front == 0 || box[k + 2] > hi[k]) hi[k] = box[k + 2];
        }
        ++front;
    }
    if (front == 0) {
        g->valid = 1;
        return true;
    }
    for (int k = 0; k < 2; ++k) largest = std::max(largest, std::max(fabs(lo[k]), fabs(hi[k])));
    const double du = hi[0] - lo[0], dv = hi[1] - lo[1], extent = std::max(du, dv);
    double cell = kGridCellScale * sqrt(du * dv / front);
    cell = std::max(cell, extent / front);
    cell = std::max(cell, extent / (kGridMaxSide - 1));
    if (!(cell > 0) || !std::isfinite(cell)) cell = 1;
    g->cell = cell;
    g->lo[0] = lo[0];
    g->lo[1] = lo[1];
    g->margin = kGridMarginRatio * (largest + extent) + kGridMarginFloor;
    g->nu = sideCells(du, cell);
    g->nv = sideCells(dv, cell);
    const int numCells = g->nu * g->nv;

    // Count per cell, turn the counts into the ends of the cells, then fill
    // backwards from the ends so each cell lists its polygons in ascending
    // order and its entry ends up at its start.
    GridScratch scratch;
    scratch.spans = static_cast<CellSpan *>(malloc(sizeof(CellSpan) * (size_t)(cache->numPolygons + 1)));
    g->cellStart = static_cast<int *>(calloc((size_t)numCells + 1, sizeof(int)));
    if (!scratch.spans || !g->cellStart) {
        freeScreenGrid(g);
        return false;
    }
    long long items = 0;
    int wide = 0;
    for (int i = 0; i < cache->numPolygons; ++i) {
        const BgPolygon &poly = cache->polygons[i];
        CellSpan &span = scratch.spans[i];
        span.u0 = kSpanNotListed;
        span.v0 = 0;
        if (!facesAlong(poly, Z)) continue;
        double box[4];
        projectedBox(cache, g, poly, box);
        const CellRange r = cellRange(g, box, box + 2);
        if (r.cells() > kGridMaxCellsPerPolygon) {
            span.v0 = kSpanWide;
            ++wide;
            continue;
        }
        span = {(uint16_t)r.u0, (uint16_t)r.v0, (uint16_t)r.u1, (uint16_t)r.v1};
        for (int v = r.v0; v <= r.v1; ++v)
            for (int u = r.u0; u <= r.u1; ++u) ++g->cellStart[v * g->nu + u];
        items += r.cells();
    }
    if (items > 0x7FFFFFFF) {
        freeScreenGrid(g);
        return false;
    }
    for (int k = 1; k < numCells; ++k) g->cellStart[k] += g->cellStart[k - 1];
    g->cellStart[numCells] = (int)items;
    g->cellItems = static_cast<int *>(malloc(sizeof(int) * (size_t)(items > 0 ? items : 1)));
    g->wide = static_cast<int *>(malloc(sizeof(int) * (size_t)(wide > 0 ? wide : 1)));
    if (!g->cellItems || !g->wide) {
        freeScreenGrid(g);
        return false;
    }
    g->numWide = wide;
    for (int i = cache->numPolygons - 1; i >= 0; --i) {
        const CellSpan &span = scratch.spans[i];
        if (span.u0 == kSpanNotListed) {
            if (span.v0 == kSpanWide) g->wide[--wide] = i;
            continue;
        }
        for (int v = span.v0; v <= span.v1; ++v)
            for (int u = span.u0; u <= span.u1; ++u) g->cellItems[--g->cellStart[v * g->nu + u]] = i;
    }
    g->valid = 1;
    return true;
}

bool gatherGridCandidates(ScreenGrid *g, const double a[3], const double b[3])
{
    g->numCandidates = 0;
    if (++g->query == 0) {
        // The counter wrapped: no stamp may look current.
        memset(g->stamp, 0, sizeof(unsigned) * (size_t)g->numStamps);
        g->query = 1;
    }
    if (!growArray(g->candidates, g->candidateCapacity, g->numWide)) return false;
    for (int k = 0; k < g->numWide; ++k) {
        g->candidates[g->numCandidates++] = g->wide[k];
        g->stamp[g->wide[k]] = g->query;
    }
    if (g->nu == 0 || g->nv == 0) return true;

    const double au = dot3(a, g->U), av = dot3(a, g->V), bu = dot3(b, g->U), bv = dot3(b, g->V);
    const double dv = bv - av;
    const int v0 = cellOf(std::min(av, bv) - g->margin, g->lo[1], g->cell, g->nv);
    const int v1 = cellOf(std::max(av, bv) + g->margin, g->lo[1], g->cell, g->nv);
    for (int row = v0; row <= v1; ++row) {
        // The part of the segment within the row (edge rows reach out to infinity).
        double ulo = std::min(au, bu), uhi = std::max(au, bu);
        if (dv != 0) {
            const double band0 = row == 0 ? -HUGE_VAL : g->lo[1] + row * g->cell - g->margin;
            const double band1 = row == g->nv - 1 ? HUGE_VAL : g->lo[1] + (row + 1) * g->cell + g->margin;
            double t0 = (band0 - av) / dv, t1 = (band1 - av) / dv;
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            if (t0 > t1) continue;
            const double ua = au + (bu - au) * t0, ub = au + (bu - au) * t1;
            ulo = std::min(ua, ub);
            uhi = std::max(ua, ub);
        }
        const int u0 = cellOf(ulo - g->margin, g->lo[0], g->cell, g->nu);
        const int u1 = cellOf(uhi + g->margin, g->lo[0], g->cell, g->nu);
        for (int u = u0; u <= u1; ++u) {
            const int cell = row * g->nu + u;
            for (int k = g->cellStart[cell]; k < g->cellStart[cell + 1]; ++k) {
                const int i = g->cellItems[k];
                if (g->stamp[i] == g->query) continue;
                if (!growArray(g->candidates, g->candidateCapacity, g->numCandidates + 1)) return false;
                g->stamp[i] = g->query;
                g->candidates[g->numCandidates++] = i;
            }
        }
    }
    std::sort(g->candidates, g->candidates + g->numCandidates);
    return true;
}

// ---------------------------------------------------------------------------
// Build steps
// ---------------------------------------------------------------------------

void snapStrokeStart(TopologyToolState *st, VhMeshEditOp *edit)
{
    BackgroundCache *c = &st->background;
    st->pickedPolygon = nullptr;
    st->pickedDepth = 0;
    if (c->valid || buildBackgroundCache(c, edit)) {
        copy3(st->handle, st->origin);
        // The stroke's segments use the grid along the stroke direction; when
        // the pick looks the same way only the polygons listed near the press
        // can be hit, otherwise every usable polygon is tried.
        const bool byGrid = ensureScreenGrid(c, st->strokeDir) && memcmp(c->grid.Z, st->Z, sizeof st->Z) == 0 &&
                            gatherGridCandidates(&c->grid, st->origin, st->origin);
        const int count = byGrid ? c->grid.numCandidates : c->numPolygons;
        int best = -1;
        double bestDepth = kPickDepthBound;
        for (int k = 0; k < count; ++k) {
            const int i = byGrid ? c->grid.candidates[k] : k;
            const BgPolygon &poly = c->polygons[i];
            viewCoordsOf(c, poly, st->X, st->Y, st->Z, st->origin);
            double depth;
            if (!crossScanline(cachedCornerView, c->view, poly.numCorners, 0.0, 0.0, c->cross, &depth)) continue;
            if (!(dot3(poly.normal, st->Z) <= -kFacingEps) || depth > bestDepth) continue;
            best = i;
            bestDepth = depth;
        }
        if (best >= 0) {
            st->pickedPolygon = c->polygons[best].id;
            st->pickedDepth = bestDepth;
            for (int k = 0; k < 3; ++k) st->handle[k] += bestDepth * st->Z[k];
        }
    }
    copy3(st->handle, st->current);
}

void layStrokeSegment(TopologyToolState *st, VhMeshEditOp *edit)
{
    BackgroundCache *c = &st->background;
    if (!(c->valid || buildBackgroundCache(c, edit)) || !ensureScreenGrid(c, st->strokeDir)) return;

    // Segment frame: the segment runs along X from the origin, in the plane y = 0.
    double d[3];
    sub3(st->current, st->previous, d);
    copy3(st->previous, st->origin);
    copy3(st->strokeDir, st->Z);
    norm3D(st->Z, d, st->Y);
    cross3(st->Y, st->Z, st->X);
    st->segmentLength = dot3(st->X, d);

    if (gatherGridCandidates(&c->grid, st->previous, st->current)) {
        bool ok = true;
        for (int k = 0; k < c->grid.numCandidates && ok; ++k)
            ok = getCrossEdgeWithSeg(st, c->grid.candidates[k], st->segmentLength);
        if (ok) {
            splitCrossingPieces(st);
            setPieceNormals(st);
            removeHiddenPieces(st);
            layPiecesOnStrokes(st);
        }
    }
    destroyAllCrossEdges(st);
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

CrossEdge *add1NewCrossEdge(TopologyToolState *st)
{
    CrossEdge *e = static_cast<CrossEdge *>(calloc(1, sizeof(CrossEdge)));
    if (!e) return nullptr;
    e->prev = st->lastEdge;
    if (st->lastEdge)
        st->lastEdge->next = e;
    else
        st->firstEdge = e;
    st->lastEdge = e;
    return e;
}

void remove1CrossEdge(TopologyToolState *st, CrossEdge *edge)
{
    if (edge->prev)
        edge->prev->next = edge->next;
    else
        st->firstEdge = edge->next;
    if (edge->next)
        edge->next->prev = edge->prev;
    else
        st->lastEdge = edge->prev;
    free(edge);
}

void destroyAllCrossEdges(TopologyToolState *st)
{
    while (st->firstEdge) remove1CrossEdge(st, st->firstEdge);
}

void splitCrossingPieces(TopologyToolState *st)
{
    int budget = countPieces(st) * kPartsPerPiece + kPartsExtra;
    CrossEdge *a = st->firstEdge;
    while (a && budget > 0) {
        CrossEdge *split = nullptr;
        double at = 0;
        for (CrossEdge *b = a->next; b; b = b->next) {
            if (!(a->x0 < b->x1 && a->x1 > b->x0)) continue;
            if (!(a->zMin < b->zMax && b->zMin < a->zMax)) continue;
            if (!(fabs(a->slope - b->slope) >= kGeomZero)) continue;
            const double x = (a->slope * a->x0 - b->slope * b->x0 - a->z0 + b->z0) / (a->slope - b->slope);
            if (!(x > std::max(a->x0, b->x0) && x < std::min(a->x1, b->x1))) continue;
            split = b;
            at = x;
            break;
        }
        if (!split) {
            a = a->next;
            continue;
        }
        appendPartsAround(st, split, at);
        appendPartsAround(st, a, at);
        budget -= 4;
        remove1CrossEdge(st, split);
        CrossEdge *next = a->next;
        remove1CrossEdge(st, a);
        a = next;
    }
}

void setPieceNormals(TopologyToolState *st)
{
    for (CrossEdge *e = st->firstEdge; e; e = e->next) {
        const double length = lengthInDepthPlane(e->x0, e->z0, e->x1, e->z1);
        e->nx = (e->z1 - e->z0) / length;
        e->nz = (e->x0 - e->x1) / length;
    }
}

void removeHiddenPieces(TopologyToolState *st)
{
    int budget = countPieces(st) * kPartsPerPiece + kPartsExtra;
    CrossEdge *s = st->firstEdge;
    while (s && budget > 0) {
        const CrossEdge *o = st->firstEdge;
        while (o && !occludes(o, s)) o = o->next;
        if (!o) {
            s = s->next;
            continue;
        }
        double z, p;
        if (s->x0 < o->x0 - kSameSpot) {
            interpolateAt(s, o->x0, &z, &p);
            appendPart(st, s, s->x0, s->z0, s->p0, o->x0, z, p);
        }
        if (s->x1 > o->x1 + kSameSpot) {
            interpolateAt(s, o->x1, &z, &p);
            appendPart(st, s, o->x1, z, p, s->x1, s->z1, s->p1);
        }
        budget -= 2;
        CrossEdge *next = s->next;
        remove1CrossEdge(st, s);
        s = next;
    }
}

namespace {

// Appends the point at which the stroke's line along the piece starts.
bool addPointOfPiece(SketchStroke *stroke, const CrossEdge *piece, const double at[3])
{
    LineStroke *point = add1NewLineStroke(stroke, piece->polygon, at);
    if (!point) return false;
    point->alongSide = piece->alongSide;
    return true;
}

} // namespace

void layPiecesOnStrokes(TopologyToolState *st)
{
    const int n = countPieces(st);
    if (n == 0) return;
    CrossEdge **pieces = static_cast<CrossEdge **>(malloc(sizeof(CrossEdge *) * (size_t)n));
    if (!pieces) return;
    int k = 0;
    for (CrossEdge *e = st->firstEdge; e; e = e->next) pieces[k++] = e;
    if (n == 2) {
        if (pieces[0]->x0 > pieces[1]->x0) std::swap(pieces[0], pieces[1]);
    } else {
        sortCrossEdges(pieces, 0, n - 1);
    }

    double at[3];
    const CrossEdge *first = pieces[0];
    pointOnChord(first, first->p0, at);
    SketchStroke *stroke = st->currentStroke;
    LineStroke *last = stroke ? stroke->last : nullptr;
    bool ok = true;
    if (last && (last->polygon == first->polygon ||
                 (fabs(last->pos[0] - at[0]) <= kSameSpot && fabs(last->pos[1] - at[1]) <= kSameSpot &&
                  fabs(last->pos[2] - at[2]) <= kSameSpot))) {
        last->polygon = first->polygon;
        last->alongSide = first->alongSide;
        for (int j = 0; j < 3; ++j) last->pos[j] = (last->pos[j] + at[j]) * 0.5;
    } else {
        stroke = st->currentStroke = add1NewStroke(st);
        ok = stroke && addPointOfPiece(stroke, first, at);
    }
    for (int i = 1; i < n && ok; ++i) {
        const CrossEdge *before = pieces[i - 1], *piece = pieces[i];
        if (fabs(piece->x0 - before->x1) > kSameSpot || fabs(piece->z0 - before->z1) > kSameSpot) {
            // A gap in the visible surface: the stroke ends and another begins.
            pointOnChord(before, before->p1, at);
            ok = add1NewLineStroke(stroke, before->polygon, at);
            if (!ok) break;
            stroke = st->currentStroke = add1NewStroke(st);
            if (!stroke) break;
        }
        pointOnChord(piece, piece->p0, at);
        ok = addPointOfPiece(stroke, piece, at);
    }
    if (ok) {
        const CrossEdge *end = pieces[n - 1];
        pointOnChord(end, end->p1, at);
        add1NewLineStroke(stroke, end->polygon, at);
    }
    free(pieces);
}

void sortCrossEdges(CrossEdge **pieces, int first, int last)
{
    while (first < last) {
        const double pivot = pieces[first + (last - first) / 2]->x0;
        int i = first, j = last;
        while (i <= j) {
            while (pieces[i]->x0 < pivot) ++i;
            while (pieces[j]->x0 > pivot) --j;
            if (i <= j) {
                std::swap(pieces[i], pieces[j]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            sortCrossEdges(pieces, first, j);
            first = i;
        } else {
            sortCrossEdges(pieces, i, last);
            last = j;
        }
    }
}

} // namespace topology_tool
