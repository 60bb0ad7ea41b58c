// Quaternion rotations and local frames.
#include "core/geom/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double len(const double a[3]) { return std::sqrt(dot(a, a)); }

void expectVec(const double got[3], double x, double y, double z, double tol = 1e-15)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

TEST(Quaternion, QuarterTurnAboutZ)
{
    const double axis[3] = {0, 0, 1}, v[3] = {1, 0, 0};
    double q[4], qc[4], out[3];
    getQuaternion(q, qc, axis, kPi / 2);
    transformQuaternion(q, qc, v, out);
    expectVec(out, 0, 1, 0);
}

TEST(Quaternion, RotationsKeepLengthsAndComposeInProductOrder)
{
    const double s = 1 / std::sqrt(3.0);
    const struct {
        double axis[3];
        double angle;
    } turns[] = {
        {{1, 0, 0}, 0.3}, {{0, 1, 0}, -2.0}, {{s, s, s}, 2.5}, {{0.6, 0, -0.8}, kPi}, {{0, 0, 1}, 0},
    };
    const double vectors[][3] = {{1, 2, 3}, {-4, 0.5, 0}, {0, 0, 0}, {1e-9, -1e-9, 3e-9}, {1e6, -2e5, 7}};
    for (const auto &a : turns) {
        double qa[4], qac[4];
        getQuaternion(qa, qac, a.axis, a.angle);
        for (const auto &b : turns) {
            double qb[4], qbc[4], qab[4], qabc[4];
            getQuaternion(qb, qbc, b.axis, b.angle);
            // (qb (x) qa, its conjugate qac (x) qbc): a first, then b.
            multiplyQuaternion(qa, qb, qab);
            multiplyQuaternion(qbc, qac, qabc);
            for (const auto &v : vectors) {
                double ra[3], rab[3], both[3];
                transformQuaternion(qa, qac, v, ra);
                EXPECT_NEAR(len(ra), len(v), 1e-12 * (1 + len(v)));
                transformQuaternion(qb, qbc, ra, rab);
                transformQuaternion(qab, qabc, v, both);
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(both[i], rab[i], 1e-12 * (1 + len(v)));
            }
        }
    }
}

TEST(Quaternion, RotateAngleAndAxisTurnsUOntoV)
{
    // Equal (or nearly equal) directions need no rotation: nothing written.
    const double x[3] = {1, 0, 0};
    double axis[3] = {7, 7, 7}, angle = 7;
    EXPECT_EQ(getRotateAngleAndAxis(x, x, axis, &angle), 1);
    const double almost[3] = {std::cos(1e-6), std::sin(1e-6), 0};
    EXPECT_EQ(getRotateAngleAndAxis(x, almost, axis, &angle), 1);
    expectVec(axis, 7, 7, 7);
    EXPECT_EQ(angle, 7);

    // Opposite: a half turn about x cross (the axis of x's smallest
    // component, z on ties).
    const double mx[3] = {-1, 0, 0};
    ASSERT_EQ(getRotateAngleAndAxis(x, mx, axis, &angle), 0);
    expectVec(axis, 0, -1, 0);
    EXPECT_DOUBLE_EQ(angle, kPi);
    const double y[3] = {0, 1, 0}, my[3] = {0, -1, 0};
    ASSERT_EQ(getRotateAngleAndAxis(y, my, axis, &angle), 0); // x and z tie: z
    expectVec(axis, 1, 0, 0);
    const double d[3] = {0.6, 0, 0.8}, md[3] = {-0.6, 0, -0.8};
    ASSERT_EQ(getRotateAngleAndAxis(d, md, axis, &angle), 0); // y smallest
    expectVec(axis, -0.8, 0, 0.6);
    const double g[3] = {0, 0.6, 0.8}, mg[3] = {0, -0.6, -0.8};
    ASSERT_EQ(getRotateAngleAndAxis(g, mg, axis, &angle), 0); // x smallest
    expectVec(axis, 0, 0.8, -0.6);

    // Just past the same-direction limit a rotation is still made.
    const double close[3] = {std::cos(1e-5), std::sin(1e-5), 0};
    ASSERT_EQ(getRotateAngleAndAxis(x, close, axis, &angle), 0);
    expectVec(axis, 0, 0, 1);
    EXPECT_NEAR(angle, 1e-5, 1e-10);

    const double s = 1 / std::sqrt(2.0);
    const double pairs[][2][3] = {
        {{1, 0, 0}, {0, 1, 0}},          {{0, 0, 1}, {s, 0, -s}},    {{s, s, 0}, {-s, -s, 0}},
        {{0.6, 0.8, 0}, {0, 0.6, -0.8}}, {{0, 0, 1}, {1e-7, 0, -1}}, // nearly opposite
    };
    for (const auto &p : pairs) {
        double v[3] = {p[1][0], p[1][1], p[1][2]};
        const double vl = len(v);
        for (double &c : v) c /= vl;
        ASSERT_EQ(getRotateAngleAndAxis(p[0], v, axis, &angle), 0);
        EXPECT_NEAR(len(axis), 1.0, 1e-12);
        double q[4], qc[4], out[3];
        getQuaternion(q, qc, axis, angle);
        transformQuaternion(q, qc, p[0], out);
        expectVec(out, v[0], v[1], v[2], 1e-8); // acos near pi loses digits
    }
}

TEST(Quaternion, NoRotationFromAZeroVector)
{
    // Turning a zero vector has no axis; a half turn about a zero axis would
    // collapse whatever it is applied to.
    const double zero[3] = {0, 0, 0}, tiny[3] = {1e-12, 0, 0}, x[3] = {1, 0, 0};
    for (const double *u : {zero, tiny}) {
        double axis[3] = {7, 7, 7}, angle = 7;
        EXPECT_EQ(getRotateAngleAndAxis(u, x, axis, &angle), 1);
        expectVec(axis, 7, 7, 7);
        EXPECT_EQ(angle, 7);
    }
}

TEST(LocalFrame, AxesArePerpendicularUnitVectors)
{
    double w[3], u[3];
    const double z[3] = {0, 0, 1};
    getLocalAxis(z, w, u);
    expectVec(u, -1, 0, 0);
    expectVec(w, 0, 1, 0);

    const double normals[][3] = {{1, 0, 0}, {0, -1, 0}, {0.6, 0.8, 0}, {0.48, -0.6, 0.64}, {0, 0.6, -0.8}};
    for (const auto &n : normals) {
        getLocalAxis(n, w, u);
        EXPECT_NEAR(len(u), 1.0, 1e-15);
        EXPECT_NEAR(len(w), 1.0, 1e-15);
        EXPECT_NEAR(dot(u, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(w, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(w, u), 0.0, 1e-15);
    }
    const double zero[3] = {0, 0, 0};
    getLocalAxis(zero, w, u);
    expectVec(u, 0, 0, 0);
    expectVec(w, 0, 0, 0);
}

TEST(LocalFrame, PerpendicularAxisDropsTheSmallestComponent)
{
    // u (before normalising) for each smallest component, ties included:
    // x strictly smallest: (0, z, -y); else y smallest (ties with x go to
    // y): (-z, 0, x); else (ties with z go to z): (y, -x, 0).
    const struct {
        double n[3];
        double u[3];
    } cases[] = {
        {{0, 0.6, -0.8}, {0, -0.8, -0.6}},    // x smallest
        {{0.48, -0.6, 0.64}, {0, 0.64, 0.6}}, // x smallest
        {{0.6, 0, 0.8}, {-0.8, 0, 0.6}},      // y smallest
        {{1, 1, 2}, {-2, 0, 1}},              // x and y tie
        {{2, 1, 1}, {1, -2, 0}},              // y and z tie
        {{1, 2, 1}, {2, -1, 0}},              // x and z tie
        {{1, 1, 1}, {1, -1, 0}},              // all tie
        {{1, 0, 0}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}},
        {{0.6, 0.8, 0}, {0.8, -0.6, 0}},
    };
    for (const auto &c : cases) {
        double n[3] = {c.n[0], c.n[1], c.n[2]}, e[3] = {c.u[0], c.u[1], c.u[2]};
        const double nl = len(n), el = len(e);
        for (int i = 0; i < 3; ++i) {
            n[i] /= nl;
            e[i] /= el;
        }
        SCOPED_TRACE(testing::Message() << "n = (" << n[0] << ", " << n[1] << ", " << n[2] << ")");
        double w[3], u[3];
        getLocalAxis(n, w, u);
        expectVec(u, e[0], e[1], e[2]);
        // w = u x n
        expectVec(w, e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]);
    }
}

TEST(LocalFrame, RolledVerticalVector)
{
    double out[3];
    const double a[3] = {0, 0, 1}, b[3] = {3, 0, 5};
    ASSERT_EQ(getRolledVerticalVec(a, b, out), 1);
    expectVec(out, 1, 0, 0);

    // b along a: any perpendicular, from a's smallest-component axis.
    const double along[3] = {0, 0, -2};
    ASSERT_EQ(getRolledVerticalVec(a, along, out), 1);
    expectVec(out, -1, 0, 0); // a x y: y is a's smallest component (x and y tie)
    const double g[3] = {0, 0.6, 0.8}, alongG[3] = {0, 1.2, 1.6};
    ASSERT_EQ(getRolledVerticalVec(g, alongG, out), 1);
    expectVec(out, 0, 0.8, -0.6); // g x x

    const double zero[3] = {0, 0, 0};
    EXPECT_EQ(getRolledVerticalVec(zero, b, out), 0);
    expectVec(out, 0, 0, 0);
}

} // namespace
