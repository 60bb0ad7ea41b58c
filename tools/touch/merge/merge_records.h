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

// Corners (and edge slots) held inside a polygon record.
constexpr int kCornersInline = 4;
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
    unsigned char removalMark; // lies inside a merged group: removed after its polygons
    int layer;
    double pos[3];           // as read at the first build of the stroke
    int ringStamp;           // last group whose outline counted this point
    int numNeighbours;       // edges at this point, one per neighbour; during the collection scan, its corner uses
    int *edges;              // edgeArray indices of those edges in the order they were made: a run of pointEdgeArray
    MergePoint *nextRemoval; // removal list
};

// One collected polygon: FACE, PTCH or SUBD with at least 3 corners. The
// polygon list is polygonArray from the last record to the first (records
// are made in scan order).
struct MergePolygon {
    VhPolygonID id;
    unsigned char picked;
    unsigned char pending;  // picked and not yet merged by the current merge
    unsigned char excluded; // an edge of it is not shared in the regular way: never picked
    unsigned char held;     // its group could not be merged: it stays, and the merge passes it over
    int numCorners;
    MergePoint **corners;        // cornerInline or a heap array
    MergeEdge **edges;           // slot i: edge from corner i to corner i + 1 (wrapping); null when not regular
    MergePolygon *nextPicked;    // picked list, last picked first
    MergePoint *cornerInline[kCornersInline];
    MergeEdge *edgeInline[kCornersInline];
};

// A side shared by at most two collected polygons that run it opposite
// ways. Records are named by their indices in pointArray and polygonArray
// (see edgeFirst and edgeSecond).
struct MergeEdge {
    int a, b;             // end points
    int first;            // the polygon that made the edge, running from a to b
    int second;           // the polygon running from b to a; kNoPolygon on a border
    int firstA, firstB;   // corner indices of a and b in first
    int secondA, secondB; // corner indices of a and b in second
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
    // Every point's edges, one run per point in record order, with room for
    // two per corner use (a corner adds at most its two sides).
    int *pointEdgeArray;
    long long numCornerUses; // corners of the collected polygons
    // Capacities of the record arrays, kept from one stroke to the next
    // (see reserveKeptArray).
    long long keptPoints, keptPolygons, keptEdges, keptPointEdges;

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

// The polygon that made edge e.
inline MergePolygon *edgeFirst(const MergeToolState *st, const MergeEdge *e) { return &st->polygonArray[e->first]; }
// The polygon that runs edge e the other way; null on a border.
inline MergePolygon *edgeSecond(const MergeToolState *st, const MergeEdge *e)
{
    return e->second == kNoPolygon ? nullptr : &st->polygonArray[e->second];
}

} // namespace merge_tool

#endif
