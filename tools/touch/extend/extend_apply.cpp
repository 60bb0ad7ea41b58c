// VRK Extend: the writes of every build of a stroke, from the records read at
// its first build: the extruded quad of a grabbed open edge, the move of a
// grabbed inner point, the move or weld of a grabbed border point.
#include <stdlib.h>
#include <string.h>

#include "core/frame/frame.h"
#include "core/geom/geometry.h"
#include "core/touch/border_weld.h"
#include "tools/touch/extend/extend_records.h"

namespace extend_tool {

namespace {

DragScene sceneOf(ExtendToolState *st)
{
    return {st->edit, &st->mesh, &st->frame, &st->background, st->useBGMesh, st->noDepth, kExtendFrontBound};
}

// The quad B, A, A', B' on the grabbed edge A - B, with the type, surface
// and smoothing group of the edge's polygon. Nothing while the drag is
// shorter than a pixel; nothing is left behind when the host refuses a
// point or the quad.
void extrudeEdge(ExtendToolState *st)
{
    st->extruded = 0;
    if (!isDragLongEnough(&st->frame, st->drag)) return;
    VhMeshEditOp *edit = st->edit;
    DragScene scene = sceneOf(st);
    const DragEdge *e = st->grabbedEdge;
    DragPoint *A = edgeA(&st->mesh, e), *B = edgeB(&st->mesh, e);
    edit->setLayer(edit->state, A->layer);

    double a[3], b[3], n[3], nA[3], nB[3];
    pointNormal(&st->mesh, A, nA);
    pointNormal(&st->mesh, B, nB);
    for (int k = 0; k < 3; ++k) {
        a[k] = A->pos[k] + st->drag[k];
        b[k] = B->pos[k] + st->drag[k];
        n[k] = nA[k] + nB[k];
    }
    normalize3D(n);
    placeDraggedPosition(&scene, n, a, st->newA);
    placeDraggedPosition(&scene, n, b, st->newB);

    const VhPointID newA = edit->addPoint(edit->state, st->newA);
    const VhPointID newB = newA ? edit->addPoint(edit->state, st->newB) : nullptr;
    if (!newB) {
        if (newA) edit->remPoint(edit->state, newA);
        return;
    }
    const VhPolygonInfo *info = edit->polyInfo(edit->state, edgeFirst(&st->mesh, e)->id);
    VhPolygonID quad = nullptr;
    if (info) {
        const uint32_t type = info->type;
        const char *surface = info->surface;
        char *smgp = copySmoothingGroup(edit, edgeFirst(&st->mesh, e)->id);
        const VhPointID corners[4] = {B->id, A->id, newA, newB};
        quad = addCarriedPolygon(edit, type, surface, smgp, 4, corners);
        free(smgp);
    }
    if (!quad) {
        edit->remPoint(edit->state, newA);
        edit->remPoint(edit->state, newB);
        return;
    }
    st->extruded = 1;
}

} // namespace

void applyDrag(ExtendToolState *st)
{
    DragScene scene = sceneOf(st);
    switch (st->mode) {
    case MODE_EXTRUDE: extrudeEdge(st); break;
    case MODE_MOVE: moveDragPoint(&scene, st->grabbedPoint, st->drag); break;
    case MODE_WELD: st->welded = moveOrWeldBorderPoint(&scene, st->grabbedPoint, st->drag, st->weldTarget); break;
    default: break;
    }
}

void freeStrokeRecords(ExtendToolState *st)
{
    clearMeshData(&st->mesh);
    freeBackgroundProjection(&st->background);
    st->mode = MODE_NONE;
    st->grabbedEdge = nullptr;
    st->grabbedPoint = nullptr;
    st->frontPolygon = nullptr;
    st->edgeCandidates.count = 0;
    st->pointCandidates.count = 0;
    st->welded = 0;
    st->extruded = 0;
    st->collected = 0;
}

} // namespace extend_tool
