// VRK Topology's records: the instance record, the strokes with their points
// and crossing records, the pieces of a segment's cross-section and the
// tool's copy of the background mesh with its screen grid. Shared by the
// tool's stages (callbacks and panel, strokes on the background, crossings
// and new polygons); private to the tool.
#ifndef VARNOCK_TOOLS_TOPOLOGY_RECORDS_H
#define VARNOCK_TOOLS_TOPOLOGY_RECORDS_H

#include <stdint.h>
#include <stdlib.h>

#include "core/frame/frame.h"
#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "vh_meshedit.h"
#include "vh_tool.h"

namespace topology_tool {

// ---------------------------------------------------------------------------
// Tolerances and limits
// ---------------------------------------------------------------------------

// A background polygon takes part only when its unit normal n satisfies
// n.Z <= -kFacingEps (it faces the viewer).
constexpr double kFacingEps = 1e-5;
// Pieces, gaps and merges of stroke points closer than this (model units,
// per coordinate or along the piece) count as touching.
constexpr double kSameSpot = 2e-6;
// Strokes within this many pixels of the cursor can be erased.
constexpr double kEraseRadiusPixels = 8.0;
// Depth bound of the start snap's pick: hits deeper than this are ignored.
constexpr double kPickDepthBound = 1e20;
// Crossing-buffer records kept beyond the largest background corner count.
constexpr int kCrossBufferMargin = 16;
// A closed cell has 3 to kMaxCellCorners corners; the walk's buffer holds one
// more record, appended before the limit is checked.
constexpr int kMinCellCorners = 3;
constexpr int kMaxCellCorners = 63;
constexpr int kCycleSlots = kMaxCellCorners + 1;

// Test answers carry these high bits.
constexpr int kTestHighBits = 0x30B0000;

// Type option: index into kPolyTypes.
enum PolygonKind { KIND_FACES, KIND_SUBPATCHES, KIND_CCPATCHES, KIND_COUNT };
// What the next build does before it remakes the polygons.
enum BuildMode { BUILD_NOTHING, BUILD_STROKE_START, BUILD_SEGMENT, BUILD_ERASED };
// What the current press does.
enum PressMode { PRESS_IDLE, PRESS_STROKE, PRESS_ERASE };

// The polygon type of each Type choice.
extern const uint32_t kPolyTypes[KIND_COUNT];
// A Type outside the three choices (a damaged settings file) is taken as Faces.
int clampPolygonKind(int kind);

// ---------------------------------------------------------------------------
// Strokes
// ---------------------------------------------------------------------------

struct LineStroke;

// One side of a crossing of two stroke lines on one background polygon.
struct CrossPointStc {
    double t;            // parameter along its line, in [0, 1]; the crossing lies after the line's start
    double pos[3];       // the crossing: the mean of the two lines' points
    VhPointID pointId;   // host point made for it in this build (shared with the partner); null until made
    unsigned char visit; // bit 0: walked forward; bit 1: walked backward (this build)
    unsigned char side;  // 0 or 1: which way the partner's line turns across this one
    LineStroke *line;
    CrossPointStc *partner;               // the other line's record of the same crossing
    CrossPointStc *prev, *next;           // in the line's list, by increasing t
    CrossPointStc *prevAlong, *nextAlong; // along the whole stroke (set by each polygon build)
};

// One stroke point, and the line from it to the next point of its stroke.
struct LineStroke {
    VhPolygonID polygon; // background polygon the line to the next point lies on
    double pos[3];
    double start2[2], end2[2], dir2[2]; // the line in the polygon's frame (crossing rebuild)
    double length;                      // 3-D length of the line to the next point; 0 for the last point
    int alongSide;                      // the line runs along a side of its polygon (laid on a shared side)
    int strokeOrder;                    // place of its stroke in the list, set by each crossing rebuild
    CrossPointStc *firstCross, *lastCross;
    LineStroke *prev, *next;
};

struct SketchStroke {
    LineStroke *first, *last;
    SketchStroke *prev, *next;
};

// ---------------------------------------------------------------------------
// Pieces of one segment's cross-section with the background
// ---------------------------------------------------------------------------

// A visible (or candidate) piece of one background polygon's cross-section
// with the segment's plane, in the segment frame: x along the segment
// (0..length), depth z away from the viewer.
struct CrossEdge {
    VhPolygonID polygon;
    double x0, x1; // x0 < x1
    double z0, z1; // depth at x0 and x1
    double slope;  // depth change per unit x (of the piece it was cut from)
    double zMin, zMax;
    double nx, nz;        // unit normal in the (x, depth) plane, towards the viewer
    double p0, p1;        // chord parameters at x0 and x1
    double chordStart[3]; // where the polygon's outline enters the plane
    double chordEnd[3];   // and where it leaves it
    int alongSide;        // the chord is a side of the polygon lying on the plane
    CrossEdge *prev, *next;
};

// ---------------------------------------------------------------------------
// The background, copied once per edit
// ---------------------------------------------------------------------------

// A usable background polygon: FACE, PTCH or SUBD, at least 3 corners, and a
// normal from the host.
struct BgPolygon {
    VhPolygonID id;
    int firstCorner; // index of its first corner in BackgroundCache::corners
    int numCorners;
    double normal[3]; // unit
};

// Screen grid of the background polygons that face the viewer along one
// direction Z: each cell of the plane perpendicular to Z lists the polygons
// whose projected bounding box (grown by margin) covers it.
struct ScreenGrid {
    int valid;
    double Z[3];       // the direction the grid was built for (exactly as given)
    double U[3], V[3]; // unit axes of the plane perpendicular to Z
    double lo[2];      // lower corner of the grid in (U, V)
    double cell;       // cell side
    double margin;     // bounding boxes and queries are grown by this much
    int nu, nv;        // cells along U and V
    int *cellStart;    // nu * nv + 1 offsets into cellItems
    int *cellItems;    // polygon indices, ascending within a cell
    int *wide;         // polygons covering too many cells: candidates of every query
    int numWide;
    unsigned *stamp; // per polygon: the query that last listed it
    int numStamps;   // polygons of the cache when the grid was built
    unsigned query;
    int *candidates; // the last query's answer, ascending
    int numCandidates;
    int candidateCapacity;
};

struct BackgroundCache {
    int valid;
    double (*points)[3]; // positions of the background points, in scan order
    int numPoints;
    int pointCapacity;
    BgPolygon *polygons; // usable polygons in scan order
    int numPolygons;
    int polygonCapacity;
    int *corners; // point indices, numCorners of each polygon in turn
    int numCorners;
    int cornerCapacity;
    int largestCorners;
    XCrossRecord *cross; // largestCorners + kCrossBufferMargin records
    double (*view)[3];   // per-corner coordinates of one polygon in the current frame
    ScreenGrid grid;
};

// ---------------------------------------------------------------------------
// The instance record
// ---------------------------------------------------------------------------

struct TopologyToolState {
    int type;         // PolygonKind
    int surfaceIndex; // 0 the host's default surface, n >= 1 the object's n-th surface

    VhMeshEditOp *edit; // the operation of the current build

    SketchStroke *firstStroke, *lastStroke;

    double handle[3];   // position of the tool's single drag handle
    double previous[3]; // the segment to add runs from previous to current
    double current[3];

    double X[3], Y[3], Z[3], origin[3]; // view frame of the erase search, handle start and start snap
    double strokeDir[3];                // unit: laying direction of the current stroke (minus the third axis)
    double pixelSize;

    SketchStroke *currentStroke; // the stroke the next segment extends, or null
    int buildMode;               // BuildMode
    int crossingsStale;          // strokes changed since the crossings were last found

    VhPolygonID pickedPolygon; // start snap: background polygon under the press, or null
    double pickedDepth;

    double segmentLength;
    CrossEdge *firstEdge, *lastEdge; // pieces of the segment being laid

    BackgroundCache background;

    char version[FRAME_VERSION_CHARS];

    int pressMode; // PressMode
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
};

extern TopologyToolState stInstData;

// ---------------------------------------------------------------------------
// Growable arrays
// ---------------------------------------------------------------------------

// Makes room for at least `need` entries of a heap array, keeping its
// entries; the capacity grows by the record kit's rule (grownCapacity).
// False (array and capacity unchanged) when memory runs out.
template <typename T>
[[nodiscard]] bool growArray(T *&array, int &capacity, int need)
{
    if (need <= capacity) return true;
    if (need < 0) return false;
    const long grown = grownCapacity(capacity, need, kRecordIntLimit);
    if ((unsigned long)grown > (size_t)-1 / sizeof(T)) return false;
    T *moved = static_cast<T *>(realloc(array, sizeof(T) * (size_t)grown));
    if (!moved) return false;
    array = moved;
    capacity = (int)grown;
    return true;
}

// ---------------------------------------------------------------------------
// Stroke lists
// ---------------------------------------------------------------------------

// Appends an empty stroke to the tool's list; null when memory runs out.
SketchStroke *add1NewStroke(TopologyToolState *st);
// Appends a point on polygon at pos to the stroke; the previous point's
// length becomes the 3-D distance between the two. Null when memory runs out.
LineStroke *add1NewLineStroke(SketchStroke *stroke, VhPolygonID polygon, const double pos[3]);
// Frees every crossing record of every stroke; every line's list becomes empty.
void destroyAllCrossPoints(TopologyToolState *st);
// Unlinks and frees one stroke with its points. Every crossing record of
// every stroke goes too (records of other strokes point into this one), and
// the crossings are marked for the next build to find again. The current
// stroke is cleared when it is this one.
void remove1Stroke(TopologyToolState *st, SketchStroke *stroke);
// Frees every stroke; clears the current stroke and the pending build mode,
// so no later build reads what was freed.
void destroyAllStrokeData(TopologyToolState *st);

// The stroke passing nearest to the cursor on the screen of the frame (X, Y,
// origin) within radius, or null. Lines shorter than kGeomZero on the screen
// are passed over; on equal distances the stroke earlier in the list wins.
SketchStroke *searchNearStroke(const TopologyToolState *st, double radius);

} // namespace topology_tool

#endif
