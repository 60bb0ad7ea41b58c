// VRK Split: the first build of a press finds the point under the mouse and
// collects the polygons around it, each with its working corner table.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/frame/frame.h"
#include "core/geom/vec3.h"
#include "tools/touch/split/split.h"

namespace split_tool {

namespace {

bool isSplitType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// Point-scan callback: the point's view coordinates relative to the press
// position, into words 1-3 of its user data. Answers 0.
int initPointUserData(void *data, const VhPointInfo *info)
{
    const SplitToolState *st = static_cast<const SplitToolState *>(data);
    if (!info->userData) return 0;
    double v[3];
    getViewCoords(st->X, st->Y, st->Z, st->current, info->position, v);
    memcpy(static_cast<unsigned char *>(info->userData) + kViewOffset, v, sizeof v);
    return 0;
}

// Polygon-scan callback: the front polygon at the press. Answers 0.
int getClickedNearPol(void *data, const VhPolygonInfo *info)
{
    SplitToolState *st = static_cast<SplitToolState *>(data);
    considerFrontPolygon(&st->front, &st->cross, st->edit, info, st->Z, kViewOffset);
    return 0;
}

// Copies a host list, which lasts only until the host's next call.
template <typename T>
T *copyList(const T *list, int n)
{
    if (n <= 0 || !list) return nullptr;
    T *copy = static_cast<T *>(malloc(sizeof(T) * (size_t)n));
    if (copy) memcpy(copy, list, sizeof(T) * (size_t)n);
    return copy;
}

// Whether a polygon of more than 3 corners of a split type uses the point,
// through its edges.
bool hasSplitPolygon(VhMeshEditOp *edit, VhPointID point)
{
    const VhEdgeID *list = nullptr;
    const int numEdges = edit->pointEdges(edit->state, point, &list);
    VhEdgeID *edges = copyList(list, numEdges);
    if (!edges) return false;
    bool found = false;
    for (int e = 0; e < numEdges && !found; ++e) {
        const VhPolygonID *polyList = nullptr;
        const int numPolys = edit->edgePolys(edit->state, edges[e], &polyList);
        VhPolygonID *polys = copyList(polyList, numPolys);
        for (int k = 0; polys && k < numPolys && !found; ++k) {
            const VhPolygonInfo *info = edit->polyInfo(edit->state, polys[k]);
            found = info && isSplitType(info->type) && info->numPoints > kMinSplitCorners;
        }
        free(polys);
    }
    free(edges);
    return found;
}

// Point-scan callback: the nearest point within the tolerance that some
// polygon of more than 3 corners uses and that the front polygon does not
// hide. Answers 0.
int searchClickedPoint(void *data, const VhPointInfo *info)
{
    SplitToolState *st = static_cast<SplitToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    if (!info->userData) return 0;
    double v[3];
    memcpy(v, static_cast<const unsigned char *>(info->userData) + kViewOffset, sizeof v);
    const double r = sqrt(v[0] * v[0] + v[1] * v[1]);
    if (r > st->tolerance) return 0;
    // The information record is copied before the topology queries.
    const VhPointID id = info->id;
    const int layer = info->layer;
    double pos[3];
    vec::copy3(info->position, pos);
    if (!hasSplitPolygon(edit, id)) return 0;
    if (st->front.polygon && !isFrontPolygonCorner(edit, &st->front, id) && !passesFrontDepth(&st->front, v[2]))
        return 0;
    st->clicked = id;
    st->clickedLayer = layer;
    vec::copy3(pos, st->clickedPos);
    st->tolerance = r;
    return 0;
}

// Polygon-scan callback: each polygon of more than 3 corners of a split
// type that has the clicked point as a corner joins the list, newest first,
// with its prepared corner table. Answers 0.
int getNeighboringPolList(void *data, const VhPolygonInfo *info)
{
    SplitToolState *st = static_cast<SplitToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    const int n = info->numPoints;
    if (!isSplitType(info->type) || n <= kMinSplitCorners) return 0;
    bool uses = false;
    for (int i = 0; i < n && !uses; ++i) uses = info->points[i] == st->clicked;
    if (!uses) return 0;
    SplitPolygon *node = static_cast<SplitPolygon *>(calloc(1, sizeof(SplitPolygon)));
    if (!node) return 0;
    if (!reserveCornerTable(&node->table, n)) {
        free(node);
        return 0;
    }
    node->id = info->id;
    for (int i = 0; i < n; ++i) node->table.entries[i].id = info->points[i];
    node->table.count = n;
    for (int i = 0; i < n; ++i) edit->pointPos(edit->state, node->table.entries[i].id, node->table.entries[i].pos);
    prepareCornerTable(&node->table);
    node->next = st->neighbours;
    st->neighbours = node;
    return 0;
}

} // namespace

void collectAtPress(SplitToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    if (!readAttributeMaps(&st->maps, edit, objfunc)) freeAttributeMaps(&st->maps);
    edit->pointScan(edit->state, initPointUserData, st, VH_LAYERS_FG);
    st->front.polygon = nullptr;
    st->front.depth = kNoFrontDepth;
    if (usesFrontPolygon(st->noDepth, st->viewIndex) && reserveCrossBuffer(&st->cross, kFrontCrossRecords)) {
        edit->polyScan(edit->state, getClickedNearPol, st, VH_LAYERS_FG);
        freeCrossBuffer(&st->cross);
    }
    st->tolerance = kPickPixels * st->pixelSize;
    st->clicked = nullptr;
    edit->pointScan(edit->state, searchClickedPoint, st, VH_LAYERS_FG);
    if (st->clicked) edit->polyScan(edit->state, getNeighboringPolList, st, VH_LAYERS_FG);
}

} // namespace split_tool
