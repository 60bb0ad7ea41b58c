// The working corner table (see corner_table.h for the contracts).
#include "core/touch/corner_table.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "core/geom/portable_math.h"

namespace {

using vec::cross2;
using vec::cross3;
using vec::dot2;

// Fallback normal when no normal can be made, and the normal passed to the start-corner search
// over 2-D coordinates, whose third value is always 0.
const double kDownNormal[3] = {0.0, 0.0, -1.0};

// Unit 2-D direction from entry i to entry j (zero when they coincide).
void planeDirection(const CornerEntry *e, int i, int j, double out[2]) { vect2D(e[i].plane, e[j].plane, out); }

// Corner test at entry a for the unit diagonal direction dg: whether the
// diagonal leaves a into the polygon (see the header).
bool leavesInside(const CornerTable *table, int a, const double dg[2])
{
    const int n = table->count;
    double nx[2], pv[2];
    planeDirection(table->entries, a, (a + 1) % n, nx);
    planeDirection(table->entries, a, (a + n - 1) % n, pv);
    const double side1 = cross2(nx, dg);
    const double side2 = cross2(dg, pv);
    // Convex corner (in a clockwise table the cross of next and previous side directions is
    // negative): the diagonal must lie strictly inside both sides. For example, corner (0,0) of
    // (0,0),(0,1),(1,1),(1,0) has nx = (0,1) and pv = (1,0), so the cross is -1; the diagonal
    // (0.707,0.707) gives -0.707 for both sides and passes.
    if (cross2(nx, pv) < 0) return side1 < -kDiagonalSideEps && side2 < -kDiagonalSideEps;
    // Reflex or straight corner: the diagonal is refused only when it lies within the outside
    // cone, that is, on or beyond both sides within the tolerance.
    return !(side1 >= -kDiagonalSideEps && side2 >= -kDiagonalSideEps);
}

} // namespace

bool reserveCornerTable(CornerTable *table, int n)
{
    // Nothing is allocated while the arrays exist and already hold n.
    if (n <= table->capacity && table->entries) return true;
    const int capacity =
        (int)grownCapacity(table->capacity, n > kCornerTableMargin ? n : kCornerTableMargin, kRecordIntLimit);
    // All three are made before any is replaced, so a failure leaves the table whole.
    CornerEntry *e = static_cast<CornerEntry *>(malloc(sizeof(CornerEntry) * (size_t)capacity));
    const double **p = static_cast<const double **>(malloc(sizeof(const double *) * (size_t)capacity));
    int *l = static_cast<int *>(malloc(sizeof(int) * (size_t)capacity));
    if (!e || !p || !l) {
        free(e);
        free(p);
        free(l);
        return false;
    }
    // Only the entries are carried over; ptrs and loop are scratch that each use fills again.
    if (table->entries && table->count > 0) memcpy(e, table->entries, sizeof(CornerEntry) * (size_t)table->count);
    free(table->entries);
    free(table->ptrs);
    free(table->loop);
    table->entries = e;
    table->ptrs = p;
    table->loop = l;
    table->capacity = capacity;
    return true;
}

void freeCornerTable(CornerTable *table)
{
    free(table->entries);
    free(table->ptrs);
    free(table->loop);
    // Zeroing the pointers and capacity lets a later reserveCornerTable allocate afresh.
    memset(table, 0, sizeof *table);
}

void computeCornerTableNormal(CornerTable *table)
{
    const int n = table->count;
    const CornerEntry *e = table->entries;
    if (n >= 3) {
        double a[3], b[3];
        vec::sub3(e[1].pos, e[0].pos, a);
        vec::sub3(e[n - 1].pos, e[0].pos, b);
        // norm3D fails on a too-short product, for example when entries 1 or the last coincide
        // with entry 0; the start corner of the positions is tried instead.
        if (!norm3D(a, b, table->n)) return;
        // The start-corner search takes a pointer list, so ptrs is filled with the positions.
        for (int i = 0; i < n; ++i) table->ptrs[i] = e[i].pos;
        const int k = searchFineZeroIndexOfPoly_PtrList(table->ptrs, n, nullptr);
        vec::sub3(e[(k + 1) % n].pos, e[k].pos, a);
        vec::sub3(e[(k + n - 1) % n].pos, e[k].pos, b);
        if (!norm3D(a, b, table->n)) return;
    }
    // Reached for fewer than 3 entries, or when both products are too short.
    vec::copy3(kDownNormal, table->n);
}

void projectCornerTable(CornerTable *table)
{
    for (int k = 0; k < 3; ++k) table->negN[k] = -table->n[k];
    // Entry 0 becomes the origin (0, 0) of the frame, and every coordinate is measured from it.
    getLocalAxis(table->negN, table->e1, table->e2);
    CornerEntry *e = table->entries;
    for (int i = 0; i < table->count; ++i) {
        double d[3];
        vec::sub3(e[i].pos, e[0].pos, d);
        e[i].plane[0] = vec::dot3(table->e1, d);
        e[i].plane[1] = vec::dot3(table->e2, d);
        e[i].plane[2] = 0.0;
    }
}

void normaliseCornerWinding(CornerTable *table)
{
    // Reset on each call, so a table that is not reversed reports false.
    table->reversed = false;
    const int n = table->count;
    if (n < 2) return;
    CornerEntry *e = table->entries;
    const int last = n - 1;
    double prev[2], cur[2];
    // The first side is the one into the last entry, so the k = 0 step measures the turn at the
    // last corner, and each k measures the turn at corner k-1. Each corner is counted once.
    planeDirection(e, last - 1, last, prev);
    double sum = 0.0;
    for (int k = 0; k <= last; ++k) {
        planeDirection(e, k == 0 ? last : k - 1, k, cur);
        double c = dot2(prev, cur);
        // Rounding can push the dot product of unit vectors past ±1, where acos is undefined.
        if (c > 1.0) c = 1.0;
        if (c < -1.0) c = -1.0;
        const double angle = portableAcos(c);
        // A clockwise turn adds its angle. A clockwise square sums to +2π and is kept; a
        // counter-clockwise one sums to -2π and is reversed.
        if (cross2(prev, cur) < 0)
            sum += angle;
        else
            sum -= angle;
        prev[0] = cur[0];
        prev[1] = cur[1];
    }
    if (sum >= 0) return;
    // Entry 0 stays in place, so its origin and frame still hold. For 5 entries, 1↔4 and 2↔3 are
    // swapped, and reversedCornerIndex(1, 5) gives 4.
    for (int i = 1, j = last; i < j; ++i, --j) {
        const CornerEntry t = e[i];
        e[i] = e[j];
        e[j] = t;
    }
    table->reversed = true;
}

void prepareCornerTable(CornerTable *table)
{
    computeCornerTableNormal(table);
    projectCornerTable(table);
    normaliseCornerWinding(table);
}

// Entry 0 maps to itself; an empty table answers 0.
int reversedCornerIndex(int k, int count) { return count > 0 ? (count - k) % count : 0; }

int polyIsSplitableUsingTwoPnts(const CornerTable *table, int a, int b)
{
    const int n = table->count;
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) return 0;
    const CornerEntry *e = table->entries;

    double dg[2];
    planeDirection(e, a, b, dg);
    // The test at a runs first, so a line that leaves a outward is refused before any side is
    // scanned.
    if (!leavesInside(table, a, dg)) return 0;

    const VhPointID pa = e[a].id, pb = e[b].id;
    const double along[2] = {e[b].plane[0] - e[a].plane[0], e[b].plane[1] - e[a].plane[1]};
    for (int k = 0; k < n; ++k) {
        const int from = k == 0 ? n - 1 : k - 1;
        const VhPointID p1 = e[from].id, p2 = e[k].id;
        // Sides that touch a's or b's point are skipped by id, which includes any repeat of those
        // points elsewhere in the table.
        if (p1 == pa || p1 == pb || p2 == pa || p2 == pb) continue;
        const double side[2] = {e[k].plane[0] - e[from].plane[0], e[k].plane[1] - e[from].plane[1]};
        double t, s;
        if (getCrossPoint2D(along, side, e[a].plane, e[from].plane, &t, &s)) return 0;
    }

    // At b the line arrives reversed, so its direction is flipped before the corner test.
    const double back[2] = {-dg[0], -dg[1]};
    return leavesInside(table, b, back) ? 1 : 0;
}

int chooseLoopStart(CornerTable *table, const int *loop, int n)
{
    // ptrs points at the 2-D coordinates, so the search works in the table plane. n must not
    // exceed the capacity.
    for (int i = 0; i < n; ++i) table->ptrs[i] = table->entries[loop[i]].plane;
    return searchFineZeroIndexOfPoly_PtrList(table->ptrs, n, kDownNormal);
}

void orientCornerLoop(const CornerTable *table, const int *loop, int n, int start, int *out)
{
    for (int k = 0; k < n; ++k) {
        // A reversed table walks backwards from start. With n = 4 and start = 1, out is loop[1],
        // loop[0], loop[3], loop[2].
        const int step = table->reversed ? n - k : k;
        out[k] = loop[(start + step) % n];
    }
}
