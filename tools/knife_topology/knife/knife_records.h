// VRK Knife: the tool's records and the functions its stages share.
//
// Stages, one source each: the tool callbacks and panel (knife.cpp), the
// stroke (knife_stroke.cpp), the mesh data and cutter sheet
// (knife_mesh.cpp), the triangle grid and solid classification
// (knife_grid.cpp), the cutting edges (knife_cutting.cpp), the segment loops
// and hole bridging (knife_loops.cpp), the Split and Skin cut
// (knife_split.cpp), the Solid cut (knife_solid.cpp), the last check of a
// group's cut (knife_check.cpp), the write-back (knife_write.cpp) and pick
// mode (knife_pick.cpp).
//
// Memory: every record of a build is reachable from the tool's record and
// freed by destroyMeshData. Allocation failures throw std::bad_alloc, which
// the build and the mouse callbacks catch: the build then frees its records
// and closes the edit without writing anything (every host write happens in
// the write-back, after the last allocation that can fail before it).
#ifndef VARNOCK_TOOLS_KNIFE_RECORDS_H
#define VARNOCK_TOOLS_KNIFE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "core/frame/frame.h"
#include "core/geom/geometry.h"
#include "core/geom/triangulation_cc.h"
#include "core/geom/triangulation_tcd.h"
#include "core/touch/delete_marker.h"
#include "core/touch/point_removal.h"
#include "core/touch/touch_pick.h"
#include "vh_host.h"

namespace knife_tool {

// ---------------------------------------------------------------------------
// Options and constants
// ---------------------------------------------------------------------------

enum KnifeMode { MODE_SPLIT = 0, MODE_SKIN = 1, MODE_SOLID = 2 };
enum KnifeType { TYPE_LINE = 0, TYPE_CURVE = 1 };
enum DragMode { DRAG_NONE = 0, DRAG_STROKE = 1, DRAG_PICK = 2 };
enum BuildMode { BUILD_NOTHING = 0, BUILD_CUT = 1, BUILD_PICK = 2, BUILD_FINISH_PICK = 3 };
// Closure state of a stroke.
enum Closure { CLOSURE_AT_START = 0, CLOSURE_AWAY = 1, CLOSURE_BACK = 2 };

constexpr int kReductionMax = 100;
constexpr int kTestHighBits = 0x1000000;

constexpr double kPi = 3.14159265358979323846;

// Stroke capture.
constexpr double kStrokeStepPixels = 4.0;                  // a sample needs a move longer than this
constexpr double kClosePixels = 22.0;                      // a Curve is closed within this of its start
constexpr double kLineSnapStep = 0.26179938779914941;      // pi / 12: 15-degree steps
constexpr double kLineSnapRound = 0.5;                     // a remainder above this rounds up
constexpr double kReductionMaxAngle = 0.78539816339744831; // pi / 4
constexpr int kClosedStrokeMinPoints = 4;                  // three corners and the closing point
constexpr double kStrokeCircleInner = 0.48;
constexpr double kStrokeCircleOuter = 0.96;
constexpr int kStrokeCircleMode = 101;
constexpr int kPickOutlineLineType = 0;

// Mesh data.
constexpr int kLargestCornersMin = 16;     // the largest corner count starts here
constexpr int kCrossBufferMargin = 16;     // pick crossing buffer beyond it
constexpr double kDepthMarginRatio = 0.01; // depth range grows by this share of its extent
constexpr double kDepthMarginMin = 0.001;  // and at least this
constexpr double kEmptyDepthRange = 1.0;   // [-1, 1] without points
constexpr int kNewPointBlockDivisor = 16;
constexpr int kNewPolygonBlockDivisor = 8;
constexpr int kNewBlockMargin = 32;
// Stamps of the point user data this tool writes (see pointRecordOf).
constexpr uint64_t kUserDataStampBase = 0x4B6E6966655F5553ull;

// Triangle grid and solid classification.
constexpr double kGridDegenerateExtent = 4e-6; // a box smaller than this is taken as extent 1
constexpr int kGridMinCells = 8;
constexpr double kGridBisectionEnd = 1e-11;
constexpr double kProbeMinNz = 0.2; // a probe triangle's |nz| should reach this
constexpr double kRayMinNz = 1e-11; // triangles seen edge-on by the z ray are skipped
constexpr double kRayFar = 1e20;

// Cutting edges.
constexpr double kKnifeZero = 1e-11;    // the kernel's zero length
constexpr double kEndOnSideEps = 2e-11; // an overlap end this close to a side lies on both
constexpr double kJoinDistance = 4e-6;  // ends closer than this are joined inside a polygon
constexpr double kSideSpacing = 4e-6;   // closer crossings on one mesh edge are degenerate
constexpr int kCutAttempts = 9;         // the sheet where it is, then 8 nudges
constexpr int kCuttingEdgeBlockDivisor = 8;
constexpr int kCuttingEdgeBlockMargin = 32;
// Box tests that only prune pairs the exact test would reject anyway allow
// this much relative slack, far above rounding and far below any nudge.
constexpr double kPruneSlack = 1e-9;
// A cutting edge end this close to a corner (relative, as kPruneSlack) is
// at the corner: the sheet crosses the mesh exactly there.
constexpr double kAtCornerSlack = 1e-9;
// Once the sheet was nudged, a new point this close (model units) to a
// corner of the polygon it splits is that corner: the nudge, not the
// stroke, put it beside the corner.
constexpr double kNudgedCornerReach = 1e-5;
// A piece whose area is below this share of its perimeter squared has no
// area (its corners lie on one line) and is not made.
constexpr double kFlatPieceRatio = 1e-9;
// The last check of a group's cut: two corners of one new polygon closer
// than this (model units) are at one place once the sheet was nudged, and
// a cap whose unit normal's dot product with that of the polygon beside it
// is within kFoldSlack of -1 lies folded onto that polygon.
constexpr double kNearCornerDistance = 1e-5;
constexpr double kFoldSlack = 1e-9;

// The stroke's reach: polygons farther than this (model units) from every
// stroke segment on the screen are not triangulated. The sheet's nudges
// move it by a few millionths per group; when they add up to more, the
// remaining groups are triangulated whole.
constexpr double kReachMargin = 1e-3;
constexpr double kNudgeStepMax = 1e-5; // longer than any step between two stDeltaEps entries

// Walks.
constexpr int kWalkBudgetMargin = 8;
constexpr double kBridgeFar = 1e20;
constexpr double kLoopAreaFar = 1e20;
constexpr double kInterpolationFar = 1e20;

// The sheet offsets of the nine attempts (model units).
extern const double stDeltaEps[kCutAttempts][3];

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct KnifePoint;
struct KnifePolygon;
struct KnifeEdge;
struct KnifeTrigon;
struct PolygonGroup;
struct CuttingEdge;
struct CutChain;

// Edge flag bits.
constexpr unsigned char kEdgeTouched = 0x02; // in its group's touched list
// Point flag bits.
constexpr unsigned char kPointCutCorner = 0x40; // a corner of a polygon that a cut rebuilds
constexpr unsigned char kPointCopyFirst = 0x01; // Solid: the copy of this corner takes the first points' side

struct KnifePoint {
    double pos[3];
    VhPointID id;         // host id (null for cutter and new points until written)
    VhPointID newId;      // the id written back: the host id, or the added point's
    KnifeEdge *firstEdge; // edges at this point, through KnifeEdge::nextAt
    KnifePoint *twin;     // the point itself, or the second point of a pair at one place (a corner the
                          // Solid cut splits and its copy are each other's twins)
    KnifePoint *next;     // list link (new points: newest first; region queue in pick mode)
    int layer;
    int firstUse; // its polygon uses in the block's use table
    int numUses;
    int scratch;              // cleared by every reset
    unsigned char flag;       // kPointCutCorner, kPointCopyFirst; the region mark in pick mode
    unsigned char uvFlag;     // 1 when uv holds the point's value in the current UV map
    unsigned char referenced; // a written polygon uses this new point
    float uv[2];
};

// A polygon's use of a point: the polygon and the point's corner index in it.
struct PointUse {
    KnifePolygon *poly;
    int corner;
};

// Polygon flag bytes.
enum PolyFlagByte { POLY_TOUCHED = 0, POLY_REMOVED = 1, POLY_UV_VALUED = 2, POLY_BAD_EDGE = 3 };
constexpr unsigned char kPolyTouched = 0x80; // byte 0: a cut crosses it
constexpr unsigned char kPolyRegion = 0x01;  // byte 0: in the picked region

// What a cut polygon carries into the write-back, made when the polygon is
// first rebuilt (touched polygons only).
struct KnifeCutData {
    double frameU[3], frameV[3]; // the plane frame of its pieces
    double origin[3];
    double (*plane)[2];    // corners' plane coordinates (write-back frame)
    unsigned char *uvFlag; // per corner: 2 per-polygon value, 1 point value, 0 none
    float (*uv)[2];        // per corner, for the UV map being written
    unsigned char failed;  // a piece was lost: the polygon stays as it is
    int firstNewPolygon;   // serial range of its new polygons
    int lastNewPolygon;
    // Captured from the host before the polygon is removed.
    char *smgp;                   // SMGP tag text, null when none
    char *surface;                // surface name
    unsigned char *hasEdgeWeight; // per corner
    float *edgeWeight;            // per corner
};

struct KnifePolygon {
    unsigned char flag[4]; // PolyFlagByte bytes
    uint32_t type;         // FACE, PTCH or SUBD (0 for cutter polygons)
    VhPolygonID id;        // host id (null for cutter polygons)
    int numCorners;
    int index;             // position in its block
    int groupIndex;        // position in its group
    double normal[3];      // unit normal
    KnifePoint **points;   // per corner
    KnifeEdge **edges;     // edge i from corner i to i+1; null when not accepted
    KnifeTrigon *trigons;  // its triangles, through KnifeTrigon::polyNext
    CuttingEdge *cutFirst; // cutting edges lying on it (fg: fgPrev/fgNext; cutter: cutPrev/cutNext)
    CuttingEdge *cutLast;
    int cutCount;
    CutChain *chains;  // chain records owned by it
    KnifeCutData *cut; // touched polygons only
    PolygonGroup *group;
};

struct EdgeSideList {
    CuttingEdge **items;
    int count;
    int capacity;
};

struct KnifeEdge {
    KnifePoint *a, *b;
    KnifePolygon *poly[2]; // [0] made it, running a to b; [1] the neighbour running b to a, or null
    int cornerA[2];        // corner index of a in poly[0], poly[1]
    int cornerB[2];
    KnifeEdge *nextAt[2]; // next edge at a ([0]) and at b ([1])
    EdgeSideList side[2]; // cutting edges ending on it, on poly[0]'s side and on poly[1]'s
    unsigned char flag;
};

struct KnifeTrigon {
    KnifePolygon *poly;
    int corner[3];    // corner indices in the polygon
    double normal[3]; // unit normal of (p1 - p0) x (p2 - p0)
    KnifeTrigon *polyNext;
    unsigned char flag; // visit mark of the grid lookups
};

// Point, corner and edge of a trigon side k (from corner k to corner k + 1).
inline KnifePoint *trigonPoint(const KnifeTrigon *t, int k) { return t->poly->points[t->corner[k]]; }
// The polygon edge along side k, or null for an inner diagonal.
inline KnifeEdge *trigonEdge(const KnifeTrigon *t, int k)
{
    const int n = t->poly->numCorners;
    const int c0 = t->corner[k], c1 = t->corner[(k + 1) % 3];
    return ((c0 + 1) % n == c1) ? t->poly->edges[c0] : nullptr;
}

template <typename T>
struct KArray {
    T *items;
    int count;
    int capacity;
};

// Uniform grid over a group's triangles.
struct Mat3DEntry {
    KnifeTrigon *trigon;
    Mat3DEntry *next;
};
struct Mat3DBlock {
    Mat3DBlock *next;
    int used;
    int capacity;
    Mat3DEntry entries[1];
};
struct Mat3D {
    Mat3DEntry **cells;
    double min[3], max[3];
    int nx, ny, nz;
    double edge;
    int strideY, strideZ; // nx and nx * ny
    Mat3DBlock *blocks;
    int blockCapacity;
};

// Cutting-edge flag bytes and ends.
struct CuttingEdge {
    unsigned char visited;
    unsigned char removed;
    unsigned char bothFg;     // both ends on foreground mesh edges
    unsigned char bothCutter; // both ends on cutter mesh edges
    unsigned char fgEnds;     // bit 0 end 0, bit 1 end 1: on a foreground mesh edge
    unsigned char cutterEnds; // likewise for cutter mesh edges
    unsigned char walk[2];    // walk marks: [0] foreground walks, [1] cutter walks
    unsigned char mark;       // chain completion mark of the Solid rules
    KnifeTrigon *fg;
    KnifeTrigon *cutter;
    double end[2][3];
    int fgSide[2]; // side index of each end on the fg trigon, -1 none
    int cutterSide[2];
    KnifePoint *pt[2][2];     // [end][first, second]: the new points, filled by the cuts
    double t;                 // sort key along the mesh edge being sorted
    CuttingEdge *prev, *next; // the group's list
    CuttingEdge *fgPrev, *fgNext;
    CuttingEdge *cutPrev, *cutNext;
    CuttingEdge *link[2];                 // link[0]: the edge whose end 1 meets this end 0; link[1] likewise
    CuttingEdge *cornerPrev, *cornerNext; // the chain's corner list
};

struct CutChain {
    unsigned char closed;
    CuttingEdge *first;
    CuttingEdge *last;
    CutChain *groupNext;
    CutChain *polyNext;
};

struct CuttingEdgeBlock {
    CuttingEdgeBlock *next;
    int used;
    int capacity;
    CuttingEdge records[1];
};

struct CuttingEdgeData {
    CuttingEdge *first, *last;           // active edges
    KArray<KnifePolygon *> touchedPolys; // foreground polygons given a cutting edge, each once
    KArray<KnifeEdge *> touchedEdges;    // foreground mesh edges given a side entry, each once
    CuttingEdge *removed;                // removed edges (through next)
    CuttingEdgeBlock *blocks;
    int blockCapacity;
    int count;
    CutChain *chains;
};

struct PolygonGroup {
    unsigned char open; // some edge lacks a second polygon, or a side had no edge (whole groups only)
    unsigned char solid;
    unsigned char inward;          // Solid: a closed group whose faces point inward (its volume is negative)
    KArray<KnifePolygon *> polys;  // its points and edges are those of its polygons
    int layer;                     // that of the first corner of the first polygon the group met
    KArray<KnifeTrigon *> trigons; // the triangles of its triangulated polygons
    Mat3D grid;
    CuttingEdgeData cut;
    int maxCutsOnPolygon;
    int attempts; // attempts its cutting edges took (0: not tried)
    PolygonGroup *container;
    PolygonGroup *firstNested;
    PolygonGroup *nextNested;
    PolygonGroup *next;
    unsigned char absorbed;
};

struct ArrayCache;

// The foreground outside the sheet's reach, in plain arrays (Split and Skin
// cuts). Such a cut makes records only for the polygons its sheet can reach
// (their triangles, edges and points); what the result still takes from the
// rest of the foreground comes from these arrays, filled by the same scan:
// the depth range, the pieces the reached polygons belong to, the order in
// which a piece's polygons are met from its last point, and which polygons
// lie on the far side of the reached polygons' edges. The arrays are kept
// from one cut to the next and only grow, so that later cuts of a large
// mesh map no fresh memory; they are freed with the array cache.
struct OutlineUse {
    int poly;   // polygon index
    int corner; // the point's corner index in it
};
struct ForegroundOutline {
    unsigned char active; // st->fg holds only the reached polygons
    int numPoints;        // points in the order the scan first met them
    int numPolys;         // the collected polygons, in scan order
    long long numCorners;
    int otherPieces; // pieces without a reached polygon
    // Per point:
    int *parent;     // union-find; a root is the largest index of its piece (the piece's last point)
    int *firstLayer; // layer of the first corner of the polygon where the point was first met
    int *useStart;   // numPoints + 1 offsets into uses (counts while scanning)
    int *queue;      // the breadth-first queue (the fill cursors of uses before that)
    int *pointMark;
    long long pointCap;
    // Per polygon:
    int *polyStart; // numPolys + 1 offsets into corners
    int *reached;   // index of its record in st->fg, -1 when the sheet cannot reach it
    int *polyMark;
    long long polyCap;
    int *corners; // point index of every corner
    long long cornerCap;
    OutlineUse *uses; // every corner again, grouped by point, in scan order
    long long useCap;
    KArray<int> reachedPolys; // polygon index of each record of st->fg
    int epoch;                // marks equal to it are set by the current search
};

// Thrown by a cut on the reached records when a group would need all of its
// polygons triangulated: the cut starts again on the whole foreground.
struct WholeForegroundNeeded {};

struct KnifeMeshData {
    KnifePoint *points; // array; the list order is the reverse (newest first)
    int numPoints, pointCap;
    KnifePolygon *polys;
    int numPolys, polyCap;
    KnifeEdge *edges;
    int numEdges, edgeCap;
    KnifeTrigon *trigons;
    int numTrigons, trigonCap;
    KnifePoint **cornerPoints; // corner pools the polygons point into (total corners)
    KnifeEdge **cornerEdges;
    int cornersUsed, cornerCap;
    PointUse *uses;        // polygons of each point, grouped by point (after collection)
    unsigned char skipped; // a polygon was left out for not being selected
    PolygonGroup *groups;  // newest first
    double (*view)[3];     // view coordinates of the points (pick mode)
    ArrayCache *cache;     // where its large arrays go when it is freed (null: freed)
};

// New points and polygons of a cut.
struct NewPointBlock {
    NewPointBlock *next;
    int used, capacity;
    KnifePoint records[1];
};

struct NewPolygonData {
    unsigned char flag;
    unsigned char dropped; // its source polygon failed: not written
    unsigned char isCap;
    KnifePolygon *templ;  // the cut polygon, or the cutter polygon of a cap
    KnifePolygon *source; // caps: the foreground polygon whose surface it takes
    VhPolygonID hostId;
    int count;
    KnifePoint **points;
    VhPointID *newIds;
    double (*positions)[3];
    int *codes; // corner c >= 0, -c-2 on side c, -1 inside
    int serial;
    NewPolygonData *next;
};

struct NewPolygonBlock {
    NewPolygonBlock *next;
    int used, capacity;
    NewPolygonData records[1];
};

struct NewMeshData {
    KnifePoint *points;    // newest first
    NewPolygonData *polys; // newest first
    KArray<KnifePolygon *> removed;
    NewPointBlock *pointBlocks;
    int pointCapacity;
    NewPolygonBlock *polyBlocks;
    int polyCapacity;
    int layer;
    int numPolys;
};

// Segment loops of one cut polygon.
struct SegBridge {
    struct SegLoopVertex *target;
    unsigned char used;
    double key;
};

struct SegLoopVertex {
    KnifePoint *point;
    double pos[3];
    double plane[3]; // (u, v, 0)
    double d[2];     // vector to the next vertex
    int code;
    struct SegmentLoop *loop;
    SegLoopVertex *prev, *next;
    SegBridge *bridges;
    int numBridges, bridgeCap;
};

struct SegmentLoop {
    unsigned char outer;
    KnifePolygon *poly; // caps: the foreground polygon whose surface it takes
    SegLoopVertex *verts;
    int count;
    double area;
    SegmentLoop *container;
    SegmentLoop **holes;
    int numHoles;
    int group, groupId;
    SegmentLoop *next;
};

struct MakePolsEntry {
    int count;
    KnifePoint **points;
    double (*plane)[3];
    double (*positions)[3];
    int *codes;
    KnifePolygon *source;
    MakePolsEntry *next;
};

struct SegmentLoopSet {
    SegmentLoop *outer;
    SegmentLoop *holes;
    int numOuter, numHoles;
    MakePolsEntry *makePols; // in order of appending
    MakePolsEntry *makePolsTail;
    double U[3], V[3], normal[3], origin[3];
};

// One stroke sample.
struct StrokePoint {
    double pos[3];
    double u, v;   // along U and V from the stroke origin
    double du, dv; // to the next point (set by the preparation)
    int ordinal;   // from 1
    int zero;
    KnifePoint *far;
    KnifePoint *near;
    StrokePoint *prev, *next;
};

// Where the stroke's sheet can reach, seen along W: a grid of the stroke's
// segments in the (U, V) plane. Polygons whose screen box misses every
// segment can meet no cutter triangle and are not triangulated.
struct StrokeReach {
    double lo[2], hi[2]; // box of the segments, grown by the margin
    double cell[2];      // cell size
    int nx, ny;
    int *cellStart;   // nx * ny + 1 offsets into items
    int *items;       // segment indices by cell
    double (*seg)[4]; // segments (u0, v0, u1, v1)
    int numSegments;
    double margin;        // room for the nudges and rounding
    unsigned char active; // 0: every polygon is triangulated
};

// The foreground block's large arrays, kept from one build to the next so
// that every cut of a large mesh reuses memory the system has already
// mapped; given back at done, event reset and end without keep.
enum CachedArray {
    CACHE_POINTS,
    CACHE_POLYS,
    CACHE_EDGES,
    CACHE_TRIGONS,
    CACHE_CORNER_POINTS,
    CACHE_CORNER_EDGES,
    CACHE_USES,
    CACHE_COUNT
};
struct ArrayCache {
    void *ptr[CACHE_COUNT];
    size_t bytes[CACHE_COUNT];
};

struct KnifeToolState {
    int mode;
    int type;
    int reduction;
    int surfaceIndex;
    int triangulation;

    double pickOrigin[3];
    double U[3], V[3], W[3];
    double strokeOrigin[3];
    double pixelSize;
    int viewIndex;
    int eventFlags;
    int deltaX, deltaY; // pixel deltas at the last recorded sample

    VhMeshEditOp *edit;
    KnifeMeshData fg;
    KnifeMeshData cutter;
    KnifeMeshData *filling;
    StrokeReach reach;
    ForegroundOutline outline;
    ArrayCache cache;
    double depthMin, depthMax;
    int totalCorners;
    uint64_t userDataStamp; // marks the point user data written by this build's collection
    int jitter;             // current entry of stDeltaEps
    double sheetDrift;      // how far the nudges have moved the sheet in all (an upper bound)
    KnifePoint *pickedRegion;
    StrokePoint *strokeFirst, *strokeLast;
    unsigned char closure;
    TouchCrossBuffer cross;
    int largestCorners;
    SegmentLoopSet loops;
    NewMeshData newMesh;
    CCTriangulationData cc;
    TCDTriangulationData tcd;
    DeleteMarker marker;
    VhPointID *idArray;
    int idCapacity;
    PassedOverUses passedOver; // pick mode: corners of the polygons the collection left out

    char version[FRAME_VERSION_CHARS];
    int testCode;
    int dirty;
    int dragMode;
    int buildMode;
    unsigned char cutWritten;
};

extern KnifeToolState stInstData;

// ---------------------------------------------------------------------------
// Allocation (throws std::bad_alloc on failure)
// ---------------------------------------------------------------------------

// n zeroed records.
void *knifeCalloc(size_t n, size_t size);
template <typename T>
T *allocRecords(size_t n)
{
    return static_cast<T *>(knifeCalloc(n ? n : 1, sizeof(T)));
}
void knifeFree(void *p);

template <typename T>
void karrayPush(KArray<T> &a, T value)
{
    if (a.count == a.capacity) {
        int cap = a.capacity ? a.capacity * 2 : 8;
        T *grown = allocRecords<T>((size_t)cap);
        for (int i = 0; i < a.count; ++i) grown[i] = a.items[i];
        knifeFree(a.items);
        a.items = grown;
        a.capacity = cap;
    }
    a.items[a.count++] = value;
}
template <typename T>
void karrayFree(KArray<T> &a)
{
    knifeFree(a.items);
    a.items = nullptr;
    a.count = a.capacity = 0;
}

// ---------------------------------------------------------------------------
// Stroke (knife_stroke.cpp)
// ---------------------------------------------------------------------------

// Appends a stroke point at pos (u, v from the stroke origin along U, V).
StrokePoint *appendStrokePoint(KnifeToolState *st, const double pos[3]);
// Frees the stroke points, clears the list and the closure state.
void destroyStrokePntData(KnifeToolState *st);
// Number of stroke points.
int countStrokePoints(const KnifeToolState *st);
// Snaps (u, v) to 15-degree steps about the origin, keeping its length.
void snapStrokeDirection(double *u, double *v);
// Updates the closure state after a Curve sample at (u, v).
void updateClosure(KnifeToolState *st, double u, double v);
// Prepares the stroke for a cut (closure, reduction, closed minimum,
// segment vectors, self-crossing, ordinals). 1 when valid, else 0.
int prepareStroke(KnifeToolState *st);

// ---------------------------------------------------------------------------
// Mesh data and cutter sheet (knife_mesh.cpp)
// ---------------------------------------------------------------------------

// Reads the selected foreground polygons into st->fg (also removing old
// marker points); false when the foreground has no points or polygons.
// With st->reach active only the polygons the stroke's sheet can reach are
// triangulated (the others keep no triangles and a zero normal).
bool collectForeground(KnifeToolState *st, VhMeshEditOp *edit);
// The same for a cut with st->reach active, but st->fg gets records only
// for the polygons the sheet can reach (knife_reach.cpp); the rest of the
// foreground goes into st->outline. Everything a cut reads from st->fg is
// as collectForeground makes it, less the unreached polygons: their
// points, triangles and edges, and the polygon on the other side of a
// reached polygon's edge, which is a placeholder record.
bool collectReachedForeground(KnifeToolState *st, VhMeshEditOp *edit);
// The groups of the reached polygons (after collectReachedForeground): in
// the order makePolygonGroups gives the groups of the whole foreground,
// each listing its reached polygons (and their triangles) in the order the
// whole group lists them; the pieces that no reached polygon belongs to
// are counted in st->outline.otherPieces.
void makeReachedGroups(KnifeToolState *st);
void freeOutline(ForegroundOutline *o);
// The foreground of a cut: with reachedOnly the reached records for Split
// and Skin (collectReachedForeground), else all of it; st->reach is set up
// for Split and Skin either way. False when the foreground has no points
// or polygons.
bool collectCutForeground(KnifeToolState *st, VhMeshEditOp *edit, bool reachedOnly);
// The rest of a cut's preparation: the cutter sheet, the groups of both
// blocks, the new mesh's first blocks, the sheet's grids, and in Solid mode
// the classification of the foreground groups.
void prepareCutSheet(KnifeToolState *st);

// Shared by the two collections (knife_mesh.cpp).
bool isCollectedType(uint32_t type);
// Polygon-scan callback: the largest corner count and the total corner count.
int getTmpNumEdges(void *data, const VhPolygonInfo *info);
// A fresh stamp for the point user data of a collection: user data written
// by any other build (or filled by the host) is never taken for this one's,
// so no pass over the points has to clear it first.
void newUserDataStamp(KnifeToolState *st);
// Depth of a position along W from the stroke origin.
double cutDepth(const KnifeToolState *st, const double pos[3]);
// The depth range from the points' smallest and largest depth.
void setDepthRange(KnifeToolState *st, bool anyPoint, double lo, double hi);
void markBadEdgePolygons(KnifeMeshData *block);
void allocBlock(KnifeMeshData *block, ArrayCache *cache, int points, int polys, int edges, int trigons, int corners);
KnifePoint *addPointRecord(KnifeMeshData *block, const double pos[3], VhPointID id, int layer);
// Takes the next polygon record with n corners from the block's pools.
KnifePolygon *addPolygonRecord(KnifeMeshData *block, int n);
void linkPointEdge(KnifePoint *p, KnifeEdge *e, int end);
// Triangles and unit normal of a polygon whose corners are set.
void triangulatePolygon(KnifeToolState *st, KnifeMeshData *block, KnifePolygon *poly);
// The use table: every polygon corner grouped by its point. The points'
// use counts were kept as the corners were set.
void buildPointUses(KnifeMeshData *block);
// Corner c's position of a polygon given in some form.
typedef const double *CornerPosition(const void *corners, int c);
// True when some stroke segment passes within the reach margin of the
// box of the n corners in the (U, V) plane.
bool reachesCorners(const StrokeReach *r, const KnifeToolState *st, CornerPosition *position, const void *corners,
                    int n);
// The record a point's user data holds from this build's collection, or
// null (user data of other builds, or never written, carries another stamp).
KnifePoint *pointRecordOf(const KnifeToolState *st, const void *userData);
// Sets up st->reach from the prepared stroke (Split and Skin cuts), or
// leaves it inactive.
void setStrokeReach(KnifeToolState *st, bool active);
void freeStrokeReach(StrokeReach *r);
// Triangulates the group's polygons that were left without triangles.
void ensureGroupTriangulated(KnifeToolState *st, PolygonGroup *g);
// Marks bad-edge polygons and computes the depth range from the foreground.
void initMeshData(KnifeToolState *st);
// Builds the cutter sheet block from the prepared stroke.
void makeCutterSheet(KnifeToolState *st);
// Forms the polygon groups of a block.
void makePolygonGroups(KnifeMeshData *block);
// Resets NewMeshData and sizes its first blocks from both blocks.
void resetNewMeshData(KnifeToolState *st);
// Clears the cut flags of a block (group null) or of one group.
void refreshMeshData(KnifeMeshData *block, PolygonGroup *group);
// Frees everything of both blocks, the new mesh, the workspaces and the
// pick crossing buffer; clears the picked region. The foreground block's
// large arrays go to st->cache.
void destroyMeshData(KnifeToolState *st);
// Frees the arrays kept in st->cache.
void releaseArrayCache(KnifeToolState *st);
// Takes a new point record at pos (twin itself, current layer, newest first).
KnifePoint *alloc1NewPointData(NewMeshData *nm, const double pos[3]);
// Takes a new polygon record (zeroed), puts it first in the list.
NewPolygonData *alloc1NewPolygonData(NewMeshData *nm);
void destroyNewMeshData(NewMeshData *nm);
// Layer of a group: that of its first point.
int groupLayer(const PolygonGroup *g);
// The polygons of a point.
inline const PointUse *pointUses(const KnifeMeshData *block, const KnifePoint *p) { return block->uses + p->firstUse; }
// Finds the edge from a to b or b to a, null when none.
KnifeEdge *findEdge(const KnifePoint *a, const KnifePoint *b);
// Side of a mesh edge on which P lies for its side starting at corner c.
int polygonSideOfEdge(const KnifePolygon *p, const KnifeEdge *e, int corner);
void freeGroup(PolygonGroup *g);

// ---------------------------------------------------------------------------
// Triangle grid and solid classification (knife_grid.cpp)
// ---------------------------------------------------------------------------

void trigonBox(const KnifeTrigon *t, double min[3], double max[3]);
void makeTrisMat3D(PolygonGroup *g);
void destroyMat3D(Mat3D *m);
// Cell index range of a box, clamped to the grid.
void mat3DCellRange(const Mat3D *m, const double min[3], const double max[3], int lo[3], int hi[3]);
// 1 when triangles a and b cross (the surfaces-cross pair test).
int trianglesCross(const KnifeTrigon *a, const KnifeTrigon *b);
// Solid flags, nesting and absorption of the foreground groups; then the
// inward flag of each closed group that remains.
void classifySolidGroups(KnifeMeshData *fg);
// 1 when the surfaces of g and h cross.
int surfacesCross(PolygonGroup *g, PolygonGroup *h);

// ---------------------------------------------------------------------------
// Cutting edges (knife_cutting.cpp)
// ---------------------------------------------------------------------------

void freeCuttingEdges(CuttingEdgeData *d);
void startCuttingEdges(CuttingEdgeData *d, int capacity);
int testIntersectionWithTwoPols(CuttingEdgeData *d, KnifeTrigon *a, KnifeTrigon *b);
int sideOfEdgeAtPoint(const KnifePolygon *p, const KnifeEdge *e, const double point[3]);
void remove1CuttingEdge(CuttingEdgeData *d, CuttingEdge *e);
int getCuttingEdgesWith2Meshes_Opened(PolygonGroup *g, KnifeMeshData *cutter);
int getCuttingEdgesWith2Meshes(PolygonGroup *g, KnifeMeshData *cutter);
void offsetBGPointPositionsByDeltaEps(KnifeToolState *st, int from, int to);
// Runs the attempts for one group (free, reset, attempt, nudges); true when
// one attempt was usable.
bool findGroupCuttingEdges(KnifeToolState *st, PolygonGroup *g, bool solid);
// The attempts after the group's last one, the sheet nudged to each next
// offset in turn; true at the first usable one. Also taken when the last
// check refused the cut of a usable attempt.
bool retryGroupCuttingEdges(KnifeToolState *st, PolygonGroup *g, bool solid);
// The corner of the foreground polygon that end k of c stands for, or null:
// for an end on a foreground mesh edge one of that edge's end points, for
// another end a corner of its polygon; the nearest within reach, or within
// kAtCornerSlack when reach is 0.
KnifePoint *cornerAtEnd(const CuttingEdge *c, int k, double reach);
// End k of a cutting edge (Split and Skin) is where the stroke ends
// exactly on a mesh edge between two polygons, inside the edge: the sheet
// ends there and the end has no link. The cut ends on the edge; the
// polygon beyond takes the end's point on its side.
bool endsOnMeshEdge(const CuttingEdge *c, int k);
// End k of a cutting edge lies on a foreground / cutter mesh edge.
inline bool endOnFg(const CuttingEdge *e, int k) { return (e->fgEnds >> k) & 1; }
inline bool endOnCutter(const CuttingEdge *e, int k) { return (e->cutterEnds >> k) & 1; }
// The mesh edge end k lies on (null when none).
KnifeEdge *fgEdgeAtEnd(const CuttingEdge *e, int k);
KnifeEdge *cutterEdgeAtEnd(const CuttingEdge *e, int k);

// ---------------------------------------------------------------------------
// Segment loops, bridging and new polygon data (knife_loops.cpp)
// ---------------------------------------------------------------------------

// One vertex handed to add1ScanSegLoop.
struct LoopInput {
    KnifePoint *point;
    int code;
};

// Sets the loop set's frame for polygon p: normal, U and V from
// getLocalAxis, origin at p's first corner.
void setLoopFrame(SegmentLoopSet *set, const double normal[3], const double origin[3]);
SegmentLoop *add1ScanSegLoop(SegmentLoopSet *set, KnifePolygon *poly, const LoopInput *verts, int n, bool slit);
SegmentLoop *maxAreaSegLoop(SegmentLoopSet *set, double *area);
void setPairLinkOfSegmentLoops(SegmentLoopSet *set);
// false when the outer loop yields no outline.
bool drillFrontLoopWithBackLoops(SegmentLoopSet *set, SegmentLoop *outer);
int twoSegLoopCross(const SegmentLoop *a, const SegmentLoop *b);
int segLoopAIsIncludedByB(const SegmentLoop *a, const SegmentLoop *b);
int link2Points(SegLoopVertex *p, SegLoopVertex *q);
void destroyMakePolsList(SegmentLoopSet *set);
void destroySegmentLoops(SegmentLoopSet *set);
// Tidies the outline of a piece of P before it becomes a loop: a new point
// taken as a corner of P (an end at the corner) stands next to that corner,
// or next to itself where a piece between two such ends collapsed; the
// repeat goes, and the corner keeps its corner code.
void tidyPieceOutline(const KnifeToolState *st, const KnifePolygon *P, KArray<LoopInput> &verts);
// True when the outline (in the loop set's frame) has 3 or more vertices
// and an area: a piece whose corners all lie on one line is none.
bool pieceHasArea(const SegmentLoopSet *set, const KArray<LoopInput> &verts);
// Adds a walk's piece of P as a loop, tidied, when it has an area. A cut
// that ends at a corner of P brings the walk back to that corner: an
// outline that meets a corner twice which P has once is two pieces, when
// both have an area (else the cut is a slit from the corner).
void addPieceLoops(KnifeToolState *st, KnifePolygon *P, KArray<LoopInput> &verts);
// Turns an outline into new polygons (one, or triangles with Auto
// Triangulation) with templ as template; caps also make the twin polygon.
// false when the triangulation rejects it.
bool makePolygonsFromOutline(KnifeToolState *st, const MakePolsEntry *outline, KnifePolygon *templ, bool cap);
// One polygon from the vertices as given (template templ), whatever their
// winding.
void makeRawPolygon(KnifeToolState *st, const LoopInput *in, int n, KnifePolygon *templ);
// Each outer loop of the set directly (no chain records): raw polygons start
// at the corner chosen with the reference normal (0, 0, -1). false when a
// piece was lost.
bool makePolygonsFromOuterLoops(KnifeToolState *st, KnifePolygon *templ, bool cap);
// With chain records: pair, bridge and make the polygons. false when a
// piece was lost.
bool makePolygonsWithHoles(KnifeToolState *st, KnifePolygon *templ, bool cap);

// ---------------------------------------------------------------------------
// Cuts (knife_split.cpp, knife_solid.cpp)
// ---------------------------------------------------------------------------

// Walk budget of a group: largest corner count + 2 x most cutting edges on
// one polygon + the margin.
int walkBudget(const KnifeToolState *st, const PolygonGroup *g);
// Prepares a touched polygon for its pieces (cut data, frame).
KnifeCutData *prepareCutPolygon(KnifeToolState *st, KnifePolygon *p, bool negateNormal);
// True when every corner of P is a corner of one of its new polygons, or
// its twin is (a corner the Solid cut splits: its copy stands for it on one
// side): no piece of it was lost.
bool piecesUseEveryCorner(KnifeToolState *st, KnifePolygon *P);
// Files a rebuilt polygon as removed, or, when it failed, drops its new
// polygons and keeps it.
void finishCutPolygon(KnifeToolState *st, KnifePolygon *P);
// How far from a corner a new point is taken as that corner: within
// kNudgedCornerReach once the sheet was nudged, else only at the corner (0).
double cornerReach(const KnifeToolState *st);
void makeSplitSkinPoints(KnifeToolState *st, PolygonGroup *g, bool skin);
void cutFGMeshAsSkin(KnifeToolState *st, PolygonGroup *g);
void makeSolidPoints(KnifeToolState *st, PolygonGroup *g);
// The Solid cut of a group; a result the last check refuses counts as a
// degenerate attempt and the sheet is nudged on. False when the group
// stays uncut (no later attempt gave a result the check lets through).
bool cutFGMeshAsSolid(KnifeToolState *st, PolygonGroup *g);

// ---------------------------------------------------------------------------
// The last check of a group's cut (knife_check.cpp)
// ---------------------------------------------------------------------------

// Where a group's cut begins in the new mesh: its first new polygon and
// its first removed polygon.
struct GroupCutStart {
    int firstNewPolygon;
    int firstRemoved;
};
GroupCutStart groupCutStart(const KnifeToolState *st);
// False when the group's new polygons (from start on, dropped ones aside)
// with the polygons they join would hold a side in more than two polygons
// or twice the same way, two corners of one polygon at one place (at the
// same position, or once the sheet was nudged within kNearCornerDistance)
// but at the Knife's slits and bridges, where a polygon runs a side from
// each there and back, or a polygon of no area; with closed (a closed
// group), a side in other than two polygons running it opposite ways; with
// caps (Solid), no cap where polygons were rebuilt in a closed group, or a
// cap folded flat onto a polygon beside it.
bool groupCutIsSound(const KnifeToolState *st, const GroupCutStart &start, bool closed, bool caps);
// Leaves the group uncut: drops its new polygons and keeps the polygons
// its cut removed.
void keepGroupUncut(KnifeToolState *st, const GroupCutStart &start);

// ---------------------------------------------------------------------------
// Write-back and pick mode (knife_write.cpp, knife_pick.cpp)
// ---------------------------------------------------------------------------

void writeCutBack(KnifeToolState *st, VhMeshEditOp *edit);
void buildPick(KnifeToolState *st, VhMeshEditOp *edit);

} // namespace knife_tool

#endif
