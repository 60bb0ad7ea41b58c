// Per-polygon vertex-map values on the polygons a cut makes: the copy rule
// (Edge Weight), the interpolation rule with a per-component threshold
// (UV) and the one with a sum threshold (RGB, RGBA).
//
// A corner's value in a polygon is its per-polygon value when it has one,
// else the point's own value. Interpolation is done in single precision
// with the fraction converted to single precision.
#include <math.h>
#include <stdlib.h>

#include "core/band/band.h"
#include "core/touch/attributes.h"

namespace {

// One corner's value as a rule reads it.
struct Corner {
    VhPointID point;
    float value[kMaxMapDimension];
    bool perPolygon; // it had a per-polygon value in the source
    bool present;    // it has a value at all
};

void writePerPolygon(VhMeshEditOp *edit, const BandMap *map, VhPointID point, VhPolygonID poly, const float *value)
{
    if (!point || !poly) return;
    if (map->access == kBandMapByHandle)
        edit->pointVPSet(edit->state, point, poly, map->type, map->name, map->dimension, value);
    else
        edit->pointVSetCurrent(edit->state, point, poly, value);
}

void writeOwn(VhMeshEditOp *edit, const BandMap *map, VhPointID point, const float *value)
{
    if (!point) return;
    if (map->access == kBandMapByHandle)
        edit->pointVSet(edit->state, point, map->type, map->name, map->dimension, value);
    else
        edit->pointVSetCurrent(edit->state, point, nullptr, value);
}

bool readOwn(VhMeshEditOp *edit, VhPointID point, float value[kMaxMapDimension])
{
    for (int c = 0; c < kMaxMapDimension; ++c) value[c] = 0.0f;
    return edit->pointVGet(edit->state, point, value) != 0;
}

// The corner's value in poly (per-polygon, else own).
Corner readCorner(VhMeshEditOp *edit, VhPointID point, VhPolygonID poly)
{
    Corner c;
    c.point = point;
    const CornerValueKind kind = readCornerValue(edit, point, poly, c.value);
    c.perPolygon = kind == kCornerValuePerPolygon;
    c.present = kind != kCornerValueNone;
    return c;
}

// Only the per-polygon value of the corner in poly.
Corner readPerPolygon(VhMeshEditOp *edit, VhPointID point, VhPolygonID poly)
{
    Corner c;
    c.point = point;
    for (int k = 0; k < kMaxMapDimension; ++k) c.value[k] = 0.0f;
    c.perPolygon = c.present = edit->pointVPGet(edit->state, point, poly, c.value) != 0;
    return c;
}

// v = a + t (b - a), component by component in single precision.
void interpolate(const BandMap *map, const Corner &a, const Corner &b, double t, float v[kMaxMapDimension])
{
    const float ft = (float)t;
    for (int k = 0; k < kMaxMapDimension; ++k)
        v[k] = k < map->dimension ? a.value[k] + ft * (b.value[k] - a.value[k]) : 0.0f;
}

// A corner's per-polygon value passed to the same point in target, or
// cleared there when it had none.
void passOn(VhMeshEditOp *edit, const BandMap *map, const Corner &c, VhPolygonID target)
{
    writePerPolygon(edit, map, c.point, target, c.perPolygon ? c.value : nullptr);
}

void clearCorners(VhMeshEditOp *edit, const BandMap *map, const BandMesh *m, uint32_t poly)
{
    const BeltPolygon &P = m->polygons[poly];
    for (int i = 0; i < P.numCorners; ++i) writePerPolygon(edit, map, m->points[P.corners[i]].id, P.id, nullptr);
}

// UV: the new point p takes v as its own value when it has none yet (its
// per-polygon values in the polygons cleared); otherwise v is written per
// polygon when it differs from the own value by more than the threshold in
// a component, else those values are cleared.
void placeUV(VhMeshEditOp *edit, const BandMap *map, VhPointID p, const float v[kMaxMapDimension],
             const VhPolygonID *polys, int numPolys)
{
    float own[kMaxMapDimension];
    const float *perPolygon = nullptr;
    if (!readOwn(edit, p, own)) {
        writeOwn(edit, map, p, v);
    } else {
        for (int k = 0; k < map->dimension; ++k)
            if (fabsf(v[k] - own[k]) > kBandUVThreshold) perPolygon = v;
    }
    for (int i = 0; i < numPolys; ++i) writePerPolygon(edit, map, p, polys[i], perPolygon);
}

// Colour: v is written per polygon when p has no own value or differs from
// it by more than the threshold summed over the components; else cleared.
void placeColour(VhMeshEditOp *edit, const BandMap *map, VhPointID p, const float v[kMaxMapDimension],
                 const VhPolygonID *polys, int numPolys)
{
    float own[kMaxMapDimension];
    const float *perPolygon = v;
    if (readOwn(edit, p, own)) {
        float sum = 0.0f;
        for (int k = 0; k < map->dimension; ++k) sum += fabsf(v[k] - own[k]);
        if (!(sum > kBandColourThreshold)) perPolygon = nullptr;
    }
    for (int i = 0; i < numPolys; ++i) writePerPolygon(edit, map, p, polys[i], perPolygon);
}

enum class Rule { kUV, kColour };

// The new point p on a rung from `start` to `end` at fraction t, in polys.
void placeRungPoint(VhMeshEditOp *edit, const BandMap *map, Rule rule, VhPointID p, const Corner &start,
                    const Corner &end, double t, const VhPolygonID *polys, int numPolys)
{
    if (!p) return;
    const bool interpolated = start.present && end.present && (rule == Rule::kUV || start.perPolygon || end.perPolygon);
    if (!interpolated) {
        for (int i = 0; i < numPolys; ++i) writePerPolygon(edit, map, p, polys[i], nullptr);
        return;
    }
    float v[kMaxMapDimension];
    interpolate(map, start, end, t, v);
    if (rule == Rule::kUV)
        placeUV(edit, map, p, v, polys, numPolys);
    else
        placeColour(edit, map, p, v, polys, numPolys);
}

// Both interpolation rules for every band quad whose halves were made.
void refineQuads(VhMeshEditOp *edit, const BandMap *map, const BandMesh *m, Rule rule)
{
    for (const BeltElement *e = m->first ? m->first->next : nullptr; e; e = e->next) {
        if (!e->firstQuad) continue;
        const VhPolygonID q = m->polygons[e->polygon].id;
        const Corner aEnd = readCorner(edit, m->points[e->aEnd].id, q);
        const Corner aStart = readCorner(edit, m->points[e->aStart].id, q);
        const Corner bEnd = readCorner(edit, m->points[e->bEnd].id, q);
        const Corner bStart = readCorner(edit, m->points[e->bStart].id, q);
        passOn(edit, map, aEnd, e->firstQuad);
        passOn(edit, map, aStart, e->secondQuad);
        passOn(edit, map, bEnd, e->firstQuad);
        passOn(edit, map, bStart, e->secondQuad);
        const VhPolygonID halves[2] = {e->firstQuad, e->secondQuad};
        placeRungPoint(edit, map, rule, e->prevNewPoint, aStart, aEnd, e->fracA, halves, 2);
        placeRungPoint(edit, map, rule, e->newPoint, bStart, bEnd, e->fracB, halves, 2);
        clearCorners(edit, map, m, e->polygon);
    }
}

// One replacement tip under an interpolation rule: corners keep their
// per-polygon values, each new point is interpolated along its split edge.
void refineTip(VhMeshEditOp *edit, const BandMap *map, const BandMesh *m, Rule rule, const BandTip *tip,
               VhPolygonID replacement, bool bothTips)
{
    const BeltPolygon &T = m->polygons[tip->polygon];
    for (int i = 0; i < T.numCorners; ++i)
        passOn(edit, map, readCorner(edit, m->points[T.corners[i]].id, T.id), replacement);
    struct Inserted {
        const BandTip *tip;
        VhPointID point;
        double t;
        bool atStart; // the tip at the band's start: the rung runs from corner slot to slot + 1
    } inserted[2] = {};
    int n = 0;
    if (tip == &m->startTip || bothTips) inserted[n++] = {&m->startTip, m->first->newPoint, m->first->fracB, true};
    if (tip == &m->endTip || bothTips) inserted[n++] = {&m->endTip, m->last->newPoint, m->last->fracB, false};
    for (int k = 0; k < n; ++k) {
        const Inserted &ins = inserted[k];
        const Corner ci = readCorner(edit, m->points[T.corners[ins.tip->slot]].id, T.id);
        const Corner cj = readCorner(edit, m->points[T.corners[(ins.tip->slot + 1) % T.numCorners]].id, T.id);
        placeRungPoint(edit, map, rule, ins.point, ins.atStart ? ci : cj, ins.atStart ? cj : ci, ins.t, &replacement,
                       1);
    }
    clearCorners(edit, map, m, tip->polygon);
}

void refineTips(VhMeshEditOp *edit, const BandMap *map, const BandMesh *m, Rule rule)
{
    if (m->closed) return;
    const bool same = m->startTip.polygon != kBandNone && m->startTip.polygon == m->endTip.polygon;
    if (m->startReplacement) refineTip(edit, map, m, rule, &m->startTip, m->startReplacement, same);
    if (!same && m->endReplacement) refineTip(edit, map, m, rule, &m->endTip, m->endReplacement, false);
}

// The new points of the band, each once.
template <typename F>
void forEachNewPoint(const BandMesh *m, F f)
{
    for (const BeltElement *e = m->first; e; e = e->next)
        if (!(m->closed && e == m->last) && e->newPoint) f(e->newPoint);
}

// Edge weights of one replacement tip: corner values kept, each new point
// with the value of the corner it follows, the tip's corners cleared.
void carryTipWeights(VhMeshEditOp *edit, const BandMap *map, const BandMesh *m, const BandTip *tip,
                     VhPolygonID replacement, bool bothTips)
{
    const BeltPolygon &T = m->polygons[tip->polygon];
    for (int i = 0; i < T.numCorners; ++i) {
        const Corner c = readPerPolygon(edit, m->points[T.corners[i]].id, T.id);
        passOn(edit, map, c, replacement);
        if ((tip == &m->startTip || bothTips) && i == m->startTip.slot)
            writePerPolygon(edit, map, m->first->newPoint, replacement, c.present ? c.value : nullptr);
        if ((tip == &m->endTip || bothTips) && i == m->endTip.slot)
            writePerPolygon(edit, map, m->last->newPoint, replacement, c.present ? c.value : nullptr);
    }
    clearCorners(edit, map, m, tip->polygon);
}

} // namespace

bool beginBandMap(VhMeshEditOp *edit, const BandMap *map)
{
    if (map->dimension < 1 || map->dimension > kMaxMapDimension || !map->name) return false;
    if (map->access == kBandMapByHandle)
        return edit->selectVMap(edit->state, map->handle, map->type, map->name) != nullptr;
    return edit->vMapLookup(edit->state, map->name, map->type, map->dimension) != nullptr;
}

void carryEdgeWeightOfQuad(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh, const BeltElement *e)
{
    const BandMesh *m = mesh;
    if (!e->firstQuad || !beginBandMap(edit, map)) return;
    const VhPolygonID q = m->polygons[e->polygon].id;
    const Corner aEnd = readPerPolygon(edit, m->points[e->aEnd].id, q);
    const Corner aStart = readPerPolygon(edit, m->points[e->aStart].id, q);
    const Corner bStart = readPerPolygon(edit, m->points[e->bStart].id, q);
    const Corner bEnd = readPerPolygon(edit, m->points[e->bEnd].id, q);
    // The halves of rung A and rung B keep the rung's weight; the sides
    // keep theirs; the new edge PA-PB has none.
    passOn(edit, map, aEnd, e->firstQuad);
    writePerPolygon(edit, map, e->prevNewPoint, e->secondQuad, aEnd.present ? aEnd.value : nullptr);
    passOn(edit, map, aStart, e->secondQuad);
    writePerPolygon(edit, map, e->newPoint, e->firstQuad, bStart.present ? bStart.value : nullptr);
    passOn(edit, map, bStart, e->secondQuad);
    passOn(edit, map, bEnd, e->firstQuad);
    writePerPolygon(edit, map, e->prevNewPoint, e->firstQuad, nullptr);
    writePerPolygon(edit, map, e->newPoint, e->secondQuad, nullptr);
    clearCorners(edit, map, m, e->polygon);
}

void carryEdgeWeightOfQuads(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh)
{
    for (const BeltElement *e = mesh->first ? mesh->first->next : nullptr; e; e = e->next)
        carryEdgeWeightOfQuad(edit, map, mesh, e);
}

void carryEdgeWeightOfTips(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh)
{
    const BandMesh *m = mesh;
    if (m->closed || !m->first || !beginBandMap(edit, map)) return;
    const bool same = m->startTip.polygon != kBandNone && m->startTip.polygon == m->endTip.polygon;
    if (m->startReplacement) carryTipWeights(edit, map, m, &m->startTip, m->startReplacement, same);
    if (!same && m->endReplacement) carryTipWeights(edit, map, m, &m->endTip, m->endReplacement, false);
}

void refineUVMapOfBand(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh)
{
    if (!mesh->first || !beginBandMap(edit, map)) return;
    // The own values come from the quads, the first quad to reach each new
    // point setting it. The host's blends are kept aside first: a point that
    // no quad or tip gives a value (its quads were not made, or its rung
    // lacks a value in each of them) gets its blend back rather than none.
    struct Kept {
        VhPointID point;
        float value[kMaxMapDimension];
    };
    Kept *kept = static_cast<Kept *>(malloc(sizeof(Kept) * (size_t)(mesh->numElements > 0 ? mesh->numElements : 1)));
    int numKept = 0;
    forEachNewPoint(mesh, [&](VhPointID p) {
        if (kept && numKept < mesh->numElements && readOwn(edit, p, kept[numKept].value)) kept[numKept++].point = p;
        writeOwn(edit, map, p, nullptr);
    });
    refineQuads(edit, map, mesh, Rule::kUV);
    refineTips(edit, map, mesh, Rule::kUV);
    float now[kMaxMapDimension];
    for (int i = 0; i < numKept; ++i)
        if (!readOwn(edit, kept[i].point, now)) writeOwn(edit, map, kept[i].point, kept[i].value);
    free(kept);
}

void refineColourMapOfBand(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh)
{
    if (!mesh->first || !beginBandMap(edit, map)) return;
    refineQuads(edit, map, mesh, Rule::kColour);
    refineTips(edit, map, mesh, Rule::kColour);
}
