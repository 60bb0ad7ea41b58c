// VRK Knife: writing a cut back through the mesh-edit operation: the new
// points, the new polygons with their type, surface and smoothing group,
// the Edge Weight and UV values at their corners, and last the removal of
// the polygons the cut replaced. Everything read from the replaced polygons
// is read before any of them is touched.
#include <string.h>

#include <new>

#include "core/frame/frame.h"
#include "core/frame/surface_popup.h"
#include "core/geom/interpolation.h"
#include "core/geom/vec3.h"
#include "core/touch/attributes.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

namespace {

using vec::dot3;
using vec::sub3;

// Duplicates text, terminator included, into allocRecords storage; a null text gives null. The cap
// surface copy made with it is released with knifeFree.
char *copyText(const char *text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char *copy = allocRecords<char>(n);
    memcpy(copy, text, n);
    return copy;
}

// Template index of a corner code: c >= 0 a corner, -c-2 a point on side
// c, -1 inside (answered as -1).
int templateIndex(int code)
{
    if (code >= 0) return code;
    // For example, code -5 gives side 3.
    if (code <= -2) return -code - 2;
    return -1;
}

// The fg polygons the new polygons are made from, each once.
void collectTemplates(KnifeToolState *st, KArray<KnifePolygon *> &out)
{
    // Only fg polygons that carry cut data become templates. The scan visits each polygon index
    // once, so no template is pushed twice.
    for (int i = 0; i < st->fg.numPolys; ++i)
        if (st->fg.polys[i].cut) karrayPush(out, &st->fg.polys[i]);
}

// Surface, SMGP tag and Edge Weight values of each template, read from the
// host while the polygon is still there.
void captureTemplates(VhMeshEditOp *edit, const KArray<KnifePolygon *> &templates, bool hasEdgeWeight)
{
    for (int i = 0; i < templates.count; ++i) {
        KnifePolygon *p = templates.items[i];
        KnifeCutData *cd = p->cut;
        // The surface name is copied so that it outlives the polygon's removal. When polyInfo
        // answers null, the surface field is left as it was.
        if (const VhPolygonInfo *info = edit->polyInfo(edit->state, p->id)) cd->surface = copyText(info->surface);
        // A polygon without an SMGP tag leaves smgp null through copyText.
        cd->smgp = copyText(edit->polyGetTag(edit->state, p->id, VH_PTAG_SMGP));
        if (!hasEdgeWeight) continue;
        // Both arrays hold one entry per template corner, indexed like p->points.
        cd->hasEdgeWeight = allocRecords<unsigned char>((size_t)p->numCorners);
        cd->edgeWeight = allocRecords<float>((size_t)p->numCorners);
        for (int c = 0; c < p->numCorners; ++c) {
            float v[4] = {0, 0, 0, 0};
            // Reads the per-polygon value of the Edge Weight map that writeCutBack selected
            // beforehand. Only its first component is kept.
            if (edit->pointVPGet(edit->state, p->points[c]->id, p->id, v)) {
                cd->hasEdgeWeight[c] = 1;
                cd->edgeWeight[c] = v[0];
            }
        }
    }
}

// Plane coordinates of a template's corners in its frame, corner 0 at (0, 0).
void storePlaneOutline(KnifePolygon *p)
{
    KnifeCutData *cd = p->cut;
    // The outline array is allocated once and overwritten on later calls.
    if (!cd->plane) cd->plane = allocRecords<double[2]>((size_t)p->numCorners);
    const double *o = p->points[0]->pos;
    for (int c = 0; c < p->numCorners; ++c) {
        double d[3];
        // Each corner is projected onto frameU and frameV from corner 0. With frameU = (1,0,0),
        // frameV = (0,1,0) and a corner 2 units along x from corner 0, the plane value is (2, 0).
        sub3(p->points[c]->pos, o, d);
        cd->plane[c][0] = dot3(cd->frameU, d);
        cd->plane[c][1] = dot3(cd->frameV, d);
    }
}

// Uses the same projection as storePlaneOutline, so a point and its template's outline share one
// plane coordinate system.
void planeOf(const KnifePolygon *t, const double pos[3], double out[2])
{
    double d[3];
    sub3(pos, t->points[0]->pos, d);
    out[0] = dot3(t->cut->frameU, d);
    out[1] = dot3(t->cut->frameV, d);
}

// UV value of an inside point or a point on a side of the template t, from
// its corners' values.
void interpolateUV(const KnifePolygon *t, const double pos[3], float out[2])
{
    const KnifeCutData *cd = t->cut;
    double P[2];
    planeOf(t, pos, P);
    double value[2] = {0, 0};
    if (t->numCorners == 4) {
        double st[2];
        const double(*q)[2] = cd->plane;
        // The quad corners are passed in the order 0, 3, 2, 1. When the inside solve fails, the
        // outline variant gives the parameters instead.
        if (!getQuadInterpolation(q[0], q[3], q[2], q[1], P, st))
            getQuadInterpolationOutline(q[0], q[3], q[2], q[1], P, st);
        const double s = st[0], tt = st[1];
        // Bilinear weights for corners 0..3. At s = t = 0.5 each weight is 0.25, so the result is
        // the average of the four corner UVs.
        const double w[4] = {(1 - s) * (1 - tt), s * (1 - tt), s * tt, (1 - s) * tt};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 2; ++k) value[k] += w[c] * cd->uv[c][k];
    } else if (t->numCorners == 3) {
        double w[3];
        getTriangleInterpolationAndDistance(cd->plane[0], cd->plane[1], cd->plane[2], P, w);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k) value[k] += w[c] * cd->uv[c][k];
    } else {
        // For polygons with more than four corners, the trigon nearest to P supplies the weights.
        // An exact hit at distance 0 stops the search.
        double best = kInterpolationFar, bestW[3] = {1, 0, 0};
        const KnifeTrigon *bestT = nullptr;
        for (const KnifeTrigon *tr = t->trigons; tr; tr = tr->polyNext) {
            double w[3];
            const double d = getTriangleInterpolationAndDistance(cd->plane[tr->corner[0]], cd->plane[tr->corner[1]],
                                                                 cd->plane[tr->corner[2]], P, w);
            if (d < best) {
                best = d;
                bestT = tr;
                memcpy(bestW, w, sizeof bestW);
                if (d == 0.0) break;
            }
        }
        // With no trigon closer than kInterpolationFar, the output stays (0, 0).
        if (bestT)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 2; ++k) value[k] += bestW[c] * cd->uv[bestT->corner[c]][k];
    }
    out[0] = (float)value[0];
    out[1] = (float)value[1];
}

// A polygon counts as written only if it was kept and the host returned a nonzero id for it.
bool isWritten(const NewPolygonData *np) { return !np->dropped && np->hostId; }

void writeEdgeWeights(KnifeToolState *st, VhMeshEditOp *edit)
{
    for (NewPolygonData *np = st->newMesh.polys; np; np = np->next) {
        if (!isWritten(np)) continue;
        const int n = np->count;
        for (int k = 0; k < n; ++k) {
            // The edge runs from corner prev to corner k, wrapping around, so for k = 0 prev is
            // n-1.
            const int prev = (k + n - 1) % n;
            const float *value = nullptr;
            float w[1];
            const KnifePolygon *t = np->templ;
            if (!np->isCap && t->cut && t->cut->hasEdgeWeight) {
                // A point on side c has code -c-2. When k lies on side b, the edge is on side a if
                // both ends share that side. When k is corner b, the edge is on side a if b
                // follows a cyclically. For tn = 4, a = 3, b = 0: ((0-3)%4+4)%4 = 1, so the edge
                // is on side 3.
                const int a = templateIndex(np->codes[prev]), b = templateIndex(np->codes[k]);
                const int tn = t->numCorners;
                bool onSide = false;
                if (a >= 0 && b >= 0) {
                    if (np->codes[k] <= -2)
                        onSide = b == a;
                    else
                        onSide = ((b - a) % tn + tn) % tn == 1;
                }
                // A side's weight is stored at its starting corner a. Edges that are off the
                // template's sides, cap edges, and unweighted sides pass a null value.
                if (onSide && t->cut->hasEdgeWeight[a]) {
                    w[0] = t->cut->edgeWeight[a];
                    value = w;
                }
            }
            // The value is set at the edge's starting point, newIds[prev], within the new polygon.
            edit->pointVPSet(edit->state, np->newIds[prev], np->hostId, VH_VMAP_WGHT, kEdgeWeightMapName,
                             kEdgeWeightDimension, value);
        }
    }
}

void writeUVMap(KnifeToolState *st, VhMeshEditOp *edit, const KArray<KnifePolygon *> &templates, VhVMapHandle handle,
                const char *name)
{
    edit->selectVMap(edit->state, handle, VH_VMAP_TXUV, name);
    // Continuous values of the corners of the cut polygons.
    for (int i = 0; i < st->fg.numPoints; ++i) {
        KnifePoint *p = &st->fg.points[i];
        if (!(p->flag & kPointCutCorner)) continue;
        float v[4] = {0, 0, 0, 0};
        // The continuous per-point value of each cut corner is read first. uvFlag 1 means the map
        // has a value there.
        p->uvFlag = edit->pointVGet(edit->state, p->id, v) ? 1 : 0;
        p->uv[0] = v[0];
        p->uv[1] = v[1];
    }
    for (int i = 0; i < templates.count; ++i) {
        KnifePolygon *p = templates.items[i];
        KnifeCutData *cd = p->cut;
        if (!cd->uv) {
            cd->uv = allocRecords<float[2]>((size_t)p->numCorners);
            cd->uvFlag = allocRecords<unsigned char>((size_t)p->numCorners);
        }
        p->flag[POLY_UV_VALUED] = 1;
        for (int c = 0; c < p->numCorners; ++c) {
            KnifePoint *pt = p->points[c];
            float v[4] = {0, 0, 0, 0};
            // uvFlag is 2 for a per-polygon value, 1 for a continuous point value, and 0 for none.
            // A single corner with no value clears POLY_UV_VALUED for the whole template.
            if (edit->pointVPGet(edit->state, pt->id, p->id, v)) {
                cd->uvFlag[c] = 2;
                cd->uv[c][0] = v[0];
                cd->uv[c][1] = v[1];
            } else if (pt->uvFlag) {
                cd->uvFlag[c] = 1;
                cd->uv[c][0] = pt->uv[0];
                cd->uv[c][1] = pt->uv[1];
            } else {
                cd->uvFlag[c] = 0;
                p->flag[POLY_UV_VALUED] = 0;
            }
        }
    }
    for (NewPolygonData *np = st->newMesh.polys; np; np = np->next) {
        // Caps get no UV values, and neither do polygons whose template has a corner without any
        // value.
        if (!isWritten(np) || np->isCap) continue;
        const KnifePolygon *t = np->templ;
        if (!t->cut || !t->flag[POLY_UV_VALUED]) continue;
        for (int k = 0; k < np->count; ++k) {
            const int code = np->codes[k];
            float v[2];
            // A template corner reuses its value: a per-polygon value is written as per-polygon on
            // the new polygon, a continuous one as a point value. Codes outside 0..numCorners-1
            // are interpolated.
            if (code >= 0 && code < t->numCorners) {
                v[0] = t->cut->uv[code][0];
                v[1] = t->cut->uv[code][1];
                if (t->cut->uvFlag[code] == 2)
                    edit->pointVPSet(edit->state, np->newIds[k], np->hostId, VH_VMAP_TXUV, name, kUVDimension, v);
                else
                    edit->pointVSet(edit->state, np->newIds[k], VH_VMAP_TXUV, name, kUVDimension, v);
            } else {
                // Side and inside points always get a per-polygon value interpolated from the
                // template.
                interpolateUV(t, np->positions[k], v);
                edit->pointVPSet(edit->state, np->newIds[k], np->hostId, VH_VMAP_TXUV, name, kUVDimension, v);
            }
        }
    }
}

} // namespace

// Writes the cut in a fixed order. Template values and plane outlines are captured first, then
// referenced new points are added, then kept polygons, then Edge Weight and UV values. Only then
// are the replaced polygons cleared and removed. Reading after removal would lose surfaces, tags
// and corner values.
void writeCutBack(KnifeToolState *st, VhMeshEditOp *edit)
{
    NewMeshData *nm = &st->newMesh;
    KArray<KnifePolygon *> templates = {};
    collectTemplates(st, templates);
    AttributeMaps maps = {};
    // This sits before the try, so a failure throws with no maps to free.
    if (!readAttributeMaps(&maps, edit, objfunc)) throw std::bad_alloc();
    try {
        // The capture below reads per-polygon values from the map that is currently selected.
        if (maps.edgeWeight) edit->selectVMap(edit->state, maps.edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName);
        captureTemplates(edit, templates, maps.edgeWeight != nullptr);
        // interpolateUV later depends on these outlines.
        for (int i = 0; i < templates.count; ++i) storePlaneOutline(templates.items[i]);

        // Only points that a written polygon uses are added.
        for (NewPolygonData *np = nm->polys; np; np = np->next)
            if (!np->dropped)
                for (int k = 0; k < np->count; ++k) np->points[k]->referenced = 1;
        // Cap surface by the popup's choice; a missing one falls back to the
        // source polygon's.
        const char *capSurface = st->surfaceIndex > 0 ? getSurfaceNameAtIndex(st->surfaceIndex) : nullptr;
        // Null when the popup entry is 0 or has no name, letting caps fall back.
        char *capSurfaceCopy = copyText(capSurface);

        // setLayer is called only when the layer changes; first forces the initial call.
        int layer = 0;
        bool first = true;
        for (KnifePoint *p = nm->points; p; p = p->next) {
            if (!p->referenced) continue;
            if (first || p->layer != layer) {
                edit->setLayer(edit->state, p->layer);
                layer = p->layer;
                first = false;
            }
            // A zero id from addPoint marks a refused point, which drops every polygon using it.
            p->id = edit->addPoint(edit->state, p->pos);
            p->newId = p->id;
        }
        // Existing fg points keep their host ids as new ids.
        for (int i = 0; i < st->fg.numPoints; ++i) st->fg.points[i].newId = st->fg.points[i].id;

        first = true;
        for (NewPolygonData *np = nm->polys; np; np = np->next) {
            if (np->dropped) continue;
            bool complete = true;
            for (int k = 0; k < np->count; ++k) {
                np->newIds[k] = np->points[k]->newId;
                if (!np->newIds[k]) complete = false;
            }
            if (!complete) continue; // the host refused a point
            // A polygon is added on the layer of its first point.
            const int pl = np->points[0]->layer;
            if (first || pl != layer) {
                edit->setLayer(edit->state, pl);
                layer = pl;
                first = false;
            }
            // Caps take their type from the source polygon, other polygons from the template,
            // adjusted for the new corner count.
            const KnifePolygon *typeSource = np->isCap ? np->source : np->templ;
            const uint32_t type = carriedPolygonType(typeSource->type, np->count);
            const char *surface;
            if (np->isCap)
                surface = capSurfaceCopy ? capSurfaceCopy : (np->source->cut ? np->source->cut->surface : nullptr);
            else
                surface = np->templ->cut ? np->templ->cut->surface : nullptr;
            const char *smgp = (!np->isCap && np->templ->cut) ? np->templ->cut->smgp : nullptr;
            // A zero hostId keeps this polygon out of the value writes through isWritten.
            np->hostId = addCarriedPolygon(edit, type, surface, smgp, np->count, np->newIds);
        }
        knifeFree(capSurfaceCopy);

        if (maps.edgeWeight) {
            // Edge weights are written before the UV loop, where each writeUVMap selects its own
            // map.
            edit->selectVMap(edit->state, maps.edgeWeight, VH_VMAP_WGHT, kEdgeWeightMapName);
            writeEdgeWeights(st, edit);
        }
        for (int i = 0; i < maps.uvCount; ++i) writeUVMap(st, edit, templates, maps.uvHandles[i], maps.uvNames[i]);

        // Last, the replaced polygons: their values cleared, then removed.
        VhPointID *corners = nullptr;
        // The corner buffer is replaced only when a polygon has more corners than it holds.
        int cornerCap = 0;
        for (int i = 0; i < nm->removed.count; ++i) {
            KnifePolygon *p = nm->removed.items[i];
            if (p->numCorners > cornerCap) {
                knifeFree(corners);
                corners = allocRecords<VhPointID>((size_t)p->numCorners);
                cornerCap = p->numCorners;
            }
            for (int c = 0; c < p->numCorners; ++c) corners[c] = p->points[c]->id;
            clearAndRemovePolygon(edit, &maps, p->id, p->numCorners, corners);
        }
        knifeFree(corners);
    } catch (...) {
        freeAttributeMaps(&maps);
        karrayFree(templates);
        throw;
    }
    freeAttributeMaps(&maps);
    karrayFree(templates);
}

} // namespace knife_tool
