// VRK Extend: the grab at the first build of a stroke. The alternate button
// grabs the open edge nearest to the press, the primary button the nearest
// point; in a perspective view with No Depth off, what lies behind the
// nearest polygon facing the viewer cannot be grabbed.
#include <math.h>

#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "tools/touch/extend/extend_records.h"

namespace extend_tool {

namespace {

using vec::dot3;

// True when the edge candidate is not hidden behind the front polygon: an
// edge of it, or the point at its parameter t nearer than its deepest
// corner (depths measured from the press position).
bool edgeVisible(const ExtendToolState *st, const DragEdge *e, double t, const DragPolygon *front, double hmax)
{
    if (edgeFirst(&st->mesh, e) == front || edgeSecond(&st->mesh, e) == front) return true;
    const double *A = edgeA(&st->mesh, e)->pos, *B = edgeB(&st->mesh, e)->pos;
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = A[k] + (B[k] - A[k]) * t - st->frame.press[k];
    return dot3(st->frame.Z, d) < hmax;
}

DragEdge *chooseEdgeCandidate(const ExtendToolState *st, const DragPolygon *front)
{
    const GrabCandidates &list = st->edgeCandidates;
    if (list.count == 0) return nullptr;
    if (!front) return static_cast<DragEdge *>(list.entry[0].item);
    const double hmax = maxDepthOfPolygon(front);
    for (int k = 0; k < list.count; ++k) {
        DragEdge *e = static_cast<DragEdge *>(list.entry[k].item);
        if (edgeVisible(st, e, list.entry[k].value, front, hmax)) return e;
    }
    return nullptr;
}

} // namespace

void collectEdgeCandidates(ExtendToolState *st)
{
    GrabCandidates &list = st->edgeCandidates;
    list.count = 0;
    const double r = kGrabPixels * st->frame.pixelSize;
    for (int k = 0; k < st->mesh.numOpenEdges; ++k) {
        DragEdge *e = st->mesh.openEdgeList[k];
        const double *a = edgeA(&st->mesh, e)->view, *b = edgeB(&st->mesh, e)->view;
        if (fmin(a[0], b[0]) > r || fmax(a[0], b[0]) < -r || fmin(a[1], b[1]) > r || fmax(a[1], b[1]) < -r) continue;
        const double a2[2] = {a[0], a[1]}, b2[2] = {b[0], b[1]};
        double dir[2];
        const double L = vect2D(a2, b2, dir);
        const double m = -(dir[0] * a[0] + dir[1] * a[1]);
        if (!(m > 0 && m < L)) continue;
        const double h = fabs(dir[0] * a[1] - dir[1] * a[0]);
        if (h > r) continue;
        insertGrabCandidate(&list, e, h, m / L);
    }
}

bool grabAtPress(ExtendToolState *st)
{
    st->mode = MODE_NONE;
    st->grabbedEdge = nullptr;
    st->grabbedPoint = nullptr;
    st->frontPolygon = nullptr;
    st->frontDepth = 0;
    st->edgeCandidates.count = 0;
    st->pointCandidates.count = 0;
    if (st->button == BUTTON_ALTERNATE)
        collectEdgeCandidates(st);
    else
        collectPointCandidates(&st->mesh, &st->frame, &st->pointCandidates);
    if (st->edgeCandidates.count == 0 && st->pointCandidates.count == 0) return false;

    if (usesFrontPolygon(st->noDepth, st->frame.viewIndex)) {
        // The polygon grid serves this search and every weld target's later
        // on; without memory for it the searches walk the list.
        makePolygonGrid(&st->mesh);
        st->frontPolygon = getClickedNearPol(&st->mesh, &st->frame, 0.0, 0.0, kExtendFrontBound, &st->frontDepth);
    }
    if (st->button == BUTTON_ALTERNATE) {
        st->grabbedEdge = chooseEdgeCandidate(st, st->frontPolygon);
        if (st->grabbedEdge) st->mode = MODE_EXTRUDE;
    } else {
        st->grabbedPoint = choosePointCandidate(&st->pointCandidates, st->frontPolygon);
        if (st->grabbedPoint) st->mode = st->grabbedPoint->pointClass ? MODE_WELD : MODE_MOVE;
    }
    return st->mode != MODE_NONE;
}

} // namespace extend_tool
