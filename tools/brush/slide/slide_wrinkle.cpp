// VRK Slide's refinements of a move: Smooth Sliding lifts a slid point from
// the flat polygon it ends in onto a smooth surface that follows the vertex
// normals; Make Wrinkles relaxes the brushed region toward the shape its
// polygons had at the start and turns compression into a crest-and-trough
// wrinkle along the surface normal.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geom/geometry.h"
#include "core/geom/interpolation.h"
#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "tools/brush/slide/slide.h"
#include "core/geom/portable_math.h"

namespace slide_tool {

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;
using vec::sub3;

// A NaN fails both tests and comes back unchanged; every finite value ends in [0, 1].
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The displacement that turns P about F, from the direction F -> P into
// the tangent plane of the normal nF (not necessarily unit), by the angle
// between them times `factor`. Zero when a step degenerates.
void turnIntoTangent(const double P[3], const double F[3], const double nF[3], double factor, double out[3])
{
    // Zeroed first, so each early return below leaves a zero displacement.
    out[0] = out[1] = out[2] = 0.0;
    double d[3];
    sub3(P, F, d);
    // P at F has no direction to turn, so the result stays zero.
    if (normalize3D(d) == 0.0) return;
    double nd = dot3(nF, d);
    // d minus nd times nF: the direction P would take if turned fully toward the tangent plane;
    // when d is already along nF this is zero and the next check returns.
    double t[3] = {d[0] - nF[0] * nd, d[1] - nF[1] * nd, d[2] - nF[2] * nd};
    if (normalize3D(t) == 0.0) return;
    double axis[3], angle;
    // A nonzero return leaves the zero displacement.
    if (getRotateAngleAndAxis(d, t, axis, &angle)) return;
    double q[4], qc[4], rel[3], turned[3];
    // Only a share of the angle is used: factor 1 lands P on the plane, 0.5 turns it halfway, and
    // a factor above 1 turns it past the plane.
    getQuaternion(q, qc, axis, angle * factor);
    sub3(P, F, rel);
    transformQuaternion(q, qc, rel, turned);
    // P - F is turned about an axis through F, and the result is given as a displacement from P,
    // not a position.
    for (int k = 0; k < 3; k++) out[k] = F[k] + turned[k] - P[k];
}

// Blends the side and corner terms of a triangle or quad into P.
struct InfluenceSum {
    double sum[3] = {0.0, 0.0, 0.0};
    // The total starts at kInfluenceFloor rather than zero, so the division by it still has that
    // floor when every weight is zero.
    double total = kInfluenceFloor;
    void add(double weight, const double d[3])
    {
        for (int k = 0; k < 3; k++) sum[k] += weight * d[k];
        total += weight;
    }
};

void sideTerm(const SlidePolygon *f, int i, double s, double weight, double factor, const double P[3],
              InfluenceSum *acc)
{
    // Side i runs from corner i to corner i + 1; a side whose flag is zero adds neither
    // displacement nor weight.
    if (!f->sides[i]) return;
    const SlidePoint *a = f->corners[i], *b = f->corners[(i + 1) % f->numCorners];
    double F[3], nF[3], d[3];
    for (int k = 0; k < 3; k++) {
        // F and nF move from corner a to corner b as s goes 0 to 1. The normal is blended without
        // normalising, which turnIntoTangent allows for.
        F[k] = a->start[k] + s * (b->start[k] - a->start[k]);
        nF[k] = a->normal[k] + s * (b->normal[k] - a->normal[k]);
    }
    turnIntoTangent(P, F, nF, factor, d);
    acc->add(weight, d);
}

void cornerTerm(const SlidePolygon *f, int i, double weight, const double P[3], InfluenceSum *acc)
{
    // Zero corner weights are skipped; the weights are never negative, so a skipped term would
    // have added nothing.
    if (weight == 0.0) return;
    double d[3];
    turnIntoTangent(P, f->corners[i]->start, f->corners[i]->normal, 1.0, d);
    acc->add(weight, d);
}

// P relative to corner 0's start position, in the polygon's U, V frame; corner2d is read in this
// same frame.
void localPosition(const SlidePolygon *f, const double P[3], double out[2])
{
    double d[3];
    sub3(P, f->corners[0]->start, d);
    out[0] = dot3(d, f->U);
    out[1] = dot3(d, f->V);
}

double sideParameter(double num, double divisor)
{
    // Example: num 0.3 over divisor 0.6 clamps to 0.5 and gives 0.5. A divisor at or below
    // kSideParameterFloor gives 0.
    return divisor > kSideParameterFloor ? 1.0 - clamp01(num / divisor) : 0.0;
}

} // namespace

double getInfluenceOnTri(const SlidePolygon *f, double P[3], double surfNormal[3])
{
    double q[2], k[3];
    localPosition(f, P, q);
    getTriangleInterpolation(f->corner2d[0], f->corner2d[1], f->corner2d[2], q, k);
    for (int i = 0; i < 3; i++) k[i] = clamp01(k[i]);
    const double *N0 = f->corners[0]->normal, *N1 = f->corners[1]->normal, *N2 = f->corners[2]->normal;
    for (int c = 0; c < 3; c++) surfNormal[c] = k[0] * N0[c] + k[1] * N1[c] + k[2] * N2[c];
    normalize3D(surfNormal);
    // Side i takes its parameter from k[i] and the next corner's k. Example: k[0] = 0.8, k[1] =
    // 0.5 gives (1 - 0.5) / 0.8 = 0.625, so s[0] = 0.375.
    const double s[3] = {sideParameter(1.0 - k[1], k[0]), sideParameter(1.0 - k[2], k[1]),
                         sideParameter(1.0 - k[0], k[2])};
    InfluenceSum acc;
    for (int i = 0; i < 3; i++) {
        // The base is 1 at mid-side (s = 0.5) and 0 at either corner, so the turn is strongest
        // midway along the side.
        double bulge = 1.0 + kBulgeFactor * portablePow(1.0 - 2.0 * std::fabs(s[i] - 0.5), kBulgePower);
        sideTerm(f, i, s[i], portablePow(k[i], kInfluencePower), bulge, P, &acc);
    }
    const double corner[3] = {portablePow(1.0 - k[1], kInfluencePower), portablePow(1.0 - k[2], kInfluencePower),
                              portablePow(1.0 - k[0], kInfluencePower)};
    for (int i = 0; i < 3; i++) cornerTerm(f, i, corner[i], P, &acc);
    // P moves by the weighted mean of all terms; the total is returned for the caller to weigh
    // this polygon's pull.
    for (int c = 0; c < 3; c++) P[c] += acc.sum[c] / acc.total;
    return acc.total;
}

double getInfluenceOnQuad(const SlidePolygon *f, double P[3], double surfNormal[3])
{
    double q[2], ab[2];
    localPosition(f, P, q);
    const double(*c2)[2] = f->corner2d;
    // corner2d is passed in the order 0, 3, 2, 1. When the direct solve fails, the outline variant
    // supplies a and b instead.
    if (!getQuadInterpolation(c2[0], c2[3], c2[2], c2[1], q, ab))
        getQuadInterpolationOutline(c2[0], c2[3], c2[2], c2[1], q, ab);
    const double a = clamp01(ab[0]), b = clamp01(ab[1]);
    const double *N0 = f->corners[0]->normal, *N1 = f->corners[1]->normal, *N2 = f->corners[2]->normal,
                 *N3 = f->corners[3]->normal;
    // a runs from corner 0 toward corner 1 (and 3 toward 2), b from side 0-1 toward side 3-2; the
    // normal is blended bilinearly in that grid.
    for (int c = 0; c < 3; c++) {
        double lo = N0[c] + (N1[c] - N0[c]) * a, hi = N3[c] + (N2[c] - N3[c]) * a;
        surfNormal[c] = lo + (hi - lo) * b;
    }
    normalize3D(surfNormal);
    // Each side's parameter runs from its first corner to its second: side 2 goes 2 to 3, so it
    // uses 1 - a.
    const double s[4] = {a, b, 1.0 - a, 1.0 - b};
    const double side[4] = {portablePow(1.0 - b, kInfluencePower), portablePow(a, kInfluencePower),
                            portablePow(b, kInfluencePower), portablePow(1.0 - a, kInfluencePower)};
    const double corner[4] = {portablePow((1.0 - a) * (1.0 - b), kInfluencePower),
                              portablePow(a * (1.0 - b), kInfluencePower), portablePow(a * b, kInfluencePower),
                              portablePow((1.0 - a) * b, kInfluencePower)};
    InfluenceSum acc;
    // Unlike the triangle, quad sides turn by the whole angle (factor 1).
    for (int i = 0; i < 4; i++) sideTerm(f, i, s[i], side[i], 1.0, P, &acc);
    for (int i = 0; i < 4; i++) cornerTerm(f, i, corner[i], P, &acc);
    for (int c = 0; c < 3; c++) P[c] += acc.sum[c] / acc.total;
    return acc.total;
}

double calcCurveOfWrinkle2D(double start, double peak, double c)
{
    // Zero before start and past 1; the divisions below need start < peak < 1 to stay finite.
    if (c < start || c > 1.0) return 0.0;
    // From start to peak a crest rises 0 to 1 and falls back to 0 at peak. Example: start 0.2,
    // peak 0.6, c 0.3 gives e = 0.5 and 0.5.
    if (c < peak) {
        double e = 2.0 * (c - start) / (peak - start);
        if (e < 1.0) return (3.0 - 2.0 * e) * e * e;
        return std::sqrt(1.0 - (e - 1.0) * (e - 1.0));
    }
    // From peak to 1 the same shape is mirrored below zero: a trough reaching -1 halfway and back
    // to 0 at 1.
    double e = 2.0 * (c - peak) / (1.0 - peak);
    if (e < 1.0) return -std::sqrt(1.0 - (1.0 - e) * (1.0 - e));
    return -(3.0 - 2.0 * (2.0 - e)) * (2.0 - e) * (2.0 - e);
}

namespace {

// Normal, centroid and frame (e1, e2, m) of a polygon at the positions `at`.
void polygonFrame(const SlidePolygon *f, double *const at[4], double centroid[3], double e1[3], double e2[3],
                  double m[3])
{
    const int n = f->numCorners;
    double a[3], b[3], nrm[3];
    sub3(at[1], at[0], a);
    sub3(at[2], at[0], b);
    // Quads add the normal of the second triangle (2, 3, 0); only the direction is kept.
    cross3(a, b, nrm);
    if (n == 4) {
        double c[3], d[3], t[3];
        sub3(at[3], at[2], c);
        sub3(at[0], at[2], d);
        cross3(c, d, t);
        for (int k = 0; k < 3; k++) nrm[k] += t[k];
    }
    normalize3D(nrm);
    for (int k = 0; k < 3; k++) {
        double sum = 0.0;
        for (int i = 0; i < n; i++) sum += at[i][k];
        centroid[k] = sum / n;
        m[k] = -nrm[k];
    }
    double o[3];
    sub3(at[0], centroid, o);
    // e1 is perpendicular to the centroid-to-corner-0 offset, so corner 0 always projects onto the
    // e2 axis and the frame turns with the polygon.
    cross3(o, m, e1);
    normalize3D(e1);
    cross3(m, e1, e2);
}

void restFrame(SlidePolygon *f)
{
    // Built once from start positions and cached; restReady has to be cleared elsewhere for a new
    // rest shape.
    if (f->restReady) return;
    double *at[4];
    for (int i = 0; i < f->numCorners; i++) at[i] = f->corners[i]->start;
    polygonFrame(f, at, f->restCentroid, f->restE1, f->restE2, f->restM);
    f->restReady = 1;
}

double signedAngle2D(const double u[2], const double v[2])
{
    double d = u[0] * v[0] + u[1] * v[1];
    // The clamp keeps rounding just past plus or minus 1 from giving acos a NaN; u and v are
    // expected to be unit.
    double angle = portableAcos(d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d));
    return u[0] * v[1] - u[1] * v[0] < 0.0 ? -angle : angle;
}

struct Relaxation {
    SlideMesh *m;
    // Points and polygons whose relaxStamp equals this belong to the current move's relaxation;
    // the two queues are linked through relaxNext, newest first.
    unsigned stamp;
    SlidePolygon *polygons; // queue head
    SlidePoint *points;     // queue head
    int numJoined;          // polygons that joined in the current sweep (in m->relaxPolygons)
};

// A point's relaxation fields the first time this move's relaxation sees
// it: working position = current; unselected points count as queued (they
// never move).
void enterRelaxation(Relaxation &r, SlidePoint *p)
{
    if (p->relaxStamp == r.stamp) return;
    p->relaxStamp = r.stamp;
    copy3(p->pos, p->work);
    p->relaxQueued = p->selected ? 0 : 1;
}

void queuePoint(Relaxation &r, SlidePoint *p, int level)
{
    enterRelaxation(r, p);
    // A point is queued once per move, and its ring keeps the level from its first queueing.
    if (p->relaxQueued) return;
    p->relaxQueued = 1;
    p->ring = level;
    p->relaxNext = r.points;
    r.points = p;
}

bool joinPolygon(Relaxation &r, SlidePolygon *f)
{
    // False when the polygon already joined in this move, so callers add it once.
    if (f->relaxStamp == r.stamp) return false;
    f->relaxStamp = r.stamp;
    restFrame(f);
    for (int i = 0; i < f->numCorners; i++) enterRelaxation(r, f->corners[i]);
    f->relaxNext = r.polygons;
    r.polygons = f;
    return true;
}

bool noteJoined(Relaxation &r, SlidePolygon *f)
{
    SlideMesh *m = r.m;
    if (r.numJoined >= m->capRelaxPolygons) {
        // The array doubles from 64 on demand; on a failed realloc the old array stays and the
        // polygon is not recorded.
        int cap = m->capRelaxPolygons ? 2 * m->capRelaxPolygons : 64;
        SlidePolygon **grown = (SlidePolygon **)std::realloc(m->relaxPolygons, sizeof(SlidePolygon *) * cap);
        if (!grown) return false;
        m->relaxPolygons = grown;
        m->capRelaxPolygons = cap;
    }
    m->relaxPolygons[r.numJoined++] = f;
    return true;
}

// One polygon of a sweep: wrinkle sums, then each corner's pull toward the
// polygon's rest shape turned and placed on its current frame.
void relaxPolygon(SlidePolygon *f)
{
    const int n = f->numCorners;
    double *at[4];
    for (int i = 0; i < n; i++) at[i] = f->corners[i]->work;
    double c[3], e1[3], e2[3], mm[3];
    polygonFrame(f, at, c, e1, e2, mm);
    double rest[4][2], z[4], rho[4];
    double theta = 0.0;
    for (int i = 0; i < n; i++) {
        SlidePoint *p = f->corners[i];
        double o[3], o2[3];
        sub3(p->start, f->restCentroid, o);
        rest[i][0] = dot3(o, f->restE1);
        rest[i][1] = dot3(o, f->restE2);
        z[i] = dot3(o, f->restM);
        rho[i] = std::sqrt(rest[i][0] * rest[i][0] + rest[i][1] * rest[i][1]);
        // Also stored on the point, so its rest distance from the centroid plus the pad can be
        // read after this.
        p->restRadius = rho[i] + kRestRadiusPad;
        sub3(p->work, c, o2);
        double cur[2] = {dot3(o2, e1), dot3(o2, e2)};
        double rho2 = std::sqrt(cur[0] * cur[0] + cur[1] * cur[1]);
        // wrinkle[0] / wrinkle[1] becomes the corner-angle-weighted mean shrink toward the
        // centroid; positive means compressed.
        p->wrinkle[0] += (rho[i] - rho2) * f->angles[i];
        p->wrinkle[1] += f->angles[i];
        // Corner 0 is skipped because it lies on the e2 axis in both frames, so its angle is zero;
        // dividing by n still counts it.
        if (i > 0) {
            double u[2], v[2];
            normalize2D2(rest[i], u);
            normalize2D2(cur, v);
            theta += signedAngle2D(u, v);
        }
    }
    theta /= n;
    const double ct = portableCos(theta), st = portableSin(theta);
    for (int i = 0; i < n; i++) {
        SlidePoint *p = f->corners[i];
        double x = rest[i][0] * ct - rest[i][1] * st, y = rest[i][0] * st + rest[i][1] * ct;
        // Corners near the centroid pull harder; the pad keeps a corner at the centroid from
        // dividing by zero.
        double w = 1.0 / (rho[i] + kRestRadiusPad);
        for (int k = 0; k < 3; k++) {
            double target = c[k] + x * e1[k] + y * e2[k] + z[i] * mm[k];
            // Each polygon adds its weighted pull; the mean is taken per point after every polygon
            // of the sweep.
            p->relaxSum[k] += w * (target - p->work[k]);
        }
        p->relaxWeight += w;
    }
}

} // namespace

void relaxMeshDistortion3D(SlideMesh *m, const SlideMoveParams &params)
{
    Relaxation r{m, m->moveStamp, nullptr, nullptr, 0};
    // First-queued points get level largestRing + 1, and each sweep gives newly reached points one
    // level less.
    int E = m->largestRing + 1;
    const double step = params.stiffness * kRelaxStepShare;

    // The polygons of the active points join in polygon-list order, each at
    // the front of the queue, with their corners.
    for (SlidePoint *p = m->activeHead; p; p = p->nextActive)
        for (int i = 0; i < p->numPolygons; i++) {
            SlidePolygon *f = p->polygons[i];
            if (f->relaxStamp == r.stamp) continue;
            f->relaxStamp = r.stamp;
            // First pass: stamp marks drop duplicates; if the list cannot grow, the relaxation
            // stops before anything moves.
            if (!noteJoined(r, f)) return;
        }
    std::sort(m->relaxPolygons, m->relaxPolygons + r.numJoined, polygonBefore);
    for (int i = 0; i < r.numJoined; i++) {
        SlidePolygon *f = m->relaxPolygons[i];
        // Stepping the stamp back lets joinPolygon accept the polygon it just deduplicated.
        f->relaxStamp = r.stamp - 1; // noted, not yet joined
        joinPolygon(r, f);
        for (int k = 0; k < f->numCorners; k++) queuePoint(r, f->corners[k], E);
    }

    // relaxPasses - 1 sweeps; with 1 or fewer, only the final copy below runs.
    for (int sweep = 0; sweep < params.relaxPasses - 1; sweep++) {
        int L = E > 0 ? E - 1 : 0;
        for (SlidePoint *p = r.points; p; p = p->relaxNext) {
            p->relaxSum[0] = p->relaxSum[1] = p->relaxSum[2] = 0.0;
            p->relaxWeight = 0.0;
            p->wrinkle[0] = p->wrinkle[1] = 0.0;
        }
        for (SlidePolygon *f = r.polygons; f; f = f->relaxNext) relaxPolygon(f);
        // From here relaxPolygons lists the polygons that join during this sweep.
        r.numJoined = 0;
        for (SlidePoint *p = r.points; p; p = p->relaxNext) {
            // Points queued at level 0 never move. Example: largestRing 2 gives levels 3, 2, 1, 0,
            // so the region grows at most three polygon rings.
            if (p->relaxWeight == 0.0 || p->ring == 0) continue;
            // Its polygons and its normal, as the point moves.
            expandPoint(m, p);
            if (E != 0)
                for (int i = 0; i < p->numPolygons; i++)
                    if (joinPolygon(r, p->polygons[i])) noteJoined(r, p->polygons[i]);
            // kActiveRelaxed keeps each point in m->relaxed at most once per flag lifetime.
            if (!(p->active & kActiveRelaxed)) {
                p->active |= kActiveRelaxed;
                touchPoint(m, p);
                if (m->numRelaxed >= m->capRelaxed) {
                    int cap = m->capRelaxed ? 2 * m->capRelaxed : 64;
                    SlidePoint **grown = (SlidePoint **)std::realloc(m->relaxed, sizeof(SlidePoint *) * cap);
                    if (grown) {
                        m->relaxed = grown;
                        m->capRelaxed = cap;
                    }
                }
                if (m->numRelaxed < m->capRelaxed) m->relaxed[m->numRelaxed++] = p;
            }
            double D[3];
            for (int k = 0; k < 3; k++) D[k] = p->relaxSum[k] / p->relaxWeight;
            // A wrinkle is added only where the polygons around the point are compressed.
            if (p->wrinkle[0] > 0.0 && p->wrinkle[1] > 0.0) {
                // The curve is read at the brush weight: a positive value pushes along the surface
                // normal, a negative one pulls against it.
                double amount = calcCurveOfWrinkle2D(params.wrinkleStart, params.wrinklePeak, p->weight) *
                                (p->wrinkle[0] / p->wrinkle[1]);
                double O[3] = {amount * p->surfNormal[0], amount * p->surfNormal[1], amount * p->surfNormal[2]};
                double u[3];
                copy3(D, u);
                double len = normalize3D(u);
                // O's part along D, capped at D's length, is taken off so both do not push that
                // way twice. Example: D (2,0,0), O (1,0,1) gives (2,0,1); D (0.5,0,0) gives
                // (1,0,1).
                double k = dot3(u, O);
                if (len < k) k = len;
                for (int c = 0; c < 3; c++) D[c] = D[c] + O[c] - k * u[c];
            }
            // Sums were all gathered before this loop, so moving points here does not change other
            // points' pulls this sweep.
            for (int k = 0; k < 3; k++) p->work[k] += D[k] * step;
        }
        for (int i = 0; i < r.numJoined; i++) {
            SlidePolygon *f = m->relaxPolygons[i];
            // Corners of newly joined polygons enter at level L and get their first pull next
            // sweep.
            for (int k = 0; k < f->numCorners; k++) queuePoint(r, f->corners[k], L);
        }
        E = L;
    }

    // The relaxed positions become the current ones; one that is not finite
    // is never kept.
    for (SlidePoint *p = r.points; p; p = p->relaxNext) {
        if (!p->selected) continue;
        // A point that went non-finite goes back to its start position, not to where it was before
        // this relaxation.
        if (std::isfinite(p->work[0]) && std::isfinite(p->work[1]) && std::isfinite(p->work[2]))
            copy3(p->work, p->pos);
        else
            copy3(p->start, p->pos);
    }
}

} // namespace slide_tool
