// Smoothing-brush engine: one relaxation of the moving points (normal step,
// border loops, Relax Polygons) and the write-back to the host.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/smoothing/smoothbrush.h"
#include "core/smoothing/smoothbrush_index.h"
#include "core/geom/vec3.h"

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;

// out += a * s
void addScaled3(double out[3], const double a[3], double s)
{
    out[0] += a[0] * s;
    out[1] += a[1] * s;
    out[2] += a[2] * s;
}

bool isFinite3(const double a[3]) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// ---------------------------------------------------------------------------
// Border loops.
// ---------------------------------------------------------------------------

constexpr unsigned char kEntryFramed = 0x1;

// Neighbour index of entry i at offset step (wrapping in a closed loop);
// -1 when it does not exist.
int loopIndex(const SmbEdgeLoop *loop, int i, int step)
{
    int n = loop->numEntries, j = i + step;
    if (loop->closed) return ((j % n) + n) % n;
    return (j >= 0 && j < n) ? j : -1;
}

// Frame of entry i taken from framed neighbour j: the side axis made
// perpendicular to i's direction, the normal axis turned with it.
bool frameFromNeighbour(const SmbLoopEntry *ei, const SmbLoopEntry *ej, double side[3], double normal[3])
{
    if (!getRolledVerticalVec(ei->dir, ej->sideAxis, side)) return false;
    double axis[3], angle;
    if (getRotateAngleAndAxis(ej->sideAxis, side, axis, &angle)) {
        copy3(ej->normalAxis, normal);
    } else {
        double q[4], qc[4];
        getQuaternion(q, qc, axis, angle);
        transformQuaternion(q, qc, ej->normalAxis, normal);
    }
    return true;
}

// Stores d as the border-loop displacement of point p in this build.
void setLoopDisp(MeshData_Smb *md, const SmbPoint *p, const double d[3])
{
    SmbPointStep *ps = stepOf_Smb(md, p);
    copy3(d, ps->loopDisp);
    ps->loopStamp = md->buildStamp;
}

// Computes every entry's displacement along its loop (bending, twist and
// spacing) and stores it as the point's border-loop displacement.
void relaxLoop(MeshData_Smb *md, SmbEdgeLoop *loop)
{
    const int n = loop->numEntries;
    SmbLoopEntry *E = loop->entries;
    for (int i = 0; i < n; i++) {
        copy3(E[i].point->pos, E[i].pos);
        E[i].flags = 0;
        E[i].propagation = 0;
        std::memset(E[i].acc, 0, sizeof(E[i].acc));
        std::memset(E[i].normalAxis, 0, sizeof(E[i].normalAxis));
        std::memset(E[i].sideAxis, 0, sizeof(E[i].sideAxis));
    }
    for (int i = 0; i < n; i++) {
        int j = loopIndex(loop, i, 1);
        if (j < 0) {
            std::memset(E[i].dir, 0, sizeof(E[i].dir));
            E[i].len = 0.0;
        } else {
            E[i].len = vect3D(E[i].pos, E[j].pos, E[i].dir);
        }
    }
    int first = 0;
    while (first < n && E[first].len == 0.0) first++;
    if (first == n) {
        const double zero[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n; i++) setLoopDisp(md, E[i].point, zero);
        return;
    }
    for (int i = 0; i < first; i++) copy3(E[first].dir, E[i].dir);
    for (int i = first + 1; i < n; i++)
        if (E[i].len == 0.0) copy3(E[i - 1].dir, E[i].dir);

    // Bending vectors (none at the ends of an open loop).
    for (int i = 0; i < n; i++) {
        int p = loopIndex(loop, i, -1), q = loopIndex(loop, i, 1);
        if (p < 0 || q < 0)
            std::memset(E[i].bend, 0, sizeof(E[i].bend));
        else
            cross3(E[i].dir, E[p].dir, E[i].bend);
    }

    // Frames from the bending of the entry and its neighbours.
    const double *lastNormal = nullptr;
    int framed = 0;
    for (int i = 0; i < n; i++) {
        double sum[3];
        copy3(E[i].bend, sum);
        int p = loopIndex(loop, i, -1), q = loopIndex(loop, i, 1);
        if (p >= 0) addScaled3(sum, E[p].bend, 1.0);
        if (q >= 0) addScaled3(sum, E[q].bend, 1.0);
        if (normalize3D(sum) == 0.0) continue;
        if (lastNormal && dot3(sum, lastNormal) < 0.0) addScaled3(sum, sum, -2.0);
        copy3(sum, E[i].normalAxis);
        lastNormal = E[i].normalAxis;
        double w[3], u[3];
        getLocalAxis(E[i].normalAxis, w, u);
        double t[2] = {dot3(E[i].dir, w), dot3(E[i].dir, u)};
        if (p >= 0) {
            t[0] += dot3(E[p].dir, w);
            t[1] += dot3(E[p].dir, u);
        }
        if (normalize2D(t) == 0.0) {
            if (p >= 0) copy3(E[p].dir, E[i].sideAxis);
        } else {
            for (int k = 0; k < 3; k++) E[i].sideAxis[k] = w[k] * t[1] - u[k] * t[0];
        }
        E[i].flags |= kEntryFramed;
        framed++;
    }
    if (framed == 0) {
        double w[3], u[3];
        getLocalAxis(E[0].dir, w, u);
        for (int i = 0; i < n; i++) {
            copy3(w, E[i].normalAxis);
            copy3(u, E[i].sideAxis);
            E[i].flags |= kEntryFramed;
        }
    }

    // Entries without a frame take one from framed neighbours, round by round.
    for (int round = 1;; round++) {
        int added = 0;
        for (int i = 0; i < n; i++) {
            if (E[i].flags & kEntryFramed) continue;
            int nb[2] = {loopIndex(loop, i, -1), loopIndex(loop, i, 1)};
            const SmbLoopEntry *src[2];
            int count = 0;
            for (int k = 0; k < 2; k++) {
                int j = nb[k];
                if (j < 0 || !(E[j].flags & kEntryFramed) || E[j].propagation == round) continue;
                if (count == 1 && src[0] == &E[j]) continue;
                src[count++] = &E[j];
            }
            if (count == 0) continue;
            double side[3], normal[3];
            if (count == 1) {
                if (!frameFromNeighbour(&E[i], src[0], side, normal)) continue;
            } else {
                double s0[3], n0[3], s1[3], n1[3];
                bool ok0 = frameFromNeighbour(&E[i], src[0], s0, n0);
                bool ok1 = frameFromNeighbour(&E[i], src[1], s1, n1);
                if (!ok0) std::memset(s0, 0, sizeof(s0)), std::memset(n0, 0, sizeof(n0));
                if (!ok1) std::memset(s1, 0, sizeof(s1)), std::memset(n1, 0, sizeof(n1));
                for (int k = 0; k < 3; k++) {
                    side[k] = s0[k] + s1[k];
                    normal[k] = n0[k] + n1[k];
                }
                if (normalize3D(side) == 0.0) continue;
                addScaled3(normal, side, -dot3(normal, side));
                if (normalize3D(normal) == 0.0) continue;
            }
            copy3(side, E[i].sideAxis);
            copy3(normal, E[i].normalAxis);
            E[i].propagation = round;
            added++;
        }
        if (added == 0) break;
        for (int i = 0; i < n; i++)
            if (E[i].propagation == round) E[i].flags |= kEntryFramed;
    }

    const bool open = !loop->closed;
    // Bending smoothing along the normal axes.
    for (int i = 0; i < n; i++) {
        if (open && (i == 0 || i == n - 1)) continue;
        double mean[3] = {0.0, 0.0, 0.0};
        int count = 0;
        const int steps[4] = {-2, -1, 1, 2};
        for (int s : steps) {
            int j = loopIndex(loop, i, s);
            if (j < 0) continue;
            addScaled3(mean, E[j].pos, 1.0);
            count++;
        }
        double delta[3];
        for (int k = 0; k < 3; k++) delta[k] = mean[k] / count - E[i].pos[k];
        addScaled3(E[i].acc, E[i].normalAxis, kLoopBendFactor_Smb * dot3(delta, E[i].normalAxis));
    }
    // Twist smoothing along the side axes.
    for (int i = 0; i < n; i++) {
        int p = loopIndex(loop, i, -1);
        E[i].tau1 = p >= 0 ? -dot3(E[p].dir, E[i].sideAxis) * E[p].len : 0.0;
        E[i].tau2 = dot3(E[i].dir, E[i].sideAxis) * E[i].len;
    }
    for (int i = 0; i < n; i++) {
        int p = loopIndex(loop, i, -1), q = loopIndex(loop, i, 1);
        if (p < 0 || q < 0) continue;
        double t = E[i].tau1 - E[p].tau2 + E[i].tau2 - E[q].tau1;
        addScaled3(E[i].acc, E[i].sideAxis, kLoopTwistFactor_Smb * t);
    }
    // Spacing along the loop.
    for (int i = 0; i < n; i++) {
        int p = loopIndex(loop, i, -1), q = loopIndex(loop, i, 1);
        if (p < 0 || q < 0) continue;
        double m[3];
        for (int k = 0; k < 3; k++) m[k] = (E[p].pos[k] + E[q].pos[k]) * 0.5 - E[i].pos[k];
        addScaled3(m, E[i].sideAxis, -dot3(m, E[i].sideAxis));
        addScaled3(m, E[i].normalAxis, -dot3(m, E[i].normalAxis));
        addScaled3(E[i].acc, m, kLoopSpacingFactor_Smb);
    }
    for (int i = 0; i < n; i++) setLoopDisp(md, E[i].point, E[i].acc);
}

// ---------------------------------------------------------------------------
// Relax Polygons.
// ---------------------------------------------------------------------------

struct RingSlot {
    SmbPoint *point;
    double c[2];   // tangent-plane coordinates relative to the moving point
    double key;    // angular order around the moving point
    double bis[2]; // unit bisector of the ring angle at this member
    int zero;      // at the moving point's own position
};

constexpr int kRingInline = 32;

// Tangential target of moving point x in its tangent plane (w, u), added to
// its new position. Returns without a move when the ring is degenerate.
void relaxInTangentPlane(MeshData_Smb *md, SmbPoint *x, double newPos[3], const double w[3], const double u[3])
{
    const SmbLinks links = linksOf_Smb(md, x);
    const int m = links.count;
    RingSlot inlineRing[kRingInline];
    RingSlot *ring = m <= kRingInline ? inlineRing : (RingSlot *)std::malloc(sizeof(RingSlot) * m);
    if (!ring) return;
    int zeros = 0, zeroIndex = -1;
    for (int j = 0; j < m; j++) {
        SmbPoint *p = links.at[j].point;
        double d[3] = {p->pos[0] - x->pos[0], p->pos[1] - x->pos[1], p->pos[2] - x->pos[2]};
        RingSlot slot;
        slot.point = p;
        slot.c[0] = dot3(d, w);
        slot.c[1] = dot3(d, u);
        double cu[2];
        slot.zero = normalize2D2(slot.c, cu) == 0.0;
        slot.key = cu[1] >= 0.0 ? 1.0 - cu[0] : cu[0] + 3.0;
        // Ascending keys; an equal key goes after the earlier ones.
        int at = j;
        while (at > 0 && ring[at - 1].key > slot.key) {
            ring[at] = ring[at - 1];
            at--;
        }
        ring[at] = slot;
        if (slot.zero) zeros++;
    }
    int start = 0;
    bool ok = zeros <= 1;
    if (ok && zeros == 1) {
        for (int j = 0; j < m; j++)
            if (ring[j].zero) zeroIndex = j;
        SmbPoint *K = ring[zeroIndex].point, *before = nullptr;
        SmbTrigon *const *facets = facetsOf_Smb(md, x);
        const unsigned char *corners = facetCornersOf_Smb(md, x);
        for (int i = 0; i < x->numFacets && !before; i++) {
            const SmbTrigon *f = facets[i];
            int c = corners[i], n = f->numCorners;
            if (f->corners[(c + 1) % n] == K) before = f->corners[(c + n - 1) % n];
        }
        ok = before != nullptr;
        if (ok) {
            RingSlot k = ring[zeroIndex];
            for (int j = zeroIndex; j < m - 1; j++) ring[j] = ring[j + 1];
            int at = -1;
            for (int j = 0; j < m - 1 && at < 0; j++)
                if (ring[j].point == before) at = j;
            if (at < 0) {
                ok = false;
            } else {
                for (int j = m - 1; j > at; j--) ring[j] = ring[j - 1];
                ring[at] = k;
                start = at;
            }
        }
    }
    if (ok) {
        for (int j = 0; j < m; j++) {
            const RingSlot &prev = ring[(j + m - 1) % m], &next = ring[(j + 1) % m];
            double a[2], b[2], s[2];
            vect2D(ring[j].c, prev.c, a);
            vect2D(ring[j].c, next.c, b);
            s[0] = a[0] + b[0];
            s[1] = a[1] + b[1];
            if (normalize2D2(s, ring[j].bis) == 0.0) {
                ring[j].bis[0] = -b[1];
                ring[j].bis[1] = b[0];
            } else if (b[0] * a[1] - b[1] * a[0] < 0.0) {
                ring[j].bis[0] = -ring[j].bis[0];
                ring[j].bis[1] = -ring[j].bis[1];
            }
        }
        double T[2] = {0.0, 0.0};
        for (int r = 0; r < kRelaxTargetRounds_Smb; r++) {
            double sum[2] = {0.0, 0.0};
            for (int k = 0; k < m; k++) {
                const RingSlot &p = ring[(start + k) % m];
                double dx = T[0] - p.c[0], dy = T[1] - p.c[1];
                double len = std::sqrt(dx * dx + dy * dy);
                sum[0] += p.c[0] + len * p.bis[0];
                sum[1] += p.c[1] + len * p.bis[1];
            }
            T[0] = sum[0] / m;
            T[1] = sum[1] / m;
        }
        double s = kRelaxFactor_Smb * x->weight;
        for (int k = 0; k < 3; k++) newPos[k] += s * (w[k] * T[0] + u[k] * T[1]);
    }
    if (ring != inlineRing) std::free(ring);
}

// Term of the edge made from p1 to p2 at p1 (atStart) or at p2:
// (n1 + n2) . (p2 - p1) / 4, and at p2 the same with p2 - p1 negated.
double edgeTerm(const MeshData_Smb *md, const SmbPoint *p1, const SmbPoint *p2, bool atStart)
{
    const double *n1 = stepOf_Smb(md, p1)->normal, *n2 = stepOf_Smb(md, p2)->normal;
    double n[3], d[3];
    for (int k = 0; k < 3; k++) {
        n[k] = n1[k] + n2[k];
        d[k] = p2->pos[k] - p1->pos[k];
    }
    if (atStart) return dot3(n, d) / 4.0;
    const double r[3] = {-d[0], -d[1], -d[2]};
    return dot3(n, r) / 4.0;
}

} // namespace

void runSmoothingMesh2_Smb(MeshData_Smb *md)
{
    // Normal step: the mean of x's edge terms, each how far the other end
    // lies above or below the edge's mean plane.
    for (int i = 0; i < md->numMoving; i++) {
        SmbPoint *x = md->movingList[i];
        SmbPointStep *xs = stepOf_Smb(md, x);
        const SmbLinks links = linksOf_Smb(md, x);
        double sum = 0.0;
        for (int j = 0; j < links.count; j++) {
            const SmbLink &l = links.at[j];
            sum += edgeTerm(md, l.outgoing ? x : l.point, l.outgoing ? l.point : x, l.outgoing);
        }
        double k = sum / links.count * x->weight;
        for (int c = 0; c < 3; c++) xs->newPos[c] = x->pos[c] + k * xs->normal[c];
        if (!x->moved) {
            x->moved = 1;
            md->movedList[md->numMovedList++] = x;
        }
    }
    if (md->relaxPolygons) {
        for (int i = 0; i < md->numActiveLoops; i++) {
            SmbEdgeLoop *loop = &md->loops[md->activeLoopList[i]];
            if (loop->numEntries > 2) relaxLoop(md, loop);
        }
        for (int i = 0; i < md->numMoving; i++) {
            SmbPoint *x = md->movingList[i];
            SmbPointStep *xs = stepOf_Smb(md, x);
            double w[3], u[3];
            getLocalAxis(xs->normal, w, u);
            if (stepOf_Smb(md, x)->border) {
                const double zero[3] = {0.0, 0.0, 0.0};
                const double *D = xs->loopStamp == md->buildStamp ? xs->loopDisp : zero;
                double dn = dot3(D, xs->normal);
                double s = kRelaxFactor_Smb * x->weight;
                for (int k = 0; k < 3; k++) xs->newPos[k] += s * (D[k] - xs->normal[k] * dn);
            } else {
                relaxInTangentPlane(md, x, xs->newPos, w, u);
            }
        }
    }
    // A position that is not finite is never used: the point stays put.
    for (int i = 0; i < md->numMoving; i++) {
        SmbPoint *x = md->movingList[i];
        double *newPos = stepOf_Smb(md, x)->newPos;
        if (!isFinite3(newPos)) copy3(x->pos, newPos);
        copy3(newPos, x->pos);
        noteMovedPoint_Smb(md, x);
    }
}

void setPointPosition_Smb(MeshData_Smb *md, SmbPoint *p, const double pos[3])
{
    if (!isFinite3(pos)) return;
    copy3(pos, p->pos);
    copy3(pos, stepOf_Smb(md, p)->newPos);
    if (!p->moved) {
        p->moved = 1;
        md->movedList[md->numMovedList++] = p;
    }
    noteMovedPoint_Smb(md, p);
}

void moveAllPoints_Smb(MeshData_Smb *md)
{
    VhMeshEditOp *op = md->edit;
    if (!md->built || !op) return;
    // The selected list holds the points in record order, so the moved
    // points sorted by record are visited in selected-list order. Only the
    // points moved first since the last write-back are sorted, then merged
    // with the rest in linear time.
    if (md->numMovedSorted < md->numMovedList) {
        SmbPoint **list = md->movedList, **mid = list + md->numMovedSorted, **end = list + md->numMovedList;
        std::sort(mid, end);
        std::inplace_merge(list, mid, end);
        md->numMovedSorted = md->numMovedList;
    }
    bool haveLayer = false;
    int layer = 0;
    for (int i = 0; i < md->numMovedList; i++) {
        SmbPoint *p = md->movedList[i];
        const double *newPos = stepOf_Smb(md, p)->newPos;
        if (!isFinite3(newPos)) continue;
        if (!haveLayer || p->layer != layer) {
            layer = p->layer;
            haveLayer = true;
            op->setLayer(op->state, layer);
        }
        op->pointMove(op->state, p->id, newPos);
    }
}
