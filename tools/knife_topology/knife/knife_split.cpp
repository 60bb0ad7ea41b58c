// VRK Knife: the Split and Skin cut. The chains get their new points (one
// per place in Split; in Skin a point and its twin wherever the pieces come
// apart), and every touched polygon is rebuilt from the pieces its walks
// find between its sides and the chains.
#include <string.h>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::copy3;

int walkBudget(const KnifeToolState *st, const PolygonGroup *g)
{
    return st->largestCorners + 2 * g->maxCutsOnPolygon + kWalkBudgetMargin;
}

KnifeCutData *prepareCutPolygon(KnifeToolState *st, KnifePolygon *p, bool negateNormal)
{
    if (!p->cut) {
        p->cut = allocRecords<KnifeCutData>(1);
        p->cut->firstNewPolygon = st->newMesh.numPolys;
    }
    double normal[3];
    for (int k = 0; k < 3; ++k) normal[k] = negateNormal ? -p->normal[k] : p->normal[k];
    destroySegmentLoops(&st->loops);
    setLoopFrame(&st->loops, normal, p->points[0]->pos);
    copy3(st->loops.U, p->cut->frameU);
    copy3(st->loops.V, p->cut->frameV);
    copy3(st->loops.origin, p->cut->origin);
    return p->cut;
}

double cornerReach(const KnifeToolState *st) { return st->sheetDrift > 0.0 ? kNudgedCornerReach : 0.0; }

namespace {

// One point, or a point and its twin, at end k of a cutting edge; an end
// at a corner of the polygon (within reach once the sheet was nudged) is
// that corner, on both sides of the cut.
void makeEndPoints(NewMeshData *nm, CuttingEdge *c, int k, bool pair, double reach)
{
    if (KnifePoint *corner = cornerAtEnd(c, k, reach)) {
        c->pt[k][0] = c->pt[k][1] = corner;
        return;
    }
    KnifePoint *first = alloc1NewPointData(nm, c->end[k]);
    KnifePoint *second = first;
    if (pair) {
        second = alloc1NewPointData(nm, c->end[k]);
        first->twin = second;
    }
    c->pt[k][0] = first;
    c->pt[k][1] = second;
}

} // namespace

void makeSplitSkinPoints(KnifeToolState *st, PolygonGroup *g, bool skin)
{
    NewMeshData *nm = &st->newMesh;
    const double reach = cornerReach(st);
    // Where the stroke ends on a mesh edge the cut ends in one point, which
    // the polygon beyond takes too.
    for (CuttingEdge *c = g->cut.first; c; c = c->next) {
        if (!c->link[1]) makeEndPoints(nm, c, 1, skin && endOnFg(c, 1) && !endsOnMeshEdge(c, 1), reach);
        if (endOnFg(c, 0))
            makeEndPoints(nm, c, 0, skin && !endsOnMeshEdge(c, 0), reach);
        else if (!c->link[0])
            makeEndPoints(nm, c, 0, false, reach);
        else if (endOnCutter(c, 0))
            makeEndPoints(nm, c, 0, skin, reach);
    }
}

// ---------------------------------------------------------------------------
// Walks
// ---------------------------------------------------------------------------

namespace {

// A polygon side: its start corner, its mesh edge and the side list of the
// cutting edges ending on it from this polygon.
struct PolySide {
    int corner;
    KnifeEdge *edge;
    EdgeSideList *list;
};

PolySide sideAt(const KnifePolygon *p, int corner)
{
    PolySide s = {corner, p->edges[corner], nullptr};
    if (s.edge) s.list = &s.edge->side[polygonSideOfEdge(p, s.edge, corner)];
    return s;
}

// The side of p a mesh edge forms: its start corner in p (A's corner when p
// is its polygon 0, B's when p is its polygon 1; for an edge p runs both
// ways, by the side of the probe).
PolySide sideOfMeshEdge(const KnifePolygon *p, KnifeEdge *e, const double probe[3])
{
    int which;
    if (e->poly[0] == p && e->poly[1] == p)
        which = sideOfEdgeAtPoint(p, e, probe);
    else
        which = e->poly[0] == p ? 0 : 1;
    PolySide s;
    s.corner = which == 0 ? e->cornerA[0] : e->cornerB[1];
    s.edge = e;
    s.list = &e->side[which];
    return s;
}

bool endOnEdge(const CuttingEdge *c, int k, const KnifeEdge *e) { return endOnFg(c, k) && fgEdgeAtEnd(c, k) == e; }

int indexInList(const EdgeSideList *list, const CuttingEdge *c)
{
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] == c) return i;
    return -1;
}

// Vertices of a walk; absent points (ends on a diagonal) are skipped, and
// every appended vertex costs one unit of the budget.
struct WalkOutput {
    KArray<LoopInput> verts;
    int budget;
    bool exhausted;

    void add(KnifePoint *p, int code)
    {
        if (!p) return;
        if (verts.count >= budget) {
            exhausted = true;
            return;
        }
        karrayPush(verts, LoopInput{p, code});
    }
};

// The walk of one piece of P from its start edge e (on side s, at position
// pos of the side's list) in mode m. Answers true when it closed.
bool walkSplitPiece(KnifePolygon *P, int s, int pos, CuttingEdge *e, int mode, WalkOutput &out)
{
    const int n = P->numCorners;
    const int limit = out.budget;
    PolySide side = sideAt(P, s);
    bool stepped = false;
    bool firstStep = true;
    for (int iter = 0; iter < 4 * limit + 4 * n; ++iter) {
        if (out.exhausted) return false;
        if (!side.list || pos >= side.list->count) {
            s = (s + 1) % n;
            out.add(P->points[s], s);
            side = sideAt(P, s);
            pos = 0;
            continue;
        }
        CuttingEdge *g = side.list->items[pos];
        if (g == e && stepped) return true;
        int m = mode;
        if (!firstStep) m = endOnEdge(g, 1, side.edge) ? 2 : 1;
        firstStep = false;
        g->walk[0] |= (unsigned char)m;
        ++pos;
        stepped = true;
        if (m == 2) {
            out.add(g->link[1] ? g->link[1]->pt[0][0] : g->pt[1][0], -side.corner - 2);
            CuttingEdge *c = g;
            for (int k = 0; k < limit && !endOnFg(c, 0) && c->link[0]; ++k) {
                out.add(c->pt[0][0], -1);
                c = c->link[0];
            }
            if (endOnFg(c, 0)) {
                const PolySide next = sideOfMeshEdge(P, fgEdgeAtEnd(c, 0), c->end[1]);
                out.add(c->pt[0][0], -next.corner - 2);
                side = next;
                s = next.corner;
                const int at = indexInList(side.list, c);
                pos = at < 0 ? side.list->count : at + 1;
            } else if (!c->link[0]) {
                // The cut ends inside P: back out along the other side of it.
                out.add(c->pt[0][0], -1);
                CuttingEdge *d = c;
                for (int k = 0; k < limit && !endOnFg(d, 1) && d->link[1]; ++k) {
                    d = d->link[1];
                    out.add(d->pt[0][1], -1);
                }
                out.add(d->link[1] ? d->link[1]->pt[0][1] : d->pt[1][1], -side.corner - 2);
            } else {
                return false; // a chain longer than the budget
            }
        } else {
            out.add(g->pt[0][1], -side.corner - 2);
            CuttingEdge *c = g;
            for (int k = 0; k < limit && !endOnFg(c, 1) && c->link[1]; ++k) {
                c = c->link[1];
                out.add(c->pt[0][1], -1);
            }
            if (endOnFg(c, 1)) {
                const PolySide next = sideOfMeshEdge(P, fgEdgeAtEnd(c, 1), c->end[0]);
                out.add(c->link[1] ? c->link[1]->pt[0][1] : c->pt[1][1], -next.corner - 2);
                side = next;
                s = next.corner;
                const int at = indexInList(side.list, c);
                pos = at < 0 ? side.list->count : at + 1;
            } else if (!c->link[1]) {
                out.add(c->pt[1][1], -1);
                out.add(c->pt[0][0], endOnFg(c, 0) ? -side.corner - 2 : -1);
                CuttingEdge *d = c;
                for (int k = 0; k < limit && !endOnFg(d, 0) && d->link[0]; ++k) {
                    d = d->link[0];
                    out.add(d->pt[0][0], endOnFg(d, 0) ? -side.corner - 2 : -1);
                }
            } else {
                return false;
            }
        }
    }
    return false;
}

// Loops of P's chain records: a closed chain gives the loop of its first
// points and the loop of its second points; an open one (a slit) the slit
// loop out along the second points and back along the first.
void addChainLoops(KnifeToolState *st, KnifePolygon *P, int budget)
{
    KArray<LoopInput> verts = {};
    for (CutChain *chain = P->chains; chain; chain = chain->polyNext) {
        if (chain->closed) {
            for (int pass = 0; pass < 2; ++pass) {
                verts.count = 0;
                CuttingEdge *c = chain->first;
                for (int k = 0; k < budget && c; ++k) {
                    if (KnifePoint *p = c->pt[0][pass]) karrayPush(verts, LoopInput{p, -1});
                    c = c->link[pass == 0 ? 0 : 1];
                    if (c == chain->first) break;
                }
                tidyPieceOutline(st, P, verts);
                if (pieceHasArea(&st->loops, verts)) add1ScanSegLoop(&st->loops, P, verts.items, verts.count, false);
            }
            continue;
        }
        verts.count = 0;
        CuttingEdge *c = chain->first;
        for (int k = 0; k < budget && c; ++k) {
            if (KnifePoint *p = c->pt[0][1]) karrayPush(verts, LoopInput{p, -1});
            if (c == chain->last) break;
            c = c->link[1];
        }
        if (KnifePoint *p = chain->last->pt[1][1]) karrayPush(verts, LoopInput{p, -1});
        c = chain->last;
        for (int k = 0; k < budget && c && c != chain->first; ++k) {
            if (KnifePoint *p = c->pt[0][0]) karrayPush(verts, LoopInput{p, -1});
            c = c->link[0];
        }
        tidyPieceOutline(st, P, verts);
        if (verts.count > 1) add1ScanSegLoop(&st->loops, P, verts.items, verts.count, true);
    }
    karrayFree(verts);
}

// P's outline: its corners (codes: the corner indices), and with
// withSidePoints the points the cut put on its sides.
void wholeOutline(const KnifePolygon *P, bool withSidePoints, KArray<LoopInput> &verts)
{
    verts.count = 0;
    for (int c = 0; c < P->numCorners; ++c) {
        karrayPush(verts, LoopInput{P->points[c], c});
        if (!withSidePoints) continue;
        const PolySide side = sideAt(P, c);
        if (!side.list) continue;
        for (int i = 0; i < side.list->count; ++i) {
            CuttingEdge *e = side.list->items[i];
            KnifePoint *p;
            if (endOnEdge(e, 0, side.edge))
                p = e->pt[0][0];
            else
                p = e->link[1] ? e->link[1]->pt[0][0] : e->pt[1][0];
            if (p && p != verts.items[verts.count - 1].point) karrayPush(verts, LoopInput{p, -c - 2});
        }
    }
}

// True when outline vertex v lies on the given side of P towards its
// start: a point on it, or the corner it ends at.
bool onSide(const KnifePolygon *P, const LoopInput &v, int side)
{
    if (v.code <= -2) return -v.code - 2 == side;
    return v.code == (side + 1) % P->numCorners;
}

// Position along side c of P, from its start corner.
double alongSide(const KnifePolygon *P, int c, const double pos[3])
{
    double dir[3], d[3];
    vect3D(P->points[c]->pos, P->points[(c + 1) % P->numCorners]->pos, dir);
    vec::sub3(pos, P->points[c]->pos, d);
    return vec::dot3(dir, d);
}

// Puts the points of cuts that end on P's sides from the polygons beyond
// into an outline of P, where it runs along those sides.
void insertEndsFromBeyond(const KnifePolygon *P, KArray<LoopInput> &verts)
{
    KArray<LoopInput> out = {};
    for (int i = 0; i < verts.count; ++i) {
        const LoopInput &a = verts.items[i], &b = verts.items[(i + 1) % verts.count];
        karrayPush(out, a);
        // The side a starts along: the side of a point on one, the side
        // starting at a corner.
        const int c = a.code >= 0 ? a.code : -a.code - 2;
        if (a.code == -1 || !onSide(P, b, c)) continue;
        const PolySide side = sideAt(P, c);
        if (!side.list) continue;
        const double from = alongSide(P, c, a.point->pos), to = alongSide(P, c, b.point->pos);
        // The list beyond runs the side the other way: backwards it runs
        // from P's corner c.
        const EdgeSideList *beyond = &side.edge->side[side.list == &side.edge->side[0] ? 1 : 0];
        for (int j = beyond->count - 1; j >= 0; --j) {
            CuttingEdge *e = beyond->items[j];
            const int k = endOnEdge(e, 0, side.edge) ? 0 : 1;
            if (!endsOnMeshEdge(e, k)) continue;
            const double t = alongSide(P, c, e->end[k]);
            if (t > from && t < to) karrayPush(out, LoopInput{e->pt[k][0], -c - 2});
        }
    }
    if (out.count != verts.count) {
        verts.count = 0;
        for (int i = 0; i < out.count; ++i) karrayPush(verts, out.items[i]);
    }
    karrayFree(out);
}

} // namespace

bool piecesUseEveryCorner(KnifeToolState *st, KnifePolygon *P)
{
    for (int c = 0; c < P->numCorners; ++c) P->points[c]->scratch = 0;
    for (NewPolygonData *np = st->newMesh.polys; np && np->serial >= P->cut->firstNewPolygon; np = np->next)
        for (int k = 0; k < np->count; ++k) np->points[k]->scratch = np->points[k]->twin->scratch = 1;
    bool all = true;
    for (int c = 0; c < P->numCorners; ++c)
        if (!P->points[c]->scratch) all = false;
    for (int c = 0; c < P->numCorners; ++c) P->points[c]->scratch = 0;
    return all;
}

void finishCutPolygon(KnifeToolState *st, KnifePolygon *P)
{
    NewMeshData *nm = &st->newMesh;
    P->cut->lastNewPolygon = nm->numPolys;
    if (P->cut->failed) {
        for (NewPolygonData *np = nm->polys; np && np->serial >= P->cut->firstNewPolygon; np = np->next)
            np->dropped = 1;
        return;
    }
    P->flag[POLY_REMOVED] = 1;
    karrayPush(nm->removed, P);
}

void cutFGMeshAsSkin(KnifeToolState *st, PolygonGroup *g)
{
    const int budget = walkBudget(st, g);
    const bool skin = st->mode == MODE_SKIN;
    WalkOutput out = {};
    for (int pi = 0; pi < g->polys.count; ++pi) {
        KnifePolygon *P = g->polys.items[pi];
        if (!(P->flag[POLY_TOUCHED] & kPolyTouched)) continue;
        KnifeCutData *cd = prepareCutPolygon(st, P, true);
        int walks = 0;
        for (int c = 0; c < P->numCorners; ++c) {
            P->points[c]->flag |= kPointCutCorner;
            const PolySide side = sideAt(P, c);
            if (!side.list) continue;
            for (int i = 0; i < side.list->count; ++i) {
                CuttingEdge *e = side.list->items[i];
                int mode = 0;
                if (endOnEdge(e, 0, side.edge) && !(e->walk[0] & 1))
                    mode = 1;
                else if (endOnEdge(e, 1, side.edge) && !(e->walk[0] & 2))
                    mode = 2;
                if (!mode) continue;
                ++walks;
                out.verts.count = 0;
                out.budget = budget;
                out.exhausted = false;
                if (!walkSplitPiece(P, c, i, e, mode, out)) {
                    cd->failed = 1;
                    continue;
                }
                insertEndsFromBeyond(P, out.verts);
                addPieceLoops(st, P, out.verts);
            }
        }
        addChainLoops(st, P, budget);
        if (walks == 0) {
            KArray<LoopInput> verts = {};
            wholeOutline(P, false, verts);
            insertEndsFromBeyond(P, verts);
            add1ScanSegLoop(&st->loops, P, verts.items, verts.count, false);
            karrayFree(verts);
        }
        bool ok;
        if (P->chains)
            ok = makePolygonsWithHoles(st, P, false);
        else
            ok = makePolygonsFromOuterLoops(st, P, false);
        // A corner that no piece uses belongs to a piece that was lost.
        if (!ok || !piecesUseEveryCorner(st, P)) cd->failed = 1;
        if (cd->failed && !skin) {
            // A polygon that lost a piece stays whole, with the points its
            // neighbours share on its sides, so the mesh stays closed.
            finishCutPolygon(st, P);
            destroySegmentLoops(&st->loops);
            cd->failed = 0;
            cd->firstNewPolygon = st->newMesh.numPolys;
            KArray<LoopInput> verts = {};
            wholeOutline(P, true, verts);
            insertEndsFromBeyond(P, verts);
            tidyPieceOutline(st, P, verts);
            makeRawPolygon(st, verts.items, verts.count, P);
            karrayFree(verts);
        }
        destroySegmentLoops(&st->loops);
        finishCutPolygon(st, P);
    }
    karrayFree(out.verts);
}

} // namespace knife_tool
