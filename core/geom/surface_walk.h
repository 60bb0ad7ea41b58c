// Kernels of the surface walks that weight the points under a brush (the
// smoothing engine's surface falloff, the Slide tool's weight walk): the
// scanline test of the brush ray against one polygon outline, and one step
// of the unfolding walk, which lays the surface out flat around the hit as
// it goes. Each caller keeps its own point records and frontier and hands
// these functions plain vectors.
#ifndef VARNOCK_CORE_SURFACE_WALK_H
#define VARNOCK_CORE_SURFACE_WALK_H

#include "core/geom/geometry.h"

// Largest outline outlineRayDepth takes (triangles and quads).
constexpr int kMaxRayOutlineCorners = 4;
// Detour ratio (path length over unfolded distance) above which the path
// length starts to count in a walk's key, and the span of the ratio over
// which it takes over completely.
constexpr double kWalkDetourStart = 1.2;
constexpr double kWalkDetourSpan = 0.6;

// Depth at which the brush ray meets a polygon outline given in view
// coordinates: view[k] = (x, y, depth) of corner k relative to the ray, which
// runs along the depth axis through x = y = 0. The scanline crossing test
// (crossScanline, core/geom/scanline.h) at the position (0, 0): the same
// hits for either winding, a crossing at x = 0 counting as lying left of the
// ray. Answers false (depth untouched) when the ray misses or n is outside
// 3..4.
bool outlineRayDepth(const double *const view[], int n, double *depth);

// One step of the unfolding walk: the walk reached x from y, and offers z a
// path through x. With n the normal at x: side s = unit(n x (x - y)) (zero
// when degenerate), forward f = s x n, step d = z - x of length |d|; the
// step's direction in the unfolded plane is unit((d.f) h + (d.s) (h.y, -h.x))
// for x's unit heading h, or h itself when that is zero. Writes z's
// candidate heading, unfolded offset (x's offset + |d| heading), straight
// unfolded distance |offset| and path length (x's path + |d|).
struct UnfoldedPath {
    double heading[2];
    double offset[2];
    double straight;
    double path;
};
void unfoldPathStep(const double y[3], const double x[3], const double n[3], const double z[3],
                    const double xHeading[2], const double xOffset[2], double xPath, UnfoldedPath *out);

// Key of an unfolded path: the straight distance while the path is at most
// kWalkDetourStart times as long, blending towards the path length over the
// next kWalkDetourSpan of the ratio: straight + (path - straight) *
// blend(k), k = clamp((ratio - 1.2) / 0.6, 0, 1), ratio = path /
// max(straight, kGeomZero). blend maps [0, 1] onto [0, 1].
template <class Blend> double unfoldedPathKey(double straight, double path, Blend blend) {
    double ratio = path / (straight > kGeomZero ? straight : kGeomZero);
    if (!(ratio > kWalkDetourStart)) return straight;
    double k = (ratio - kWalkDetourStart) / kWalkDetourSpan;
    k = k < 0.0 ? 0.0 : (k > 1.0 ? 1.0 : k);
    return straight + (path - straight) * blend(k);
}

// Whether a candidate path (key, path, straight) loses against the one z
// already has: its key is not smaller, its path not shorter, or it is no
// straighter and not shorter overall.
inline bool unfoldedPathRejected(double key, double path, double straight, double zKey, double zPath,
                                 double zStraight) {
    if (key >= zKey) return true;
    if (path >= zPath) return true;
    return straight >= zStraight && (path - zPath) + (straight - zStraight) >= 0.0;
}

#endif
