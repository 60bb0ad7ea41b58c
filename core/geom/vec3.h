// Small vector primitives shared by the geometry kernels and the tools.
// Each one evaluates its terms in the order written (the build keeps
// floating-point contraction off), so callers get bit-identical results
// wherever they use them.
#ifndef VARNOCK_CORE_VEC3_H
#define VARNOCK_CORE_VEC3_H

namespace vec {

// a . b
inline double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// a x b into out. Every component is computed before any is written, so out
// may be a or b.
inline void cross3(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// a - b into out, component by component (out may be a or b).
inline void sub3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// Copies from into to (source first).
inline void copy3(const double from[3], double to[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// a . b in the plane.
inline double dot2(const double a[2], const double b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// a x b in the plane (the z of the 3D cross product): positive when b turns
// counter-clockwise from a.
inline double cross2(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }

} // namespace vec

#endif
