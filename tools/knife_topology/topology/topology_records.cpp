// VRK Topology's stroke lists and the erase search.
#include "tools/knife_topology/topology/topology_records.h"

#include <math.h>
#include <string.h>

#include "core/geom/vec3.h"

namespace topology_tool {

// Entries follow the PolygonKind order: Faces gives VH_POLY_FACE, SubPatches VH_POLY_PTCH and
// CCPatches VH_POLY_SUBD.
const uint32_t kPolyTypes[KIND_COUNT] = {VH_POLY_FACE, VH_POLY_PTCH, VH_POLY_SUBD};

// For example, a kind of 3 or -1 gives KIND_FACES, so kPolyTypes is never indexed out of range.
int clampPolygonKind(int kind) { return kind >= 0 && kind < KIND_COUNT ? kind : KIND_FACES; }

SketchStroke *add1NewStroke(TopologyToolState *st)
{
    // calloc leaves first, last and next null, so the new stroke is empty and becomes the list's
    // tail.
    SketchStroke *stroke = static_cast<SketchStroke *>(calloc(1, sizeof(SketchStroke)));
    if (!stroke) return nullptr;
    stroke->prev = st->lastStroke;
    if (st->lastStroke)
        st->lastStroke->next = stroke;
    else
        st->firstStroke = stroke;
    st->lastStroke = stroke;
    return stroke;
}

LineStroke *add1NewLineStroke(SketchStroke *stroke, VhPolygonID polygon, const double pos[3])
{
    LineStroke *point = static_cast<LineStroke *>(calloc(1, sizeof(LineStroke)));
    if (!point) return nullptr;
    point->polygon = polygon;
    vec::copy3(pos, point->pos);
    point->prev = stroke->last;
    if (stroke->last) {
        stroke->last->next = point;
        // The length belongs to the line leaving the previous point, so it is set only once that
        // line's end exists; the new point keeps calloc's 0.
        stroke->last->length = dist3D(stroke->last->pos, pos);
    } else {
        stroke->first = point;
    }
    stroke->last = point;
    return point;
}

namespace {

void freeCrossPointsOf(LineStroke *line)
{
    for (CrossPointStc *c = line->firstCross; c;) {
        // The link is read before free, because the record cannot be touched afterwards.
        CrossPointStc *next = c->next;
        free(c);
        c = next;
    }
    line->firstCross = line->lastCross = nullptr;
}

} // namespace

void destroyAllCrossPoints(TopologyToolState *st)
{
    for (SketchStroke *s = st->firstStroke; s; s = s->next)
        for (LineStroke *p = s->first; p; p = p->next) freeCrossPointsOf(p);
}

namespace {

// Frees the stroke's points; their crossing records must be gone already.
void freeStrokePoints(SketchStroke *stroke)
{
    for (LineStroke *p = stroke->first; p;) {
        LineStroke *next = p->next;
        free(p);
        p = next;
    }
    stroke->first = stroke->last = nullptr;
}

} // namespace

void remove1Stroke(TopologyToolState *st, SketchStroke *stroke)
{
    // Records of the other strokes name records of this one as partners.
    destroyAllCrossPoints(st);
    st->crossingsStale = 1;
    // This runs after destroyAllCrossPoints, which meets freeStrokePoints' rule that the crossing
    // records are already gone.
    freeStrokePoints(stroke);
    if (stroke->prev)
        stroke->prev->next = stroke->next;
    else
        st->firstStroke = stroke->next;
    if (stroke->next)
        stroke->next->prev = stroke->prev;
    else
        st->lastStroke = stroke->prev;
    if (st->currentStroke == stroke) st->currentStroke = nullptr;
    free(stroke);
}

void destroyAllStrokeData(TopologyToolState *st)
{
    destroyAllCrossPoints(st);
    for (SketchStroke *s = st->firstStroke; s;) {
        SketchStroke *next = s->next;
        freeStrokePoints(s);
        free(s);
        s = next;
    }
    st->firstStroke = st->lastStroke = nullptr;
    st->currentStroke = nullptr;
    // With no strokes left there is nothing pending, so neither a build mode nor stale crossings
    // remain.
    st->buildMode = BUILD_NOTHING;
    st->crossingsStale = 0;
}

SketchStroke *searchNearStroke(const TopologyToolState *st, double radius)
{
    SketchStroke *best = nullptr;
    double bestDistance = radius;
    for (SketchStroke *s = st->firstStroke; s; s = s->next) {
        for (LineStroke *p = s->first; p && p->next; p = p->next) {
            double d[3];
            vec::sub3(p->pos, st->origin, d);
            // Each end is projected into the (X, Y) screen frame relative to origin, which puts
            // the cursor at (0, 0).
            const double q[2] = {vec::dot3(d, st->X), vec::dot3(d, st->Y)};
            vec::sub3(p->next->pos, st->origin, d);
            const double r[2] = {vec::dot3(d, st->X), vec::dot3(d, st->Y)};
            double u[2];
            const double length = vect2D(q, r, u);
            if (length < kGeomZero) continue;
            const double minusQ[2] = {-q[0], -q[1]};
            // t is where the cursor's foot falls along the line, as a fraction of its length. For
            // q = (-1, 1) and r = (3, 1): length 4, u = (1, 0), t = 0.25, distance = |u × q| = 1.
            const double t = vec::dot2(u, minusQ) / length;
            double distance;
            if (t >= 1)
                distance = sqrt(vec::dot2(r, r));
            else if (t <= 0)
                distance = sqrt(vec::dot2(q, q));
            else
                distance = fabs(vec::cross2(u, q));
            // The strict test, starting from radius, leaves out lines exactly at the radius and
            // keeps the earlier stroke on ties.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = s;
            }
        }
    }
    return best;
}

} // namespace topology_tool
