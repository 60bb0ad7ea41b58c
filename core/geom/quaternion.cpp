// Quaternions and local frames (see quaternion.h for the contracts).
#include "core/geom/quaternion.h"

#include <cmath>

#include "core/geom/vec3.h"
#include "core/geom/portable_math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using vec::cross3;

// World axis of v's smallest component; ties go to z, then y.
void smallestComponentAxis(const double v[3], double e[3])
{
    // For example, v = (0.2, 0.9, 0.1) takes the else branch, and since 0.2 < 0.1 is false it
    // picks z.
    const double ax = std::fabs(v[0]);
    const double ay = std::fabs(v[1]);
    const double az = std::fabs(v[2]);
    int axis;
    if (ay <= ax)
        axis = ay < az ? 1 : 2;
    else
        axis = ax < az ? 0 : 2;
    e[0] = e[1] = e[2] = 0.0;
    e[axis] = 1.0;
}

} // namespace

void multiplyQuaternion(const double a[4], const double b[4], double out[4])
{
    // out = b (x) a
    const double w = b[0] * a[0] - b[1] * a[1] - b[2] * a[2] - b[3] * a[3];
    const double x = b[0] * a[1] + b[1] * a[0] + b[2] * a[3] - b[3] * a[2];
    const double y = b[0] * a[2] - b[1] * a[3] + b[2] * a[0] + b[3] * a[1];
    const double z = b[0] * a[3] + b[1] * a[2] - b[2] * a[1] + b[3] * a[0];
    // All four components are computed before any store, so out may be a or b, as in
    // transformQuaternion's second call.
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

void getQuaternion(double q[4], double qc[4], const double axis[3], double angle)
{
    // Half angles are used because v is multiplied by q on one side and qc on the other, and the
    // two halves add to a turn by angle.
    const double c = portableCos(angle * 0.5);
    const double s = portableSin(angle * 0.5);
    q[0] = c;
    q[1] = axis[0] * s;
    q[2] = axis[1] * s;
    q[3] = axis[2] * s;
    qc[0] = c;
    qc[1] = -axis[0] * s;
    qc[2] = -axis[1] * s;
    qc[3] = -axis[2] * s;
}

void transformQuaternion(const double q[4], const double qc[4], const double v[3], double out[3])
{
    const double p[4] = {0.0, v[0], v[1], v[2]};
    double r[4];
    multiplyQuaternion(p, q, r);  // q (x) p
    multiplyQuaternion(qc, r, r); // (q (x) p) (x) qc
    // The scalar part r[0] is dropped; for a pure p between q and its conjugate it is zero up to
    // rounding.
    out[0] = r[1];
    out[1] = r[2];
    out[2] = r[3];
}

int getRotateAngleAndAxis(const double u[3], const double v[3], double axis[3], double *angle)
{
    double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    // The clamp keeps rounding past +-1 from making portableAcos answer NaN.
    d = d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d);
    if (d > kSameDirectionDot) return 1;
    double a[3];
    // A nonzero norm3D answer leads to the half-turn: angle pi about an axis built from u and a
    // world axis e.
    if (norm3D(u, v, a)) {
        double e[3];
        smallestComponentAxis(u, e);
        // A zero u has no axis to turn about: nothing to rotate.
        if (norm3D(u, e, a)) return 1;
        *angle = kPi;
    } else {
        *angle = portableAcos(d);
    }
    axis[0] = a[0];
    axis[1] = a[1];
    axis[2] = a[2];
    return 0;
}

void getLocalAxis(const double n[3], double w[3], double u[3])
{
    const double ax = std::fabs(n[0]);
    const double ay = std::fabs(n[1]);
    const double az = std::fabs(n[2]);
    double t[3];
    // For n = (0, 0, 1), ax < ay fails on the tie and the second branch holds, giving t = (-1, 0,
    // 0).
    if (ax < ay && ax < az) {
        t[0] = 0.0;
        t[1] = n[2];
        t[2] = -n[1];
    } else if (ax >= ay && ay < az) {
        t[0] = -n[2];
        t[1] = 0.0;
        t[2] = n[0];
    } else {
        t[0] = n[1];
        t[1] = -n[0];
        t[2] = 0.0;
    }
    normalize3D(t);
    cross3(t, n, w);
    u[0] = t[0];
    u[1] = t[1];
    u[2] = t[2];
}

int getRolledVerticalVec(const double a[3], const double b[3], double out[3])
{
    double o[3];
    // When norm3D(b, a, o) answers nonzero, a world axis of a's smallest component stands in for
    // b.
    if (norm3D(b, a, o)) {
        double e[3];
        smallestComponentAxis(a, e);
        return norm3D(a, e, out) ? 0 : 1;
    }
    // a x unit(b x a) is perpendicular to a and lies in the plane of a and b.
    cross3(a, o, out);
    return 1;
}
