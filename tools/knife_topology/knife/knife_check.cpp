// VRK Knife: the last look at a group's cut before it is written. The new
// polygons must make a sound mesh with the polygons they join; a group
// whose cut would not stays uncut, as one whose every attempt was
// degenerate does.
#include <math.h>

#include <algorithm>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::cross3;
using vec::dot3;
using vec::sub3;

GroupCutStart groupCutStart(const KnifeToolState *st)
{
    return GroupCutStart{st->newMesh.numPolys, st->newMesh.removed.count};
}

void keepGroupUncut(KnifeToolState *st, const GroupCutStart &start)
{
    NewMeshData *nm = &st->newMesh;
    for (NewPolygonData *np = nm->polys; np && np->serial >= start.firstNewPolygon; np = np->next) np->dropped = 1;
    for (int i = start.firstRemoved; i < nm->removed.count; ++i) nm->removed.items[i]->flag[POLY_REMOVED] = 0;
    nm->removed.count = start.firstRemoved;
}

namespace {

// A side of a polygon, keyed by its points (the lower address first).
struct SideUse {
    const KnifePoint *lo, *hi;
    bool forward; // the polygon runs it from lo to hi
    int owner;    // index of the new polygon running it; -1 a side of a replaced polygon
};

bool sideBefore(const SideUse &a, const SideUse &b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; }

SideUse sideUse(const KnifePoint *a, const KnifePoint *b, int owner)
{
    return a < b ? SideUse{a, b, true, owner} : SideUse{b, a, false, owner};
}

// How the kept foreground polygons run the side between a and b: counts of
// those running it a to b and b to a, and the last of them.
void keptUses(const KnifeToolState *st, const KnifePoint *a, const KnifePoint *b, int *ab, int *ba,
              const KnifePolygon **kept)
{
    *ab = *ba = 0;
    if (!a->numUses || !b->numUses) return; // a point the cut made
    const PointUse *uses = pointUses(&st->fg, a);
    for (int u = 0; u < a->numUses; ++u) {
        const KnifePolygon *p = uses[u].poly;
        if (p->flag[POLY_REMOVED]) continue;
        const int n = p->numCorners, c = uses[u].corner;
        if (p->points[(c + 1) % n] == b) {
            ++*ab;
            *kept = p;
        }
        if (p->points[(c + n - 1) % n] == b) {
            ++*ba;
            *kept = p;
        }
    }
}

double squaredDistance(const double a[3], const double b[3])
{
    double d[3];
    sub3(a, b, d);
    return dot3(d, d);
}

bool positionBefore(const double a[3], const double b[3])
{
    for (int k = 0; k < 3; ++k)
        if (a[k] != b[k]) return a[k] < b[k];
    return false;
}

// Unit normal (Newell's sum about the first corner) of a new polygon;
// false when it has no area: no more than kFlatPieceRatio of its perimeter
// squared.
bool polygonNormal(const NewPolygonData *np, double normal[3])
{
    const int n = np->count;
    double sum[3] = {0, 0, 0}, perimeter = 0.0;
    const double *o = np->positions[0];
    for (int i = 0; i < n; ++i) {
        const double *p = np->positions[i], *q = np->positions[(i + 1) % n];
        double a[3], b[3], c[3];
        sub3(p, o, a);
        sub3(q, o, b);
        cross3(a, b, c);
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        perimeter += sqrt(squaredDistance(p, q));
    }
    const double length = sqrt(dot3(sum, sum));
    if (length * 0.5 <= kFlatPieceRatio * perimeter * perimeter) return false;
    for (int k = 0; k < 3; ++k) normal[k] = sum[k] / length;
    return true;
}

// Buffers of cornersApart, kept from one polygon to the next.
struct CornerScratch {
    int *order, *place;
    long long *sides;
    int capacity;
};

void reserveCorners(CornerScratch &s, int n)
{
    if (n <= s.capacity) return;
    knifeFree(s.order);
    knifeFree(s.place);
    knifeFree(s.sides);
    s.order = s.place = nullptr;
    s.sides = nullptr;
    s.order = allocRecords<int>((size_t)n);
    s.place = allocRecords<int>((size_t)n);
    s.sides = allocRecords<long long>((size_t)n);
    s.capacity = n;
}

void freeCorners(CornerScratch &s)
{
    knifeFree(s.order);
    knifeFree(s.place);
    knifeFree(s.sides);
    s = CornerScratch{};
}

// True when no two corners of the polygon stand at one place (closer than
// near, or at the same position), but at a slit or a bridge: two corners
// at the same position where the polygon runs a side from each of them
// there and back.
bool cornersApart(const NewPolygonData *np, double near, CornerScratch &s)
{
    const int n = np->count;
    reserveCorners(s, n);
    const double(*pos)[3] = np->positions;
    const double near2 = near * near;
    auto onePlace = [&](int i, int j) {
        const double d2 = squaredDistance(pos[i], pos[j]);
        return d2 == 0.0 || d2 < near2;
    };
    // Corners by position; equal positions share a place number.
    for (int i = 0; i < n; ++i) s.order[i] = i;
    std::sort(s.order, s.order + n, [&](int a, int b) { return positionBefore(pos[a], pos[b]); });
    for (int r = 0, id = 0; r < n; ++r) {
        if (r > 0 && positionBefore(pos[s.order[r - 1]], pos[s.order[r]])) ++id;
        s.place[s.order[r]] = id;
    }
    // The sides as pairs of place numbers, to find a side run back.
    for (int i = 0; i < n; ++i) s.sides[i] = (long long)s.place[i] * n + s.place[(i + 1) % n];
    std::sort(s.sides, s.sides + n);
    auto runs = [&](int from, int to) {
        return std::binary_search(s.sides, s.sides + n, (long long)s.place[from] * n + s.place[to]);
    };
    auto runsBack = [&](int i) {
        const int next = (i + 1) % n, prev = (i + n - 1) % n;
        return (!onePlace(i, next) && runs(next, i)) || (!onePlace(i, prev) && runs(i, prev));
    };
    // Pairs closer than near lie close in the order along x.
    for (int r = 0; r < n; ++r)
        for (int q = r + 1; q < n; ++q) {
            const int i = s.order[r], j = s.order[q];
            if (pos[j][0] - pos[i][0] > near) break;
            if (!onePlace(i, j)) continue;
            if (s.place[i] != s.place[j] || !runsBack(i) || !runsBack(j)) return false;
        }
    return true;
}

} // namespace

bool groupCutIsSound(const KnifeToolState *st, const GroupCutStart &start, bool closed, bool caps)
{
    const NewMeshData *nm = &st->newMesh;
    // Once the sheet was nudged, corners within a nudge's reach of each
    // other are one place; before, only corners at the same position are.
    const double near = cornerReach(st) > 0.0 ? kNearCornerDistance : 0.0;
    KArray<const NewPolygonData *> polys = {};
    for (const NewPolygonData *np = nm->polys; np && np->serial >= start.firstNewPolygon; np = np->next)
        if (!np->dropped) karrayPush(polys, np);
    double(*normals)[3] = allocRecords<double[3]>((size_t)polys.count);
    KArray<SideUse> sides = {};
    CornerScratch scratch = {};
    bool sound = true, anyCap = false;
    for (int i = 0; i < polys.count && sound; ++i) {
        const NewPolygonData *np = polys.items[i];
        if (np->isCap) anyCap = true;
        if (np->count < 3 || !polygonNormal(np, normals[i]) || !cornersApart(np, near, scratch)) sound = false;
        for (int k = 0; k < np->count; ++k)
            karrayPush(sides, sideUse(np->points[k], np->points[(k + 1) % np->count], i));
    }
    freeCorners(scratch);
    // A Solid cut that rebuilt polygons of a closed group but made no cap
    // only touches the group: it cuts nothing.
    const bool rebuilt = polys.count || nm->removed.count > start.firstRemoved;
    if (caps && closed && rebuilt && !anyCap) sound = false;
    // Every side the cut touched: those of the new polygons, and those of
    // the polygons they replace, which must not be left open.
    for (int i = start.firstRemoved; i < nm->removed.count && sound; ++i) {
        const KnifePolygon *p = nm->removed.items[i];
        for (int c = 0; c < p->numCorners; ++c)
            karrayPush(sides, sideUse(p->points[c], p->points[(c + 1) % p->numCorners], -1));
    }
    std::sort(sides.items, sides.items + sides.count, sideBefore);
    for (int first = 0; first < sides.count && sound;) {
        int last = first;
        while (last + 1 < sides.count && !sideBefore(sides.items[first], sides.items[last + 1])) ++last;
        const SideUse &key = sides.items[first];
        int forward = 0, backward = 0, capAt = -1, otherAt = -1;
        for (int u = first; u <= last; ++u) {
            const SideUse &s = sides.items[u];
            if (s.owner < 0) continue;
            ++(s.forward ? forward : backward);
            if (polys.items[s.owner]->isCap && capAt < 0)
                capAt = s.owner;
            else
                otherAt = s.owner;
        }
        int keptForward, keptBackward;
        const KnifePolygon *kept = nullptr;
        keptUses(st, key.lo, key.hi, &keptForward, &keptBackward, &kept);
        forward += keptForward;
        backward += keptBackward;
        const bool isNew = capAt >= 0 || otherAt >= 0;
        // No side of three polygons, nor run twice the same way; on a
        // closed group every side keeps one polygon running it each way.
        if (isNew && (forward + backward > 2 || forward > 1 || backward > 1)) sound = false;
        if (closed && forward + backward && (forward != 1 || backward != 1)) sound = false;
        // A cap folded flat onto the polygon beside it lies on the mesh's
        // surface: the sheet only runs along a face there.
        if (sound && caps && capAt >= 0 && forward + backward == 2) {
            const double *beside = otherAt >= 0 ? normals[otherAt] : kept ? kept->normal : nullptr;
            if (beside && dot3(normals[capAt], beside) < -1.0 + kFoldSlack) sound = false;
        }
        first = last + 1;
    }
    knifeFree(normals);
    karrayFree(polys);
    karrayFree(sides);
    return sound;
}

} // namespace knife_tool
