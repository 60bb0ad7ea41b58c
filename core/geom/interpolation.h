// Interpolation inside triangles and quads of a plane chart: the corner
// weights of a 2-D point in a triangle with its distance from the triangle,
// and the coordinates of a 2-D point in a quad. Points are double[2];
// u x2 v = u.x*v.y - u.y*v.x.
//
// Triangles A, B, C are clockwise: their interior lies where
// (B - A) x2 (P - A) <= 0. Region codes of the point P, tested in this order:
//   1, 2, 3  beyond corner A, B, C (P - corner points away from both
//            adjacent sides): that corner alone, distance to it;
//   4, 5, 6  beyond side AB, BC, CA: the nearest point of that side
//            (fraction clamped to the side), distance from the side's line;
//   0        inside: barycentric weights, each clamped to [0, 1], distance 0.
#ifndef VARNOCK_CORE_INTERPOLATION_H
#define VARNOCK_CORE_INTERPOLATION_H

#include "core/geom/geometry.h"

// Region code of P (above); out = the complements (1 - wC, 1 - wA, 1 - wB)
// of P's corner weights. A side shorter than kGeomZero in cases 4 to 6
// gives the complements (1, 1, 1). A flat triangle (height over its longest
// side below kGeomZero) has no inside: a point reaching the inside case
// takes the nearest point of its sides (AB, BC, CA, the earlier on ties),
// still with code 0.
int getTriangleInterpolation(const double A[2], const double B[2], const double C[2], const double P[2], double out[3]);
// out = (wA, wB, wC): the weights of getTriangleInterpolation divided by
// their sum, so that they add up to 1; returns the distance of P from the
// triangle (0 inside). When the weights sum to zero (a side shorter than
// kGeomZero in cases 4 to 6, as with two coincident corners), the corner
// nearest to P (A, B, C, the earlier on ties) gets weight 1, the others 0,
// and the distance is the distance to that corner.
double getTriangleInterpolationAndDistance(const double A[2], const double B[2], const double C[2], const double P[2],
                                           double out[3]);
// Coordinates (s, t) of P in the quad q0, q1, q2, q3: t runs along q0->q1
// and along q3->q2, s from the side q0q1 (s = 0) to the side q3q2 (s = 1).
// t solves (R(t) - L(t)) x2 (P - L(t)) = 0 with L(t) = q0 + t(q1 - q0) and
// R(t) = q3 + t(q2 - q3), a quadratic a t^2 + b t + c with
// a = (q1 - q0) x2 (q2 - q3):
//   |a| < kGeomZero: t = -c / b, not range-checked; |b| < kGeomZero has no
//     solution (0);
//   else a negative discriminant gives 0; a root below kGeomZero gives the
//     double root -b / 2a (not range-checked); otherwise (-b + root) / 2a,
//     or when that is outside [0, 1] (-b - root) / 2a, which must lie in
//     [0, 1] or the result is 0.
// s = (P - L(t)) / (R(t) - L(t)) in the larger-magnitude component of
// R(t) - L(t), 0 when that is not above kGeomZero; s is not range-checked.
// Returns 1 with out = (s, t), or 0 with out untouched.
int getQuadInterpolation(const double q0[2], const double q1[2], const double q2[2], const double q3[2],
                         const double P[2], double out[2]);
// out = (s, t) of the nearest point of the quad's outline to P, for use when
// getQuadInterpolation finds none. Sides in order q0->q3 (f, 0), q1->q2
// (f, 1), q0->q1 (0, f), q3->q2 (1, f), f the fraction of P's projection
// clamped to the side (0 on a side shorter than kGeomZero); the nearest side
// wins, the earlier on ties.
void getQuadInterpolationOutline(const double q0[2], const double q1[2], const double q2[2], const double q3[2],
                                 const double P[2], double out[2]);

#endif
