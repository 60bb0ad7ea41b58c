// Screen-space picking shared by the touch tools: the view frame built from a
// tool event, view coordinates, the scanline crossing test that decides
// whether a screen position lies inside a polygon (and at what depth), the
// nearest-polygon pick over a tool's own polygon records, and the front
// polygon that hides what lies behind it in perspective views.
//
// View coordinates of a point p in the frame (X, Y, Z, origin o):
//   x' = X.(p - o), y' = Y.(p - o), z' = Z.(p - o).
// x' and y' are screen offsets in model units, z' the depth (larger is
// farther from the viewer).
#ifndef VARNOCK_CORE_TOUCH_PICK_H
#define VARNOCK_CORE_TOUCH_PICK_H

#include <stddef.h>

#include "core/geom/geometry.h"
#include "core/geom/scanline.h"
#include "vh_meshedit.h"
#include "vh_tool.h"

// A polygon is taken as facing the viewer by the strict facing filter only
// when its unit normal satisfies n.Z <= -kTouchFacingEps.
constexpr double kTouchFacingEps = 1e-11;
// Crossing-buffer slots kept beyond the largest corner count of a stroke.
constexpr int kTouchCrossMargin = 16;

// ---------------------------------------------------------------------------
// View frame
// ---------------------------------------------------------------------------

// General recipe: Z = unit(view direction); Y = unit(Z x unit(horizontal
// axis)); X = unit(Y x Z). Degenerate axes give zero vectors.
void makeViewFrameGeneral(const VhToolEvent *event, double X[3], double Y[3], double Z[3]);
// Orthographic recipe: X = unit(horizontal axis); Y = unit(-vertical axis);
// Z = unit(-third axis).
void makeViewFrameOrtho(const VhToolEvent *event, double X[3], double Y[3], double Z[3]);
// The general recipe for a perspective view (view index -1), else the
// orthographic one.
void makeViewFrame(const VhToolEvent *event, double X[3], double Y[3], double Z[3]);
// Length of one screen pixel in model units: |horizontal view axis|.
double getPixelSize(const VhToolEvent *event);
// Whether a tool can pick and drag at the event: its position, delta and
// view axes finite and its pixel size finite and positive. An event that
// is not (no view the host shows makes one) is out of reach: nothing is
// picked or moved at it.
bool isEventInReach(const VhToolEvent *event);
// out = (X.(p - o), Y.(p - o), Z.(p - o)).
void getViewCoords(const double X[3], const double Y[3], const double Z[3], const double o[3], const double p[3],
                   double out[3]);

// ---------------------------------------------------------------------------
// Scanline crossing test (crossScanline, core/geom/scanline.h)
// ---------------------------------------------------------------------------

// View coordinates (x', y', z') of corner i of a polygon record.
typedef ScanlineCornerFunc TouchCornerViewFunc;

// Crossing buffer: one record per crossing (key x', first field the depth).
struct TouchCrossBuffer {
    XCrossRecord *records;
    int capacity;
};

// Makes room for at least n records, keeping none of the old ones; grows to
// exactly n. Answers false (buffer unchanged) when memory runs out.
bool reserveCrossBuffer(TouchCrossBuffer *buffer, int n);
// Frees the records; the buffer becomes empty.
void freeCrossBuffer(TouchCrossBuffer *buffer);

// ---------------------------------------------------------------------------
// Nearest polygon over a tool's own records
// ---------------------------------------------------------------------------

// How the pick walks a tool's polygon records.
struct TouchPolygonAccess {
    void *(*next)(void *poly); // the list's next record, or null
    int (*cornerCount)(const void *poly);
    TouchCornerViewFunc *cornerView;
    const double *(*normal)(const void *poly); // unit normal, zero when the host gave none
};

// Which hits the facing filter takes, by the polygon's unit normal n.
enum TouchFacing {
    kTouchAnyFacing,    // every hit
    kTouchFacingViewer, // only n.Z <= -facingEps: back-facing, edge-on and normal-less polygons are skipped
    kTouchNotEdgeOn,    // only |n.Z| >= facingEps: edge-on and normal-less polygons are skipped
};

// Which hits a pick takes, and the tool's callbacks; each callback is
// given the rule's context. The tools' picks over their own records:
//   Translate: origin, kTouchFacingViewer (eps kTouchFacingEps) only in a
//     perspective view with Disable Backside on, no bound, every hit marked;
//   Knife: origin, no filter, no bound;
//   Extend: a given position, kTouchFacingViewer (eps kTouchFacingEps:
//     skipping |n.Z| < eps or n.Z > 0 is the same test), bound 1e20;
//   Unweld: a given position, kTouchNotEdgeOn (kTouchFacingViewer with its
//     flag set), bound 1e200, accepts only polygons with a corner near the
//     press (remembering that corner in its context);
//   Topology: origin, kTouchFacingViewer with eps 1e-5, bound from the
//     caller, flagged polygons excluded.
//
// A tool writes its rule with named fields; a field left out keeps its
// default (the origin, no filter, no bound, no callbacks).
struct TouchPickRule {
    double px = 0, py = 0; // screen position in view coordinates
    TouchFacing facing = kTouchAnyFacing;
    double facingEps = 0;
    const double *Z = nullptr; // view direction of the facing filter
    bool bounded = false;      // take only hits with depth <= bound
    double bound = 0;
    void *context = nullptr; // handed to every callback below
    // Optional: told of every hit, before the facing filter.
    void (*markHit)(void *context, void *poly, double depth) = nullptr;
    // Optional: records the pick passes over unseen.
    bool (*excluded)(void *context, const void *poly) = nullptr;
    // Optional: asked about a hit that passed the facing filter and would
    // become the best so far; it counts only when this answers true. The
    // last polygon accepted is the pick's answer.
    bool (*accepts)(void *context, void *poly, double depth) = nullptr;
};

// The hit polygon with the smallest depth from first on that passes the
// rule; a hit at the same depth as the best so far replaces it, so ties go
// to the later record. Every hit is reported to markHit before the facing
// filter. records must
// hold as many entries as the largest polygon has corners. Answers the
// polygon (depth written) or null (depth 0).
void *pickNearestPolygon(void *first, const TouchPolygonAccess *access, const TouchPickRule *rule,
                         XCrossRecord *records, double *depth);

// ---------------------------------------------------------------------------
// Front polygon (tools that pick edges or points through host scans)
// ---------------------------------------------------------------------------

// The polygon nearest the viewer at the frame origin that faces the viewer;
// polygon null when none was found.
struct TouchFrontPolygon {
    VhPolygonID polygon;
    double depth;
};

// Whether a front polygon is searched: only with No Depth off in a
// perspective view.
bool usesFrontPolygon(int noDepth, int viewIndex);

// One step of the front-polygon scan, for one polygon of a host polygon
// scan. Corner view coordinates are three doubles at byte viewOffset of each
// point's user-data block (written by the preceding point scan), read
// through point information. Only FACE,
// PTCH and SUBD polygons of more than 2 corners take part; a polygon that is
// not hit at (0, 0), lies deeper than the front polygon found so far, has no
// host normal, or does not face the viewer (n.Z >= 0) is passed over.
// Grows buffer to the polygon's corner count when needed; when that fails
// the polygon is passed over.
void considerFrontPolygon(TouchFrontPolygon *front, TouchCrossBuffer *buffer, VhMeshEditOp *edit,
                          const VhPolygonInfo *info, const double Z[3], size_t viewOffset);

// Depth test against the front polygon: true when there is none or depth is
// not larger than its depth (equal depths are accepted).
bool passesFrontDepth(const TouchFrontPolygon *front, double depth);
// True when p is one of the front polygon's corners.
bool isFrontPolygonCorner(VhMeshEditOp *edit, const TouchFrontPolygon *front, VhPointID p);
// True when a is one of the front polygon's corners with b right before or
// right after it, cyclically (a - b is one of its edges).
bool isFrontPolygonEdge(VhMeshEditOp *edit, const TouchFrontPolygon *front, VhPointID a, VhPointID b);

#endif
