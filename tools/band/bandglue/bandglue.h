// VRK BandGlue, inside the tool: its records and the functions its stages
// share. The stages: callbacks and panel (bandglue.cpp), records
// (bandglue_records.cpp), the mesh scan and the pick (bandglue_scan.cpp),
// the glue across the removed loops (bandglue_glue.cpp).
//
// The scan tables hold the foreground mesh as it was at the first build of
// a stroke: within one edit every build starts from that mesh, so the picks
// of the later moves and the glue of the release read these tables and never
// scan the mesh again. Records refer to each other by their index in their
// table (kNoIndex: none), so the tables are plain arrays.
#ifndef VARNOCK_TOOLS_BANDGLUE_H
#define VARNOCK_TOOLS_BANDGLUE_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "core/geom/records.h"
#include "core/touch/attributes.h"
#include "core/touch/point_removal.h"
#include "core/touch/touch_pick.h"
#include "vh_meshedit.h"
#include "vh_services.h"

namespace bandglue_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// No record.
constexpr int kNoIndex = -1;
// Table slots kept beyond the host's point and polygon counts and the total
// corner count.
constexpr int kTableMargin = 16;
// Crossing records of the pick before a polygon needs more.
constexpr int kFirstCrossRecords = 32;
// Work arrays of the glue before a ring needs more, and the id buffer of a
// replaced polygon before a polygon needs more.
constexpr int kFirstWorkCapacity = 3;
constexpr int kFirstPivotIds = 16;
// Polygons of at most this many corners let the seam walk go on past them.
constexpr int kWalkMaxCorners = 4;
// Corner counts of the two polygons of a border point the glue removes:
// the first 4 and the second at most 4, or the first 3 and the second 4.
constexpr int kBorderQuad = 4;
constexpr int kBorderTriangle = 3;
// Inner edges (other than seam edges) that an inner loop point may keep and
// still be removed: none, or the two that continue across the loop.
constexpr int kInnerEdgesThrough = 2;
// Polygons a box of the pick tree holds at most at a leaf (a pick splits a
// larger one).
constexpr int kBoxLeafPolygons = 4;
// Below this depth a box of the pick tree is split at the middle of its
// polygons' centres; from it on (and where the middle leaves a side empty)
// its polygon list is halved, so no branch grows deeper than this and the
// bits of an int.
constexpr int kBoxSpatialDepth = 64;
// Box nodes the pick tree first makes room for.
constexpr int kFirstBoxes = 64;
// The pick offers a polygon when the cursor's line passes within this
// fraction of the coordinates' size of its box: far above rounding, so no
// polygon the crossing test would hit is ever passed over.
constexpr double kBoxCullMargin = 1e-9;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One foreground point used by a scanned polygon. The point list runs from
// the last point made to the first. A point that is not pinned is used only
// by consistent polygons, each of which holds both its sides at the point
// as edges: its polygons are those of its edge chain.
struct GluePoint {
    VhPointID id;
    int layer;
    unsigned char remove; // the glue removes it
    unsigned char pinned; // a polygon the glue never merges uses it: it is never removed
    double position[3];
    int firstEdge; // first edge of the point's edge chain (GlueEdge::nextAtA / nextAtB)
    int numEdges;
};

// One foreground polygon of type FACE, PTCH or SUBD with more than 2
// corners, in scan order.
struct GluePolygon {
    VhPolygonID id;
    uint32_t type;
    unsigned char processed;    // merged in this glue
    unsigned char collected;    // picked during the drag
    unsigned char inconsistent; // one of its edges is not shared in the regular way: never picked or merged
    unsigned char kept;         // its group could not be glued: it stays in place
    int numCorners;
    int firstCorner; // its corners are GlueMesh corners firstCorner .. firstCorner + numCorners - 1
};

// An edge of the scanned polygons: made by the first polygon that runs it
// (from a to b); the second runs it from b to a. Each of the two holds it
// in the edge slot of the corner it runs it from (see cornerIndexIn).
struct GlueEdge {
    unsigned char seam;   // it belongs to a loop being removed
    unsigned char bad;    // a third polygon, or a second running it the same way, met it
    int a, b;             // end points
    int first, second;    // polygons; second kNoIndex on a border
    int nextAtA, nextAtB; // next edge in the chains of a and b
};

// A polygon offered to the current pick, in list order.
struct GlueCandidate {
    int polygon;
    int firstView; // its corners' views are GlueMesh::candidateViews firstView .. firstView + corners - 1
};

// A node of the pick's box tree, made when its parent is split. A node is
// split the first time a pick's line meets it (the tree grows where the
// picks go); its two children are the nodes left and left + 1.
struct GlueBox {
    double lo[3], hi[3];             // holds the boxes of its polygons
    double centreLo[3], centreHi[3]; // holds the sums lo + hi of its polygons' boxes, axis by axis
    int begin, count;                // its polygons: GlueMesh::boxItems begin .. begin + count - 1
    int left;                        // first child; kNoIndex while not split (always at a leaf)
    int depth;                       // 0 at the root
};

// A node of the outline ring of one merged group.
struct GlueCorner {
    int point;
    int polygon; // the polygon the corner came from
    int seam;    // the seam edge still to be crossed from this corner, or kNoIndex
    int prev, next;
};

// The scan tables and what the pick and the glue keep between builds.
struct GlueMesh {
    int numPoints, pointCapacity;
    GluePoint *points;
    int numPolygons, polygonCapacity;
    GluePolygon *polygons;
    int numEdges, edgeCapacity;
    GlueEdge *edges;
    int numCorners, cornerCapacity; // every corner of the scanned polygons
    int *cornerPoint;               // the corner's point
    int *cornerEdge;                // slot i of a polygon: its edge from corner i to corner i + 1, or kNoIndex
    int totalCorners;               // corners of every foreground polygon, scanned or not
    int maxCorners;                 // most corners of a scanned polygon
    double maxAbs;                  // largest coordinate magnitude of the scanned points
    double pointLo[3], pointHi[3];  // box of the scanned points (holds every scanned polygon's box)
    int scanned;                    // 1 while the tables hold a scan
    // Capacities of the tables above, kept from one scan to the next (see
    // reserveKeptArray): points, polygons, edges, then the two corner
    // tables (one capacity).
    long long keptTables[4];
    // Capacities of the pick's box arrays (boxes, boxItems), kept from one
    // scan to the next like the tables.
    long long keptBoxes[2];

    PassedOverUses passedOver; // corners of the polygons the scan passes over
    AttributeMaps maps;        // UV maps and the edge-weight map

    // The pick.
    GlueBox *boxes;
    int numBoxes;
    int *boxItems; // the consistent polygons; each node lists a stretch of them
    int numBoxItems;
    GlueCandidate *candidates; // polygons of the current pick, then in list order
    int numCandidates, candidateCapacity;
    double (*candidateViews)[3]; // (right, up, depth) of the candidates' corners relative to the cursor
    int candidateViewCapacity;
    TouchCrossBuffer cross;
    int *collected; // collected polygons in the order they were picked (the list runs backwards)
    int numCollected, collectedCapacity;

    // The glue.
    int *seamEdges; // edges flagged seam, in the order flagged
    int numSeamEdges, seamEdgeCapacity;
    int *removedPoints; // points flagged remove
    int numRemovedPoints, removedPointCapacity;
    int *touched; // scratch: start edges of the walk, then the polygons the glue may process
    int numTouched, touchedCapacity;
    int *processed; // polygons flagged processed
    int numProcessed, processedCapacity;
    struct LayerPivot {
        int layer;
        int pivot; // first point of the point list on the layer not removed, or kNoIndex
    } * pivots;
    int numPivots, pivotTableCapacity;
    GlueCorner *ring; // the nodes of one group
    int numRing, ringCapacity;
    int workCapacity; // of the three work arrays
    const double **workPositions;
    int *workNodes;
    VhPointID *workIds;
    VhPolygonID *workSources;
    VhPointID *pivotIds; // a replaced polygon's corners, all set to its pivot
    int pivotCapacity;
};

// ---------------------------------------------------------------------------
// Records (bandglue_records.cpp)
// ---------------------------------------------------------------------------

// Frees what the mesh holds and empties it (no tables), keeping the
// arrays of the seven scan tables for the next scan.
void clearGlueMesh(GlueMesh *m);
// clearGlueMesh, and frees the kept arrays; the mesh becomes all zero.
void freeGlueMesh(GlueMesh *m);
// True while the scan tables hold a scan.
inline bool hasGlueTables(const GlueMesh *m) { return m->scanned != 0; }
// Allocates the tables for the given host counts (each with kTableMargin
// spare slots), their entries unset. False when memory runs out or a count is out of
// range (the mesh is then cleared).
[[nodiscard]] bool allocGlueTables(GlueMesh *m, int numPoints, int numPolygons, long long totalCorners);
// Makes room for n entries in a growable array of the given capacity
// (grown by the record kit's rule; the entries are kept); false when memory
// runs out or n passes the record limit (array unchanged).
template <typename T, typename Capacity>
[[nodiscard]] bool reserveGrown(T *&array, Capacity &capacity, long n)
{
    if (n <= (long)capacity && array) return true;
    const long grown = grownCapacity((long)capacity, n > 0 ? n : 1, kRecordIntLimit);
    if (grown < n) return false;
    T *moved = static_cast<T *>(realloc(array, sizeof(T) * (size_t)grown));
    if (!moved) return false;
    array = moved;
    capacity = (Capacity)grown;
    return true;
}
// Makes room for n ring nodes, the nodes held kept.
[[nodiscard]] bool reserveRing(GlueMesh *m, int n);
// Makes room for n entries in each of the glue's work arrays (all of them
// allocated again when they are too small; nothing is kept).
[[nodiscard]] bool reserveWork(GlueMesh *m, int n);
// Makes room for n pivot ids (nothing is kept).
[[nodiscard]] bool reservePivotIds(GlueMesh *m, int n);

// The other polygon of an edge, seen from one of its polygons; kNoIndex on
// a border.
inline int polygonAcross(const GlueEdge &e, int poly) { return e.first == poly ? e.second : e.first; }
// The other end of an edge.
inline int otherEnd(const GlueEdge &e, int point) { return e.a == point ? e.b : e.a; }
// Next edge of the chain of point p after e.
inline int nextEdgeAt(const GlueEdge &e, int p) { return e.a == p ? e.nextAtA : e.nextAtB; }
// Corner i (taken round) of a polygon: its point, and its outgoing edge.
inline int polygonCorner(const GlueMesh *m, const GluePolygon &poly, int i)
{
    return m->cornerPoint[poly.firstCorner + ((i % poly.numCorners) + poly.numCorners) % poly.numCorners];
}
inline int polygonEdge(const GlueMesh *m, const GluePolygon &poly, int i)
{
    return m->cornerEdge[poly.firstCorner + ((i % poly.numCorners) + poly.numCorners) % poly.numCorners];
}
// Corner index of an end point of edge e in one of its two polygons (the
// first runs it from a, the second from b, each from the corner whose slot
// holds it); kNoIndex for kNoIndex (no second polygon).
inline int cornerIndexIn(const GlueMesh *m, int e, int poly, int point)
{
    if (poly == kNoIndex) return kNoIndex;
    const GluePolygon &p = m->polygons[poly];
    int slot = 0;
    while (slot < p.numCorners - 1 && m->cornerEdge[p.firstCorner + slot] != e) ++slot;
    const int from = poly == m->edges[e].first ? m->edges[e].a : m->edges[e].b;
    return point == from ? slot : (slot + 1) % p.numCorners;
}

// ---------------------------------------------------------------------------
// Scan and pick (bandglue_scan.cpp)
// ---------------------------------------------------------------------------

// Reads the foreground mesh into the tables: every FACE, PTCH and SUBD
// polygon of more than 2 corners with its points and edges, the
// inconsistent flags (every polygon on an edge met a third time or twice the
// same way, or with a corner repeated), the points the glue must keep
// (corners of inconsistent polygons and of every polygon the scan passes
// over), the map table and the root of the pick's box tree (the picks split
// it further). False, with the tables
// freed, when the foreground has no points or no polygons, no polygon
// qualifies, or memory runs out.
bool scanGlueMesh(GlueMesh *m, VhMeshEditOp *edit, const VhObjectFuncs *objects);

// The polygon under the cursor: of the consistent polygons whose outline
// contains the cursor seen along the view direction Z (right X, up Y), the
// one nearest the viewer, ties to the later one in the polygon list (the
// earlier one scanned). Only polygons whose boxes the cursor's line meets
// are tested. kNoIndex when none is hit or memory runs out.
int pickGluePolygon(GlueMesh *m, const double cursor[3], const double X[3], const double Y[3], const double Z[3]);
// Picks, and puts a picked polygon not yet collected on the collected list.
// False only when memory runs out.
bool collectGluePolygon(GlueMesh *m, const double cursor[3], const double X[3], const double Y[3], const double Z[3]);

// ---------------------------------------------------------------------------
// The glue (bandglue_glue.cpp)
// ---------------------------------------------------------------------------

// Removes the edge loops through the collected polygons and joins the
// polygons on both sides of them: the seam walk, the points to remove, one
// new polygon per group with the carried attributes, the replaced polygons
// cleared and removed, the freed points removed. Answers true when some
// polygon was processed (the result waits for acceptance).
bool glueCollected(GlueMesh *m, VhMeshEditOp *edit);

// The glue's first two steps, on their own for the tests: seam flags along
// the loops through collected neighbours, then the remove flags.
void walkSeams(GlueMesh *m);
void markRemovedPoints(GlueMesh *m);

} // namespace bandglue_tool

#endif
