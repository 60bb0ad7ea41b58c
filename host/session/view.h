// Views of the stand-in host and the tool events made from pixel positions.
//
// Screen frame: X points right, Y up and Z = X x Y into the screen (the view
// direction). The orthographic views:
//   Front  X = +x, Y = +y, Z = +z
//   Top    X = +x, Y = +z, Z = -y
//   Side   X = +z, Y = +y, Z = -x
// A polygon's normal is the Newell normal of its corner order; a polygon
// whose corners run clockwise on screen faces the viewer (normal . Z < 0).
//
// Pixels: (px, py) with px growing to the right and py downwards; the image
// centre (width / 2, height / 2) shows the view's centre (orthographic) or
// lies on the line from the camera through the target (perspective).
//
// Tool events:
//   position    orthographic: the model point under the pixel in the plane
//               through the view's centre perpendicular to Z; perspective:
//               the point where the ray through the pixel meets the plane
//               through the target perpendicular to the camera's axis
//               (a handle drag's adjust events lie in the handle's plane
//               instead: moveEventToDepthPlane)
//   delta       position - position at the press
//   viewDir     orthographic: Z; perspective: the unit ray from the camera
//               through the pixel, so the general view-frame recipe puts the
//               pixel's ray on the frame's axis and screen-space picks at
//               the frame origin look along that ray
//   axisH       X times the pixel size (in perspective: at the target plane)
//   axisV       -Y times the pixel size (down the screen)
//   axisThird   -Z times the pixel size (out of the screen; in perspective
//               the camera's axis)
//   dx, dy      pixels since the press (dy grows downwards)
//   viewIndex   the view's index (perspective: -1)
//   flags       VH_EVF_* as given
#pragma once

#include "vh_tool.h"

#include <string>

namespace vhsession {

enum class ViewKind { Front, Top, Side, Perspective };

// Name used in scripts and transcripts ("front", "top", "side", "perspective").
const char *viewKindName(ViewKind kind);
// Kind by name; false when the name is unknown.
bool viewKindByName(const std::string &name, ViewKind *kind);

struct View {
    ViewKind kind = ViewKind::Front;
    int index = 0;                 // view index handed to tools (perspective: always -1)
    int width = 640, height = 480; // pixels
    double centre[3] = {0, 0, 0};  // orthographic: model point at the image centre
    double scale = 0.01;           // orthographic: model units per pixel (> 0)
    double camera[3] = {0, 0, -5}; // perspective: eye position
    double target[3] = {0, 0, 0};  // perspective: point looked at (not at the eye)
    double up[3] = {0, 1, 0};      // perspective: direction shown upwards (not along the axis)
    double fov = 45;               // perspective: vertical field of view, degrees in (0, 180)

    // Orthographic views; index 0 Front, 1 Top, 2 Side unless given.
    static View front(const double centre[3], double scale, int width, int height);
    static View top(const double centre[3], double scale, int width, int height);
    static View side(const double centre[3], double scale, int width, int height);
    static View perspective(const double camera[3], const double target[3], double fovDegrees, int width, int height);
    bool isPerspective() const { return kind == ViewKind::Perspective; }
    // Index answered to tools: -1 for a perspective view, else `index`.
    int eventIndex() const { return isPerspective() ? VH_VIEW_PERSPECTIVE : index; }
};

// Pixels an event may lie at, on each axis: within +-kMaxEventPixel, far
// beyond any screen, so pixel differences stay well inside int.
constexpr int kMaxEventPixel = 1000000;

// Why a view cannot be used, or empty when it can: sizes, scale, field of
// view and camera must be finite and non-degenerate, and every pixel an
// event may lie at must give a finite position and a unit ray, with a
// pixel size whose inverse is finite.
std::string checkView(const View &view);

// Screen frame of the view: X right, Y up, Z = X x Y into the screen (for a
// perspective view the camera's axes).
struct ScreenFrame {
    double X[3], Y[3], Z[3];
};
ScreenFrame screenFrame(const View &view);

// Model units per pixel: the orthographic scale, or the size of one pixel
// in the plane through the perspective target.
double pixelSize(const View &view);

// The model point under a pixel in the view plane (see the file comment)
// and the unit viewing ray through it.
void pixelToModel(const View &view, double px, double py, double position[3], double ray[3]);

// Pixel position of a model point; false when it lies on or behind the
// perspective camera's plane.
bool modelToPixel(const View &view, const double p[3], double *px, double *py);

// Pixel size of a model length at a model point (orthographic: length /
// scale; perspective: at the point's depth). 0 when the point is behind
// the camera.
double lengthInPixels(const View &view, const double p[3], double length);

// The tool event for a pixel during a press made at (pressX, pressY).
VhToolEvent makeToolEvent(const View &view, int px, int py, int pressX, int pressY, int flags);

// The point where the pixel's viewing ray meets the plane through `through`
// perpendicular to the view axis (orthographic: Z; perspective: the
// camera's axis). False (out unchanged) when `through` is not finite, the
// ray runs parallel to the plane or meets it behind the camera.
bool pixelOnDepthPlane(const View &view, double px, double py, const double through[3], double out[3]);

// Moves a drag event of makeToolEvent into the plane through `through`
// perpendicular to the view axis: the position becomes the pixel's point
// in that plane and the delta is measured from the press pixel's point in
// the same plane; the other fields stay. False (event unchanged) when
// either pixel has no point in that plane (see pixelOnDepthPlane).
bool moveEventToDepthPlane(const View &view, VhToolEvent *event, int px, int py, int pressX, int pressY,
                           const double through[3]);

} // namespace vhsession
