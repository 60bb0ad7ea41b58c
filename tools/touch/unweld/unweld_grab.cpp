// VRK Unweld: the grab at the first build of a stroke. The alternate button
// takes a corner of the polygon under the press; the primary button grabs
// points as VRK Extend does.
#include <math.h>

#include "tools/touch/unweld/unweld_records.h"

namespace unweld_tool {

namespace {

// The pick's context: the press radius and the corner of the polygon the
// pick accepted last.
struct CornerPick {
    double radius;
    DragPoint *corner;
};

// A hit counts only when one of its corners lies within the radius of the
// press; its nearest such corner is remembered (ties to the later corner).
bool acceptsNearCorner(void *context, void *p, double depth)
{
    CornerPick *pick = static_cast<CornerPick *>(context);
    const DragPolygon *poly = static_cast<const DragPolygon *>(p);
    const double r = pick->radius;
    DragPoint *nearest = nullptr;
    double best = 0;
    for (int i = 0; i < poly->numCorners; ++i) {
        DragPoint *c = poly->corners[i];
        const double x = c->view[0], y = c->view[1];
        if (fabs(x) > r || fabs(y) > r) continue;
        const double d = sqrt(x * x + y * y);
        if (d > r || (nearest && d > best)) continue;
        nearest = c;
        best = d;
    }
    if (!nearest) return false;
    pick->corner = nearest;
    return true;
}

// True when p belongs to at least two different collected polygons.
bool isShared(const BorderMesh *mesh, const DragPoint *p)
{
    for (int k = 1; k < p->numPolygons; ++k)
        if (pointPolygon(mesh, p, k) != pointPolygon(mesh, p, 0)) return true;
    return false;
}

} // namespace

DragPolygon *pickPressedPolygon(UnweldToolState *st, DragPoint **corner)
{
    *corner = nullptr;
    if (!st->mesh.cross.records) return nullptr;
    CornerPick pick = {kCornerPixels * st->frame.pixelSize, nullptr};
    TouchPickRule rule = {};
    rule.facing = kTouchNotEdgeOn;
    rule.facingEps = kTouchFacingEps;
    rule.Z = st->frame.Z;
    rule.bounded = true;
    rule.bound = kUnweldFrontBound;
    rule.context = &pick;
    rule.accepts = acceptsNearCorner;
    DragPolygon *poly = static_cast<DragPolygon *>(pickNearestPolygon(st->mesh.polygonList, &kDragPolygonListAccess,
                                                                      &rule, st->mesh.cross.records, &st->frontDepth));
    if (poly) *corner = pick.corner;
    return poly;
}

bool grabAtPress(UnweldToolState *st)
{
    st->mode = MODE_NONE;
    st->grabbedPoint = nullptr;
    st->frontPolygon = nullptr;
    st->frontDepth = 0;
    st->pointCandidates.count = 0;
    if (st->button == BUTTON_ALTERNATE) {
        DragPoint *corner;
        st->frontPolygon = pickPressedPolygon(st, &corner);
        if (!st->frontPolygon) return false;
        st->grabbedPoint = corner;
        st->mode = isShared(&st->mesh, corner) ? MODE_UNWELD : MODE_MOVE;
        return true;
    }
    collectPointCandidates(&st->mesh, &st->frame, &st->pointCandidates);
    if (st->pointCandidates.count == 0) return false;
    if (usesFrontPolygon(st->noDepth, st->frame.viewIndex)) {
        // The polygon grid serves this search and every weld target's later
        // on; without memory for it the searches walk the list.
        makePolygonGrid(&st->mesh);
        st->frontPolygon = getClickedNearPol(&st->mesh, &st->frame, 0.0, 0.0, kUnweldFrontBound, &st->frontDepth);
    }
    st->grabbedPoint = choosePointCandidate(&st->pointCandidates, st->frontPolygon);
    if (!st->grabbedPoint) return false;
    st->mode = st->grabbedPoint->pointClass ? MODE_WELD : MODE_MOVE;
    return true;
}

} // namespace unweld_tool
