// VRK Split, inside the tool: its records and the functions its stages
// share. The stages: callbacks and panel (split.cpp), records
// (split_records.cpp), collection and pick (split_pick.cpp), the choice of
// the diagonal and the cut (split_cut.cpp).
#ifndef VARNOCK_TOOLS_SPLIT_H
#define VARNOCK_TOOLS_SPLIT_H

#include <stddef.h>

#include "core/frame/frame.h"
#include "core/touch/attributes.h"
#include "core/touch/corner_table.h"
#include "core/touch/touch_pick.h"

namespace split_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

enum Button { BUTTON_NONE, BUTTON_LEFT, BUTTON_ALTERNATE };

// Screen distance of the point pick, and half the width of the band along
// the drag in which a target corner must lie, in pixels.
constexpr double kPickPixels = 16.0;
// Front depth before a front polygon is found.
constexpr double kNoFrontDepth = 1e20;
// Crossing records allocated for each front-polygon search.
constexpr int kFrontCrossRecords = 16;
// Test answers carry these high bits.
constexpr int kTestHighBits = 0x3000000;
// Draw: circles round the clicked point and the target, in the host's
// coordinate mode 101.
constexpr double kMarkRadius = 0.25;
constexpr int kMarkCoordMode = 101;
// View coordinates (x', y', z') live in words 1-3 of each point's user data.
constexpr size_t kViewOffset = 8;
// Polygons around the clicked point take part with more corners than this.
constexpr int kMinSplitCorners = 3;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// A polygon around the clicked point, with its working corner table (one
// entry per corner, positions as at the press, normalised to clockwise
// turning), a node of the neighbour-polygon list.
struct SplitPolygon {
    VhPolygonID id;
    CornerTable table;  // its count is the polygon's corner count
    SplitPolygon *next; // the next older node
};

struct SplitToolState {
    int noDepth; // No Depth, 0 or 1
    int safety;  // Safety, 0 or 1

    VhMeshEditOp *edit; // the operation of the current build

    double current[3]; // the latest event position
    double start[3];   // the press position: the frame origin for the whole drag

    double X[3], Y[3], Z[3]; // the press's frame
    double pixelSize;
    double tolerance; // kPickPixels * pixel size, then the best point distance of the pick
    int viewIndex;

    AttributeMaps maps;

    TouchCrossBuffer cross;
    TouchFrontPolygon front; // depth kNoFrontDepth before one is found

    SplitPolygon *neighbours; // newest first; empty when the press found no point

    VhPointID clicked; // the picked point, null when none
    int clickedLayer;
    double clickedPos[3]; // then the clicked end of the chosen diagonal (drawing)
    double target[3];     // the other end of the chosen diagonal (drawing)

    char version[FRAME_VERSION_CHARS];

    int button;   // Button
    int split;    // the last build split a polygon
    int testCode; // pending action code
    int redraw;   // a redraw is pending
    int fresh;    // set at mouse-down, cleared by the first build after it
};

extern SplitToolState stInstData;

// ---------------------------------------------------------------------------
// Records (split_records.cpp)
// ---------------------------------------------------------------------------

// Frees every node and its corner table; the list becomes empty.
void freeNeighbourPolygons(SplitToolState *st);
// Frees the neighbour list and the map table.
void destroyMeshData(SplitToolState *st);

// ---------------------------------------------------------------------------
// Collection and pick (split_pick.cpp)
// ---------------------------------------------------------------------------

// First build after a press: the view coordinates of every foreground point,
// the front polygon, the point under the press and the polygons around it.
void collectAtPress(SplitToolState *st);

// ---------------------------------------------------------------------------
// The cut (split_cut.cpp)
// ---------------------------------------------------------------------------

// Later builds: chooses the diagonal nearest the drag among the polygons
// around the clicked point and cuts its polygon in two; sets or clears
// st->split.
void splitAlongDrag(SplitToolState *st);

} // namespace split_tool

#endif
