// VRK Extend: constants and the tool's instance record. The mesh records
// (points, polygons, edges, open edges, border points) are the shared drag
// records of core/touch/border_mesh.h.
#ifndef VARNOCK_TOOLS_EXTEND_RECORDS_H
#define VARNOCK_TOOLS_EXTEND_RECORDS_H

#include "core/frame/frame.h"
#include "core/touch/bg_projection.h"
#include "core/touch/border_mesh.h"
#include "vh_meshedit.h"

namespace extend_tool {

enum Mode { MODE_NONE, MODE_EXTRUDE, MODE_MOVE, MODE_WELD };
enum Button { BUTTON_NONE, BUTTON_PRIMARY, BUTTON_ALTERNATE };

// Test answers carry these high bits.
constexpr int kTestHighBits = 0x4000000;
// Radii of the two circles drawn round the weld target (model units).
constexpr double kWeldCircleInner = 0.24;
constexpr double kWeldCircleOuter = 0.48;
// Coordinate mode of the weld circles.
constexpr int kCircleCoordMode = 101;

struct ExtendToolState {
    int noDepth;   // No Depth, 0 or 1
    int useBGMesh; // Use BG Mesh, 0 or 1

    double cursor[3]; // event position of the press or of the last move taken
    DragFrame frame;  // built at the press
    double drag[3];   // the event's drag delta since the press

    VhMeshEditOp *edit; // the operation of the current build

    BorderMesh mesh;
    BackgroundProjection background;

    DragPolygon *frontPolygon; // of the grab; null when none was searched or hit
    double frontDepth;

    DragEdge *grabbedEdge;
    GrabCandidates edgeCandidates; // items are DragEdges, values their parameter t
    DragPoint *grabbedPoint;
    GrabCandidates pointCandidates; // items are DragPoints, values their depth

    int mode;                // Mode
    int welded;              // the last build welded the grabbed point
    double weldTarget[3];    // drawn while welded is set
    double newA[3], newB[3]; // the new edge ends, drawn while extruded is set
    int extruded;            // the last build added the extruded quad
    int collected;           // the stroke's first build ran (records read and grab made)

    char version[FRAME_VERSION_CHARS];
    int button;   // Button
    int testCode; // pending action code
    int dirty;    // a redraw is pending
};

extern ExtendToolState stInstData;

// ---------------------------------------------------------------------------
// Grab (extend_grab.cpp) and writes (extend_apply.cpp)
// ---------------------------------------------------------------------------

// Open-edge candidates: every open edge whose screen segment passes within
// kGrabPixels of the press, with the foot of the perpendicular strictly
// inside it, nearest first.
void collectEdgeCandidates(ExtendToolState *st);

// The grab at the stroke's first build: edge candidates with the alternate
// button, point candidates with the primary one, the front polygon, and the
// first candidate not hidden behind it. Sets the mode; false when nothing
// was grabbed.
bool grabAtPress(ExtendToolState *st);

// Writes the stroke's result for the current drag offset by the mode.
void applyDrag(ExtendToolState *st);

// Frees what the stroke's records hold (their arrays are kept for the next
// stroke); the mode and grab are cleared.
void freeStrokeRecords(ExtendToolState *st);

} // namespace extend_tool

#endif
