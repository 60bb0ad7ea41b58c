// VRK Knife: the uniform grid over a group's triangles, and the solid
// classification and nesting of closed foreground groups.
#include <math.h>
#include <string.h>

#include <cmath>

#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

using vec::cross3;
using vec::dot3;
using vec::sub3;

void trigonBox(const KnifeTrigon *t, double min[3], double max[3])
{
    const double *p0 = trigonPoint(t, 0)->pos;
    for (int k = 0; k < 3; ++k) min[k] = max[k] = p0[k];
    for (int c = 1; c < 3; ++c) {
        const double *p = trigonPoint(t, c)->pos;
        for (int k = 0; k < 3; ++k) {
            if (p[k] < min[k]) min[k] = p[k];
            if (p[k] > max[k]) max[k] = p[k];
        }
    }
}

void destroyMat3D(Mat3D *m)
{
    knifeFree(m->cells);
    for (Mat3DBlock *b = m->blocks; b;) {
        Mat3DBlock *next = b->next;
        knifeFree(b);
        b = next;
    }
    memset(m, 0, sizeof *m);
}

namespace {

// Cell index of a coordinate on one axis, clamped in double before the
// conversion so that far-away coordinates cannot overflow it.
int cellIndex(double coordinate, double min, double edge, int count)
{
    double c = (coordinate - min) / edge;
    if (!(c >= 0.0)) return 0; // below the grid, or not a number
    if (c >= (double)(count - 1)) return count - 1;
    return (int)c;
}

void addGridEntry(Mat3D *m, int cell, KnifeTrigon *t)
{
    Mat3DBlock *b = m->blocks;
    if (!b || b->used >= b->capacity) {
        const int cap = m->blockCapacity > 0 ? m->blockCapacity : 64;
        b = static_cast<Mat3DBlock *>(knifeCalloc(1, sizeof(Mat3DBlock) + sizeof(Mat3DEntry) * (size_t)(cap - 1)));
        b->capacity = cap;
        b->next = m->blocks;
        m->blocks = b;
    }
    Mat3DEntry *e = &b->entries[b->used++];
    e->trigon = t;
    e->next = m->cells[cell];
    m->cells[cell] = e;
}

} // namespace

void mat3DCellRange(const Mat3D *m, const double min[3], const double max[3], int lo[3], int hi[3])
{
    const int counts[3] = {m->nx, m->ny, m->nz};
    for (int k = 0; k < 3; ++k) {
        lo[k] = cellIndex(min[k], m->min[k], m->edge, counts[k]);
        hi[k] = cellIndex(max[k], m->min[k], m->edge, counts[k]);
    }
}

void makeTrisMat3D(PolygonGroup *g)
{
    Mat3D *m = &g->grid;
    destroyMat3D(m);
    const int count = g->trigons.count;
    if (count == 0) return;
    for (int i = 0; i < count; ++i) {
        double lo[3], hi[3];
        trigonBox(g->trigons.items[i], lo, hi);
        for (int k = 0; k < 3; ++k) {
            if (i == 0 || lo[k] < m->min[k]) m->min[k] = lo[k];
            if (i == 0 || hi[k] > m->max[k]) m->max[k] = hi[k];
        }
    }
    double ex = m->max[0] - m->min[0], ey = m->max[1] - m->min[1], ez = m->max[2] - m->min[2];
    double L = ex;
    if (ey > L) L = ey;
    if (ez > L) L = ez;
    if (L < kGridDegenerateExtent) {
        L = 1.0;
        ex = ey = ez = 1.0;
    }
    const long target = count < kGridMinCells ? kGridMinCells : count;
    double lo = 1.0 / (double)target, hi = 1.0;
    double s = L;
    long nx = 1, ny = 1, nz = 1;
    // Extents past the largest double (corners at both ends of the range)
    // or not numbers: one cell of edge 1 holds every triangle.
    if (!std::isfinite(L)) s = 1.0;
    while (std::isfinite(L)) {
        const double f = (lo + hi) * 0.5;
        s = L * f;
        nx = (long)(ex / s) + 1;
        ny = (long)(ey / s) + 1;
        nz = (long)(ez / s) + 1;
        const long cells = nx * ny * nz;
        if (cells == target) break;
        if (cells > target)
            lo = f;
        else
            hi = f;
        if (hi - lo < kGridBisectionEnd) break;
    }
    m->nx = (int)nx;
    m->ny = (int)ny;
    m->nz = (int)nz;
    m->edge = s;
    m->strideY = m->nx;
    m->strideZ = m->nx * m->ny;
    m->cells = allocRecords<Mat3DEntry *>((size_t)(nx * ny * nz));
    m->blockCapacity = 4 * count;
    for (int i = 0; i < count; ++i) {
        KnifeTrigon *t = g->trigons.items[i];
        double bmin[3], bmax[3];
        trigonBox(t, bmin, bmax);
        int c0[3], c1[3];
        mat3DCellRange(m, bmin, bmax, c0, c1);
        for (int k = c0[2]; k <= c1[2]; ++k)
            for (int j = c0[1]; j <= c1[1]; ++j)
                for (int ii = c0[0]; ii <= c1[0]; ++ii) addGridEntry(m, k * m->strideZ + j * m->strideY + ii, t);
    }
}

// ---------------------------------------------------------------------------
// The z ray
// ---------------------------------------------------------------------------

namespace {

// The facing the classification reads. A shell whose polygons face outward
// under the host's winding has normals (as the Knife computes them) pointing
// out of it: its lowest wall faces down (nz < 0) and its highest up.
bool facesDown(double nz) { return nz < 0.0; }

// Offset along z from c to the triangle's plane when the vertical line
// through c meets the triangle (edges included); false otherwise.
bool zRayHit(const KnifeTrigon *t, const double c[3], double *u)
{
    const double nz = t->normal[2];
    if (fabs(nz) < kRayMinNz) return false;
    double d[3][2];
    for (int k = 0; k < 3; ++k) {
        const double *p = trigonPoint(t, k)->pos;
        d[k][0] = p[0] - c[0];
        d[k][1] = p[1] - c[1];
    }
    const double c01 = vec::cross2(d[0], d[1]), c12 = vec::cross2(d[1], d[2]), c20 = vec::cross2(d[2], d[0]);
    const bool inside = nz >= 0.0 ? (c01 >= 0.0 && c12 >= 0.0 && c20 >= 0.0) : (c01 <= 0.0 && c12 <= 0.0 && c20 <= 0.0);
    if (!inside) return false;
    double e[3];
    sub3(trigonPoint(t, 0)->pos, c, e);
    *u = dot3(e, t->normal) / nz;
    return true;
}

// Calls visit(trigon, u) for every triangle of the grid column through c
// that the z ray meets, each triangle once.
template <typename Visit>
void castZRay(const Mat3D *m, const double c[3], Visit visit)
{
    const int i = cellIndex(c[0], m->min[0], m->edge, m->nx);
    const int j = cellIndex(c[1], m->min[1], m->edge, m->ny);
    // Visit marks: a triangle in several cells of the column counts once.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < m->nz; ++k)
            for (Mat3DEntry *e = m->cells[k * m->strideZ + j * m->strideY + i]; e; e = e->next) {
                KnifeTrigon *t = e->trigon;
                if (pass == 1) {
                    t->flag = 0;
                    continue;
                }
                if (t->flag) continue;
                t->flag = 1;
                double u;
                if (zRayHit(t, c, &u)) visit(t, u);
            }
    }
}

void trigonCentroid(const KnifeTrigon *t, double c[3])
{
    for (int k = 0; k < 3; ++k)
        c[k] = (trigonPoint(t, 0)->pos[k] + trigonPoint(t, 1)->pos[k] + trigonPoint(t, 2)->pos[k]) / 3.0;
}

// The solid flag of a closed group with a grid.
unsigned char solidFlagOf(PolygonGroup *g)
{
    KnifeTrigon **tris = g->trigons.items;
    const int n = g->trigons.count;
    KnifeTrigon *probe = tris[0];
    if (fabs(probe->normal[2]) < kProbeMinNz) {
        KnifeTrigon *found = nullptr, *best = probe;
        for (int i = 1; i < n && !found; ++i) {
            if (fabs(tris[i]->normal[2]) > kProbeMinNz) found = tris[i];
            if (fabs(tris[i]->normal[2]) > fabs(best->normal[2])) best = tris[i];
        }
        probe = found ? found : best;
    }
    double c[3];
    trigonCentroid(probe, c);
    double lowU = kRayFar, highU = -kRayFar;
    KnifeTrigon *low = nullptr, *high = nullptr;
    castZRay(&g->grid, c, [&](KnifeTrigon *t, double u) {
        if (u < lowU) {
            lowU = u;
            low = t;
        }
        if (u > highU) {
            highU = u;
            high = t;
        }
    });
    if (!low || !high || low == high) return 0;
    return (facesDown(low->normal[2]) && !facesDown(high->normal[2])) ? 1 : 0;
}

bool insideBox(const Mat3D *m, const double q[3])
{
    for (int k = 0; k < 3; ++k)
        if (q[k] < m->min[k] || q[k] > m->max[k]) return false;
    return true;
}

// Vertical extent of H around q when q lies inside H: the distance between
// the nearest walls above and below, 0 when q is outside or the walls do
// not face as H's flag says.
double insideGap(PolygonGroup *h, const double q[3])
{
    if (!insideBox(&h->grid, q)) return 0.0;
    double above = kRayFar, below = -kRayFar;
    KnifeTrigon *hitAbove = nullptr, *hitBelow = nullptr;
    castZRay(&h->grid, q, [&](KnifeTrigon *t, double u) {
        if (u > 0.0) {
            if (u < above) {
                above = u;
                hitAbove = t;
            }
        } else if (u > below) {
            below = u;
            hitBelow = t;
        }
    });
    if (!hitAbove || !hitBelow) return 0.0;
    const bool downAbove = facesDown(hitAbove->normal[2]), downBelow = facesDown(hitBelow->normal[2]);
    // Inside a solid the wall above faces up and the one below down; inside
    // a cavity (a shell facing in) the reverse.
    const bool agrees = h->solid ? (!downAbove && downBelow) : (downAbove && !downBelow);
    return agrees ? above - below : 0.0;
}

void appendGroupLists(PolygonGroup *to, PolygonGroup *from)
{
    for (int i = 0; i < from->polys.count; ++i) {
        KnifePolygon *poly = from->polys.items[i];
        poly->group = to;
        poly->groupIndex = to->polys.count;
        karrayPush(to->polys, poly);
    }
    for (int i = 0; i < from->trigons.count; ++i) karrayPush(to->trigons, from->trigons.items[i]);
}

// Absorbs g's nested groups (and theirs) into root.
void absorbNested(PolygonGroup *root, PolygonGroup *g)
{
    for (PolygonGroup *n = g->firstNested; n; n = n->nextNested) {
        appendGroupLists(root, n);
        n->absorbed = 1;
        absorbNested(root, n);
    }
}

} // namespace

int surfacesCross(PolygonGroup *g, PolygonGroup *h)
{
    const Mat3D *gm = &g->grid, *hm = &h->grid;
    if (!gm->cells || !hm->cells) return 0;
    for (int k = 0; k < 3; ++k)
        if (gm->max[k] < hm->min[k] || hm->max[k] < gm->min[k]) return 0;
    int result = 0;
    KArray<KnifeTrigon *> seen = {};
    for (int i = 0; i < g->trigons.count && !result; ++i) {
        KnifeTrigon *a = g->trigons.items[i];
        double bmin[3], bmax[3];
        trigonBox(a, bmin, bmax);
        int lo[3], hi[3];
        mat3DCellRange(hm, bmin, bmax, lo, hi);
        for (int z = lo[2]; z <= hi[2] && !result; ++z)
            for (int y = lo[1]; y <= hi[1] && !result; ++y)
                for (int x = lo[0]; x <= hi[0] && !result; ++x)
                    for (Mat3DEntry *e = hm->cells[z * hm->strideZ + y * hm->strideY + x]; e && !result; e = e->next) {
                        KnifeTrigon *b = e->trigon;
                        if (b->flag) continue;
                        b->flag = 1;
                        karrayPush(seen, b);
                        if (trianglesCross(a, b)) result = 1;
                    }
        for (int s = 0; s < seen.count; ++s) seen.items[s]->flag = 0;
        seen.count = 0;
    }
    karrayFree(seen);
    return result;
}

namespace {

// True when the group's triangles enclose a negative volume: a closed shell
// whose faces point inward (with its nested shells, which face the other
// way and enclose less).
bool facesInward(const PolygonGroup *g)
{
    if (!g->trigons.count) return false;
    const double *o = trigonPoint(g->trigons.items[0], 0)->pos;
    double volume = 0.0;
    for (int i = 0; i < g->trigons.count; ++i) {
        const KnifeTrigon *t = g->trigons.items[i];
        double a[3], b[3], c[3], bc[3];
        sub3(trigonPoint(t, 0)->pos, o, a);
        sub3(trigonPoint(t, 1)->pos, o, b);
        sub3(trigonPoint(t, 2)->pos, o, c);
        cross3(b, c, bc);
        volume += dot3(a, bc);
    }
    return volume < 0.0;
}

} // namespace

void classifySolidGroups(KnifeMeshData *fg)
{
    KArray<PolygonGroup *> closed = {};
    for (PolygonGroup *g = fg->groups; g; g = g->next) {
        g->container = g->firstNested = g->nextNested = nullptr;
        if (g->open) {
            destroyMat3D(&g->grid);
            g->solid = 0;
            continue;
        }
        makeTrisMat3D(g);
        g->solid = g->grid.cells ? solidFlagOf(g) : 0;
        karrayPush(closed, g);
    }
    // Nesting: each closed group in the closed group nearest round it whose
    // flag is the opposite of its own. Candidates are looked for among the
    // groups of that flag only (in list order).
    KArray<PolygonGroup *> byFlag[2] = {};
    for (int gi = 0; gi < closed.count; ++gi) karrayPush(byFlag[closed.items[gi]->solid ? 1 : 0], closed.items[gi]);
    for (int gi = 0; gi < closed.count; ++gi) {
        PolygonGroup *g = closed.items[gi];
        const KArray<PolygonGroup *> &candidates = byFlag[g->solid ? 0 : 1];
        if (!candidates.count) continue;
        if (!g->polys.count || !g->polys.items[0]->trigons) continue;
        double q[3];
        trigonCentroid(g->polys.items[0]->trigons, q);
        const int layer = groupLayer(g);
        PolygonGroup *best = nullptr;
        double bestGap = 0.0;
        for (int hi = 0; hi < candidates.count; ++hi) {
            PolygonGroup *h = candidates.items[hi];
            if (h == g || h->solid == g->solid || !h->grid.cells || groupLayer(h) != layer) continue;
            if (h->grid.min[0] > q[0] || h->grid.min[1] > q[1] || h->grid.min[2] > q[2]) continue;
            const double gap = insideGap(h, q);
            if (gap == 0.0) continue;
            if (best && gap > bestGap) continue;
            if (surfacesCross(g, h)) continue;
            best = h;
            bestGap = gap;
        }
        if (best) {
            g->container = best;
            g->nextNested = best->firstNested;
            best->firstNested = g;
        }
    }
    karrayFree(closed);
    karrayFree(byFlag[0]);
    karrayFree(byFlag[1]);
    for (PolygonGroup *g = fg->groups; g; g = g->next)
        if (!g->container) absorbNested(g, g);
    // Free the absorbed groups; the rest are relinked in reverse order.
    PolygonGroup *kept = nullptr;
    for (PolygonGroup *g = fg->groups; g;) {
        PolygonGroup *next = g->next;
        if (g->absorbed) {
            freeGroup(g);
        } else {
            g->next = kept;
            kept = g;
            g->inward = !g->open && facesInward(g);
        }
        g = next;
    }
    fg->groups = kept;
}

} // namespace knife_tool
