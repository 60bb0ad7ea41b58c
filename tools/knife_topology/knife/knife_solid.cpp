// VRK Knife: the Solid cut. The chains of a closed shell split it in two:
// the pieces of each cut polygon on one side of the sheet take the first
// point of every pair, those on the other side the second, and the parts of
// the sheet inside the shell close both halves with caps made of the first
// points and of their twins.
#include <string.h>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

namespace {

// The cut pair at corner V of the foreground: V itself on the side of the
// sheet that V lies on, and on the other side a copy of V, made once per
// corner; each is the other's twin, so that the caps find the copy of
// every corner they use. The first points lie on the side the sheet faces
// (the other way on a shell whose faces point inward).
void cornerPair(NewMeshData *nm, PolygonGroup *g, CuttingEdge *c, KnifePoint *V)
{
    if (V->twin == V) {
        KnifePoint *copy = alloc1NewPointData(nm, V->pos);
        copy->twin = V;
        V->twin = copy;
        double d[3];
        vec::sub3(V->pos, trigonPoint(c->cutter, 0)->pos, d);
        const double height = vec::dot3(c->cutter->normal, d);
        if ((g->inward ? -height : height) < 0.0) V->flag |= kPointCopyFirst;
    }
    const bool copyFirst = V->flag & kPointCopyFirst;
    c->pt[0][0] = copyFirst ? V->twin : V;
    c->pt[0][1] = copyFirst ? V : V->twin;
}

} // namespace

void makeSolidPoints(KnifeToolState *st, PolygonGroup *g)
{
    NewMeshData *nm = &st->newMesh;
    // Once the sheet was nudged, an end beside a corner is that corner:
    // the sheet runs through it.
    const double reach = cornerReach(st);
    for (CuttingEdge *c = g->cut.first; c; c = c->next) {
        if (!endOnFg(c, 0) && !endOnCutter(c, 0)) continue;
        if (KnifePoint *corner = reach > 0.0 ? cornerAtEnd(c, 0, reach) : nullptr) {
            cornerPair(nm, g, c, corner);
            continue;
        }
        KnifePoint *first = alloc1NewPointData(nm, c->end[0]);
        KnifePoint *second = alloc1NewPointData(nm, c->end[0]);
        first->twin = second;
        c->pt[0][0] = first;
        c->pt[0][1] = second;
    }
}

namespace {

// Which side of the cut a walk follows and over which mesh.
struct SolidWalk {
    bool cutter; // cutter polygons (caps): cutter ends and cutter mesh edges
    int pass;    // 1: first points, along end-0 links; 2: second points, along end-1 links
    KnifePolygon *poly;
    int budget;
    bool snapped;                     // ends beside corners were taken as the corners
    int mark() const { return pass; } // walk mark bit
    int markByte() const { return cutter ? 1 : 0; }
    bool on(const CuttingEdge *c, int k) const { return cutter ? endOnCutter(c, k) : endOnFg(c, k); }
    KnifeEdge *edgeAt(const CuttingEdge *c, int k) const { return cutter ? cutterEdgeAtEnd(c, k) : fgEdgeAtEnd(c, k); }
    bool onEdge(const CuttingEdge *c, int k, const KnifeEdge *e) const { return on(c, k) && edgeAt(c, k) == e; }
    KnifePoint *point(const CuttingEdge *c) const { return c ? c->pt[0][pass == 1 ? 0 : 1] : nullptr; }
    // The end a start has on its side, and the end its piece leaves by.
    int startEnd() const { return pass == 1 ? 1 : 0; }
    int exitEnd() const { return pass == 1 ? 0 : 1; }
};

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

int indexInList(const EdgeSideList *list, const CuttingEdge *c)
{
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] == c) return i;
    return -1;
}

bool isStart(const SolidWalk &w, const CuttingEdge *c, const KnifeEdge *e)
{
    return w.onEdge(c, w.startEnd(), e) && !(c->walk[w.markByte()] & w.mark());
}

// The edge a piece started at e leaves by: along the chain inside the
// polygon to the first edge whose exit end lies on a mesh edge.
CuttingEdge *exitEdge(const SolidWalk &w, CuttingEdge *e)
{
    CuttingEdge *c = e;
    for (int k = 0; k < w.budget && c; ++k) {
        if (w.on(c, w.exitEnd())) return c;
        c = c->link[w.exitEnd()];
    }
    return nullptr;
}

// Marks the entries met from just after e round the polygon's sides back
// to e: those leaving by a mesh edge get visited 1 before f, 0 from f on.
// An edge with both ends on mesh edges stands in two side lists: e is the
// entry of its start end, f that of its exit end.
void markingScan(const SolidWalk &w, PolySide side, int pos, const CuttingEdge *e, const CuttingEdge *f)
{
    const int n = w.poly->numCorners;
    const KnifeEdge *eEdge = w.edgeAt(e, w.startEnd()), *fEdge = w.edgeAt(f, w.exitEnd());
    bool metF = false;
    int sides = 0;
    for (int guard = 0; guard < 4 * w.budget + 4 * n; ++guard) {
        if (!side.list || pos >= side.list->count) {
            if (++sides > n) return;
            side = sideAt(w.poly, (side.corner + 1) % n);
            pos = 0;
            continue;
        }
        CuttingEdge *h = side.list->items[pos++];
        if (h == e && side.edge == eEdge && w.onEdge(h, w.startEnd(), side.edge)) return;
        if (h == f && side.edge == fEdge && w.onEdge(h, w.exitEnd(), side.edge)) metF = true;
        if (w.onEdge(h, w.exitEnd(), side.edge)) h->visited = metF ? 0 : 1;
    }
}

// The foreground corner a point of a piece stands for: the point itself,
// or the corner a copy was made of.
const KnifePoint *cornerStoodFor(const KnifePoint *p) { return (!p->numUses && p->twin->numUses) ? p->twin : p; }

// Tidies a piece once ends were taken as corners: on a foreground polygon
// a point that stands for one of its corners takes the corner's code, and
// a point repeated next to itself goes (a sliver between the nudged sheet
// and the corners collapses to two points or fewer, and is not made).
void tidySolidPiece(const KnifeToolState *st, const SolidWalk &w, KArray<LoopInput> &verts)
{
    for (int i = 0; i < verts.count && !w.cutter; ++i) {
        if (verts.items[i].code >= 0) continue;
        const KnifePoint *corner = cornerStoodFor(verts.items[i].point);
        const PointUse *uses = pointUses(&st->fg, corner);
        for (int u = 0; u < corner->numUses; ++u)
            if (uses[u].poly == w.poly) verts.items[i].code = uses[u].corner;
    }
    int n = 0;
    for (int i = 0; i < verts.count; ++i)
        if (n == 0 || verts.items[i].point != verts.items[n - 1].point) verts.items[n++] = verts.items[i];
    while (n > 1 && verts.items[n - 1].point == verts.items[0].point) --n;
    verts.count = n;
}

struct WalkOut {
    KArray<LoopInput> verts;
    int budget;
    bool exhausted;
    bool touchesCorner; // a corner of the polygon was appended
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

// One piece's walk from start e at position pos of side `side`. True when
// it closed.
bool walkSolidPiece(const SolidWalk &w, PolySide side, CuttingEdge *e, WalkOut &out)
{
    const int n = w.poly->numCorners;
    CuttingEdge *g = e;
    bool stepped = false;
    for (int iter = 0; iter < 4 * w.budget + 4 * n; ++iter) {
        if (out.exhausted) return false;
        if (g == e && stepped) return true;
        g->walk[w.markByte()] |= (unsigned char)w.mark();
        stepped = true;
        const int entryCode = w.cutter ? -1 : -side.corner - 2;
        CuttingEdge *c = g;
        if (w.pass == 1) {
            out.add(w.point(g->link[1]), entryCode);
            out.add(w.point(c), -1);
            for (int k = 0; k < w.budget && !w.on(c, 0); ++k) {
                if (!c->link[0]) return false;
                c = c->link[0];
                out.add(w.point(c), -1);
            }
            if (!w.on(c, 0)) return false;
        } else {
            out.add(w.point(g), entryCode);
            for (int k = 0; k < w.budget && !w.on(c, 1); ++k) {
                if (!c->link[1]) return false;
                c = c->link[1];
                out.add(w.point(c), -1);
            }
            if (!w.on(c, 1)) return false;
        }
        if (c->visited == 1) return false;
        // The exit: the last point gets the code of the side it lies on.
        const PolySide next = sideOfMeshEdge(w.poly, w.edgeAt(c, w.exitEnd()), c->end[w.startEnd()]);
        if (w.pass == 1) {
            if (!w.cutter && out.verts.count) out.verts.items[out.verts.count - 1].code = -next.corner - 2;
        } else {
            out.add(w.point(c->link[1]), w.cutter ? -1 : -next.corner - 2);
        }
        side = next;
        int pos = indexInList(side.list, c);
        pos = pos < 0 ? side.list->count : pos + 1;
        // The next entry must start a piece; with none, the next corner.
        g = nullptr;
        for (int guard = 0; guard <= n && !g; ++guard) {
            if (side.list && pos < side.list->count) {
                CuttingEdge *h = side.list->items[pos];
                if (!w.onEdge(h, w.startEnd(), side.edge)) return false;
                g = h;
                break;
            }
            const int corner = (side.corner + 1) % n;
            out.add(w.poly->points[corner], corner);
            if (w.cutter) out.touchesCorner = true;
            side = sideAt(w.poly, corner);
            pos = 0;
        }
        if (!g) return false;
    }
    return false;
}

// Loops of the polygon's closed chain records: pass 1 (and caps) the first
// points, pass 2 the second points.
void addSolidChainLoops(KnifeToolState *st, const SolidWalk &w, int budget)
{
    KArray<LoopInput> verts = {};
    for (CutChain *chain = w.poly->chains; chain; chain = chain->polyNext) {
        if (!chain->closed) continue;
        verts.count = 0;
        // Foreground pass 1 follows end-0 links; pass 2 and caps end-1 links.
        const int along = (!w.cutter && w.pass == 1) ? 0 : 1;
        CuttingEdge *c = chain->first;
        for (int k = 0; k < budget && c; ++k) {
            if (KnifePoint *p = w.point(c)) karrayPush(verts, LoopInput{p, -1});
            c = c->link[along];
            if (c == chain->first) break;
        }
        if (w.snapped) tidySolidPiece(st, w, verts);
        if (verts.count > 2)
            add1ScanSegLoop(&st->loops, w.cutter ? chain->first->fg->poly : w.poly, verts.items, verts.count, false);
    }
    karrayFree(verts);
}

// The pieces of one pass (or the caps of a cutter polygon). False when a
// piece was lost.
bool solidPass(KnifeToolState *st, const SolidWalk &w)
{
    KnifePolygon *P = w.poly;
    destroySegmentLoops(&st->loops);
    bool ok = true;
    int walks = 0;
    WalkOut out = {};
    for (int c = 0; c < P->numCorners; ++c) {
        P->points[c]->flag |= kPointCutCorner;
        const PolySide side = sideAt(P, c);
        if (!side.list) continue;
        for (int i = 0; i < side.list->count; ++i) {
            CuttingEdge *e = side.list->items[i];
            if (!isStart(w, e, side.edge)) continue;
            ++walks;
            CuttingEdge *f = exitEdge(w, e);
            if (!f) {
                ok = false;
                continue;
            }
            markingScan(w, side, i + 1, e, f);
            out.verts.count = 0;
            out.budget = w.budget;
            out.exhausted = false;
            out.touchesCorner = false;
            if (!walkSolidPiece(w, side, e, out)) {
                ok = false;
                continue;
            }
            if (w.snapped) tidySolidPiece(st, w, out.verts);
            if (out.verts.count <= 2) continue;
            if (w.cutter) {
                // A cap piece runs the other way round; one that reaches a
                // corner of the sheet lies outside the shell.
                if (out.touchesCorner) continue;
                for (int a = 1, b = out.verts.count - 1; a < b; ++a, --b) {
                    const LoopInput t = out.verts.items[a];
                    out.verts.items[a] = out.verts.items[b];
                    out.verts.items[b] = t;
                }
                add1ScanSegLoop(&st->loops, e->fg->poly, out.verts.items, out.verts.count, false);
            } else {
                add1ScanSegLoop(&st->loops, P, out.verts.items, out.verts.count, false);
            }
        }
    }
    karrayFree(out.verts);
    addSolidChainLoops(st, w, w.budget);
    if (!w.cutter && walks == 0) {
        // With no loop at all, or a hole as the largest, the polygon's own
        // outline bounds the piece.
        double area;
        SegmentLoop *largest = maxAreaSegLoop(&st->loops, &area);
        if (!largest || !largest->outer) {
            KArray<LoopInput> verts = {};
            for (int c = 0; c < P->numCorners; ++c) karrayPush(verts, LoopInput{P->points[c], c});
            add1ScanSegLoop(&st->loops, P, verts.items, verts.count, false);
            karrayFree(verts);
        }
    }
    bool made;
    if (P->chains)
        made = makePolygonsWithHoles(st, P, w.cutter);
    else
        made = makePolygonsFromOuterLoops(st, P, w.cutter);
    destroySegmentLoops(&st->loops);
    return ok && made;
}

} // namespace

namespace {

// The pieces of every touched polygon of the group, then the caps.
void cutSolidPieces(KnifeToolState *st, PolygonGroup *g)
{
    const int budget = walkBudget(st, g);
    const bool snapped = cornerReach(st) > 0.0;
    for (int pi = 0; pi < g->polys.count; ++pi) {
        KnifePolygon *P = g->polys.items[pi];
        if (!(P->flag[POLY_TOUCHED] & kPolyTouched)) continue;
        KnifeCutData *cd = prepareCutPolygon(st, P, true);
        for (int pass = 1; pass <= 2; ++pass) {
            const SolidWalk w = {false, pass, P, budget, snapped};
            if (!solidPass(st, w)) cd->failed = 1;
        }
        if (!piecesUseEveryCorner(st, P)) cd->failed = 1;
        finishCutPolygon(st, P);
    }
    // Caps: the parts of the sheet inside the shell, in the cutter block's
    // list order (newest first).
    KnifeMeshData *cutter = &st->cutter;
    for (int i = cutter->numPolys - 1; i >= 0; --i) {
        KnifePolygon *Q = &cutter->polys[i];
        if (!(Q->flag[POLY_TOUCHED] & kPolyTouched)) continue;
        KnifeCutData *cd = prepareCutPolygon(st, Q, false);
        for (int k = 0; k < 3; ++k) cd->frameU[k] = -cd->frameU[k];
        const SolidWalk w = {true, 1, Q, budget, snapped};
        solidPass(st, w);
    }
}

// After a refused cut: the corners it split are whole again, and its
// polygons' cut data starts afresh.
void forgetRefusedCut(KnifeToolState *st, PolygonGroup *g)
{
    for (int pi = 0; pi < g->polys.count; ++pi) {
        KnifePolygon *P = g->polys.items[pi];
        for (int c = 0; c < P->numCorners; ++c) P->points[c]->twin = P->points[c];
        if (!P->cut) continue;
        P->cut->failed = 0;
        P->cut->firstNewPolygon = st->newMesh.numPolys;
    }
}

} // namespace

bool cutFGMeshAsSolid(KnifeToolState *st, PolygonGroup *g)
{
    for (;;) {
        const GroupCutStart start = groupCutStart(st);
        cutSolidPieces(st, g);
        if (groupCutIsSound(st, start, !g->open, true)) return true;
        // A cut the last check refuses counts as a degenerate attempt: the
        // sheet is nudged on.
        keepGroupUncut(st, start);
        forgetRefusedCut(st, g);
        if (!retryGroupCuttingEdges(st, g, true)) return false;
        makeSolidPoints(st, g);
    }
}

} // namespace knife_tool
