// VRK Translate: the drag maths. Each function takes the drag (and the
// event or the picked points) as values and answers the result; none of
// them calls the host.
#ifndef VARNOCK_TOOLS_TRANSLATE_DRAG_H
#define VARNOCK_TOOLS_TRANSLATE_DRAG_H

#include "tools/touch/translate/translate_records.h"
#include "vh_tool.h"

namespace translate_tool {

// The drag at mouse-down: view index and flags of the event, the current
// and start position at the event position, the view frame (the general
// recipe in a perspective view, else the orthographic one) also kept as X0,
// Y0, Z0, the pixel size, no delta, scale 1 and no stretch lock. No piece
// is known yet: the half extents are the smallest allowed and the rotation
// frame and centre are zero.
TranslateDrag beginDrag(const VhToolEvent &event);

// A mouse move without a handle: the current position becomes the event
// position and the view frame is rebuilt from the event by the recipe of
// its view (the pixel size stays).
TranslateDrag moveDrag(TranslateDrag drag, const VhToolEvent &event);

// The trackball vector at the drag's current position: -Z at the centre,
// turning towards the screen plane with the screen distance f from the
// centre (angle f / halfExtent * pi/2) and lying in it from one larger half
// extent on.
void getRotationAxisByEvent(const TranslateDrag &drag, double out[3]);

// Screen half extents of the picked points (the chain from picked on, by
// nextPicked) seen from the current position, each at least
// kMinHalfExtent; the centre (centrePoint when given, else the picked
// points' bounding sphere); the trackball frame R1, R2, R3 at the current
// position, also kept as R1s, R2s, R3s. No picked point: the drag unchanged.
TranslateDrag getRotationScreenParm(TranslateDrag drag, const TranslatePoint *picked, const double *centrePoint);

// The drag once its piece is picked at mouse-down: the current and start
// positions move along Z onto the clicked polygon (clickedDepth); Rotate
// takes the piece's frame about its bounding sphere, Size and Stretch about
// the point on the click ray halfway between the nearest and farthest hit
// depths of the piece; Move, Clone and Delete need neither.
TranslateDrag placeDragOnPiece(TranslateDrag drag, int operation, const TranslatePoint *picked, double clickedDepth,
                               double nearestDepth, double farthestDepth);

// The drag after the handle moved to the event's position, by operation:
// Move and Clone set the delta (constrained to the larger screen axis with
// this event's constrain flag in an orthographic view); Rotate turns the
// rotation frame by the trackball (snapped to 15 degrees with the constrain
// flag in an orthographic view); Size scales evenly by the drag along X0;
// Stretch scales along X0 and Y0 (with the constrain flag of mouse-down in
// an orthographic view along a locked axis); Delete changes nothing.
TranslateDrag adjustDrag(TranslateDrag drag, int operation, const VhToolEvent &event);

// Where the drag puts a point read at pos, by operation: Move and Clone
// add the delta; Rotate turns it about the centre from the start frame
// (R1s, R2s, R3s) to the current one (R1, R2, R3); Size and Stretch scale
// it about the centre by sx, sy, sz along X0, Y0, Z0. Delete: pos itself.
void transformedPosition(const TranslateDrag &drag, int operation, const double pos[3], double out[3]);

// Whether a Clone drag is long enough to write a copy: some component of
// the delta is at least kCloneMinDelta in magnitude.
bool dragMakesClone(const TranslateDrag &drag);

} // namespace translate_tool

#endif
