// Vector and plane geometry helpers (see geometry.h for the contracts).
#include "core/geom/geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/geom/vec3.h"
#include "core/geom/portable_math.h"

namespace {

using vec::cross2;
using vec::cross3;
using vec::dot2;
using vec::dot3;

inline double clampUnit(double c) { return c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c); }

// Parameter s of the second segment at the crossing, from the component of
// V2 with the larger magnitude.
inline double secondParameter(const double V1[2], const double V2[2], const double S1[2], const double S2[2], double t)
{
    if (std::fabs(V2[0]) > std::fabs(V2[1])) return (S1[0] + t * V1[0] - S2[0]) / V2[0];
    return (S1[1] + t * V1[1] - S2[1]) / V2[1];
}

// Plain orientation determinants whose magnitude exceeds this fraction of
// the sum of their two products' magnitudes have the sign of the exact one
// (the rounding of two differences, two products and one difference stays
// below 3.4e-16 of that sum); smaller ones are summed exactly.
constexpr double kOrientFilterBound = 1e-15;
// Dekker's splitter, 2^27 + 1: splits a double into two halves of 26 bits.
constexpr double kHalfSplitter = 134217729.0;

// a + b = sum + err exactly (Knuth's two-sum).
inline void twoSum(double a, double b, double *sum, double *err)
{
    *sum = a + b;
    const double bv = *sum - a;
    const double av = *sum - bv;
    *err = (a - av) + (b - bv);
}

// a * b = product + err exactly (Dekker's two-product).
inline void twoProduct(double a, double b, double *product, double *err)
{
    *product = a * b;
    const double ca = kHalfSplitter * a, cb = kHalfSplitter * b;
    const double aHi = ca - (ca - a), aLo = a - aHi;
    const double bHi = cb - (cb - b), bLo = b - bHi;
    *err = aLo * bLo - (((*product - aHi * bHi) - aLo * bHi) - aHi * bLo);
}

// Sign of the exact sum of n terms (n <= 12): each term is added to a list
// of non-overlapping parts kept in increasing magnitude, whose largest part
// has the sign of the sum.
int exactSumSign(const double *terms, int n)
{
    double parts[12];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        double carry = terms[i];
        int kept = 0;
        for (int j = 0; j < count; ++j) {
            double sum, err;
            twoSum(carry, parts[j], &sum, &err);
            carry = sum;
            if (err != 0.0) parts[kept++] = err;
        }
        if (carry != 0.0) parts[kept++] = carry;
        count = kept;
    }
    if (count == 0) return 0;
    return parts[count - 1] > 0.0 ? 1 : -1;
}

// The first segment is the single point S1: it crosses when it lies on the
// second segment.
int pointOnSegment2D(const double V2[2], const double S1[2], const double S2[2], double *t, double *s)
{
    const double d[2] = {S1[0] - S2[0], S1[1] - S2[1]};
    double w[2];
    const double len = normalize2D2(V2, w);
    if (len == 0.0) {
        if (std::sqrt(dot2(d, d)) >= kGeomZero) return 0;
        *t = 0.0;
        *s = 0.0;
        return 1;
    }
    if (std::fabs(cross2(d, w)) > kGeomZero) return 0;
    const double along = dot2(d, w) / len;
    if (along < 0.0 || along > 1.0) return 0;
    *t = 0.0;
    *s = along;
    return 1;
}

// Quicksort of a[first..last] on key(a[i]): middle pivot, Hoare partition.
// The two parts left by a partition are disjoint, so sorting the smaller one
// by recursion and the larger one by the loop gives the same result as
// recursing on both, with a depth of at most log2 of the range length.
template <class T, class Key>
void quickSortRange(T *a, int first, int last, Key key)
{
    while (first < last) {
        const double pivot = key(a[first + (last - first) / 2]);
        int i = first;
        int j = last;
        while (i <= j) {
            while (key(a[i]) < pivot) ++i;
            while (key(a[j]) > pivot) --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            quickSortRange(a, first, j, key);
            first = i;
        } else {
            quickSortRange(a, i, last, key);
            last = j;
        }
    }
}

// Start-corner search over any corner access get(i) -> const double[3].
template <class Get>
int searchStartCorner(Get get, int n, const double *normal)
{
    if (n < 3) return 0;
    int best = 0;
    double bestScore = kStartCornerNoScore;
    for (int i = 0; i < n; ++i) {
        const int prev = (i + n - 1) % n;
        const int next = (i + 1) % n;
        double in[3], out[3];
        if (vect3D(get(prev), get(i), in) == 0.0 || vect3D(get(i), get(next), out) == 0.0) continue;
        if (normal) {
            double turn[3];
            if (norm3D(in, out, turn) || dot3(turn, normal) <= 0.0) continue;
        }
        const double score = std::fabs(dot3(in, out));
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (normal) return best;

    // Is the winner convex? Look at the polygon in the winner's own plane,
    // oriented so that the winner turns positively.
    const int r = best;
    double b[3], a[3], N[3], Y[3];
    vect3D(get(r), get((r + 1) % n), b);
    vect3D(get(r), get((r + n - 1) % n), a);
    if (norm3D(b, a, N)) return 0;
    cross3(N, b, Y);
    auto plane = [&](int i, double q[2]) {
        const double *p = get(i);
        q[0] = dot3(p, b);
        q[1] = dot3(p, Y);
    };

    double turning = 0.0;
    int best2 = 0;
    double bestScore2 = kStartCornerNoScore;
    for (int i = 0; i < n; ++i) {
        double qp[2], qi[2], qn[2], in[2], out[2];
        plane((i + n - 1) % n, qp);
        plane(i, qi);
        plane((i + 1) % n, qn);
        if (vect2D(qp, qi, in) == 0.0 || vect2D(qi, qn, out) == 0.0) continue;
        const double c = cross2(in, out);
        const double d = dot2(in, out);
        const double angle = portableAcos(clampUnit(d));
        turning += c > 0.0 ? angle : -angle;
        // Candidates for the other winding, used only when r is reflex.
        if (c < 0.0 && std::fabs(d) < bestScore2) {
            bestScore2 = std::fabs(d);
            best2 = i;
        }
    }
    return turning > 0.0 ? r : best2;
}

} // namespace

double dist3D(const double a[3], const double b[3])
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(dot3(d, d));
}

double normalize3D(double v[3])
{
    const double len = std::sqrt(dot3(v, v));
    if (!(len >= kGeomZero)) {
        v[0] = v[1] = v[2] = 0.0;
        return 0.0;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return len;
}

double normalize2D(double v[2])
{
    const double len = std::sqrt(dot2(v, v));
    if (!(len >= kGeomZero)) {
        v[0] = v[1] = 0.0;
        return 0.0;
    }
    v[0] /= len;
    v[1] /= len;
    return len;
}

double normalize2D2(const double v[2], double out[2])
{
    const double x = v[0];
    const double y = v[1];
    out[0] = x;
    out[1] = y;
    return normalize2D(out);
}

double vect3D(const double a[3], const double b[3], double out[3])
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    out[0] = d[0];
    out[1] = d[1];
    out[2] = d[2];
    return normalize3D(out);
}

double vect2D(const double a[2], const double b[2], double out[2])
{
    const double d[2] = {b[0] - a[0], b[1] - a[1]};
    out[0] = d[0];
    out[1] = d[1];
    return normalize2D(out);
}

int norm3D(const double p[3], const double q[3], double out[3])
{
    cross3(p, q, out);
    return normalize3D(out) == 0.0 ? 1 : 0;
}

int isEqual2DPositions(const double a[2], const double b[2])
{
    return std::fabs(a[0] - b[0]) < kGeomZero && std::fabs(a[1] - b[1]) < kGeomZero ? 1 : 0;
}

double areaTriangle3D(const double a[3], const double b[3], const double c[3])
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3];
    cross3(u, v, n);
    return 0.5 * std::sqrt(dot3(n, n));
}

double areaTriangle2D(const double a[2], const double b[2], const double c[2])
{
    const double u[2] = {b[0] - a[0], b[1] - a[1]};
    const double v[2] = {c[0] - a[0], c[1] - a[1]};
    return -0.5 * cross2(u, v);
}

int getCrossPoint2D(const double V1[2], const double V2[2], const double S1[2], const double S2[2], double *t,
                    double *s)
{
    const double k = cross2(V1, V2);
    const double d[2] = {S2[0] - S1[0], S2[1] - S1[1]};
    if (std::fabs(k) >= kGeomZero) {
        *t = cross2(d, V2) / k;
        if (*t < 0.0 || *t > 1.0) return 0;
        *s = secondParameter(V1, V2, S1, S2, *t);
        if (*s < 0.0 || *s > 1.0) return 0;
        return 1;
    }

    // Parallel: only a colinear overlap counts.
    double ahat[2];
    const double L = normalize2D2(V1, ahat);
    if (L == 0.0) return pointOnSegment2D(V2, S1, S2, t, s);
    if (std::fabs(cross2(d, ahat)) > kGeomZero) return 0;
    const double e[2] = {S2[0] + V2[0] - S1[0], S2[1] + V2[1] - S1[1]};
    const double m = dot2(d, ahat);
    const double v = dot2(e, ahat);
    if (v > m) {
        if (L < m || v < 0.0) return 0;
        if (m > 0.0) {
            *s = 0.0;
            *t = m / L;
            return 1;
        }
    } else {
        if (L < v || m < 0.0) return 0;
        if (v > 0.0) {
            *s = 1.0;
            *t = v / L;
            return 1;
        }
    }
    // S1 lies on the second segment (m and v on either side of 0). When the
    // second segment is a single point, it is S1 itself.
    *t = 0.0;
    *s = v != m ? -m / (v - m) : 0.0;
    return 1;
}

int getCrossPoint2D_2(const double V1[2], const double V2[2], const double S1[2], const double S2[2], double *t,
                      double *s)
{
    const double k = cross2(V1, V2);
    if (std::fabs(k) < kGeomZero) return 0;
    const double d[2] = {S2[0] - S1[0], S2[1] - S1[1]};
    *t = cross2(d, V2) / k;
    if (*t < 0.0 || *t > 1.0) return 0;
    *s = secondParameter(V1, V2, S1, S2, *t);
    if (*s < 0.0 || *s > 1.0) return 0;
    return 1;
}

int crossVect2D(const double S1[2], const double S2[2], const double V1[2], const double V2[2], double *t, double *s,
                double *k)
{
    *k = cross2(V1, V2);
    if (std::fabs(*k) < kGeomZero) return 0;
    const double d[2] = {S2[0] - S1[0], S2[1] - S1[1]};
    *t = cross2(d, V2) / *k;
    if (!(*t > 0.0 && *t <= 1.0)) return 0;
    *s = secondParameter(V1, V2, S1, S2, *t);
    if (!(*s > 0.0 && *s <= 1.0)) return 0;
    return 1;
}

int orient2DSign(const double a[2], const double b[2], const double c[2])
{
    const double left = (b[0] - a[0]) * (c[1] - a[1]);
    const double right = (b[1] - a[1]) * (c[0] - a[0]);
    const double det = left - right;
    const double bound = kOrientFilterBound * (std::fabs(left) + std::fabs(right));
    if (det > bound) return 1;
    if (det < -bound) return -1;
    // (b - a) x2 (c - a) = bx cy - bx ay - ax cy - by cx + by ax + ay cx,
    // each product split into two doubles exactly.
    const double factors[6][2] = {{b[0], c[1]},  {-b[0], a[1]}, {-a[0], c[1]},
                                  {-b[1], c[0]}, {b[1], a[0]},  {a[1], c[0]}};
    double terms[12];
    for (int i = 0; i < 6; ++i) twoProduct(factors[i][0], factors[i][1], &terms[2 * i], &terms[2 * i + 1]);
    return exactSumSign(terms, 12);
}

int crossVect2DExact(const double q1[2], const double r1[2], const double q2[2], const double r2[2], double *t,
                     double *s, int *turn)
{
    // Each segment leaves its start strictly on one side of the other's line
    // and ends on the other side or on it.
    const int start1 = orient2DSign(q2, r2, q1);
    if (start1 == 0) return 0;
    const int end1 = orient2DSign(q2, r2, r1);
    if (end1 == start1) return 0;
    const int start2 = orient2DSign(q1, r1, q2);
    if (start2 == 0) return 0;
    const int end2 = orient2DSign(q1, r1, r2);
    if (end2 == start2) return 0;

    const double V1[2] = {r1[0] - q1[0], r1[1] - q1[1]};
    const double V2[2] = {r2[0] - q2[0], r2[1] - q2[1]};
    const double d[2] = {q2[0] - q1[0], q2[1] - q1[1]};
    const double k = cross2(V1, V2);
    // The parameters round; the crossing lies within both segments.
    double tt = cross2(d, V2) / k;
    tt = tt > 0.0 ? (tt < 1.0 ? tt : 1.0) : 0.0;
    double ss = secondParameter(V1, V2, q1, q2, tt);
    ss = ss > 0.0 ? (ss < 1.0 ? ss : 1.0) : 0.0;
    *t = tt;
    *s = ss;
    // V1 x2 V2 = V2 x2 (q1 - q2) - V2 x2 (r1 - q2): q1's side less r1's,
    // which is the other side or none.
    *turn = start1;
    return 1;
}

void getEvaluatedPosWithBezier(const double p0[3], const double p1[3], const double p2[3], const double p3[3],
                               double out[3], double x)
{
    const double l0 = dist3D(p0, p1);
    const double l1 = dist3D(p1, p2);
    const double l2 = dist3D(p2, p3);
    const bool zero0 = l0 < kGeomZero;
    const bool zero1 = l1 < kGeomZero;
    const bool zero2 = l2 < kGeomZero;

    double T1[3] = {0.0, 0.0, 0.0};
    double T2[3] = {0.0, 0.0, 0.0};
    if (!zero1) {
        for (int i = 0; i < 3; ++i) {
            if (!zero0) T1[i] = (l1 * (p1[i] - p0[i]) + l0 * (p2[i] - p1[i])) / (l0 + l1);
            if (!zero2) T2[i] = (l2 * (p2[i] - p1[i]) + l1 * (p3[i] - p2[i])) / (l1 + l2);
        }
    }
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double H = 3.0 * x2 - 2.0 * x3;
    const double h1 = x3 - 2.0 * x2 + x;
    const double h2 = x3 - x2;
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = (1.0 - H) * p1[i] + H * p2[i] + h1 * T1[i] + h2 * T2[i];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

double calcSmoothCurve(const int flags[2], const double exponents[2], double t)
{
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double f0 = flags[0] ? 1.0 - portablePow(t, exponents[0]) : portablePow(1.0 - t, exponents[0]);
    const double f1 = flags[1] ? 1.0 - portablePow(t, exponents[1]) : portablePow(1.0 - t, exponents[1]);
    return (1.0 - t) * f1 + t * f0;
}

void sortDoubleValue(double *values, int first, int last)
{
    quickSortRange(values, first, last, [](double v) { return v; });
}

void sortXCrossList(XCrossRecord *records, int first, int last)
{
    quickSortRange(records, first, last, [](const XCrossRecord &r) { return r.x; });
}

int searchFineZeroIndexOfPoly(const double (*points)[3], int n, const double *normal)
{
    return searchStartCorner([points](int i) { return points[i]; }, n, normal);
}

int searchFineZeroIndexOfPoly_PtrList(const double *const *points, int n, const double *normal)
{
    return searchStartCorner([points](int i) { return points[i]; }, n, normal);
}
