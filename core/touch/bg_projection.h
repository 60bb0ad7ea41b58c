// Projection onto the background mesh: a position is pushed along the
// press's view direction Z until it meets the background polygon nearest to
// the viewer along that line, forwards or backwards, so that new and moved
// points can be laid onto a reference surface.
//
// A background polygon takes part when it is a FACE, PTCH or SUBD of at
// least 3 corners whose corners lie on both sides of both screen axes
// through the position (a corner exactly on the horizontal axis counts as
// lying above it, one exactly on the vertical axis as lying on both sides),
// and the scanline crossing test at the position hits it, whichever way it
// faces. A position exactly on a side or corner shared by polygons thus
// belongs to one of them: the polygon right of a side running up the
// screen, below a level side, below and right of a corner. The hit with the
// smallest depth along Z wins (signed: a surface between the viewer and the
// position has a negative depth); of equal depths the polygon scanned later
// wins.
//
// The background does not change during a stroke, so its points, polygons
// and a screen grid of its polygons (in the press's frame) are read once, at
// the first projection of the stroke; each projection then tests only the
// polygons whose screen box lies near the position, in scan order, with
// view coordinates computed exactly as a full scan would.
#ifndef VARNOCK_CORE_TOUCH_BG_PROJECTION_H
#define VARNOCK_CORE_TOUCH_BG_PROJECTION_H

#include "core/touch/border_mesh.h"
#include "core/touch/screen_grid.h"
#include "core/touch/touch_pick.h"
#include "vh_meshedit.h"

// Hit depth before any hit.
constexpr double kNoHitDepth = 1e200;
// A projected position's screen box in the grid look-up is widened by this
// fraction of the coordinates' magnitude, far beyond the rounding by which
// view coordinates taken from the press differ from those taken from the
// position itself.
constexpr double kProjectionSlack = 1e-9;
// Smallest widening, so that the box never shrinks to a point.
constexpr double kProjectionSlackFloor = 1e-300;
// Byte offset, in a background point's user data, of the point's index in
// the cache while the cache is read (the first word is left alone).
constexpr int kBackgroundIndexOffset = 8;

struct BackgroundProjection {
    double rayOrigin[3];    // the last projected position
    VhPolygonID hitPolygon; // the last hit, null when none
    double hitDepth;

    // Read once per stroke.
    int read;   // the cache was read (or tried) in this stroke
    int usable; // it was read completely
    int numPoints;
    VhPointID *pointIds;
    double (*points)[3];
    double reach; // largest |p - press| (sum of components) over the points
    int numPolygons;
    VhPolygonID *polygonIds;
    int *cornerStart; // numPolygons + 1 offsets into corners
    int *corners;     // point indices
    int largestCorners;
    ScreenGrid grid;
    TouchCrossBuffer cross;
    double (*view)[3];    // corner view coordinates of the polygon under test
    VhPointID *cornerIds; // a polygon's corner ids while reading
    int *candidates;
    int candidateCapacity;
    unsigned *visit; // per polygon: stamp of the last look-up that listed it
    unsigned stamp;
};

// Projects in along the frame's Z onto the background of edit: answers 1
// with out = in + Z * depth of the nearest hit, else 0 with out = in. With
// useBGMesh off the answer is 0, out = in, and nothing is read. Records the
// ray origin, hit polygon and hit depth. When memory runs out reading the
// background, every projection of the stroke answers 0. out may alias in.
int getCrossPositionWithBG(BackgroundProjection *bg, VhMeshEditOp *edit, const DragFrame *frame, int useBGMesh,
                           double out[3], const double in[3]);

// Reads the background and makes its grid unless this stroke did already;
// the first projection of a stroke does it itself when it was not done, so
// calling it (at a stroke's first build) only moves that cost to the press.
void prepareBackgroundProjection(BackgroundProjection *bg, VhMeshEditOp *edit, const DragFrame *frame);

// Frees what the stroke read; the next projection reads the background anew.
void freeBackgroundProjection(BackgroundProjection *bg);

#endif
