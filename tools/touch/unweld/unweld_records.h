// VRK Unweld: constants and the tool's instance record. The mesh records are
// the shared drag records of core/touch/border_mesh.h (without the open-edge
// list).
#ifndef VARNOCK_TOOLS_UNWELD_RECORDS_H
#define VARNOCK_TOOLS_UNWELD_RECORDS_H

#include "core/frame/frame.h"
#include "core/touch/bg_projection.h"
#include "core/touch/border_mesh.h"
#include "vh_meshedit.h"

namespace unweld_tool {

enum Mode { MODE_NONE, MODE_UNWELD, MODE_MOVE, MODE_WELD };
enum Button { BUTTON_NONE, BUTTON_PRIMARY, BUTTON_ALTERNATE };

// Test answers carry these high bits.
constexpr int kTestHighBits = 0x4000000;
// The alternate button takes a corner of the pressed polygon within this
// many pixels of the press.
constexpr double kCornerPixels = 20.0;
// Radii of the two circles drawn round the weld target (model units).
constexpr double kWeldCircleInner = 0.24;
constexpr double kWeldCircleOuter = 0.48;
// Coordinate mode of the weld circles.
constexpr int kCircleCoordMode = 101;

struct UnweldToolState {
    int useBGMesh; // Use BG Mesh, 0 or 1
    int noDepth;   // No Depth, 0 or 1

    double cursor[3]; // event position of the press or of the last move taken
    DragFrame frame;  // built at the press
    double drag[3];   // the event's drag delta since the press

    VhMeshEditOp *edit; // the operation of the current build

    BorderMesh mesh;
    BackgroundProjection background;

    // The front polygon of a primary-button grab; with the alternate button
    // the pressed polygon.
    DragPolygon *frontPolygon;
    double frontDepth;

    DragPoint *grabbedPoint; // with the alternate button the chosen corner
    GrabCandidates pointCandidates;

    int mode;   // Mode
    int welded; // the last build welded the grabbed point
    double weldTarget[3];
    double unweldPosition[3]; // where the last build put the new point, while unwelded is set
    int unwelded;             // the last build detached the corner onto its new point
    int collected;            // the stroke's first build ran (records read and grab made)

    char version[FRAME_VERSION_CHARS];
    int button;   // Button
    int testCode; // pending action code
    int dirty;    // a redraw is pending
};

extern UnweldToolState stInstData;

// ---------------------------------------------------------------------------
// Grab and writes
// ---------------------------------------------------------------------------

// The alternate-button pick (unweld_grab.cpp): the nearest polygon under
// the press, either facing, that has a corner within kCornerPixels of it;
// answers that polygon and writes its nearest such corner (ties to the
// later corner). Null when none.
DragPolygon *pickPressedPolygon(UnweldToolState *st, DragPoint **corner);

// The grab at the stroke's first build (unweld_grab.cpp). Sets the mode;
// false when nothing was grabbed.
bool grabAtPress(UnweldToolState *st);

// Writes the stroke's result for the current drag offset by the mode
// (unweld_apply.cpp).
void applyDrag(UnweldToolState *st);

// Frees what the stroke's records hold (their arrays are kept for the next
// stroke); the mode and grab are cleared.
void freeStrokeRecords(UnweldToolState *st);

} // namespace unweld_tool

#endif
