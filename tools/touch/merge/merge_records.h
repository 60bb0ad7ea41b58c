// VRK Merge: constants, the mesh records collected at the first build of a
// stroke, the outline ring of a group being merged, and the tool's instance
// record.
#ifndef VARNOCK_TOOLS_MERGE_RECORDS_H
#define VARNOCK_TOOLS_MERGE_RECORDS_H

#include "core/frame/frame.h"
#include "core/geom/records.h"
#include "core/touch/attributes.h"
#include "core/touch/pick_tree.h"
#include "core/touch/point_removal.h"
#include "core/touch/touch_pick.h"
#include "vh_meshedit.h"

namespace merge_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

enum Button { BUTTON_NONE = 0, BUTTON_LEFT = 1, BUTTON_ALTERNATE = 2 };

// Records allocated beyond the host's point, polygon and corner counts.
constexpr int kRecordMargin = 16;
// The crossing buffer holds at least this many crossings.
constexpr int kCrossFirstCapacity = 3;
// Test answers carry these high bits.
constexpr int kTestHighBits = 0x1000000;
// No node in the outline ring's links.
constexpr int kNoNode = -1;
// No polygon on that side of an edge.
constexpr int kNoPolygon = -1;
// No edge: the end of a point's edge chain, or a polygon's slot that is not
// regular.
constexpr int kNoEdge = -1;
// No point: the end of the removal list.
constexpr int kNoPoint = -1;

// ---------------------------------------------------------------------------
// Mesh records
// ---------------------------------------------------------------------------

struct MergeEdge;
struct MergePolygon;
struct MergeToolState;

// One foreground point used by a collected polygon. The point list is
// pointArray from the last record to the first (records are made in the
// order the scan first meets the points).
struct MergePoint {
    VhPointID id;
    double pos[3];     // as read at the first build of the stroke
    int layer;
    int ringStamp;     // last group whose outline counted this point
    int numNeighbours; // edges at this point, one per neighbour
    int lastEdge;      // newest edge at this point (edgeArray index, kNoEdge none), heading its edge chain
    int nextRemoval;   // removal list: pointArray index of the next point, kNoPoint at the end
    unsigned char removalMark; // lies inside a merged group: removed after its polygons
};

// One collected polygon: FACE, PTCH or SUBD with at least 3 corners. The
// polygon list is polygonArray from the last record to the first (records
// are made in scan order). Its corners and edge slots are one run of the
// state's cornerPool and slotPool (see polygonCorner and polygonEdge).
struct MergePolygon {
    VhPolygonID id;
    int numCorners;
    int cornerAt;   // start of its run in cornerPool and slotPool
    int nextPicked; // picked list, last picked first: polygonArray index of the next, kNoPolygon at the end
    unsigned char picked;
    unsigned char pending;  // picked and not yet merged by the current merge
    unsigned char excluded; // an edge of it is not shared in the regular way: never picked
    unsigned char held;     // its group could not be merged: it stays, and the merge passes it over
};

// A side shared by at most two collected polygons that run it opposite
// ways. Records are named by their indices in pointArray and polygonArray
// (see edgeFirst and edgeSecond). Every edge is in the edge chains of both
// its ends (a and b always differ).
struct MergeEdge {
    int a, b;   // end points
    int first;  // the polygon that made the edge, running from a to b
    int second; // the polygon running from b to a; kNoPolygon on a border
    int nextA;  // the next (older) edge in a's chain; kNoEdge at its end
    int nextB;  // the same in b's chain
};

// One polygon a pick tests, in a list in polygon-list order; its corners'
// view coordinates are read from the state's pointViews.
struct MergeCandidate {
    const MergePolygon *polygon;
    const MergeCandidate *next;
    const MergeToolState *st;
};

// ---------------------------------------------------------------------------
// Outline ring of a group being merged
// ---------------------------------------------------------------------------

// One corner of the outline. Nodes live in the ring's pool and name each
// other by pool index.
struct MergeCorner {
    MergePoint *point;
    MergePolygon *polygon;    // the polygon the corner came from
    MergeEdge *edge;          // edge to the next corner still to be crossed; null once examined
    int prev, next;           // ring neighbours
    int nextActive;           // expansion: the next node that holds an edge, in ring order
    int spikePrev, spikeNext; // slit removal: the cyclic list of spike nodes (kNoNode when not in it)
};

struct MergeRing {
    MergeCorner *nodes; // pool; grows geometrically, so nodes are named by index
    int count;          // nodes made for this group
    int capacity;
    int first; // a node of the ring (the chain's first node, later the start corner)
    int size;  // nodes in the ring
};

// ---------------------------------------------------------------------------
// Instance record
// ---------------------------------------------------------------------------

struct MergeToolState {
    VhMeshEditOp *edit; // the operation of the current build

    MergePoint *pointArray;
    MergePolygon *pickedList; // last picked first
    MergePolygon *polygonArray;
    MergeEdge *edgeArray;
    int numPoints;
    int numPolygons;
    int numEdges;
    int pointCapacity;
    int polygonCapacity;
    int edgeCapacity;
    // Every collected polygon's corners (pointArray indices) and edge slots
    // (edgeArray indices, kNoEdge when not regular; slot i is the edge from
    // corner i to corner i + 1, wrapping), one run per polygon in record
    // order.
    int *cornerPool;
    int *slotPool;
    long long numCorners; // corners of the collected polygons
    long long cornerCapacity;
    // Capacities of the record arrays, kept from one stroke to the next
    // (see reserveKeptArray).
    long long keptPoints, keptPolygons, keptEdges, keptCorners, keptSlots;

    double cursor[3]; // event position of the press or the last accepted move
    double X[3], Y[3], Z[3];

    AttributeMaps maps;

    // Collection and pick scratch, for the stroke.
    PassedOverUses passedOver; // corners of polygons left out of the collection or excluded
    int collectFailed;         // memory ran out while collecting: the records are incomplete
    VhPointID *cornerScratch;  // corner ids of the polygon being collected
    int cornerScratchCapacity;
    TouchCrossBuffer cross;
    int largestCorners;
    PickTree pickTree; // boxes of the pickable polygons
    int pickTreeReady; // pickTree was built; else every pick tests every polygon
    int *candidates;   // polygon indices the current pick tests
    int numCandidates;
    int candidateCapacity;
    MergeCandidate *candidateList; // the current pick's candidates, linked in polygon-list order
    // View coordinates of point record i at 3 * i, written at each pick for
    // the corners of its candidates alone (the rest is never read).
    double *pointViews;
    long long keptCandidateList, keptPointViews;

    // Merge work, for one build.
    MergeRing ring;
    IdList groupPolygons; // polygons taken into the group being merged
    const double **ringPositions;
    VhPointID *ringIds;
    VhPolygonID *ringSources;
    int ringCapacity;
    int groupStamp;

    char version[FRAME_VERSION_CHARS];

    int button;     // Button; only zero versus non-zero matters
    int testCode;   // pending action code
    int dirty;      // a redraw is pending
    int apply;      // the next build merges
    int mergedOnce; // the last merge made at least one new polygon
};

extern MergeToolState stInstData;

// Corner i of poly.
inline MergePoint *polygonCorner(const MergeToolState *st, const MergePolygon *poly, int i)
{
    return &st->pointArray[st->cornerPool[poly->cornerAt + i]];
}
// The edge in slot i of poly (from corner i to corner i + 1); null when the
// slot is not regular.
inline MergeEdge *polygonEdge(const MergeToolState *st, const MergePolygon *poly, int i)
{
    const int k = st->slotPool[poly->cornerAt + i];
    return k == kNoEdge ? nullptr : &st->edgeArray[k];
}
// The edge after e in the chain of p, one of e's ends.
inline int nextEdgeAt(const MergeToolState *st, const MergeEdge *e, const MergePoint *p)
{
    return e->a == (int)(p - st->pointArray) ? e->nextA : e->nextB;
}

// The polygon after poly in the picked list; null at its end.
inline MergePolygon *nextPickedOf(const MergeToolState *st, const MergePolygon *poly)
{
    return poly->nextPicked == kNoPolygon ? nullptr : &st->polygonArray[poly->nextPicked];
}
// Puts poly at the front of the picked list.
inline void pushPicked(MergeToolState *st, MergePolygon *poly)
{
    poly->nextPicked = st->pickedList ? (int)(st->pickedList - st->polygonArray) : kNoPolygon;
    st->pickedList = poly;
}

// The polygon that made edge e.
inline MergePolygon *edgeFirst(const MergeToolState *st, const MergeEdge *e) { return &st->polygonArray[e->first]; }
// The polygon that runs edge e the other way; null on a border.
inline MergePolygon *edgeSecond(const MergeToolState *st, const MergeEdge *e)
{
    return e->second == kNoPolygon ? nullptr : &st->polygonArray[e->second];
}

} // namespace merge_tool

#endif
