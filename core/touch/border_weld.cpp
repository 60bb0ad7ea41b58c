// Moving and welding grabbed points (see border_weld.h).
#include "core/touch/border_weld.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/geom/vec3.h"
#include "core/touch/delete_marker.h"
#include "core/touch/point_removal.h"

namespace {

using vec::copy3;
using vec::dot3;

// ---------------------------------------------------------------------------
// Target search
// ---------------------------------------------------------------------------

bool borderBox(const void *context, int i, double box[4])
{
    const DragPoint *p = static_cast<const BorderMesh *>(context)->borderList[i];
    box[0] = box[2] = p->view[0];
    box[1] = box[3] = p->view[1];
    return true;
}

// Makes the border grid at its first use in a stroke; false when memory
// runs out (the search then walks the list).
bool makeBorderGrid(BorderMesh *mesh)
{
    if (mesh->borderGridMade) return true;
    if (!buildScreenGrid(&mesh->borderGrid, mesh->numBorderPoints, borderBox, mesh)) return false;
    mesh->borderGridMade = 1;
    return true;
}

// The screen distance of Q from (U, V) when Q may be a target: another
// border point of layer, within r on both axes and by distance. Negative
// when it may not.
double targetDistance(const DragPoint *Q, const DragPoint *P, int layer, double U, double V, double r)
{
    if (Q == P || Q->layer != layer) return -1;
    const double du = Q->view[0] - U, dv = Q->view[1] - V;
    if (fabs(du) > r || fabs(dv) > r) return -1;
    const double d = sqrt(du * du + dv * dv);
    return d > r ? -1 : d;
}

// True when Q hides behind the front polygon at its own screen position.
bool isHiddenTarget(DragScene *scene, DragPoint *Q)
{
    if (!usesFrontPolygon(scene->noDepth, scene->frame->viewIndex)) return false;
    makePolygonGrid(scene->mesh); // without memory for it the search walks the list
    double depth;
    const DragPolygon *front =
        getClickedNearPol(scene->mesh, scene->frame, Q->view[0], Q->view[1], scene->frontBound, &depth);
    return front && !isPolygonCorner(front, Q) && Q->view[2] > maxDepthOfPolygon(front);
}

// The target search in border-list order, as a full walk: the nearest
// point that is not hidden, ties to the later one.
DragPoint *searchBorderList(DragScene *scene, DragPoint *P, double U, double V, double r)
{
    DragPoint *best = nullptr;
    double bestDistance = 1e200;
    for (int k = 0; k < scene->mesh->numBorderPoints; ++k) {
        DragPoint *Q = scene->mesh->borderList[k];
        const double d = targetDistance(Q, P, P->layer, U, V, r);
        if (d < 0 || d > bestDistance || isHiddenTarget(scene, Q)) continue;
        best = Q;
        bestDistance = d;
    }
    return best;
}

[[nodiscard]] bool addWeldCandidate(BorderMesh *mesh, int count, DragPoint *Q, double d)
{
    if (count >= mesh->weldCandidateCapacity) {
        const long grown = grownCapacity(mesh->weldCandidateCapacity, count + 1, kRecordIntLimit);
        WeldCandidate *c =
            static_cast<WeldCandidate *>(realloc(mesh->weldCandidates, sizeof(WeldCandidate) * (size_t)grown));
        if (!c) return false;
        mesh->weldCandidates = c;
        mesh->weldCandidateCapacity = (int)grown;
    }
    mesh->weldCandidates[count] = {Q, d};
    return true;
}

// Nearest first; of equal distances the one later in the border list, which
// lists the points in reverse array order.
bool candidateBefore(const WeldCandidate &a, const WeldCandidate &b)
{
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.point < b.point;
}

// ---------------------------------------------------------------------------
// Weld
// ---------------------------------------------------------------------------

int cornerIndexOf(const DragPolygon *poly, const DragPoint *p)
{
    for (int i = 0; i < poly->numCorners; ++i)
        if (poly->corners[i] == p) return i;
    return -1;
}

bool isShared(const DragEdge *e) { return e && e->second >= 0; }

// True when every collected polygon of every corner of poly is poly itself.
bool isLonePolygon(const BorderMesh *mesh, const DragPolygon *poly)
{
    for (int i = 0; i < poly->numCorners; ++i) {
        const DragPoint *c = poly->corners[i];
        for (int k = 0; k < c->numPolygons; ++k)
            if (pointPolygon(mesh, c, k) != poly) return false;
    }
    return true;
}

// Room for n more marked points; false when memory runs out.
[[nodiscard]] bool reserveRemovals(BorderMesh *mesh, int n)
{
    const long needed = (long)mesh->numRemoved + n;
    if (needed <= mesh->removedCapacity) return true;
    const long grown = grownCapacity(mesh->removedCapacity, needed, kRecordIntLimit);
    DragPoint **removed = static_cast<DragPoint **>(realloc(mesh->removed, sizeof(DragPoint *) * (size_t)grown));
    if (!removed) return false;
    mesh->removed = removed;
    mesh->removedCapacity = (int)grown;
    return true;
}

// Marks p once; the room was reserved.
void markForRemoval(BorderMesh *mesh, DragPoint *p)
{
    if (p->removeMark) return;
    p->removeMark = 1;
    mesh->removed[mesh->numRemoved++] = p;
}

// Starts a walk over P's polygons that meets each polygon once.
unsigned beginVisit(BorderMesh *mesh)
{
    if (++mesh->visitStamp == 0) {
        for (int i = 0; i < mesh->numPolygons; ++i) mesh->polygonArray[i].visit = 0;
        mesh->visitStamp = 1;
    }
    return mesh->visitStamp;
}

bool firstVisit(DragPolygon *poly, unsigned stamp)
{
    if (poly->visit == stamp) return false;
    poly->visit = stamp;
    return true;
}

// Marks what the weld of P onto Q removes: the other corners of a lone
// triangle that holds both, then P (last in the removal list). False, with
// nothing marked, when memory runs out.
[[nodiscard]] bool markWeldRemovals(BorderMesh *mesh, DragPoint *P, DragPoint *Q)
{
    if (!reserveRemovals(mesh, 2 * P->numPolygons + 1)) return false;
    const unsigned stamp = beginVisit(mesh);
    for (int k = 0; k < P->numPolygons; ++k) {
        DragPolygon *W = pointPolygon(mesh, P, k);
        if (!firstVisit(W, stamp)) continue;
        if (W->numCorners != 3 || cornerIndexOf(W, Q) < 0 || !isLonePolygon(mesh, W)) continue;
        for (int i = 0; i < 3; ++i)
            if (W->corners[i] != P) markForRemoval(mesh, W->corners[i]);
    }
    markForRemoval(mesh, P);
    return true;
}

// The first point of the point list on layer that is not marked for removal.
DragPoint *findPivot(BorderMesh *mesh, int layer)
{
    for (int i = mesh->numPoints - 1; i >= 0; --i) {
        DragPoint *p = &mesh->pointArray[i];
        if (!p->removeMark && p->layer == layer) return p;
    }
    return nullptr;
}

// Per-polygon UV values of the rebuilt polygon: every corner but position s
// takes its old corner's value in W; position s (Q) takes P's value in W,
// else P's point value, else none.
void carryWeldUV(VhMeshEditOp *edit, const AttributeMaps *maps, VhPolygonID W, const VhPointID *oldIds,
                 VhPolygonID made, const VhPointID *newIds, int m, int s)
{
    for (int u = 0; u < maps->uvCount; ++u) {
        const CarriedMap map = {maps->uvHandles[u], VH_VMAP_TXUV, maps->uvNames[u], kUVDimension};
        copyMapCornerValues(edit, &map, &W, 0, oldIds + s + 1, made, newIds + s + 1, m - s - 1, nullptr);
        copyMapCornerValues(edit, &map, &W, 0, oldIds, made, newIds, s, nullptr);
        edit->selectVMap(edit->state, map.handle, map.type, map.name);
        float value[kMaxMapDimension];
        const bool found = readCornerValue(edit, oldIds[s], W, value) != kCornerValueNone;
        edit->pointVPSet(edit->state, newIds[s], made, map.type, map.name, map.dimension, found ? value : nullptr);
    }
}

// Rebuilds one polygon W of P for the weld onto Q and writes the new
// polygon to made; none (made null) when W holds Q without the two being
// neighbours, or is a triangle holding Q. Answers false when the host
// refused the polygon.
[[nodiscard]] bool rebuildWeldPolygon(DragScene *scene, DragPolygon *W, DragPoint *P, DragPoint *Q, VhPolygonID *made)
{
    VhMeshEditOp *edit = scene->edit;
    BorderMesh *mesh = scene->mesh;
    *made = nullptr;
    const int n = W->numCorners;
    const int iP = cornerIndexOf(W, P), iQ = cornerIndexOf(W, Q);
    if (iP < 0) return true;
    const bool qFollowsP = iQ >= 0 && (iP + 1) % n == iQ;
    const bool pFollowsQ = iQ >= 0 && (iQ + 1) % n == iP;
    if (iQ >= 0 && (n == 3 || !(qFollowsP || pFollowsQ))) return true;

    // Old and new corner lists, without Q's corner when W holds Q.
    VhPointID *oldIds = mesh->ids, *newIds = mesh->ids + mesh->idCapacity;
    int m = 0, s = 0;
    for (int i = 0; i < n; ++i) {
        if (i == iQ) continue;
        if (i == iP) s = m;
        oldIds[m] = W->corners[i]->id;
        newIds[m] = W->corners[i] == P ? Q->id : W->corners[i]->id;
        ++m;
    }
    const VhPolygonInfo *info = edit->polyInfo(edit->state, W->id);
    if (!info) return false;
    const uint32_t type = info->type;
    const char *surface = info->surface;
    char *smgp = copySmoothingGroup(edit, W->id);
    *made = addCarriedPolygon(edit, type, surface, smgp, m, newIds);
    free(smgp);
    if (!*made) return false;

    const AttributeMaps *maps = &mesh->maps;
    carryWeldUV(edit, maps, W->id, oldIds, *made, newIds, m, s);
    if (!maps->edgeWeight) return true;

    // Edge weights: the corners away from the weld keep theirs; the corner
    // before the weld and the welded corner keep theirs only on an edge
    // shared with another polygon.
    unsigned char *clear = mesh->flags;
    memset(clear, 0, (size_t)m);
    const int before = (s + m - 1) % m;
    if (iQ < 0) {
        clear[before] = !isShared(polygonEdge(mesh, W, (iP + n - 1) % n));
        clear[s] = !isShared(polygonEdge(mesh, W, iP));
    } else if (qFollowsP) {
        clear[before] = !isShared(polygonEdge(mesh, W, (iP + n - 1) % n));
        clear[s] = !isShared(polygonEdge(mesh, W, iQ));
        oldIds[s] = Q->id; // the pair's second corner gives the welded corner's weight
    } else {
        clear[before] = !isShared(polygonEdge(mesh, W, (iQ + n - 1) % n));
        clear[s] = !isShared(polygonEdge(mesh, W, iP));
    }
    const CarriedMap map = {maps->edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension};
    copyMapCornerValues(edit, &map, &W->id, 0, oldIds, *made, newIds, m, clear);
    return true;
}

// Room for the polygons one weld of P adds; false when memory runs out.
[[nodiscard]] bool reserveWeldMade(BorderMesh *mesh, int n)
{
    if (n <= mesh->weldMadeCapacity) return true;
    const long grown = grownCapacity(mesh->weldMadeCapacity, n, kRecordIntLimit);
    VhPolygonID *made = static_cast<VhPolygonID *>(realloc(mesh->weldMade, sizeof(VhPolygonID) * (size_t)grown));
    if (!made) return false;
    mesh->weldMade = made;
    mesh->weldMadeCapacity = (int)grown;
    return true;
}

// Rebuilds every polygon of P on Q, all or nothing: when the host refuses
// one, the polygons already added are removed again and the answer is
// false, so that no polygon of P is lost.
[[nodiscard]] bool rebuildWeldPolygons(DragScene *scene, DragPoint *P, DragPoint *Q)
{
    BorderMesh *mesh = scene->mesh;
    if (!reserveWeldMade(mesh, P->numPolygons)) return false;
    int count = 0;
    bool refused = false;
    const unsigned stamp = beginVisit(mesh);
    for (int k = 0; k < P->numPolygons && !refused; ++k) {
        DragPolygon *W = pointPolygon(mesh, P, k);
        if (!firstVisit(W, stamp)) continue;
        VhPolygonID made;
        refused = !rebuildWeldPolygon(scene, W, P, Q, &made);
        if (made) mesh->weldMade[count++] = made;
    }
    if (!refused) return true;
    for (int k = 0; k < count; ++k) scene->edit->remPoly(scene->edit->state, mesh->weldMade[k]);
    return false;
}

} // namespace

char *copySmoothingGroup(VhMeshEditOp *edit, VhPolygonID poly)
{
    const char *tag = edit->polyGetTag(edit->state, poly, VH_PTAG_SMGP);
    if (!tag) return nullptr;
    const size_t n = strlen(tag) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy) memcpy(copy, tag, n);
    return copy;
}

void placeDraggedPosition(DragScene *scene, const double normal[3], const double pos[3], double out[3])
{
    if (dot3(normal, scene->frame->Z) > 0) {
        copy3(pos, out);
        return;
    }
    getCrossPositionWithBG(scene->background, scene->edit, scene->frame, scene->useBGMesh, out, pos);
}

void moveDragPoint(DragScene *scene, DragPoint *p, const double drag[3])
{
    VhMeshEditOp *edit = scene->edit;
    edit->setLayer(edit->state, p->layer);
    const double moved[3] = {p->pos[0] + drag[0], p->pos[1] + drag[1], p->pos[2] + drag[2]};
    double normal[3], placed[3];
    pointNormal(scene->mesh, p, normal);
    placeDraggedPosition(scene, normal, moved, placed);
    edit->pointMove(edit->state, p->id, placed);
}

DragPoint *findWeldTarget(DragScene *scene, DragPoint *P, const double drag[3])
{
    BorderMesh *mesh = scene->mesh;
    const DragFrame *f = scene->frame;
    const double moved[3] = {P->pos[0] + drag[0], P->pos[1] + drag[1], P->pos[2] + drag[2]};
    const double d[3] = {moved[0] - f->press[0], moved[1] - f->press[1], moved[2] - f->press[2]};
    const double U = dot3(f->X, d), V = dot3(f->Y, d);
    const double r = kGrabPixels * f->pixelSize;
    if (!makeBorderGrid(mesh)) return searchBorderList(scene, P, U, V, r);

    // The points in the cells round (U, V), nearest first (ties: later in
    // the list first); the first one not hidden is the target.
    const double box = r + r * kWeldBoxSlack;
    int ix0, iy0, ix1, iy1;
    if (!screenGridCells(&mesh->borderGrid, U - box, V - box, U + box, V + box, &ix0, &iy0, &ix1, &iy1)) return nullptr;
    int count = 0;
    for (int iy = iy0; iy <= iy1; ++iy)
        for (int ix = ix0; ix <= ix1; ++ix) {
            const int *items;
            int n;
            screenGridCell(&mesh->borderGrid, ix, iy, &items, &n);
            for (int k = 0; k < n; ++k) {
                DragPoint *Q = mesh->borderList[items[k]];
                const double dist = targetDistance(Q, P, P->layer, U, V, r);
                if (dist < 0) continue;
                if (!addWeldCandidate(mesh, count, Q, dist)) return searchBorderList(scene, P, U, V, r);
                ++count;
            }
        }
    std::sort(mesh->weldCandidates, mesh->weldCandidates + count, candidateBefore);
    for (int k = 0; k < count; ++k)
        if (!isHiddenTarget(scene, mesh->weldCandidates[k].point)) return mesh->weldCandidates[k].point;
    return nullptr;
}

int moveOrWeldBorderPoint(DragScene *scene, DragPoint *P, const double drag[3], double target[3])
{
    VhMeshEditOp *edit = scene->edit;
    BorderMesh *mesh = scene->mesh;
    edit->setLayer(edit->state, P->layer);
    DragPoint *Q = findWeldTarget(scene, P, drag);
    if (!Q) {
        moveDragPoint(scene, P, drag);
        return 0;
    }

    // What goes, and the pivot the old polygons collapse onto, before any write.
    // Q's edges are found before any write as well.
    int numQEdges = 0;
    DragEdge **qEdges = mesh->maps.edgeWeight ? pointEdgesOf(mesh, Q, &numQEdges) : nullptr;
    if ((mesh->maps.edgeWeight && !qEdges) || !markWeldRemovals(mesh, P, Q)) return 0;
    DragPoint *pivot = findPivot(mesh, P->layer);
    if (!pivot) {
        clearRemoveMarks(mesh);
        return 0;
    }

    // The rebuilt polygons read only values that the clearing of Q's open
    // edges leaves alone or clears itself, so the rebuild goes first: a
    // refused polygon then leaves the mesh as it was.
    if (!rebuildWeldPolygons(scene, P, Q)) {
        clearRemoveMarks(mesh);
        return 0;
    }
    if (mesh->maps.edgeWeight)
        for (int k = 0; k < numQEdges; ++k) {
            const DragEdge *e = qEdges[k];
            if (e->second >= 0) continue;
            edit->pointVPSet(edit->state, edgeA(mesh, e)->id, edgeFirst(mesh, e)->id, VH_VMAP_WGHT, kEdgeWeightMapName,
                             kEdgeWeightDimension, nullptr);
        }

    copy3(Q->pos, target);
    double qNormal[3];
    pointNormal(mesh, Q, qNormal);
    if (dot3(qNormal, scene->frame->Z) <= 0) {
        double hit[3];
        if (getCrossPositionWithBG(scene->background, edit, scene->frame, scene->useBGMesh, hit, Q->pos)) {
            edit->pointMove(edit->state, Q->id, hit);
            copy3(hit, target);
        }
    }

    const unsigned stamp = beginVisit(mesh);
    for (int k = 0; k < P->numPolygons; ++k) {
        DragPolygon *W = pointPolygon(mesh, P, k);
        if (firstVisit(W, stamp)) collapseAndRemovePolygon(edit, W->id, W->numCorners, pivot->id, mesh->ids);
    }
    for (int k = mesh->numRemoved - 1; k >= 0; --k) removePointIfUnused(edit, &mesh->passedOver, mesh->removed[k]->id);
    return 1;
}
