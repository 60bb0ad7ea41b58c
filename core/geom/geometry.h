// Vector and plane geometry helpers shared by the kernel and every tool:
// unit vectors, segment crossings in the plane, a cubic through four
// points, the falloff curve, two in-place sorts and the choice of a good
// start corner for fanning or triangulating a polygon.
//
// 3-vectors are double[3] (x, y, z), 2-vectors double[2] (x, y). In the
// plane, u x2 v = u.x*v.y - u.y*v.x. None of these functions keeps state.
#ifndef VARNOCK_CORE_GEOMETRY_H
#define VARNOCK_CORE_GEOMETRY_H

#include <cstdint>

// ---------------------------------------------------------------------------
// Tolerances of the geometry kernel (vectors, quaternions, interpolation).
// ---------------------------------------------------------------------------

// A length (or a cross-product magnitude) below this counts as zero.
constexpr double kGeomZero = 1e-11;
// Two unit vectors whose dot product exceeds this need no rotation.
constexpr double kSameDirectionDot = 0.99999999999;
// Score a start-corner candidate must beat; above any |cos|.
constexpr double kStartCornerNoScore = 2.0;

// ---------------------------------------------------------------------------
// Vectors. Each unit result is set to zero when the length is below
// kGeomZero, and the length returned is then 0.
// ---------------------------------------------------------------------------

// Distance between a and b.
double dist3D(const double a[3], const double b[3]);
// Normalises v in place; returns its former length (0 and v = 0 when short).
double normalize3D(double v[3]);
// 2-D form of normalize3D.
double normalize2D(double v[2]);
// out = unit(v); returns the length of v (0 and out = 0 when short).
// out may alias v.
double normalize2D2(const double v[2], double out[2]);
// out = unit(b - a); returns |b - a| (0 and out = 0 when short).
double vect3D(const double a[3], const double b[3], double out[3]);
// 2-D form of vect3D.
double vect2D(const double a[2], const double b[2], double out[2]);
// out = unit(p x q). Returns 1 when p x q is shorter than kGeomZero (out is
// then zero), else 0. out may alias p or q.
int norm3D(const double p[3], const double q[3], double out[3]);
// 1 when both coordinate differences of a and b are below kGeomZero in
// magnitude, else 0.
int isEqual2DPositions(const double a[2], const double b[2]);
// Area of the triangle a, b, c: 0.5 * |(b - a) x (c - a)|.
double areaTriangle3D(const double a[3], const double b[3], const double c[3]);
// Signed plane area -0.5 * ((b - a) x2 (c - a)): positive for a clockwise
// triangle, negative for a counter-clockwise one, 0 when flat.
double areaTriangle2D(const double a[2], const double b[2], const double c[2]);

// ---------------------------------------------------------------------------
// Segment crossings in the plane. The first segment is P(t) = S1 + t*V1, the
// second Q(s) = S2 + s*V2, k = V1 x2 V2. When |k| >= kGeomZero:
//   t = ((S2 - S1) x2 V2) / k, and s from the larger-magnitude component of
//   V2 (x when |V2.x| > |V2.y|, else y): s = (S1 + t*V1 - S2) / V2 there.
// t is written before it is tested and s before it is tested, so a rejected
// pair may leave t (and s) written.
// ---------------------------------------------------------------------------

// Crossing with both parameters in [0, 1]; returns 1 and t, s when found.
// Parallel segments (|k| < kGeomZero) cross only when colinear and
// overlapping: with a = unit(V1), L = |V1|, m and v the projections of the
// second segment's start and end onto the first line (relative to S1):
//   - farther than kGeomZero from the first line: 0;
//   - v > m: 0 when L < m or v < 0; when m > 0, 1 with s = 0, t = m / L;
//   - v <= m: 0 when L < v or m < 0; when v > 0, 1 with s = 1, t = v / L;
//   - otherwise (S1 lies on the second segment) 1 with t = 0 and
//     s = -m / (v - m), s = 0 when the second segment is a single point.
// A first segment shorter than kGeomZero is the point S1: it crosses when
// it lies within kGeomZero of the second segment (t = 0, s its parameter
// there, 0 when the second segment is a point too).
int getCrossPoint2D(const double V1[2], const double V2[2], const double S1[2], const double S2[2], double *t,
                    double *s);
// As getCrossPoint2D, but parallel segments never cross (0, t and s untouched).
int getCrossPoint2D_2(const double V1[2], const double V2[2], const double S1[2], const double S2[2], double *t,
                      double *s);
// Crossing with 0 < t <= 1 and 0 < s <= 1: segments that meet at the start of
// either do not cross. Note the argument order (starts first). k is always
// written; parallel segments (|k| < kGeomZero) return 0 with t, s untouched.
int crossVect2D(const double S1[2], const double S2[2], const double V1[2], const double V2[2], double *t, double *s,
                double *k);

// Side of c from the line through a towards b, decided exactly on the given
// coordinates: 1 when (b - a) x2 (c - a) > 0 (c lies left of the line), -1
// when it is negative, 0 when c lies exactly on the line (or a = b).
// Rounding never changes the answer, so orient2DSign(a, b, c) and
// orient2DSign(b, a, c) always disagree unless both are 0.
int orient2DSign(const double a[2], const double b[2], const double c[2]);

// Crossing of the segment from q1 to r1 with the segment from q2 to r2, by
// crossVect2D's rule (after both starts, at or before both ends) decided
// exactly on the end points instead of on rounded parameters, and without
// its parallel threshold: they cross when q1 lies strictly on one side of
// the second segment's line and r1 on the other side or on it, and q2, r2
// likewise about the first segment's line (orient2DSign). A point where one
// segment of a polyline ends and the next starts is then on the same side
// for both, so a crossing there counts on exactly one of them (the one
// ending there when the point lies on the other line), whatever the
// rounding and the coordinates' scale. Parallel and colinear segments never
// cross. Answers 1 with t, s from crossVect2D's formulas (V1 = r1 - q1,
// V2 = r2 - q2), held within [0, 1], and turn = the sign of V1 x2 V2 (1 or
// -1); else 0 with t, s and turn untouched.
int crossVect2DExact(const double q1[2], const double r1[2], const double q2[2], const double r2[2], double *t,
                     double *s, int *turn);

// ---------------------------------------------------------------------------
// Curves.
// ---------------------------------------------------------------------------

// The point at x in [0, 1] of the cubic Hermite segment from p1 to p2, with
// tangents from the neighbours p0 and p3. With l0 = |p1 - p0|,
// l1 = |p2 - p1|, l2 = |p3 - p2| (below kGeomZero counting as 0):
//   T1 = (l1*(p1 - p0) + l0*(p2 - p1)) / (l0 + l1), zero when l0 = 0;
//   T2 = (l2*(p2 - p1) + l1*(p3 - p2)) / (l1 + l2), zero when l2 = 0;
//   both zero when l1 = 0;
//   out = (1 - H)*p1 + H*p2 + (x^3 - 2x^2 + x)*T1 + (x^3 - x^2)*T2,
//   H = 3x^2 - 2x^3.
// x = 0 gives p1 and x = 1 gives p2.
void getEvaluatedPosWithBezier(const double p0[3], const double p1[3], const double p2[3], const double p3[3],
                               double out[3], double x);
// Falloff curve at t: f0 = 1 - t^e0 when flags[0] is set, else (1 - t)^e0;
// f1 likewise from flags[1], e1; returns (1 - t)*f1 + t*f0. t is clamped to
// [0, 1], so the result is 1 at t = 0 and 0 at t = 1 for any exponents > 0.
double calcSmoothCurve(const int flags[2], const double exponents[2], double t);

// ---------------------------------------------------------------------------
// Sorts: quicksort with the middle element of the range as pivot and Hoare
// partition, ascending, both bounds inclusive; order among equal keys is not
// kept. The smaller side is sorted first by recursion and the larger one by
// the loop, so the depth stays below log2 of the range length. A range with
// last <= first is left alone.
// ---------------------------------------------------------------------------

// One 8-byte field of a crossing record; its meaning belongs to the caller.
union XCrossField {
    double d;
    void *p;
    std::int64_t i;
};

// Crossing record of the scanline picks: the sort key (typically the
// crossing's x) followed by three fields the callers own (typically a depth
// or parameter, a polygon or edge handle and a point handle).
struct XCrossRecord {
    double x;
    XCrossField f[3];
};
static_assert(sizeof(XCrossRecord) == 32, "crossing record is a key and three 8-byte fields");

// Sorts values[first..last] ascending.
void sortDoubleValue(double *values, int first, int last);
// Sorts records[first..last] ascending on their key x.
void sortXCrossList(XCrossRecord *records, int first, int last);

// ---------------------------------------------------------------------------
// Start corner of a polygon of n corners (indices wrap).
//
// Corner i takes part only when its incoming edge p[i] - p[i-1] and its
// outgoing edge p[i+1] - p[i] are both at least kGeomZero long; its score is
// |unit(in) . unit(out)| (0 for a right angle). The lowest score wins, a
// later corner replacing the best only with a strictly lower score.
//   - With a normal: a corner also needs unit(in x out) to exist and point to
//     the normal's side (positive dot product).
//   - Without (normal null): the winner r over all corners; then the polygon
//     is projected into the plane of the corner r (b = unit(p[r+1] - p[r]),
//     a = unit(p[r-1] - p[r]), N = unit(b x a); 0 when b x a is degenerate),
//     and when its signed turning sum there is positive r is convex and is
//     returned; otherwise the lowest score among the corners turning the
//     other way (convex in that winding) wins.
// Returns the chosen index, 0 when no corner qualifies (always for n < 3).
// Nothing is allocated: the plane coordinates are computed as needed.
// ---------------------------------------------------------------------------

// Polygon given as an array of n 3-vectors.
int searchFineZeroIndexOfPoly(const double (*points)[3], int n, const double *normal);
// Polygon given as an array of n pointers to 3-vectors.
int searchFineZeroIndexOfPoly_PtrList(const double *const *points, int n, const double *normal);

#endif
