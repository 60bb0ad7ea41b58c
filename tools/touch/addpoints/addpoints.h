// VRK Add Points, inside the tool: its records and the functions its stages
// share. The stages: callbacks and panel (addpoints.cpp), records
// (addpoints_records.cpp), collection and pick (addpoints_pick.cpp), the
// insertion and its split (addpoints_insert.cpp).
#ifndef VARNOCK_TOOLS_ADDPOINTS_H
#define VARNOCK_TOOLS_ADDPOINTS_H

#include <stddef.h>
#include <stdint.h>

#include "core/frame/frame.h"
#include "core/touch/attributes.h"
#include "core/touch/corner_table.h"
#include "core/touch/touch_pick.h"

namespace addpoints_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

enum Mode { MODE_ADD = 0, MODE_SPLIT = 1, MODE_COUNT };
enum Button { BUTTON_NONE, BUTTON_LEFT, BUTTON_ALTERNATE };

// Screen distance of the edge pick, in pixels.
constexpr double kPickPixels = 12.0;
// A new point closer than this to either end of its edge is not made.
constexpr double kEndMargin = 4e-6;
// Best distance and front depth before anything is found.
constexpr double kNothingFound = 1e20;
// Crossing records allocated for each front-polygon search.
constexpr int kFrontCrossRecords = 16;
// Test answers carry these high bits.
constexpr int kTestHighBits = 0x3000000;
// Draw: the new point's two circles, in the host's coordinate mode 101.
constexpr double kMarkInnerRadius = 0.16;
constexpr double kMarkOuterRadius = 0.32;
constexpr int kMarkCoordMode = 101;
// View coordinates (x', y', z') live in words 1-3 of each point's user data.
constexpr size_t kViewOffset = 8;
// Per-build map scratch kept beyond the object's map count.
constexpr int kMapScratchMargin = 16;

// Polygon types the insertion passes over.
constexpr uint32_t kPolyBone = VH_ID4('B', 'O', 'N', 'E');
constexpr uint32_t kPolyMetaball = VH_ID4('M', 'B', 'A', 'L');

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One added point of Split mode, a heap node of the added-point list.
struct PendingPoint {
    VhPointID id;
    int layer;
    PendingPoint *older;
    PendingPoint *newer;
};

// A screen grid over the press frame's (x', y'): each cell lists the items
// (by index, ascending) whose screen box meets it; items spanning too many
// cells are kept apart and always offered.
struct ScreenGrid {
    double x0, y0; // lower corner of cell (0, 0)
    double cell;   // cell side; 0 when the grid is empty
    int nx, ny;
    uint32_t *start; // nx * ny + 1 offsets into items
    uint32_t *items;
    uint32_t *wide; // items offered to every query
    int numWide;
    // Capacities of the arrays above and the filing scratch, kept from one
    // press to the next.
    long startCapacity, itemCapacity, wideCapacity, cursorCapacity;
    uint32_t *cursor; // filing scratch: the next free slot of each cell
};

// The foreground mesh as it was at the first build of a press: within one
// edit every build starts from that mesh and the view stays, so later builds
// of the drag pick from these records instead of scanning the mesh again.
// The arrays are kept from one press to the next (each press refills them)
// and freed when the tool is done, so a press on an unchanged mesh touches
// no fresh memory.
struct PressMesh {
    bool ready;       // gathered for the current press
    bool hasPolygons; // polygons gathered (front-polygon search)
    int numPoints;
    VhPointID *pointIds;
    double (*pointPos)[3];
    int numEdges; // in the host's edge-scan order
    VhEdgeID *edgeIds;
    uint32_t (*edgeEnds)[2]; // point indices of the edge's first and second point
    int numPolygons;         // FACE, PTCH and SUBD polygons of more than 2 corners, in scan order
    VhPolygonID *polygonIds;
    uint32_t *cornerStart;                  // numPolygons + 1 offsets into corners
    uint32_t *corners;                      // point indices
    double X0[3], Y0[3], Z0[3], origin0[3]; // the frame the grids were made in
    double zMin, zMax;                      // depth range of the points in that frame
    ScreenGrid edgeGrid;
    ScreenGrid polygonGrid;
    // Query scratch: a stamp per item so each is offered once.
    uint32_t *edgeStamp;
    uint32_t *polygonStamp;
    uint32_t stamp;
    uint32_t *found; // candidates of one query
    int foundCapacity;
    double (*view)[3]; // the points' coordinates in the press frame, while the grids are made
    int idCapacity, posCapacity, edgeIdCapacity, edgeEndCapacity; // of the arrays above
    int polygonIdCapacity, startCapacity, cornerCapacity, viewCapacity;
    int edgeStampCapacity, polygonStampCapacity;
};

struct AddPointsToolState {
    int noDepth; // No Depth, 0 or 1
    int mode;    // Mode

    VhMeshEditOp *edit; // the operation of the current build

    double click[3]; // frame origin: the latest event position
    double X[3], Y[3], Z[3];
    int viewIndex; // at mouse-down
    double pixelSize;

    PendingPoint *oldest; // added-point list
    PendingPoint *newest;

    VhPointID newPoint; // the point this build inserted, or null
    double newPos[3];
    double prevPos[3]; // the added point a split joined the new point to (drawing)
    int layer;         // layer of the picked edge

    TouchCrossBuffer cross;
    double tolerance; // kPickPixels * pixel size

    TouchFrontPolygon front; // depth kNothingFound before one is found

    VhEdgeID bestEdge;
    VhPointID bestA, bestB; // the best edge's first and second point
    double bestDist;        // kNothingFound before one is found
    double bestT;

    AttributeMaps maps;

    PressMesh mesh;
    CornerTable table;

    char version[FRAME_VERSION_CHARS];

    int button;   // Button
    int testCode; // pending action code
    int redraw;   // a redraw is pending
    int fresh;    // set at mouse-down, cleared by the first build after it
    int line;     // the last build split a polygon: Draw joins the new point to prevPos
};

extern AddPointsToolState stInstData;

// ---------------------------------------------------------------------------
// Records (addpoints_records.cpp)
// ---------------------------------------------------------------------------

// Appends a node at the newest end; false when memory runs out.
bool appendPendingPoint(AddPointsToolState *st, VhPointID id, int layer);
// Unlinks and frees the newest node.
void dropNewestPendingPoint(AddPointsToolState *st);
// Frees every node.
void freePendingPoints(AddPointsToolState *st);
// Empties the press records, keeping their memory for the next press.
void resetPressMesh(PressMesh *mesh);
// Frees the press records (grids, gathered mesh and scratch).
void freePressMesh(PressMesh *mesh);
// Frees everything the tool built: press records, corner table, map table.
void destroyMeshData(AddPointsToolState *st);

// ---------------------------------------------------------------------------
// Collection and pick (addpoints_pick.cpp)
// ---------------------------------------------------------------------------

// First build after a press: gathers the foreground mesh into st->mesh in
// the current frame, and drops the newest added points that no longer exist
// (scanning the points once). False when memory runs out (nothing is then
// picked in this press).
bool gatherPressMesh(AddPointsToolState *st);
// The front polygon at the click (perspective views with No Depth off).
void findFrontPolygon(AddPointsToolState *st);
// The edge nearest the click: st->bestEdge, bestDist and bestT (none when
// nothing is within the tolerance).
void pickNearestEdge(AddPointsToolState *st);

// ---------------------------------------------------------------------------
// The operation (addpoints_insert.cpp)
// ---------------------------------------------------------------------------

// Inserts a new point into st->bestEdge at st->bestT and rebuilds every
// polygon of the edge, splitting one in Split mode. Sets st->newPoint (null
// when nothing was made), newPos, layer, and line with prevPos.
void insertPointIntoEdge(AddPointsToolState *st);

} // namespace addpoints_tool

#endif
