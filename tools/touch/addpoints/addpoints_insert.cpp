// VRK Add Points: the insertion of a new point into the picked edge, the
// rebuilding of every polygon of the edge around it, and the split of a
// polygon along the new point and the previously added one.
#include <stdlib.h>
#include <string.h>

#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "core/touch/point_removal.h"
#include "tools/touch/addpoints/addpoints.h"

namespace addpoints_tool {

namespace {

// Origin of a table entry that is not a source corner: the new point
// inserted after source corner i, or after source corner j when the polygon
// runs the edge a second time.
constexpr int kNewPointAtI = -1;
constexpr int kNewPointAtJ = -2;

// Per-polygon scratch, grown as polygons need it and freed with the build.
struct Scratch {
    int capacity;
    VhPointID *source;    // the source polygon's corners
    int *origin;          // per table entry: its source corner, or kNewPointAt*
    int *loop;            // table indices of one new polygon, in table order
    int *written;         // the same, in the order the polygon is written
    int *written2;        // the second half's, while both halves are made
    VhPointID *ids;       // the written polygon's corners
    VhPointID *kept;      // its corners other than the new point
    unsigned char *clear; // per kept corner: it starts the diagonal
};

void freeScratch(Scratch *s)
{
    free(s->source);
    free(s->origin);
    free(s->loop);
    free(s->written);
    free(s->written2);
    free(s->ids);
    free(s->kept);
    free(s->clear);
    memset(s, 0, sizeof *s);
}

bool reserveScratch(Scratch *s, int n)
{
    if (n <= s->capacity) return true;
    const int capacity = (int)grownCapacity(s->capacity, n, kRecordIntLimit);
    Scratch grown = {};
    grown.capacity = capacity;
    grown.source = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)capacity));
    grown.origin = static_cast<int *>(malloc(sizeof(int) * (size_t)capacity));
    grown.loop = static_cast<int *>(malloc(sizeof(int) * (size_t)capacity));
    grown.written = static_cast<int *>(malloc(sizeof(int) * (size_t)capacity));
    grown.written2 = static_cast<int *>(malloc(sizeof(int) * (size_t)capacity));
    grown.ids = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)capacity));
    grown.kept = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)capacity));
    grown.clear = static_cast<unsigned char *>(malloc((size_t)capacity));
    const bool ok = grown.source && grown.origin && grown.loop && grown.written && grown.written2 && grown.ids &&
                    grown.kept && grown.clear;
    freeScratch(ok ? s : &grown);
    if (ok) *s = grown;
    return ok;
}

char *copyText(const char *text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char *out = static_cast<char *>(malloc(n));
    if (out) memcpy(out, text, n);
    return out;
}

// One insertion: the edge, the new point and the build's scratch.
struct Insertion {
    AddPointsToolState *st;
    VhMeshEditOp *edit;
    VhPointID a, b; // the edge's first and second point
    double t;
    double q[3]; // the new point's position
    bool splitPossible;
    VhPointID partner; // the newest added point, when a split is possible
    VhPointID point;   // the new point, once made
    bool pointFailed;  // the host refused the new point: nothing more is done
    int uses;          // new polygons that use the new point
    InsertedPointUV uv;
    bool uvReady;
    Scratch scratch;
};

// The source polygon, copied out of the host's information record.
struct Source {
    VhPolygonID id;
    uint32_t type;
    int n;
    char *surface;
    char *smgp; // null when the polygon has no SMGP tag
};

// Makes the new point the first time a polygon needs it.
bool ensureNewPoint(Insertion *in)
{
    if (!in->point && !in->pointFailed) {
        in->point = addInsertedPoint(in->edit, in->q, in->a, in->b, in->t);
        in->pointFailed = !in->point;
    }
    return in->point != nullptr;
}

// A two-point line becomes two lines through the new point; no map values.
void splitLine(Insertion *in, const Source &src)
{
    if (!ensureNewPoint(in)) return;
    VhMeshEditOp *edit = in->edit;
    const VhPointID *c = in->scratch.source;
    const VhPointID first[2] = {c[0], in->point}, second[2] = {in->point, c[1]};
    const VhPolygonID l1 = addCarriedPolygon(edit, src.type, src.surface, src.smgp, 2, first);
    const VhPolygonID l2 = l1 ? addCarriedPolygon(edit, src.type, src.surface, src.smgp, 2, second) : nullptr;
    if (!l2) {
        // Half a line is worse than none: the line stays as it is.
        if (l1) edit->remPoly(edit->state, l1);
        return;
    }
    in->uses += 2;
    edit->remPoly(edit->state, src.id);
}

// A curve gets the new point after corner i, and again after corner j when
// it runs the edge a second time the other way (j < 0: it does not); its
// corner order stays, and no map values are written.
void rebuildCurve(Insertion *in, const Source &src, int i, int j)
{
    if (!ensureNewPoint(in)) return;
    Scratch &s = in->scratch;
    int m = 0;
    for (int p = 0; p < src.n; ++p) {
        s.ids[m++] = s.source[p];
        if (p == i || p == j) s.ids[m++] = in->point;
    }
    const VhPolygonID poly = addCarriedPolygon(in->edit, VH_POLY_CURV, src.surface, src.smgp, m, s.ids);
    if (!poly) return;
    ++in->uses;
    clearAndRemovePolygon(in->edit, &in->st->maps, src.id, src.n, s.source);
}

bool isDiagonal(int x, int y, int d, int e) { return d >= 0 && ((x == d && y == e) || (x == e && y == d)); }

// Writes the new polygon made of the table entries s.loop[0..k-1] (table
// order), beginning at its chosen start corner and running in the source
// polygon's direction. Answers the polygon (null when the host refused it);
// written receives its corners' table indices.
VhPolygonID addFromLoop(Insertion *in, const Source &src, int k, int *written)
{
    CornerTable *table = &in->st->table;
    Scratch &s = in->scratch;
    const int start = chooseLoopStart(table, s.loop, k);
    orientCornerLoop(table, s.loop, k, start, written);
    for (int c = 0; c < k; ++c) s.ids[c] = table->entries[written[c]].id;
    return addCarriedPolygon(in->edit, carriedPolygonType(src.type, k), src.surface, src.smgp, k, s.ids);
}

// Corner values of a new polygon written from written[0..k-1]: the kept
// corners copy their source values (an edge weight on the diagonal d-e is
// cleared); the new point takes the edge weight of the source edge it
// splits, from the corner that precedes it there, unless it starts the
// diagonal.
void carryCornerValues(Insertion *in, const Source &src, VhPolygonID poly, const int *written, int k, int i, int j,
                       int d, int e)
{
    Scratch &s = in->scratch;
    const CornerTable *table = &in->st->table;
    int numKept = 0;
    VhPointID preceding = nullptr;
    bool startsDiagonalOnly = false;
    for (int c = 0; c < k; ++c) {
        const int here = written[c], next = written[(c + 1) % k];
        const int origin = s.origin[here];
        const bool diagonal = isDiagonal(here, next, d, e);
        if (origin >= 0) {
            s.kept[numKept] = table->entries[here].id;
            s.clear[numKept] = diagonal ? 1 : 0;
            ++numKept;
            continue;
        }
        // The new point appears once (twice for an edge run twice, when the
        // first occurrence along the edge gives its one value per polygon).
        if (diagonal) {
            if (!preceding) startsDiagonalOnly = true;
            continue;
        }
        if (!preceding) {
            preceding = s.source[origin == kNewPointAtI ? i : j];
            startsDiagonalOnly = false;
        }
    }
    const AttributeMaps *maps = &in->st->maps;
    copyCornerValues(in->edit, maps, src.id, s.kept, poly, s.kept, numKept, s.clear);
    if (preceding || startsDiagonalOnly)
        carryInsertedPointEdgeWeight(in->edit, maps, in->point, preceding, src.id, poly, !preceding);
}

// A face (FACE, PTCH, SUBD and the like) with the new point inserted after
// corner i, and after corner j when it runs the edge a second time: split
// along the new point and the newest added point when the line between them
// lies inside, else rebuilt whole.
void rebuildFace(Insertion *in, const Source &src, int i, int j)
{
    if (!ensureNewPoint(in)) return;
    AddPointsToolState *st = in->st;
    VhMeshEditOp *edit = in->edit;
    CornerTable *table = &st->table;
    Scratch &s = in->scratch;

    int m = 0;
    for (int p = 0; p < src.n; ++p) {
        CornerEntry &c = table->entries[m];
        c.id = s.source[p];
        edit->pointPos(edit->state, c.id, c.pos);
        s.origin[m++] = p;
        if (p == i || p == j) {
            CornerEntry &q = table->entries[m];
            q.id = in->point;
            vec::copy3(in->q, q.pos);
            s.origin[m++] = p == i ? kNewPointAtI : kNewPointAtJ;
        }
    }
    table->count = m;
    prepareCornerTable(table);
    int d = i + 1, d2 = j >= 0 ? j + 2 : -1;
    if (table->reversed) {
        d = reversedCornerIndex(d, m);
        if (d2 >= 0) d2 = reversedCornerIndex(d2, m);
        for (int k = 1, l = m - 1; k < l; ++k, --l) {
            const int t = s.origin[k];
            s.origin[k] = s.origin[l];
            s.origin[l] = t;
        }
    }

    // The split: the first pair (new point, partner) whose line may cut the polygon.
    int sd = -1, se = -1;
    if (in->splitPossible)
        for (int e = 0; e < m && sd < 0; ++e) {
            if (table->entries[e].id != in->partner) continue;
            const int tries[2] = {d, d2};
            for (int dd : tries) {
                if (dd < 0) continue;
                const int dist = e > dd ? e - dd : dd - e;
                if (dist >= 2 && dist <= m - 2 && polyIsSplitableUsingTwoPnts(table, dd, e)) {
                    sd = dd;
                    se = e;
                    break;
                }
            }
        }

    VhPolygonID made[2] = {nullptr, nullptr};
    int numMade = 0;
    if (sd >= 0) {
        // First half: d, d + 1, ..., e; second half: d, e, e + 1, ..., d - 1.
        // Both are made before any value is written, so that a refused half
        // leaves the polygon whole.
        const int k1 = (se - sd + m) % m + 1;
        for (int c = 0; c < k1; ++c) s.loop[c] = (sd + c) % m;
        made[0] = addFromLoop(in, src, k1, s.written);
        if (!made[0]) return;
        const int k2 = (sd - se + m) % m + 1;
        s.loop[0] = sd;
        for (int c = 1; c < k2; ++c) s.loop[c] = (se + c - 1) % m;
        made[1] = addFromLoop(in, src, k2, s.written2);
        if (!made[1]) {
            edit->remPoly(edit->state, made[0]);
            return;
        }
        carryCornerValues(in, src, made[0], s.written, k1, i, j, sd, se);
        carryCornerValues(in, src, made[1], s.written2, k2, i, j, sd, se);
        numMade = 2;
        st->line = 1;
        edit->pointPos(edit->state, in->partner, st->prevPos);
    } else {
        for (int c = 0; c < m; ++c) s.loop[c] = (d + c) % m;
        made[0] = addFromLoop(in, src, m, s.written);
        if (!made[0]) return;
        carryCornerValues(in, src, made[0], s.written, m, i, j, -1, -1);
        numMade = 1;
    }
    in->uses += numMade;
    if (in->uvReady)
        carryInsertedPointUV(edit, &st->maps, &in->uv, in->point, in->a, in->b, in->t, src.id, made, numMade);
    clearAndRemovePolygon(edit, &st->maps, src.id, src.n, s.source);
}

// Rebuilds one polygon of the edge by its type.
void rebuildPolygon(Insertion *in, VhPolygonID poly)
{
    VhMeshEditOp *edit = in->edit;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, poly);
    if (!info) return;
    const int n = info->numPoints;
    const uint32_t type = info->type;
    if (n < 2 || type == kPolyBone || type == kPolyMetaball) return;
    if (n == 2 && type != VH_POLY_CURV && type != VH_POLY_FACE) return;
    if (!reserveScratch(&in->scratch, n + kCornerTableMargin) ||
        !reserveCornerTable(&in->st->table, n + kCornerTableMargin))
        return;
    Scratch &s = in->scratch;
    memcpy(s.source, info->points, sizeof(VhPointID) * (size_t)n);
    Source src = {poly, type, n, copyText(info->surface), nullptr};
    src.smgp = copyText(edit->polyGetTag(edit->state, poly, VH_PTAG_SMGP));

    if (n == 2) {
        if (type == VH_POLY_CURV)
            rebuildCurve(in, src, 0, -1);
        else
            splitLine(in, src);
    } else {
        // Where the polygon runs the edge, in either direction.
        int i = -1;
        for (int p = 0; p < n && i < 0; ++p) {
            const VhPointID x = s.source[p], y = s.source[(p + 1) % n];
            if ((x == in->a && y == in->b) || (x == in->b && y == in->a)) i = p;
        }
        // An open curve does not run from its last corner to its first.
        const int lastPair = type == VH_POLY_CURV ? n - 1 : n;
        if (i >= 0 && i < lastPair) {
            // A second run of the edge, the other way round (a slit).
            int j = -1;
            const VhPointID x = s.source[(i + 1) % n], y = s.source[i];
            for (int p = i + 1; p < lastPair && j < 0; ++p)
                if (s.source[p] == x && s.source[(p + 1) % n] == y) j = p;
            if (type == VH_POLY_CURV)
                rebuildCurve(in, src, i, j);
            else
                rebuildFace(in, src, i, j);
        }
    }
    free(src.surface);
    free(src.smgp);
}

} // namespace

void insertPointIntoEdge(AddPointsToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    Insertion in = {};
    in.st = st;
    in.edit = edit;
    in.a = st->bestA;
    in.b = st->bestB;
    in.t = st->bestT;

    st->layer = edit->edgeLayer(edit->state, st->bestEdge);
    in.splitPossible = st->newest && st->newest->layer == st->layer && st->mode == MODE_SPLIT;
    in.partner = in.splitPossible ? st->newest->id : nullptr;

    double a[3], b[3];
    edit->pointPos(edit->state, in.a, a);
    edit->pointPos(edit->state, in.b, b);
    for (int c = 0; c < 3; ++c) in.q[c] = a[c] + (b[c] - a[c]) * in.t;
    vec::copy3(in.q, st->newPos);

    // The host's list lasts only until its next call.
    const VhPolygonID *list = nullptr;
    const int count = edit->edgePolys(edit->state, st->bestEdge, &list);
    if (count <= 0 || !list) return;
    VhPolygonID *polys = static_cast<VhPolygonID *>(malloc(sizeof(VhPolygonID) * (size_t)count));
    if (!polys) return;
    memcpy(polys, list, sizeof(VhPolygonID) * (size_t)count);
    in.uvReady = beginInsertedPointUV(&in.uv, &st->maps);
    edit->setLayer(edit->state, st->layer);

    for (int k = 0; k < count && !in.pointFailed; ++k) rebuildPolygon(&in, polys[k]);

    // A point that no polygon took is not left behind.
    if (in.point && in.uses == 0) {
        PassedOverUses none = {};
        removePointIfUnused(edit, &none, in.point);
        in.point = nullptr;
    }
    st->newPoint = in.point;
    if (!st->newPoint) st->line = 0;

    if (in.uvReady) endInsertedPointUV(&in.uv);
    free(polys);
    freeScratch(&in.scratch);
    freeCornerTable(&st->table);
}

} // namespace addpoints_tool
