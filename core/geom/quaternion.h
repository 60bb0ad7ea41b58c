// Quaternions (w, x, y, z) and local frames: rotations between directions
// and tangent axes at a normal. A rotation is carried as the pair (q, qc) of
// a quaternion and its conjugate, made together by getQuaternion and passed
// together to transformQuaternion.
#ifndef VARNOCK_CORE_QUATERNION_H
#define VARNOCK_CORE_QUATERNION_H

#include "core/geom/geometry.h"

// out = b (x) a: the Hamilton product with the second argument on the left.
// out may alias a or b.
void multiplyQuaternion(const double a[4], const double b[4], double out[4]);
// q = (cos(angle/2), axis*sin(angle/2)) and qc its conjugate
// (cos(angle/2), -axis*sin(angle/2)); axis is a unit vector, angle in radians.
void getQuaternion(double q[4], double qc[4], const double axis[3], double angle);
// out = vector part of q (x) (0, v) (x) qc: v rotated by the pair (q, qc).
// out may alias v.
void transformQuaternion(const double q[4], const double qc[4], const double v[3], double out[3]);
// Rotation turning the unit vector u onto the unit vector v. Returns 1 when
// none is needed (u . v > kSameDirectionDot; axis and angle untouched).
// Otherwise returns 0 with the unit axis and angle = acos(u . v); opposite
// vectors (u x v shorter than kGeomZero) turn by pi about unit(u x e), e the
// world axis of u's smallest component. A zero u (too short for that axis)
// has nothing to turn and returns 1 as well (nothing written).
int getRotateAngleAndAxis(const double u[3], const double v[3], double axis[3], double *angle);
// Tangent axes at the unit normal n: u is n with its smallest-magnitude
// component zeroed and the other two swapped with a sign change, normalised
// (x smallest: (0, n.z, -n.y); y smallest: (-n.z, 0, n.x); else
// (n.y, -n.x, 0)); w = u x n. A zero n gives zero axes.
void getLocalAxis(const double n[3], double w[3], double u[3]);
// out = the part of b perpendicular to a, as a unit vector when a is unit:
// a x unit(b x a). When b is parallel to a (or zero), out = unit(a x e) with e
// the world axis of a's smallest component. Returns 1 on success, 0 (out
// zero) when no perpendicular could be made (a zero).
int getRolledVerticalVec(const double a[3], const double b[3], double out[3]);

#endif
