// The scanline crossing test behind every screen-space pick: whether a
// screen position lies inside a polygon outline given in view coordinates,
// and at what depth, from the crossings of the outline with the horizontal
// line through the position. One implementation serves them all: the touch
// tools' picks (directly, or through pickNearestPolygon and
// considerFrontPolygon of core/touch/touch_pick.h), the smoothing engine's
// facet pick and the brush tools' picks (through outlineRayDepth of
// core/geom/surface_walk.h). A pick never carries its own copy of the rule.
//
// Corner rule. A side whose y' changes sign strictly across the line crosses
// it at its interpolated (x', depth). A corner lying exactly on the line
// counts by the direction of the side leaving it and of the side before it
// (rising, falling, level with x' increasing, level otherwise), read as for
// an outline running counter-clockwise in (x', y'): rising after rising or
// level-right, falling after falling or level-left, level-right after
// falling, level-left after rising. So a corner where the outline passes
// through the line counts once, one where it only touches the line and turns
// back (a peak or a valley) not at all, and both ends of a level bottom or
// top side on the line count, so a position on such a side is inside.
//
// Winding. A clockwise outline (negative signed area in (x', y')) is tested
// as its counter-clockwise reverse, so both windings give the same hits and
// depths: polygons facing the viewer run clockwise in view coordinates,
// and a click exactly on a level side or corner of one must hit it as it
// hits a polygon facing away. The winding is looked at only when some
// corner lies exactly on the line; otherwise the corner rule never applies.
// Outlines of zero signed area take the counter-clockwise rule.
#ifndef VARNOCK_CORE_SCANLINE_H
#define VARNOCK_CORE_SCANLINE_H

#include "core/geom/geometry.h"

// View coordinates (x', y', depth) of corner i of a caller's polygon record;
// the pointer must stay valid for the rest of the test.
typedef const double *ScanlineCornerFunc(const void *poly, int i);

// Whether the screen position (px, py) lies inside the outline of n corners
// seen through corner(poly, i), by the corner rule and winding above. With
// an even, non-zero number of crossings sorted by x' (two by a swap, more by
// sortXCrossList), the position is inside when the number of crossings with
// x' <= px is odd: a crossing at x' = px counts as lying left of the
// position (a position on a left side is inside, on a right side outside).
// Outlines of fewer than 3 corners, with no crossing or an odd number of
// crossings are not hit; neither is one whose corners all lie on the line.
// records must hold at least n entries (key x', first field the depth, the
// other two null). Answers 1 with the depth at the position (interpolated
// between the two crossings around px), else 0 with depth untouched.
int crossScanline(ScanlineCornerFunc *corner, const void *poly, int n, double px, double py, XCrossRecord *records,
                  double *depth);

#endif
