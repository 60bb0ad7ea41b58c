// VRK Translate: writing the drag's result at every build, from the
// positions read at the first build of the drag.
#include "core/touch/attributes.h"
#include "core/touch/delete_marker.h"
#include "core/touch/point_removal.h"
#include "tools/touch/translate/translate_drag.h"
#include "tools/touch/translate/translate_mesh.h"

namespace translate_tool {

namespace {

// Moves every picked point where the drag puts it.
void applyTransform(TranslateToolState *st, int operation)
{
    VhMeshEditOp *edit = st->edit;
    for (int k = 0; k < st->numPickedPoints; ++k) {
        const TranslatePickedPoint &p = st->pickedRun[k];
        double pos[3];
        transformedPosition(st->drag, operation, p.pos, pos);
        edit->pointMove(edit->state, p.id, pos);
    }
}

// Copies the picked piece, moved by the delta, with its polygons' type,
// surface, smoothing group and per-polygon values. False when the drag is too
// short to make a copy, or memory runs out for the copies' ids.
bool applyClone(TranslateToolState *st)
{
    if (!dragMakesClone(st->drag)) return false;
    if (!reserveKeptArray(st->cloneIds, st->keptCloneIds, st->numPickedPolygons)) return false;
    VhMeshEditOp *edit = st->edit;
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        double pos[3];
        transformedPosition(st->drag, OP_CLONE, p->pos, pos);
        p->cloneId = edit->addIPoint(edit->state, pos, 1, &p->id, nullptr);
    }
    const int half = st->largestCorners + kRecordMargin;
    VhPointID *cloneCorners = st->pointIds;
    VhPointID *sourceCorners = st->pointIds + half;
    VhPolygonID *cloneId = st->cloneIds;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked, ++cloneId) {
        *cloneId = nullptr;
        bool complete = true;
        for (int i = 0; i < poly->numCorners; ++i) {
            cloneCorners[i] = poly->corners[i]->cloneId;
            complete = complete && cloneCorners[i];
        }
        if (!complete) continue;
        const VhPolygonInfo *info = edit->polyInfo(edit->state, poly->id);
        const char *surface = info ? info->surface : poly->surface;
        *cloneId = addCarriedPolygon(edit, poly->type, surface, poly->smgp, poly->numCorners, cloneCorners);
    }
    cloneId = st->cloneIds;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked, ++cloneId) {
        if (!*cloneId) continue;
        for (int i = 0; i < poly->numCorners; ++i) {
            sourceCorners[i] = poly->corners[i]->id;
            cloneCorners[i] = poly->corners[i]->cloneId;
        }
        copyCornerValues(edit, &st->maps, poly->id, sourceCorners, *cloneId, cloneCorners, poly->numCorners, nullptr);
    }
    return true;
}

// Removes the picked piece: its polygons collapse onto a surviving point of
// the layer (or a marker point) and go, then every picked point that no
// remaining polygon uses goes.
void removePickedPiece(TranslateToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    const int layer = st->pickedPoints->layer;
    VhPointID candidate = nullptr;
    // The last point made first, as the collection's list ran.
    for (int i = st->numPoints - 1; i >= 0; --i) {
        const TranslatePoint *p = &st->pointArray[i];
        if (!p->picked && p->layer == layer) {
            candidate = p->id;
            break;
        }
    }
    const VhPointID target = chooseDeleteTarget(edit, &st->marker, layer, candidate);
    if (!target) return;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked)
        collapseAndRemovePolygon(edit, poly->id, poly->numCorners, target, st->pointIds);
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) removePointIfUnused(edit, &st->passedOver, p->id);
}

void applyDelete(TranslateToolState *st)
{
    clearPickedChains(st);
    st->marker.target = nullptr;
    st->marker.made = 0;
    TranslatePolygon *clicked = getClickedNearPol(st);
    if (!clicked || !getClickedMesh(st, clicked)) return;
    if (st->pickedPoints) removePickedPiece(st);
}

} // namespace

void applyDrag(TranslateToolState *st)
{
    if (st->effectiveOperation == OP_DELETE) {
        if (st->button != BUTTON_NONE && st->numPoints > 0) applyDelete(st);
        return;
    }
    if (!st->pickedPoints) return;
    st->edit->setLayer(st->edit->state, st->pickedPoints->layer);
    switch (st->effectiveOperation) {
    case OP_MOVE:
    case OP_ROTATE:
    case OP_SIZE:
    case OP_STRETCH:
        applyTransform(st, st->effectiveOperation);
        st->applied = 1;
        break;
    case OP_CLONE:
        if (applyClone(st)) st->applied = 1;
        break;
    default: break;
    }
}

} // namespace translate_tool
