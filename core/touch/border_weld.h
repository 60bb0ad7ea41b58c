// Moving a grabbed point by the drag, and welding a grabbed border point
// onto another border point of its layer: the writes of the drag tools that
// grow and separate open meshes (VRK Extend, VRK Unweld). Every build of a
// stroke writes the whole result again from the mesh as it was at the press.
//
// Weld of P onto Q: every polygon W of P is rebuilt with Q in P's place,
// with W's type, surface and smoothing group. A W that also holds Q loses
// P's corner when the two are neighbours in it and is dropped otherwise; a
// triangle that holds both is dropped, and when none of its corners belongs
// to another polygon its other two corners go as well. Per-polygon UV
// values stay with their corners (Q takes P's value in W, or P's point
// value); "Edge Weight" values stay on shared edges and are cleared on open
// ones. The old polygons are then collapsed onto a pivot point of the layer
// and removed, and P and the freed points are removed unless a polygon the
// collection passed over (a line, a curve) still uses them.
#ifndef VARNOCK_CORE_TOUCH_BORDER_WELD_H
#define VARNOCK_CORE_TOUCH_BORDER_WELD_H

#include "core/touch/bg_projection.h"
#include "core/touch/border_mesh.h"
#include "vh_meshedit.h"

// The weld's search box is widened by this fraction of the radius, so that
// a point exactly on the radius is still looked at.
constexpr double kWeldBoxSlack = 1e-9;

// What a drag acts through during one build.
struct DragScene {
    VhMeshEditOp *edit;
    BorderMesh *mesh;
    const DragFrame *frame;
    BackgroundProjection *background;
    int useBGMesh;
    int noDepth;
    double frontBound; // starting depth bound of the tool's front-polygon search
};

// A heap copy of the polygon's SMGP tag for a polygon made from it (free
// it); null when it has none, or when memory runs out (the new polygon is
// then made without it).
char *copySmoothingGroup(VhMeshEditOp *edit, VhPolygonID poly);

// Where a dragged point goes: pos itself when the surface at it faces away
// from the viewer (normal.Z > 0), else pos projected onto the background
// (unchanged when Use BG Mesh is off or nothing is hit).
void placeDraggedPosition(DragScene *scene, const double normal[3], const double pos[3], double out[3]);

// Moves p (with its layer made current) to its position plus drag, placed
// as placeDraggedPosition says.
void moveDragPoint(DragScene *scene, DragPoint *p, const double drag[3]);

// The border point of P's layer nearest on screen to P's dragged position
// (within kGrabPixels; of equal distances the one later in the border
// list), skipping, in a perspective view with No Depth off, points hidden
// behind the front polygon at their own screen position. Null when none.
DragPoint *findWeldTarget(DragScene *scene, DragPoint *P, const double drag[3]);

// Moves the grabbed border point P by drag, or welds it onto the target
// findWeldTarget finds. A weld marks the points it removes (the removal
// list; clearRemoveMarks undoes the marks at the next build) and writes
// the weld target's position to target: Q's position, or where Q was moved
// on the background. Answers 1 when it welded; 0 when P was only moved, and
// 0 with nothing written when the layer has no point left to collapse the
// old polygons onto, memory ran out, or the host refused one of the rebuilt
// polygons (the ones it had added are then removed again).
int moveOrWeldBorderPoint(DragScene *scene, DragPoint *P, const double drag[3], double target[3]);

#endif
