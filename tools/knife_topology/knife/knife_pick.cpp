// VRK Knife: pick mode. The alternate button removes the connected piece of
// the foreground whose polygon lies first under the cursor: its polygons
// are collapsed onto a surviving point (or the delete marker) and removed,
// then its points that nothing else uses.
#include <string.h>

#include <new>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

namespace {

using vec::dot3;
using vec::sub3;

constexpr unsigned char kRegion = 1;

// Polygon-scan callback of the pick's collection: notes the corners of
// every polygon the collection left out (not selected, lines, curves,
// other kinds), whose points must stay.
struct OtherUseScan {
    PassedOverUses *uses;
    bool outOfMemory;
};

int noteOtherPolygon(void *data, const VhPolygonInfo *info)
{
    OtherUseScan *scan = static_cast<OtherUseScan *>(data);
    const bool collected = (info->type == VH_POLY_FACE || info->type == VH_POLY_PTCH || info->type == VH_POLY_SUBD) &&
                           info->numPoints > 2 && (info->flags & VH_FLAG_SELECTED);
    if (collected) return 0;
    if (!notePassedOverPolygon(scan->uses, info)) {
        scan->outOfMemory = true;
        return 1;
    }
    return 0;
}

// Polygon access of the shared nearest-polygon pick over the block's
// records in list order (newest first).
KnifeMeshData *pickBlock;

void *prevPolygon(void *poly)
{
    KnifePolygon *p = static_cast<KnifePolygon *>(poly);
    return p->index > 0 ? p - 1 : nullptr;
}
int polygonCorners(const void *poly) { return static_cast<const KnifePolygon *>(poly)->numCorners; }
const double *cornerView(const void *poly, int i)
{
    const KnifePolygon *p = static_cast<const KnifePolygon *>(poly);
    return pickBlock->view[p->points[i] - pickBlock->points];
}
const double *polygonNormal(const void *poly) { return static_cast<const KnifePolygon *>(poly)->normal; }

void clearRegion(KnifeMeshData *block)
{
    for (int i = 0; i < block->numPoints; ++i) block->points[i].flag = 0;
    for (int i = 0; i < block->numEdges; ++i) block->edges[i].flag = 0;
    for (int i = 0; i < block->numPolys; ++i) block->polys[i].flag[0] = block->polys[i].flag[1] = 0;
}

// Marks the connected piece of the picked polygon: points, edges and
// polygons reached through edges from its corners.
void markRegion(KnifeMeshData *block, KnifePolygon *picked)
{
    KnifePoint **queue = allocRecords<KnifePoint *>((size_t)block->numPoints);
    int head = 0, tail = 0;
    picked->flag[0] = kRegion;
    for (int c = 0; c < picked->numCorners; ++c) {
        if (picked->edges[c]) picked->edges[c]->flag = kRegion;
        KnifePoint *p = picked->points[c];
        if (!p->flag) {
            p->flag = kRegion;
            queue[tail++] = p;
        }
    }
    while (head < tail) {
        KnifePoint *p = queue[head++];
        for (KnifeEdge *e = p->firstEdge; e; e = (e->a == p) ? e->nextAt[0] : e->nextAt[1]) {
            e->flag = kRegion;
            for (int s = 0; s < 2; ++s)
                if (e->poly[s]) e->poly[s]->flag[0] = kRegion;
            KnifePoint *q = (e->a == p) ? e->b : e->a;
            if (!q->flag) {
                q->flag = kRegion;
                queue[tail++] = q;
            }
        }
    }
    knifeFree(queue);
}

// A marked point may go only when every collected polygon using it goes
// with it (the others are checked at the removal).
bool pointIsFree(const KnifeMeshData *block, const KnifePoint *p)
{
    const PointUse *uses = pointUses(block, p);
    for (int u = 0; u < p->numUses; ++u)
        if (!(uses[u].poly->flag[0] & kRegion)) return false;
    return true;
}

} // namespace

void buildPick(KnifeToolState *st, VhMeshEditOp *edit)
{
    KnifeMeshData *block = &st->fg;
    st->pickedRegion = nullptr;
    st->marker.target = nullptr;
    st->marker.made = 0;
    if (block->points) {
        scanDeleteMarkers(edit, &st->marker);
        clearRegion(block);
    } else {
        destroyMeshData(st);
        const bool empty =
            edit->pointCount(edit->state, VH_LAYERS_FG, 0) <= 0 || edit->polyCount(edit->state, VH_LAYERS_FG, 0) <= 0;
        if (empty) {
            scanDeleteMarkers(edit, &st->marker);
            return;
        }
        // The pick reads no triangles.
        freeStrokeReach(&st->reach);
        st->reach.active = 1;
        collectForeground(st, edit);
        if (block->numPoints == 0) {
            destroyMeshData(st);
            return;
        }
        // Uses of the points by polygons the collection left out.
        OtherUseScan scan = {&st->passedOver, false};
        edit->polyScan(edit->state, noteOtherPolygon, &scan, VH_LAYERS_FG);
        if (scan.outOfMemory) throw std::bad_alloc();
        sealPassedOverUses(&st->passedOver);
        block->view = allocRecords<double[3]>((size_t)block->numPoints);
    }
    for (int i = 0; i < block->numPoints; ++i)
        getViewCoords(st->U, st->V, st->W, st->pickOrigin, block->points[i].pos, block->view[i]);

    pickBlock = block;
    TouchPolygonAccess access = {prevPolygon, polygonCorners, cornerView, polygonNormal};
    TouchPickRule rule = {};
    rule.facing = kTouchAnyFacing;
    rule.Z = st->W;
    double depth = 0.0;
    KnifePolygon *picked =
        block->numPolys ? static_cast<KnifePolygon *>(pickNearestPolygon(&block->polys[block->numPolys - 1], &access,
                                                                         &rule, st->cross.records, &depth))
                        : nullptr;
    pickBlock = nullptr;
    if (!picked) return;

    markRegion(block, picked);
    st->pickedRegion = picked->points[0];
    const int layer = picked->points[0]->layer;
    VhPointID candidate = nullptr;
    for (int i = block->numPoints - 1; i >= 0 && !candidate; --i) {
        const KnifePoint *p = &block->points[i];
        if (!p->flag && p->layer == layer) candidate = p->id;
    }
    const VhPointID target = chooseDeleteTarget(edit, &st->marker, layer, candidate);
    if (!target) return;
    for (int i = 0; i < block->numPolys; ++i) {
        KnifePolygon *poly = &block->polys[i];
        if (!(poly->flag[0] & kRegion)) continue;
        if (poly->numCorners > st->idCapacity) {
            VhPointID *ids = allocRecords<VhPointID>((size_t)poly->numCorners);
            knifeFree(st->idArray);
            st->idArray = ids;
            st->idCapacity = poly->numCorners;
        }
        collapseAndRemovePolygon(edit, poly->id, poly->numCorners, target, st->idArray);
    }
    for (int i = 0; i < block->numPoints; ++i) {
        KnifePoint *p = &block->points[i];
        if (!p->flag || !pointIsFree(block, p)) continue;
        edit->setLayer(edit->state, p->layer);
        removePointIfUnused(edit, &st->passedOver, p->id);
    }
    knifeFree(st->idArray);
    st->idArray = nullptr;
    st->idCapacity = 0;
}

} // namespace knife_tool
