// Screen-space picking of the touch tools (see touch_pick.h for the contracts).
#include "core/touch/touch_pick.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/frame/user_data.h"
#include "core/geom/vec3.h"

namespace {

using vec::dot3;

// Only face, patch and subdivision polygons with at least three corners can be hit.
bool isPickablePolygon(const VhPolygonInfo *info)
{
    return (info->type == VH_POLY_FACE || info->type == VH_POLY_PTCH || info->type == VH_POLY_SUBD) &&
           info->numPoints > 2;
}

// Corner view coordinates kept in host user data: the polygon is the corner
// id list, the offset comes through a file-local (one scan at a time).
struct UserDataCorners {
    VhMeshEditOp *edit;
    const VhPointID *points;
    size_t offset;
};

const double *userDataCornerView(const void *poly, int i)
{
    // Static, so the returned pointer stays valid. A point without user data reads as the frame
    // origin.
    static const double zero[3] = {0, 0, 0};
    const UserDataCorners *c = static_cast<const UserDataCorners *>(poly);
    unsigned char *data = static_cast<unsigned char *>(pointUserDataOf(c->edit, c->points[i]));
    if (!data) return zero;
    return reinterpret_cast<const double *>(data + c->offset);
}

bool passesFacing(const TouchPickRule *rule, const double n[3])
{
    switch (rule->facing) {
    // A zero normal gives n.Z = 0, which fails for any positive eps. With eps 1e-11, n.Z = -0.5
    // passes.
    case kTouchFacingViewer: return dot3(n, rule->Z) <= -rule->facingEps;
    case kTouchNotEdgeOn: return fabs(dot3(n, rule->Z)) >= rule->facingEps;
    default: return true;
    }
}

} // namespace

void makeViewFrameGeneral(const VhToolEvent *event, double X[3], double Y[3], double Z[3])
{
    // A copy, so normalizing never changes the event's axis.
    double h[3] = {event->axisH[0], event->axisH[1], event->axisH[2]};
    Z[0] = event->viewDir[0];
    Z[1] = event->viewDir[1];
    Z[2] = event->viewDir[2];
    normalize3D(Z);
    normalize3D(h);
    // Y is built from Z and h first, because X is then built from Y and Z.
    norm3D(Z, h, Y);
    norm3D(Y, Z, X);
}

void makeViewFrameOrtho(const VhToolEvent *event, double X[3], double Y[3], double Z[3])
{
    for (int k = 0; k < 3; ++k) {
        X[k] = event->axisH[k];
        // The vertical and third axes are negated, as the orthographic recipe in the header
        // requires.
        Y[k] = -event->axisV[k];
        Z[k] = -event->axisThird[k];
    }
    normalize3D(X);
    normalize3D(Y);
    normalize3D(Z);
}

void makeViewFrame(const VhToolEvent *event, double X[3], double Y[3], double Z[3])
{
    if (event->viewIndex == VH_VIEW_PERSPECTIVE)
        makeViewFrameGeneral(event, X, Y, Z);
    else
        makeViewFrameOrtho(event, X, Y, Z);
}

double getPixelSize(const VhToolEvent *event) { return sqrt(dot3(event->axisH, event->axisH)); }

bool isEventInReach(const VhToolEvent *event)
{
    const double *vectors[] = {event->position, event->delta, event->viewDir,
                               event->axisH,    event->axisV, event->axisThird};
    // All six vectors must be finite; any NaN or infinite component puts the event out of reach.
    for (const double *v : vectors)
        if (!isfinite(v[0]) || !isfinite(v[1]) || !isfinite(v[2])) return false;
    const double pixel = getPixelSize(event);
    // A zero horizontal axis, or a dot product that overflows to infinity, puts the event out of
    // reach.
    return pixel > 0 && isfinite(pixel);
}

void getViewCoords(const double X[3], const double Y[3], const double Z[3], const double o[3], const double p[3],
                   double out[3])
{
    const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    out[0] = dot3(X, d);
    out[1] = dot3(Y, d);
    out[2] = dot3(Z, d);
}

bool reserveCrossBuffer(TouchCrossBuffer *buffer, int n)
{
    // Reuses the records when they exist and are big enough. Otherwise the new block is allocated
    // before the old one is freed, so a failure leaves the buffer unchanged.
    if (n <= buffer->capacity && buffer->records) return true;
    // n <= 0 still gets one slot, so a null records pointer only means memory ran out.
    XCrossRecord *records = static_cast<XCrossRecord *>(malloc(sizeof(XCrossRecord) * (size_t)(n > 0 ? n : 1)));
    if (!records) return false;
    free(buffer->records);
    buffer->records = records;
    buffer->capacity = n;
    return true;
}

void freeCrossBuffer(TouchCrossBuffer *buffer)
{
    free(buffer->records);
    buffer->records = nullptr;
    buffer->capacity = 0;
}

void *pickNearestPolygon(void *first, const TouchPolygonAccess *access, const TouchPickRule *rule,
                         XCrossRecord *records, double *depth)
{
    void *best = nullptr;
    // The bound starts as the best depth. After the first accepted hit, haveBound holds, and any
    // deeper hit is skipped.
    double bestDepth = rule->bound;
    bool haveBound = rule->bounded;
    for (void *poly = first; poly; poly = access->next(poly)) {
        // Excluded records are skipped before the crossing test, so markHit never sees them.
        if (rule->excluded && rule->excluded(rule->context, poly)) continue;
        double d;
        if (!crossScanline(access->cornerView, poly, access->cornerCount(poly), rule->px, rule->py, records, &d))
            continue;
        if (rule->markHit) rule->markHit(rule->context, poly, d);
        if (!passesFacing(rule, access->normal(poly))) continue;
        // The test is strict, so a hit at the best depth goes on and can replace the best. Ties go
        // to the later record.
        if (haveBound && d > bestDepth) continue;
        // A rejected hit leaves best and bestDepth unchanged.
        if (rule->accepts && !rule->accepts(rule->context, poly, d)) continue;
        best = poly;
        bestDepth = d;
        haveBound = true;
    }
    *depth = best ? bestDepth : 0.0;
    return best;
}

bool usesFrontPolygon(int noDepth, int viewIndex) { return !noDepth && viewIndex == VH_VIEW_PERSPECTIVE; }

void considerFrontPolygon(TouchFrontPolygon *front, TouchCrossBuffer *buffer, VhMeshEditOp *edit,
                          const VhPolygonInfo *info, const double Z[3], size_t viewOffset)
{
    if (!isPickablePolygon(info)) return;
    // A polygon whose corners do not fit, and for which the buffer cannot grow, is passed over.
    if (!reserveCrossBuffer(buffer, info->numPoints)) return;
    const UserDataCorners corners = {edit, info->points, viewOffset};
    double depth;
    // Corner coordinates are already relative to the frame origin, so the test runs at (0, 0).
    if (!crossScanline(userDataCornerView, &corners, info->numPoints, 0.0, 0.0, buffer->records, &depth)) return;
    // The test is strict, so a polygon at the same depth can still replace the front polygon.
    if (front->polygon && depth > front->depth) return;
    double n[3];
    if (!edit->polyNormal(edit->state, info->id, n)) return;
    // A zero result from normalize3D passes the polygon over, as a missing host normal does above.
    if (normalize3D(n) == 0.0) return;
    // The polygon must face the viewer strictly; an edge-on polygon (n.Z = 0) is not taken.
    if (dot3(n, Z) < 0) {
        front->polygon = info->id;
        front->depth = depth;
    }
}

bool passesFrontDepth(const TouchFrontPolygon *front, double depth) { return !front->polygon || depth <= front->depth; }

bool isFrontPolygonCorner(VhMeshEditOp *edit, const TouchFrontPolygon *front, VhPointID p)
{
    if (!front->polygon) return false;
    const VhPointID *points = nullptr;
    // When the host gives no corners, n is 0 and the loop finds nothing.
    const int n = edit->polyPointList(edit->state, front->polygon, &points);
    for (int i = 0; i < n; ++i)
        if (points[i] == p) return true;
    return false;
}

bool isFrontPolygonEdge(VhMeshEditOp *edit, const TouchFrontPolygon *front, VhPointID a, VhPointID b)
{
    if (!front->polygon) return false;
    const VhPointID *points = nullptr;
    const int n = edit->polyPointList(edit->state, front->polygon, &points);
    for (int i = 0; i < n; ++i) {
        if (points[i] != a) continue;
        // Neighbours wrap around. With n = 4 and i = 0, the next corner is 1 and the previous is
        // 3. A repeated a is checked at each of its places.
        if (points[(i + 1) % n] == b || points[(i + n - 1) % n] == b) return true;
    }
    return false;
}
