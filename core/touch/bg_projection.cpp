// Projection onto the background mesh (see bg_projection.h).
#include "core/touch/bg_projection.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/geom/records.h"
#include "core/geom/vec3.h"

namespace {

using vec::dot3;

// Quadrant bits of a corner: left of, right of, below, above the position;
// a polygon round the position has all four.
constexpr int kQuadrantLeft = 1, kQuadrantRight = 2, kQuadrantBelow = 4, kQuadrantAbove = 8;
constexpr int kQuadrantAll = kQuadrantLeft | kQuadrantRight | kQuadrantBelow | kQuadrantAbove;

// Owner of a position on a shared side or corner. A position exactly on a
// side or corner that background polygons share belongs to one of them,
// as the scanline test and this quadrant filter decide together:
//   - on a side running up the screen, the polygon right of it (the
//     scanline test counts a crossing at the position as lying left of it);
//   - on a level side, the polygon below it (a corner level with the
//     position counts as above it, so the polygon above, having no corner
//     below the position, is passed over);
//   - on a corner, the polygon below it and right of it.
// For that, a corner straight above or below the position counts as lying
// on both sides of it, so the polygon right of the position is not passed
// over. Positions off the sides and corners keep their hits: a polygon the
// filter passes only for this lies right of the vertical axis through the
// position, touching it, and the scanline test finds the position inside
// it only on its outline.
int cornerQuadrants(const double view[3])
{
    const int across = view[0] < 0 ? kQuadrantLeft : view[0] > 0 ? kQuadrantRight : kQuadrantLeft | kQuadrantRight;
    return across | (view[1] < 0 ? kQuadrantBelow : kQuadrantAbove);
}

bool isProjectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

struct Reading {
    BackgroundProjection *bg;
    VhMeshEditOp *edit;
    const DragFrame *frame;
    int pointCapacity;
    int polygonCapacity;
    long cornerCapacity;
    long numCorners;
    int failed;
};

// Fast point scan over the background: keeps each point's id and position
// and writes its index into its user data.
int initBGPointPos(void *data, VhPointID id)
{
    Reading *r = static_cast<Reading *>(data);
    BackgroundProjection *bg = r->bg;
    if (bg->numPoints >= r->pointCapacity) return 0;
    const VhPointInfo *info = r->edit->pointInfo(r->edit->state, id);
    if (!info || !info->userData) return 0;
    const int64_t index = bg->numPoints++;
    memcpy(static_cast<unsigned char *>(info->userData) + kBackgroundIndexOffset, &index, sizeof index);
    bg->pointIds[index] = id;
    double *p = bg->points[index];
    for (int k = 0; k < 3; ++k) p[k] = info->position[k];
    const double reach =
        fabs(p[0] - r->frame->press[0]) + fabs(p[1] - r->frame->press[1]) + fabs(p[2] - r->frame->press[2]);
    if (reach > bg->reach) bg->reach = reach;
    return 0;
}

// The cache index of a background corner, or -1 when the point was not read.
int cornerIndex(Reading *r, VhPointID id)
{
    const VhPointInfo *info = r->edit->pointInfo(r->edit->state, id);
    if (!info || !info->userData) return -1;
    int64_t index;
    memcpy(&index, static_cast<const unsigned char *>(info->userData) + kBackgroundIndexOffset, sizeof index);
    if (index < 0 || index >= r->bg->numPoints || r->bg->pointIds[index] != id) return -1;
    return (int)index;
}

// Fast polygon scan over the background: keeps every FACE, PTCH or SUBD
// polygon of at least 3 corners, in scan order.
int getCrossPoints(void *data, VhPolygonID id)
{
    Reading *r = static_cast<Reading *>(data);
    BackgroundProjection *bg = r->bg;
    const VhPolygonInfo *info = r->edit->polyInfo(r->edit->state, id);
    if (!info || !isProjectedType(info->type) || info->numPoints < 3) return 0;
    const int n = info->numPoints;
    if (bg->numPolygons >= r->polygonCapacity) return 0;
    if (r->numCorners + n > r->cornerCapacity) {
        const long grown = grownCapacity(r->cornerCapacity, r->numCorners + n, kRecordIntLimit);
        if (r->numCorners + n > kRecordIntLimit) return 0;
        int *corners = static_cast<int *>(realloc(bg->corners, sizeof(int) * (size_t)grown));
        if (!corners) {
            r->failed = 1;
            return 1;
        }
        bg->corners = corners;
        r->cornerCapacity = grown;
    }
    // The corner ids are copied before the point information calls.
    if (n > bg->largestCorners) {
        double(*view)[3] = static_cast<double(*)[3]>(realloc(bg->view, sizeof(double[3]) * (size_t)n));
        if (view) bg->view = view;
        VhPointID *ids = static_cast<VhPointID *>(realloc(bg->cornerIds, sizeof(VhPointID) * (size_t)n));
        if (ids) bg->cornerIds = ids;
        if (!view || !ids) {
            r->failed = 1;
            return 1;
        }
        bg->largestCorners = n;
    }
    VhPointID *ids = bg->cornerIds;
    memcpy(ids, info->points, sizeof(VhPointID) * (size_t)n);
    int *out = bg->corners + r->numCorners;
    for (int i = 0; i < n; ++i) {
        const int index = cornerIndex(r, ids[i]);
        if (index < 0) return 0; // a corner that was not read: the polygon is left out
        out[i] = index;
    }
    bg->polygonIds[bg->numPolygons] = id;
    bg->cornerStart[bg->numPolygons] = (int)r->numCorners;
    ++bg->numPolygons;
    r->numCorners += n;
    bg->cornerStart[bg->numPolygons] = (int)r->numCorners;
    return 0;
}

// Screen x and y of a background point in the press's frame.
void pressScreen(const DragFrame *frame, const double p[3], double *x, double *y)
{
    const double d[3] = {p[0] - frame->press[0], p[1] - frame->press[1], p[2] - frame->press[2]};
    *x = dot3(frame->X, d);
    *y = dot3(frame->Y, d);
}

struct BoxContext {
    const BackgroundProjection *bg;
    const DragFrame *frame;
};

bool backgroundBox(const void *context, int i, double box[4])
{
    const BoxContext *c = static_cast<const BoxContext *>(context);
    const BackgroundProjection *bg = c->bg;
    box[0] = box[1] = INFINITY;
    box[2] = box[3] = -INFINITY;
    for (int k = bg->cornerStart[i]; k < bg->cornerStart[i + 1]; ++k) {
        double x, y;
        pressScreen(c->frame, bg->points[bg->corners[k]], &x, &y);
        box[0] = fmin(box[0], x);
        box[1] = fmin(box[1], y);
        box[2] = fmax(box[2], x);
        box[3] = fmax(box[3], y);
    }
    return true;
}

// Reads the background points and polygons and makes the grid. False when
// memory runs out (what was read is freed).
bool readBackground(BackgroundProjection *bg, VhMeshEditOp *edit, const DragFrame *frame)
{
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_BG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_BG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return true;
    bg->pointIds = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)numPoints));
    bg->points = static_cast<double(*)[3]>(malloc(sizeof(double[3]) * (size_t)numPoints));
    bg->polygonIds = static_cast<VhPolygonID *>(malloc(sizeof(VhPolygonID) * (size_t)numPolygons));
    bg->cornerStart = static_cast<int *>(malloc(sizeof(int) * ((size_t)numPolygons + 1)));
    if (!bg->pointIds || !bg->points || !bg->polygonIds || !bg->cornerStart) return false;
    bg->cornerStart[0] = 0;
    Reading r = {bg, edit, frame, numPoints, numPolygons, 0, 0, 0};
    edit->fastPointScan(edit->state, initBGPointPos, &r, VH_LAYERS_BG, 0);
    edit->fastPolyScan(edit->state, getCrossPoints, &r, VH_LAYERS_BG, 0);
    if (r.failed) return false;
    if (bg->numPolygons == 0) return true;
    bg->visit = static_cast<unsigned *>(calloc((size_t)bg->numPolygons, sizeof(unsigned)));
    if (!bg->visit || !reserveCrossBuffer(&bg->cross, bg->largestCorners + kTouchCrossMargin)) return false;
    const BoxContext context = {bg, frame};
    return buildScreenGrid(&bg->grid, bg->numPolygons, backgroundBox, &context);
}

const double *viewCorner(const void *poly, int i) { return static_cast<const BackgroundProjection *>(poly)->view[i]; }

// Tests one background polygon against the line through q along Z, with
// its corners' view coordinates taken relative to q; takes a hit at least
// as near as the best so far.
void testPolygon(BackgroundProjection *bg, const DragFrame *frame, int i, const double q[3])
{
    const int first = bg->cornerStart[i], n = bg->cornerStart[i + 1] - first;
    int quadrants = 0;
    for (int k = 0; k < n; ++k) {
        const double *p = bg->points[bg->corners[first + k]];
        getViewCoords(frame->X, frame->Y, frame->Z, q, p, bg->view[k]);
        quadrants |= cornerQuadrants(bg->view[k]);
    }
    if (quadrants != kQuadrantAll) return;
    double z;
    if (!crossScanline(viewCorner, bg, n, 0.0, 0.0, bg->cross.records, &z)) return;
    if (bg->hitPolygon && !(z <= bg->hitDepth)) return;
    bg->hitPolygon = bg->polygonIds[i];
    bg->hitDepth = z;
}

// Room for n candidates; false when memory runs out.
bool reserveCandidates(BackgroundProjection *bg, int n)
{
    if (n <= bg->candidateCapacity) return true;
    const long grown = grownCapacity(bg->candidateCapacity, n, kRecordIntLimit);
    int *c = static_cast<int *>(realloc(bg->candidates, sizeof(int) * (size_t)grown));
    if (!c) return false;
    bg->candidates = c;
    bg->candidateCapacity = (int)grown;
    return true;
}

// Tests, in scan order, the polygons listed in the grid cells around q's
// screen position; every polygon when memory runs out for the list.
void projectThroughGrid(BackgroundProjection *bg, const DragFrame *frame, const double q[3])
{
    double qx, qy;
    pressScreen(frame, q, &qx, &qy);
    const double reach = fabs(q[0] - frame->press[0]) + fabs(q[1] - frame->press[1]) + fabs(q[2] - frame->press[2]);
    const double m = (bg->reach + reach) * kProjectionSlack + kProjectionSlackFloor;
    int ix0, iy0, ix1, iy1;
    if (!screenGridCells(&bg->grid, qx - m, qy - m, qx + m, qy + m, &ix0, &iy0, &ix1, &iy1)) return;
    if (++bg->stamp == 0) {
        memset(bg->visit, 0, sizeof(unsigned) * (size_t)bg->numPolygons);
        bg->stamp = 1;
    }
    int count = 0;
    for (int iy = iy0; iy <= iy1; ++iy)
        for (int ix = ix0; ix <= ix1; ++ix) {
            const int *items;
            int n;
            screenGridCell(&bg->grid, ix, iy, &items, &n);
            for (int k = 0; k < n; ++k) {
                if (bg->visit[items[k]] == bg->stamp) continue;
                bg->visit[items[k]] = bg->stamp;
                if (!reserveCandidates(bg, count + 1)) {
                    for (int i = 0; i < bg->numPolygons; ++i) testPolygon(bg, frame, i, q);
                    return;
                }
                bg->candidates[count++] = items[k];
            }
        }
    if (ix0 != ix1 || iy0 != iy1) std::sort(bg->candidates, bg->candidates + count);
    for (int k = 0; k < count; ++k) testPolygon(bg, frame, bg->candidates[k], q);
}

} // namespace

int getCrossPositionWithBG(BackgroundProjection *bg, VhMeshEditOp *edit, const DragFrame *frame, int useBGMesh,
                           double out[3], const double in[3])
{
    const double q[3] = {in[0], in[1], in[2]};
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[2];
    if (!useBGMesh) return 0;
    bg->hitPolygon = nullptr;
    bg->hitDepth = kNoHitDepth;
    bg->rayOrigin[0] = q[0];
    bg->rayOrigin[1] = q[1];
    bg->rayOrigin[2] = q[2];
    prepareBackgroundProjection(bg, edit, frame);
    if (!bg->usable || bg->numPolygons == 0) return 0;
    projectThroughGrid(bg, frame, q);
    if (!bg->hitPolygon) return 0;
    for (int k = 0; k < 3; ++k) out[k] = q[k] + frame->Z[k] * bg->hitDepth;
    return 1;
}

void prepareBackgroundProjection(BackgroundProjection *bg, VhMeshEditOp *edit, const DragFrame *frame)
{
    if (bg->read) return;
    freeBackgroundProjection(bg);
    bg->read = 1;
    bg->usable = readBackground(bg, edit, frame) ? 1 : 0;
}

void freeBackgroundProjection(BackgroundProjection *bg)
{
    free(bg->pointIds);
    free(bg->points);
    free(bg->polygonIds);
    free(bg->cornerStart);
    free(bg->corners);
    free(bg->view);
    free(bg->cornerIds);
    free(bg->candidates);
    free(bg->visit);
    freeScreenGrid(&bg->grid);
    freeCrossBuffer(&bg->cross);
    memset(bg, 0, sizeof *bg);
}
