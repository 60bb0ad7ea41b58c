// VRK Unweld: the writes of every build of a stroke, from the records read at
// its first build: the pressed polygon rebuilt on a new point of its own in
// place of the chosen corner, the move of a grabbed point, the move or weld
// of a grabbed border point.
#include <stdlib.h>
#include <string.h>

#include "core/touch/attributes.h"
#include "core/touch/border_weld.h"
#include "tools/touch/unweld/unweld_records.h"

namespace unweld_tool {

namespace {

DragScene sceneOf(UnweldToolState *st)
{
    return {st->edit, &st->mesh, &st->frame, &st->background, st->useBGMesh, st->noDepth, kUnweldFrontBound};
}

int cornerIndexOf(const DragPolygon *poly, const DragPoint *p)
{
    for (int i = 0; i < poly->numCorners; ++i)
        if (poly->corners[i] == p) return i;
    return -1;
}

// UV values of the rebuilt polygon: the other corners keep theirs; the new
// point takes the corner's value in W (else its point value) as its own
// point value, and no per-polygon value.
void carryUV(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID W, const VhPointID *oldIds, VhPolygonID made,
             const VhPointID *newIds, int n, int a)
{
    for (int u = 0; u < maps->uvCount; ++u) {
        const CarriedMap map = {maps->uvHandles[u], VH_VMAP_TXUV, maps->uvNames[u], kUVDimension};
        copyMapCornerValues(edit, &map, &W, 0, oldIds + a + 1, made, newIds + a + 1, n - a - 1, nullptr);
        copyMapCornerValues(edit, &map, &W, 0, oldIds, made, newIds, a, nullptr);
        edit->selectVMap(edit->state, map.handle, map.type, map.name);
        float value[kMaxMapDimension];
        if (readCornerValue(edit, oldIds[a], W, value) != kCornerValueNone)
            edit->pointVSet(edit->state, newIds[a], map.type, map.name, map.dimension, value);
        edit->pointVPSet(edit->state, newIds[a], made, map.type, map.name, map.dimension, nullptr);
    }
}

// Clears the edge weight that the polygon across edge e (from W) keeps for
// it: both edges at the detached corner are open now.
void clearAcross(VhMeshEditOp *edit, const BorderMesh *mesh, const DragEdge *e, const DragPolygon *W)
{
    if (!e) return;
    const DragPolygon *first = edgeFirst(mesh, e);
    const DragPolygon *other = first == W ? edgeSecond(mesh, e) : first;
    if (!other) return;
    const DragPoint *start = other == first ? edgeA(mesh, e) : edgeB(mesh, e);
    edit->pointVPSet(edit->state, start->id, other->id, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension,
                     nullptr);
}

// Detaches the pressed polygon W at corner K: a new point made from K alone
// (so it carries all of K's point values) at K plus the drag, W rebuilt on
// it with its type, surface, smoothing group, UV and edge weights, W
// removed. Nothing while the drag is shorter than a pixel; nothing is left
// behind when the host refuses the point or the polygon.
void unweldCorner(UnweldToolState *st)
{
    st->unwelded = 0;
    if (!isDragLongEnough(&st->frame, st->drag)) return;
    VhMeshEditOp *edit = st->edit;
    BorderMesh *mesh = &st->mesh;
    DragPolygon *W = st->frontPolygon;
    DragPoint *K = st->grabbedPoint;
    DragScene scene = sceneOf(st);
    const int n = W->numCorners, a = cornerIndexOf(W, K);
    if (a < 0) return;
    edit->setLayer(edit->state, K->layer);

    const double moved[3] = {K->pos[0] + st->drag[0], K->pos[1] + st->drag[1], K->pos[2] + st->drag[2]};
    double normal[3];
    pointNormal(mesh, K, normal);
    placeDraggedPosition(&scene, normal, moved, st->unweldPosition);
    const double weight = 1.0;
    const VhPointID fresh = edit->addIPoint(edit->state, st->unweldPosition, 1, &K->id, &weight);
    if (!fresh) return;

    VhPointID *oldIds = mesh->ids, *newIds = mesh->ids + mesh->idCapacity;
    for (int i = 0; i < n; ++i) {
        oldIds[i] = W->corners[i]->id;
        newIds[i] = i == a ? fresh : oldIds[i];
    }
    const VhPolygonInfo *info = edit->polyInfo(edit->state, W->id);
    VhPolygonID made = nullptr;
    if (info) {
        const uint32_t type = info->type;
        const char *surface = info->surface;
        char *smgp = copySmoothingGroup(edit, W->id);
        made = addCarriedPolygon(edit, type, surface, smgp, n, newIds);
        free(smgp);
    }
    if (!made) {
        edit->remPoint(edit->state, fresh);
        return;
    }

    const AttributeMaps *maps = &mesh->maps;
    carryUV(edit, maps, W->id, oldIds, made, newIds, n, a);
    if (maps->edgeWeight) {
        unsigned char *clear = mesh->flags;
        memset(clear, 0, (size_t)n);
        clear[a] = 1;
        clear[(a + n - 1) % n] = 1;
        const CarriedMap map = {maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension};
        copyMapCornerValues(edit, &map, &W->id, 0, oldIds, made, newIds, n, clear);
        clearAcross(edit, mesh, polygonEdge(mesh, W, a), W);
        clearAcross(edit, mesh, polygonEdge(mesh, W, (a + n - 1) % n), W);
    }
    edit->remPoly(edit->state, W->id);
    st->unwelded = 1;
}

} // namespace

void applyDrag(UnweldToolState *st)
{
    DragScene scene = sceneOf(st);
    switch (st->mode) {
    case MODE_UNWELD: unweldCorner(st); break;
    case MODE_MOVE: moveDragPoint(&scene, st->grabbedPoint, st->drag); break;
    case MODE_WELD: st->welded = moveOrWeldBorderPoint(&scene, st->grabbedPoint, st->drag, st->weldTarget); break;
    default: break;
    }
}

void freeStrokeRecords(UnweldToolState *st)
{
    clearMeshData(&st->mesh);
    freeBackgroundProjection(&st->background);
    st->mode = MODE_NONE;
    st->grabbedPoint = nullptr;
    st->frontPolygon = nullptr;
    st->pointCandidates.count = 0;
    st->welded = 0;
    st->unwelded = 0;
    st->collected = 0;
}

} // namespace unweld_tool
