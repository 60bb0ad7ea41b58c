// VRK Knife: a group's cut, from its cutting edges to its new polygons, and
// the check those polygons pass before anything of them is written. A group
// whose new polygons would leave the mesh unsound stays uncut, as a group
// whose every attempt is degenerate does.
#include <math.h>

#include <algorithm>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

namespace {

// A side of a new polygon, its points ordered by address.
struct SideUse {
    KnifePoint *a, *b;
};

bool sideBefore(const SideUse &x, const SideUse &y) { return x.a < y.a || (x.a == y.a && x.b < y.b); }

SideUse sideOf(KnifePoint *p, KnifePoint *q) { return p < q ? SideUse{p, q} : SideUse{q, p}; }

bool samePlace(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// True when corner i of the polygon starts or ends a side that the polygon
// also runs the other way, place for place: a side of a slit (a cut ending
// inside the polygon) or of a bridge to a hole.
bool onSideRunBack(const NewPolygonData *np, int i)
{
    const int n = np->count;
    const double(*pos)[3] = np->positions;
    for (int dir = 0; dir < 2; ++dir) {
        const int j = dir == 0 ? (i + 1) % n : (i + n - 1) % n;
        if (samePlace(pos[i], pos[j])) continue;
        for (int k = 0; k < n; ++k) {
            const int l = dir == 0 ? (k + 1) % n : (k + n - 1) % n;
            if (samePlace(pos[k], pos[j]) && samePlace(pos[l], pos[i])) return true;
        }
    }
    return false;
}

bool isForegroundPoint(const KnifeToolState *st, const KnifePoint *p)
{
    return p >= st->fg.points && p < st->fg.points + st->fg.numPoints;
}

// True when the polygon has an area and no two corners within
// kNudgedCornerReach of each other but at one place along a slit. Two old
// points that close came with the polygon the cut started from. (order:
// room for the corners' order by x.)
bool polygonIsSound(const KnifeToolState *st, const NewPolygonData *np, KArray<int> &order)
{
    const int n = np->count;
    if (n < 3) return false;
    double area[3] = {0, 0, 0}, perimeter = 0.0;
    for (int i = 0; i < n; ++i) {
        const double *a = np->positions[i], *b = np->positions[(i + 1) % n];
        area[0] += (a[1] - b[1]) * (a[2] + b[2]);
        area[1] += (a[2] - b[2]) * (a[0] + b[0]);
        area[2] += (a[0] - b[0]) * (a[1] + b[1]);
        perimeter += dist3D(a, b);
    }
    const double twiceArea = sqrt(vec::dot3(area, area));
    if (twiceArea * 0.5 <= kFlatPieceRatio * perimeter * perimeter) return false;
    // Corners close to each other, found along x: each with those after it
    // in x order until x is farther than the reach.
    order.count = 0;
    for (int i = 0; i < n; ++i) karrayPush(order, i);
    std::sort(order.items, order.items + n, [np](int a, int b) { return np->positions[a][0] < np->positions[b][0]; });
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const int i = order.items[a], j = order.items[b];
            if (np->positions[j][0] - np->positions[i][0] >= kNudgedCornerReach) break;
            if (dist3D(np->positions[i], np->positions[j]) >= kNudgedCornerReach) continue;
            if (isForegroundPoint(st, np->points[i]) && isForegroundPoint(st, np->points[j])) continue;
            if (!samePlace(np->positions[i], np->positions[j]) || !onSideRunBack(np, i) || !onSideRunBack(np, j))
                return false;
        }
    return true;
}

// Polygons of the mesh that keep an old side (both points foreground
// points): the sides' polygons that the cut does not remove.
int keptUses(const KnifePoint *a, const KnifePoint *b)
{
    const KnifeEdge *e = findEdge(a, b);
    if (!e) return 0;
    int n = 0;
    for (int k = 0; k < 2; ++k)
        if (e->poly[k] && (k == 0 || e->poly[1] != e->poly[0]) && !e->poly[k]->flag[POLY_REMOVED]) ++n;
    return n;
}

// True when a cap has only old points and they are the corners of a polygon
// the cut keeps: the sheet lies in that polygon's plane and only touches
// the shell there.
bool capIsAKeptFace(const KnifeToolState *st, const NewPolygonData *np)
{
    for (int i = 0; i < np->count; ++i)
        if (!isForegroundPoint(st, np->points[i])) return false;
    const KnifePoint *p = np->points[0];
    const PointUse *uses = pointUses(&st->fg, p);
    for (int u = 0; u < p->numUses; ++u) {
        const KnifePolygon *q = uses[u].poly;
        if (q->flag[POLY_REMOVED] || q->numCorners != np->count) continue;
        bool all = true;
        for (int i = 0; i < np->count && all; ++i) {
            bool found = false;
            for (int c = 0; c < q->numCorners && !found; ++c) found = q->points[c] == np->points[i];
            all = found;
        }
        if (all) return true;
    }
    return false;
}

} // namespace

bool groupCutIsSound(const KnifeToolState *st, const PolygonGroup *g, int firstPoly, int firstRemoved)
{
    const NewMeshData *nm = &st->newMesh;
    const bool solid = st->mode == MODE_SOLID;
    const bool staysClosed = solid && !g->open;
    KArray<SideUse> sides = {};
    KArray<int> order = {};
    bool sound = true, anyCap = false;
    for (NewPolygonData *np = nm->polys; np && np->serial >= firstPoly && sound; np = np->next) {
        if (np->dropped) continue;
        if (!polygonIsSound(st, np, order)) sound = false;
        if (np->isCap) {
            anyCap = true;
            if (capIsAKeptFace(st, np)) sound = false;
        }
        for (int i = 0; i < np->count; ++i) karrayPush(sides, sideOf(np->points[i], np->points[(i + 1) % np->count]));
    }
    if (sound && staysClosed && nm->removed.count > firstRemoved && !anyCap) sound = false;
    std::sort(sides.items, sides.items + sides.count, sideBefore);
    for (int i = 0; i < sides.count && sound;) {
        int j = i;
        while (j < sides.count && sides.items[j].a == sides.items[i].a && sides.items[j].b == sides.items[i].b) ++j;
        int uses = j - i;
        if (isForegroundPoint(st, sides.items[i].a) && isForegroundPoint(st, sides.items[i].b))
            uses += keptUses(sides.items[i].a, sides.items[i].b);
        if (uses > 2 || (staysClosed && uses != 2)) sound = false;
        i = j;
    }
    karrayFree(sides);
    karrayFree(order);
    return sound;
}

bool cutGroup(KnifeToolState *st, PolygonGroup *g)
{
    NewMeshData *nm = &st->newMesh;
    const int firstPoly = nm->numPolys, firstRemoved = nm->removed.count;
    if (st->mode == MODE_SOLID) {
        makeSolidPoints(st, g);
        cutFGMeshAsSolid(st, g);
    } else {
        makeSplitSkinPoints(st, g, st->mode == MODE_SKIN);
        cutFGMeshAsSkin(st, g);
    }
    if (groupCutIsSound(st, g, firstPoly, firstRemoved)) return true;
    // Left uncut: its new polygons go, the polygons it would replace stay.
    for (NewPolygonData *np = nm->polys; np && np->serial >= firstPoly; np = np->next) np->dropped = 1;
    nm->removed.count = firstRemoved;
    return false;
}

} // namespace knife_tool
