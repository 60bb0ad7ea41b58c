// VRK Topology: crossings and new polygons (see topology_cells.h).
#include "tools/knife_topology/topology/topology_cells.h"

#include <string.h>

#include "core/geom/vec3.h"

namespace topology_tool {

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

// The plane frame of one background polygon carrying stroke lines, and the
// lines on it (newest first).
struct SketchPolyFrame {
    VhPolygonID polygon;
    int usable; // the host knows the polygon and it has two corners
    double U[3], V[3], W[3], origin[3];
    int firstLine; // index into the line nodes, -1 for none
};

struct LineNode {
    LineStroke *line;
    int next; // -1 ends the list
};

// Frames by polygon: open addressing over a power-of-two table of frame
// indices (-1 empty).
struct FrameSet {
    SketchPolyFrame *frames;
    int numFrames;
    int *slots;
    size_t mask;
    LineNode *nodes;
    int numNodes;
};

size_t slotOf(VhPolygonID polygon, size_t mask)
{
    uint64_t h = (uint64_t)(uintptr_t)polygon;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return (size_t)h & mask;
}

// Fills a frame from the host: W = -unit normal, origin at the first corner,
// V = unit(W x unit(second corner - first)), U = V x W.
void makeFrame(SketchPolyFrame *f, VhMeshEditOp *edit)
{
    f->usable = 0;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, f->polygon);
    if (!info || info->numPoints < 2) return;
    const VhPointID first = info->points[0], second = info->points[1];
    double n[3], a[3], b[3], e[3];
    edit->polyNormal(edit->state, f->polygon, n);
    normalize3D(n);
    if (!edit->pointPos(edit->state, first, a) || !edit->pointPos(edit->state, second, b)) return;
    for (int k = 0; k < 3; ++k) f->W[k] = -n[k];
    copy3(a, f->origin);
    vect3D(a, b, e);
    norm3D(f->W, e, f->V);
    cross3(f->V, f->W, f->U);
    f->usable = 1;
}

// The frame of a polygon, made (and put in front of the others) at its first
// line; null when memory runs out.
SketchPolyFrame *frameOf(FrameSet *set, VhPolygonID polygon, VhMeshEditOp *edit)
{
    size_t slot = slotOf(polygon, set->mask);
    while (set->slots[slot] >= 0) {
        SketchPolyFrame *f = &set->frames[set->slots[slot]];
        if (f->polygon == polygon) return f;
        slot = (slot + 1) & set->mask;
    }
    SketchPolyFrame *f = &set->frames[set->numFrames];
    set->slots[slot] = set->numFrames++;
    f->polygon = polygon;
    f->firstLine = -1;
    makeFrame(f, edit);
    return f;
}

void planeCoords(const SketchPolyFrame *f, const double p[3], double out[2])
{
    double d[3];
    sub3(p, f->origin, d);
    out[0] = dot3(d, f->U);
    out[1] = dot3(d, f->V);
}

// Puts a record into its line's list by increasing t, after records of the
// same t.
void insertByParameter(LineStroke *line, CrossPointStc *c)
{
    CrossPointStc *after = line->lastCross;
    while (after && after->t > c->t) after = after->prev;
    c->line = line;
    c->prev = after;
    c->next = after ? after->next : line->firstCross;
    if (c->next)
        c->next->prev = c;
    else
        line->lastCross = c;
    if (after)
        after->next = c;
    else
        line->firstCross = c;
}

// Records a crossing at parameter t on l1 (at the point at1) and s on l2
// (at2), turning by turn; false when memory runs out.
bool addCrossing(LineStroke *l1, LineStroke *l2, double t, double s, const double at1[3], const double at2[3], int turn)
{
    CrossPointStc *a = static_cast<CrossPointStc *>(calloc(1, sizeof(CrossPointStc)));
    CrossPointStc *b = static_cast<CrossPointStc *>(calloc(1, sizeof(CrossPointStc)));
    if (!a || !b) {
        free(a);
        free(b);
        return false;
    }
    a->t = t;
    b->t = s;
    for (int j = 0; j < 3; ++j) {
        a->pos[j] = (at1[j] + at2[j]) / 2;
        b->pos[j] = a->pos[j];
    }
    a->side = turn < 0 ? 1 : 0;
    b->side = 1 - a->side;
    a->partner = b;
    b->partner = a;
    insertByParameter(l1, a);
    insertByParameter(l2, b);
    return true;
}

// The point at parameter t of the 3-D line from q to r.
void pointAlong(const double q[3], const double r[3], double t, double out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = q[j] + (r[j] - q[j]) * t;
}

// Whether the stroke comes onto the line's polygon from another one at the
// line's start, and whether it leaves it for another at the line's end.
bool comesOntoPolygon(const LineStroke *l) { return l->prev && l->prev->polygon != l->polygon; }
bool leavesPolygon(const LineStroke *l) { return l->next->next && l->next->polygon != l->polygon; }

// Crossings where strokes pass between polygons. A stroke point on a
// polygon's outline, where the stroke comes onto the polygon or leaves it,
// has plane coordinates of its own in each of the two polygons' frames, so
// a crossing at or next to it can be decided in both or in neither:
//   - a line along the outline meets only the stroke's line on its own
//     polygon, whichever side of it the point rounds to;
//   - two strokes passing between the same two polygons at the same point,
//     one each way, each end a line there on one polygon and start one on
//     the other.
// So a line is also taken as running on straight for its own length beyond
// such an end (its mirror image through the end point, outside the
// polygon), against the lines of other strokes that run along a side of the
// polygon or come earlier in the stroke list. The extension and the line
// share the end point's coordinates, so in one polygon such a crossing
// counts once, on the one or the other; and of two strokes passing between
// two polygons at one point, it counts where the earlier stroke's line ends
// there. A crossing on the extension is recorded at that end of the line
// (t = 0 or 1). Lines of one stroke are left alone: a
// stroke that runs along an edge for a moment leaves and comes back to a
// polygon at one point. False when memory runs out.
bool crossBeyondEnds(LineStroke *line, LineStroke *other)
{
    if (other->strokeOrder == line->strokeOrder) return true;
    if (!other->alongSide && other->strokeOrder > line->strokeOrder) return true;
    double t, s;
    int turn;
    double at1[3], at2[3], beyond[2], beyond3[3];
    if (comesOntoPolygon(line)) {
        for (int j = 0; j < 2; ++j) beyond[j] = 2 * line->start2[j] - line->end2[j];
        if (crossVect2DExact(beyond, line->start2, other->start2, other->end2, &t, &s, &turn)) {
            for (int j = 0; j < 3; ++j) beyond3[j] = 2 * line->pos[j] - line->next->pos[j];
            pointAlong(beyond3, line->pos, t, at1);
            pointAlong(other->pos, other->next->pos, s, at2);
            return addCrossing(line, other, 0.0, s, at1, at2, turn);
        }
    }
    if (leavesPolygon(line)) {
        for (int j = 0; j < 2; ++j) beyond[j] = 2 * line->end2[j] - line->start2[j];
        if (crossVect2DExact(line->end2, beyond, other->start2, other->end2, &t, &s, &turn)) {
            for (int j = 0; j < 3; ++j) beyond3[j] = 2 * line->next->pos[j] - line->pos[j];
            pointAlong(line->next->pos, beyond3, t, at1);
            pointAlong(other->pos, other->next->pos, s, at2);
            return addCrossing(line, other, 1.0, s, at1, at2, turn);
        }
    }
    return true;
}

// Crosses two lines of one polygon; false when memory runs out. Two lines
// cross after both starts and at or before both ends, decided exactly on
// their points (crossVect2DExact): a stroke point has the same plane
// coordinates for the line ending there and the line starting there, so a
// crossing at a stroke point counts once, on the line ending there, however
// the parameters round and whatever the mesh's scale. The extensions lie on
// the lines' own lines, so two lines cross once at most.
bool crossLines(LineStroke *l1, LineStroke *l2)
{
    double t, s;
    int turn;
    if (crossVect2DExact(l1->start2, l1->end2, l2->start2, l2->end2, &t, &s, &turn)) {
        double at1[3], at2[3];
        pointAlong(l1->pos, l1->next->pos, t, at1);
        pointAlong(l2->pos, l2->next->pos, s, at2);
        return addCrossing(l1, l2, t, s, at1, at2, turn);
    }
    return crossBeyondEnds(l1, l2) && crossBeyondEnds(l2, l1);
}

void freeFrameSet(FrameSet *set)
{
    free(set->frames);
    free(set->slots);
    free(set->nodes);
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

struct CellMaker {
    VhMeshEditOp *edit;
    uint32_t type;     // polygon type of cells of up to 4 corners
    uint32_t manyType; // and of larger cells
    const char *surface;
};

// Makes the polygon of a closed cycle: a point for each crossing that has
// none yet (shared with its partner), then the polygon through them.
void makeCell(const CellMaker *maker, CrossPointStc *const *cycle, int count)
{
    if (count < kMinCellCorners) return;
    VhMeshEditOp *edit = maker->edit;
    VhPointID ids[kCycleSlots];
    for (int k = 0; k < count; ++k) {
        CrossPointStc *c = cycle[k];
        if (!c->pointId) {
            c->pointId = edit->addPoint(edit->state, c->pos);
            if (!c->pointId) return;
            c->partner->pointId = c->pointId;
        }
        ids[k] = c->pointId;
    }
    edit->addPoly(edit->state, count > 4 ? maker->manyType : maker->type, nullptr, maker->surface, count, ids);
}

// Walks a cell from P: over to the partner's stroke, then forwards (v = 1) or
// backwards (v = 0) along it to its next crossing, and so on until P comes
// round again. Gives up at a stroke's end, at a record already walked that
// way, or beyond kMaxCellCorners records (records flagged on the way stay
// flagged).
void walkCell(const CellMaker *maker, CrossPointStc *p, int v)
{
    CrossPointStc *cycle[kCycleSlots];
    int count = 0;
    cycle[count++] = p;
    for (CrossPointStc *current = p;;) {
        const CrossPointStc *q = current->partner;
        if (!q) return;
        CrossPointStc *r = v == 1 ? q->nextAlong : q->prevAlong;
        if (!r) return;
        if (r == p) break;
        const unsigned char bit = v == 1 ? 1 : 2;
        if (r->visit & bit) return;
        r->visit |= bit;
        cycle[count++] = r;
        if (count > kMaxCellCorners) return;
        v = v == 1 ? r->side : 1 - r->side;
        current = r;
    }
    makeCell(maker, cycle, count);
}

} // namespace

void rebuildCrossings(TopologyToolState *st, VhMeshEditOp *edit)
{
    destroyAllCrossPoints(st);
    st->crossingsStale = 0;
    int lines = 0;
    for (SketchStroke *s = st->firstStroke; s; s = s->next)
        for (LineStroke *p = s->first; p && p->next; p = p->next) ++lines;
    if (lines < 2) return;

    FrameSet set = {};
    size_t tableSize = 16;
    while (tableSize < (size_t)lines * 2) tableSize *= 2;
    set.mask = tableSize - 1;
    set.frames = static_cast<SketchPolyFrame *>(malloc(sizeof(SketchPolyFrame) * (size_t)lines));
    set.slots = static_cast<int *>(malloc(sizeof(int) * tableSize));
    set.nodes = static_cast<LineNode *>(malloc(sizeof(LineNode) * (size_t)lines));
    if (!set.frames || !set.slots || !set.nodes) {
        freeFrameSet(&set);
        return;
    }
    memset(set.slots, 0xFF, sizeof(int) * tableSize);

    // Frames and the lines in their planes.
    int strokeOrder = 0;
    for (SketchStroke *s = st->firstStroke; s; s = s->next, ++strokeOrder) {
        for (LineStroke *q = s->first; q && q->next; q = q->next) {
            q->strokeOrder = strokeOrder;
            SketchPolyFrame *f = frameOf(&set, q->polygon, edit);
            if (!f->usable) continue;
            LineNode &node = set.nodes[set.numNodes];
            node.line = q;
            node.next = f->firstLine;
            f->firstLine = set.numNodes++;
            planeCoords(f, q->pos, q->start2);
            planeCoords(f, q->next->pos, q->end2);
            q->dir2[0] = q->end2[0] - q->start2[0];
            q->dir2[1] = q->end2[1] - q->start2[1];
        }
    }

    // Crossings, frame by frame (newest frame first), each line with the
    // lines after it in its frame's list.
    bool ok = true;
    for (int fi = set.numFrames - 1; fi >= 0 && ok; --fi) {
        for (int a = set.frames[fi].firstLine; a >= 0 && ok; a = set.nodes[a].next) {
            LineStroke *l1 = set.nodes[a].line;
            for (int b = set.nodes[a].next; b >= 0 && ok; b = set.nodes[b].next) {
                LineStroke *l2 = set.nodes[b].line;
                if (l2 == l1->prev || l2 == l1->next) continue;
                ok = crossLines(l1, l2);
            }
        }
    }
    freeFrameSet(&set);
}

void makeMeshes(TopologyToolState *st, VhMeshEditOp *edit, const char *surface)
{
    const int kind = clampPolygonKind(st->type);
    const CellMaker maker = {edit, kPolyTypes[kind], kind == KIND_SUBPATCHES ? VH_POLY_FACE : kPolyTypes[kind],
                             surface};

    // Reset: no points yet, nothing walked but the two ends of each stroke,
    // and the records chained along their strokes.
    for (SketchStroke *s = st->firstStroke; s; s = s->next) {
        CrossPointStc *first = nullptr, *previous = nullptr;
        for (LineStroke *p = s->first; p; p = p->next) {
            for (CrossPointStc *c = p->firstCross; c; c = c->next) {
                c->pointId = nullptr;
                c->visit = 0;
                c->prevAlong = previous;
                c->nextAlong = nullptr;
                if (previous)
                    previous->nextAlong = c;
                else
                    first = c;
                previous = c;
            }
        }
        if (first) {
            first->visit |= 1;
            previous->visit |= 2;
        }
    }

    // Forwards from every record in stroke order, then backwards from every
    // record in reverse order.
    for (SketchStroke *s = st->firstStroke; s; s = s->next)
        for (LineStroke *p = s->first; p; p = p->next)
            for (CrossPointStc *c = p->firstCross; c; c = c->next) {
                if (c->visit & 1) continue;
                c->visit |= 1;
                walkCell(&maker, c, c->side);
            }
    for (SketchStroke *s = st->firstStroke; s; s = s->next)
        for (LineStroke *p = s->last; p; p = p->prev)
            for (CrossPointStc *c = p->lastCross; c; c = c->prev) {
                if (c->visit & 2) continue;
                c->visit |= 2;
                walkCell(&maker, c, 1 - c->side);
            }
}

} // namespace topology_tool
