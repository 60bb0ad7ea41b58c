// The mesh records of the drag tools that grow and separate open meshes
// (VRK Extend and VRK Unweld): one record for every foreground point, one
// for every FACE, PTCH or SUBD polygon of at least 3 corners, the regular
// edges between them, the open edges and the border points; read once at
// the first build after a press and reused by every later build of the
// stroke. Also the press's view frame, the grab candidate lists, the front
// polygon that hides what lies behind it in perspective views, and the
// point grab both tools share.
//
// A point with at least two open edges (edges with one polygon) is a border
// point; any other point is an inner point. The lists of the mesh (points,
// polygons, border points, open edges) hold their records in reverse order
// of creation.
#ifndef VARNOCK_CORE_TOUCH_BORDER_MESH_H
#define VARNOCK_CORE_TOUCH_BORDER_MESH_H

#include <stdint.h>

#include "core/geom/records.h"
#include "core/touch/attributes.h"
#include "core/touch/point_removal.h"
#include "core/touch/screen_grid.h"
#include "core/touch/touch_pick.h"
#include "vh_meshedit.h"
#include "vh_tool.h"

// Records allocated beyond the host's point, polygon and corner counts.
constexpr int kDragRecordMargin = 16;
// A point with at least this many open edges is a border point.
constexpr int kBorderOpenEdges = 2;
// Grab and weld radius, in pixels.
constexpr double kGrabPixels = 12.0;
// Entries of a grab candidate list.
constexpr int kGrabCandidates = 8;
// Starting depth bounds of the front-polygon search: Extend's and Unweld's.
constexpr double kExtendFrontBound = 1e20;
constexpr double kUnweldFrontBound = 1e200;
// Unit vectors and normals shorter than this count as zero.
constexpr double kDragZeroLength = 1e-11;
// A drag makes new points (an extruded edge's, an unwelded corner's) only
// once it is at least this many pixels long: a click alone would leave them
// on top of the points they come from.
constexpr double kDragMinPixels = 1.0;

struct DragPoint;
struct DragPolygon;

struct DragEdge {
    int a, b;   // point array indices of its ends (see edgeA, edgeB)
    int first;  // polygon array index of the polygon that runs it from a to b (see edgeFirst)
    int second; // of the one that runs it from b to a; -1 on an open edge (see edgeSecond)
};

// Lists of a record (a point's polygons, a polygon's corners and edge
// slots) are runs in pools of the mesh, laid out once per collection;
// pointPolygon and polygonEdge read the runs held as array indices. The
// point list, the polygon list, the border list and the open-edge list hold
// their records in reverse array order.
struct DragPoint {
    VhPointID id;
    double pos[3];
    double view[3]; // x', y', z' relative to the press position
    // Start of its run in the point-polygon pool: polygon array indices,
    // one per corner occurrence in a collected polygon, in scan order.
    int polygonAt;
    // During the collection: the newest edge at the point (array index, -1
    // none), heading its edge chain.
    int lastEdge;
    int numNeighbours; // edges at the point (a self edge twice)
    int numPolygons;
    int layer;
    unsigned char openEdges;  // open edges at the point, counted up to kBorderOpenEdges
    unsigned char pointClass; // 0 inner, 1 border
    unsigned char removeMark; // set by this build's weld; cleared at every build
};

struct DragPolygon {
    VhPolygonID id;
    double normal[3]; // unit; zero when the host gave none
    // Its run in the corner pool; slot i of the same run in the slot pool
    // holds the edge from corner i to corner i + 1.
    DragPoint **corners;
    DragPolygon *next;
    int numCorners;
    unsigned visit; // stamp of the last walk that met it
};

// One polygon of a grid cell in the chain a front-polygon search tests.
struct GridCandidate {
    DragPolygon *polygon;
    GridCandidate *next;
};

// A weld candidate: a border point within the weld radius and its screen
// distance from the moved point.
struct WeldCandidate {
    DragPoint *point;
    double distance;
};

// The view of a press. View coordinates of the whole stroke are taken
// relative to the press position.
struct DragFrame {
    double X[3], Y[3], Z[3]; // general recipe, built at the press
    double press[3];
    double pixelSize;
    int viewIndex; // -1 perspective
};

// Fills the frame from the press event.
void makeDragFrame(DragFrame *frame, const VhToolEvent *event);
// True once the drag offset is at least kDragMinPixels of the frame's
// pixel size long.
bool isDragLongEnough(const DragFrame *frame, const double drag[3]);

struct BorderMesh {
    DragPoint *pointArray;
    DragPolygon *polygonArray;
    DragEdge *edgeArray;
    int numPoints, numPolygons, numEdges;
    int pointCapacity, polygonCapacity, edgeCapacity;
    // Capacities of the three record arrays, kept from one collection to
    // the next (see reserveKeptArray).
    long long keptPoints, keptPolygons, keptEdges;
    // Pools of the records' lists, one run per record; kept like the
    // record arrays. Corners and edge slots hold every collected polygon's
    // corners in turn; point polygons every point's run.
    DragPoint **cornerPool;
    int *slotPool; // edge array index of every slot, -1 when the slot is not regular
    // Point polygons; during the collection, before they are laid out, the
    // same memory holds the edge chains: entries 2k and 2k + 1 the next
    // edges (array indices, -1 at the end) after edge k in the chains of
    // its a and its b (a self edge only in a's).
    int *pointPolygonPool;
    long long keptCorners, keptSlots, keptPointPolygons;
    long numCorners; // corners of the collected polygons so far
    long cornerCapacity;
    DragPolygon *polygonList;
    DragEdge **openEdgeList; // the open edges in list order; only when collected with open edges
    int numOpenEdges;
    DragPoint **borderList; // the border points in list order
    int numBorderPoints;
    DragPoint **removed; // points the last build marked, in the order they were marked
    int numRemoved, removedCapacity;
    DragEdge **pointEdges; // scratch of pointEdgesOf
    int pointEdgeCapacity;

    TouchCrossBuffer cross;
    int largestCorners; // among the collected polygons

    AttributeMaps maps;
    PassedOverUses passedOver; // corners of the polygons not collected

    // Screen grids, made at their first use in a stroke.
    ScreenGrid polygonGrid;
    ScreenGrid borderGrid; // item i: the i-th point of the border list
    int polygonGridMade, borderGridMade;
    GridCandidate *gridCandidates; // chain of one polygon grid look-up
    int gridCandidateCapacity;

    // Scratch of the collection and the weld.
    VhPointID *ids;       // two halves of idCapacity ids each
    unsigned char *flags; // idCapacity bytes
    int idCapacity;
    WeldCandidate *weldCandidates; // weld targets of one build
    int weldCandidateCapacity;
    VhPolygonID *weldMade; // polygons one weld has added so far
    int weldMadeCapacity;
    unsigned visitStamp;
    int collectFailed;
};

// Frees what the records hold and every list, grid and buffer; the mesh
// becomes empty but keeps its record arrays for the next collection.
void clearMeshData(BorderMesh *mesh);
// clearMeshData, and frees the kept record arrays.
void destroyMeshData(BorderMesh *mesh);

// Reads the foreground mesh of edit into the records: every point, every
// FACE, PTCH or SUBD polygon of at least 3 corners with its regular edges
// (an edge is joined by a second polygon only when that one runs it the
// other way; a third polygon, or a polygon running it the same way, leaves
// its slot null), the open-edge list when withOpenEdges is set, normals,
// view coordinates relative to frame's press, point classes, the border
// list, the map table and the corners of every polygon passed over. Answers
// false, with the records freed, when there are no points or no collected
// polygons or memory ran out.
[[nodiscard]] bool collectBorderMesh(BorderMesh *mesh, VhMeshEditOp *edit, const DragFrame *frame,
                                     const VhObjectFuncs *objects, bool withOpenEdges);

// Ids scratch with room for at least n ids in each half (and n flags);
// false when memory runs out.
[[nodiscard]] bool reserveMeshIds(BorderMesh *mesh, int n);

// Clears the remove marks the last build set and empties the removal list.
void clearRemoveMarks(BorderMesh *mesh);

// The k-th polygon of p's list.
inline DragPolygon *pointPolygon(const BorderMesh *mesh, const DragPoint *p, int k)
{
    return &mesh->polygonArray[mesh->pointPolygonPool[p->polygonAt + k]];
}

// The edge in slot i of poly (from corner i to corner i + 1); null when the
// slot is not regular.
inline DragEdge *polygonEdge(const BorderMesh *mesh, const DragPolygon *poly, int i)
{
    const int k = mesh->slotPool[(poly->corners - mesh->cornerPool) + i];
    return k < 0 ? nullptr : &mesh->edgeArray[k];
}

// The ends of e.
inline DragPoint *edgeA(const BorderMesh *mesh, const DragEdge *e) { return &mesh->pointArray[e->a]; }
inline DragPoint *edgeB(const BorderMesh *mesh, const DragEdge *e) { return &mesh->pointArray[e->b]; }

// The polygon that runs e from a to b.
inline DragPolygon *edgeFirst(const BorderMesh *mesh, const DragEdge *e) { return &mesh->polygonArray[e->first]; }

// The polygon that runs e from b to a; null on an open edge.
inline DragPolygon *edgeSecond(const BorderMesh *mesh, const DragEdge *e)
{
    return e->second < 0 ? nullptr : &mesh->polygonArray[e->second];
}

// The unit sum of p's polygons' unit normals, summed in p's polygon order;
// zero when that is too short.
void pointNormal(const BorderMesh *mesh, const DragPoint *p, double normal[3]);

// The edges at p, in the order they were made (a self edge twice): found
// in the edge slots of p's polygons, in the mesh's scratch, valid until
// the next call. Writes their count; null when memory runs out.
DragEdge **pointEdgesOf(BorderMesh *mesh, const DragPoint *p, int *count);

// The largest z' among the polygon's corners.
double maxDepthOfPolygon(const DragPolygon *poly);
// True when p is one of the polygon's corners.
bool isPolygonCorner(const DragPolygon *poly, const DragPoint *p);

// Front polygon at the screen position (px, py) (view coordinates of the
// press): the nearest collected polygon hit there that faces the viewer
// (n.Z <= -kTouchFacingEps) with a depth not above bound; ties go to the
// later polygon of the list. Uses the polygon grid when it has been made
// (makePolygonGrid), else walks the whole list; both give the same answer.
// Null (depth 0) when none.
DragPolygon *getClickedNearPol(BorderMesh *mesh, const DragFrame *frame, double px, double py, double bound,
                               double *depth);
// How the touch picks walk the polygon list.
extern const TouchPolygonAccess kDragPolygonListAccess;

// Makes the polygon grid for later front-polygon searches; false when
// memory runs out (the searches then walk the list).
bool makePolygonGrid(BorderMesh *mesh);

// ---------------------------------------------------------------------------
// Grab candidates
// ---------------------------------------------------------------------------

struct GrabCandidate {
    void *item;      // a DragPoint or a DragEdge
    double distance; // screen distance from the press
    double value;    // a point's depth z', or an edge's parameter t
};

struct GrabCandidates {
    GrabCandidate entry[kGrabCandidates];
    int count;
};

// Inserts into a list kept in increasing distance: before the first entry
// with a larger distance (after all of equal distance). A full list drops
// the new entry when it would go last, else its last entry.
void insertGrabCandidate(GrabCandidates *list, void *item, double distance, double value);

// Point candidates: every point within kGrabPixels of the press on screen
// (|x'|, |y'| and the distance each at most the radius), in point-list
// order.
void collectPointCandidates(const BorderMesh *mesh, const DragFrame *frame, GrabCandidates *list);

// The first point candidate not hidden by front: with no front polygon the
// first candidate; otherwise a candidate that is a corner of front, or whose
// depth lies below front's deepest corner. Null when none qualifies.
DragPoint *choosePointCandidate(const GrabCandidates *list, const DragPolygon *front);

#endif
