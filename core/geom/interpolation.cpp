// Interpolation inside triangles and quads (see interpolation.h).
#include "core/geom/interpolation.h"

#include <cmath>

#include "core/geom/vec3.h"

namespace {

using vec::cross2;
using vec::dot2;

// Clamp to [0, 1]; a NaN ratio (0 / 0 on a flat corner) counts as 0.
inline double clamp01(double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline double length2(const double v[2]) { return std::sqrt(dot2(v, v)); }

// Nearest point of the segment S->E to P: writes the fraction f along the
// segment (clamped, 0 for a segment shorter than kGeomZero) and returns the
// distance from P to that point.
double nearestOnSegment(const double S[2], const double E[2], const double P[2], double *f)
{
    const double d[2] = {E[0] - S[0], E[1] - S[1]};
    const double w[2] = {P[0] - S[0], P[1] - S[1]};
    double frac = 0.0;
    if (length2(d) >= kGeomZero) frac = clamp01(dot2(w, d) / dot2(d, d));
    const double r[2] = {w[0] - frac * d[0], w[1] - frac * d[1]};
    *f = frac;
    return length2(r);
}

// P beyond the side S->E: the fraction along the side clamped to [0, 1] and
// the distance from the side's line. False for a side shorter than
// kGeomZero.
bool beyondSide(const double S[2], const double E[2], const double P[2], double *f, double *dist)
{
    const double d[2] = {E[0] - S[0], E[1] - S[1]};
    const double w[2] = {P[0] - S[0], P[1] - S[1]};
    double unit[2];
    if (normalize2D2(d, unit) == 0.0) {
        *f = 0.0;
        *dist = 0.0;
        return false;
    }
    *f = clamp01(dot2(w, d) / dot2(d, d));
    *dist = cross2(unit, w);
    return true;
}

// Region code, complements (1 - wC, 1 - wA, 1 - wB) and distance of P.
int triangleRegion(const double A[2], const double B[2], const double C[2], const double P[2], double comp[3],
                   double *dist)
{
    const double AB[2] = {B[0] - A[0], B[1] - A[1]};
    const double BC[2] = {C[0] - B[0], C[1] - B[1]};
    const double CA[2] = {A[0] - C[0], A[1] - C[1]};
    const double PA[2] = {P[0] - A[0], P[1] - A[1]};
    const double PB[2] = {P[0] - B[0], P[1] - B[1]};
    const double PC[2] = {P[0] - C[0], P[1] - C[1]};

    // Corners: P - corner points away from both sides that meet there.
    if (-dot2(PA, CA) < 0.0 && dot2(PA, AB) < 0.0) {
        comp[0] = 1.0, comp[1] = 0.0, comp[2] = 1.0;
        *dist = length2(PA);
        return 1;
    }
    if (-dot2(PB, AB) < 0.0 && dot2(PB, BC) < 0.0) {
        comp[0] = 1.0, comp[1] = 1.0, comp[2] = 0.0;
        *dist = length2(PB);
        return 2;
    }
    if (-dot2(PC, BC) < 0.0 && dot2(PC, CA) < 0.0) {
        comp[0] = 0.0, comp[1] = 1.0, comp[2] = 1.0;
        *dist = length2(PC);
        return 3;
    }

    // Sides: P on the outer side of a side's line.
    double f, d;
    if (cross2(AB, PA) > 0.0) {
        if (beyondSide(A, B, P, &f, &d))
            comp[0] = 1.0, comp[1] = f, comp[2] = 1.0 - f; // (1 - f, f, 0)
        else
            comp[0] = comp[1] = comp[2] = 1.0;
        *dist = d;
        return 4;
    }
    if (cross2(BC, PB) > 0.0) {
        if (beyondSide(B, C, P, &f, &d))
            comp[0] = 1.0 - f, comp[1] = 1.0, comp[2] = f; // (0, 1 - f, f)
        else
            comp[0] = comp[1] = comp[2] = 1.0;
        *dist = d;
        return 5;
    }
    if (cross2(CA, PC) > 0.0) {
        if (beyondSide(C, A, P, &f, &d))
            comp[0] = f, comp[1] = 1.0 - f, comp[2] = 1.0; // (f, 0, 1 - f)
        else
            comp[0] = comp[1] = comp[2] = 1.0;
        *dist = d;
        return 6;
    }

    // Inside. All three denominators are twice the signed area; a flat
    // triangle has none, so P takes the nearest point of its sides.
    const double twiceArea = cross2(CA, AB);
    const double longest = std::fmax(length2(AB), std::fmax(length2(BC), length2(CA)));
    if (longest < kGeomZero || std::fabs(twiceArea) / longest < kGeomZero) {
        double fAB, fBC, fCA;
        const double dAB = nearestOnSegment(A, B, P, &fAB);
        const double dBC = nearestOnSegment(B, C, P, &fBC);
        const double dCA = nearestOnSegment(C, A, P, &fCA);
        if (dAB <= dBC && dAB <= dCA) {
            comp[0] = 1.0, comp[1] = fAB, comp[2] = 1.0 - fAB;
            *dist = dAB;
        } else if (dBC <= dCA) {
            comp[0] = 1.0 - fBC, comp[1] = 1.0, comp[2] = fBC;
            *dist = dBC;
        } else {
            comp[0] = fCA, comp[1] = 1.0 - fCA, comp[2] = 1.0;
            *dist = dCA;
        }
        return 0;
    }
    comp[0] = clamp01(cross2(PC, AB) / twiceArea);
    comp[1] = clamp01(cross2(PA, BC) / cross2(AB, BC));
    comp[2] = clamp01(cross2(PB, CA) / cross2(BC, CA));
    *dist = 0.0;
    return 0;
}

} // namespace

int getTriangleInterpolation(const double A[2], const double B[2], const double C[2], const double P[2], double out[3])
{
    double comp[3], dist;
    const int code = triangleRegion(A, B, C, P, comp, &dist);
    out[0] = comp[0];
    out[1] = comp[1];
    out[2] = comp[2];
    return code;
}

double getTriangleInterpolationAndDistance(const double A[2], const double B[2], const double C[2], const double P[2],
                                           double out[3])
{
    double comp[3], dist;
    triangleRegion(A, B, C, P, comp, &dist);
    const double wA = 1.0 - comp[1];
    const double wB = 1.0 - comp[2];
    const double wC = 1.0 - comp[0];
    const double sum = wA + wB + wC;
    if (sum > 0.0) {
        out[0] = wA / sum;
        out[1] = wB / sum;
        out[2] = wC / sum;
        return dist;
    }
    const double d[2] = {P[0] - A[0], P[1] - A[1]};
    const double e[2] = {P[0] - B[0], P[1] - B[1]};
    const double g[2] = {P[0] - C[0], P[1] - C[1]};
    const double dA = length2(d), dB = length2(e), dC = length2(g);
    out[0] = out[1] = out[2] = 0.0;
    if (dA <= dB && dA <= dC) {
        out[0] = 1.0;
        return dA;
    }
    if (dB <= dC) {
        out[1] = 1.0;
        return dB;
    }
    out[2] = 1.0;
    return dC;
}

int getQuadInterpolation(const double q0[2], const double q1[2], const double q2[2], const double q3[2],
                         const double P[2], double out[2])
{
    const double E0[2] = {q1[0] - q0[0], q1[1] - q0[1]}; // L'(t)
    const double E1[2] = {q2[0] - q3[0], q2[1] - q3[1]}; // R'(t)
    const double F[2] = {E1[0] - E0[0], E1[1] - E0[1]};
    const double D0[2] = {q3[0] - q0[0], q3[1] - q0[1]}; // R(0) - L(0)
    const double W[2] = {P[0] - q0[0], P[1] - q0[1]};    // P - L(0)
    // (D0 + tF) x2 (W - tE0) = a t^2 + b t + c
    const double a = cross2(E0, E1);
    const double b = cross2(F, W) + cross2(E0, D0);
    const double c = cross2(D0, W);

    double t;
    if (std::fabs(a) < kGeomZero) {
        if (std::fabs(b) < kGeomZero) return 0;
        t = -c / b;
    } else {
        const double disc = b * b - 4.0 * a * c;
        if (disc < 0.0) return 0;
        const double root = std::sqrt(disc);
        if (root < kGeomZero) {
            t = -b / (2.0 * a);
        } else {
            t = (-b + root) / (2.0 * a);
            if (t < 0.0 || t > 1.0) {
                t = (-b - root) / (2.0 * a);
                if (t < 0.0 || t > 1.0) return 0;
            }
        }
    }

    const double across[2] = {D0[0] + t * F[0], D0[1] + t * F[1]}; // R(t) - L(t)
    const double rel[2] = {W[0] - t * E0[0], W[1] - t * E0[1]};    // P - L(t)
    const int k = std::fabs(across[0]) > std::fabs(across[1]) ? 0 : 1;
    if (!(std::fabs(across[k]) > kGeomZero)) return 0;
    out[0] = rel[k] / across[k];
    out[1] = t;
    return 1;
}

void getQuadInterpolationOutline(const double q0[2], const double q1[2], const double q2[2], const double q3[2],
                                 const double P[2], double out[2])
{
    double f;
    double best = nearestOnSegment(q0, q3, P, &f);
    out[0] = f;
    out[1] = 0.0;
    double d = nearestOnSegment(q1, q2, P, &f);
    if (d < best) {
        best = d;
        out[0] = f;
        out[1] = 1.0;
    }
    d = nearestOnSegment(q0, q1, P, &f);
    if (d < best) {
        best = d;
        out[0] = 0.0;
        out[1] = f;
    }
    d = nearestOnSegment(q3, q2, P, &f);
    if (d < best) {
        out[0] = 1.0;
        out[1] = f;
    }
}
