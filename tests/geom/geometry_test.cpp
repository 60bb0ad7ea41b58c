// Vector helpers, plane crossings, curves, sorts and start-corner search.
#include "core/geom/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <random>
#include <vector>

namespace {

// ----------------------------------------------------------------------------
// Zero rule of the vector helpers
// ----------------------------------------------------------------------------

TEST(Vectors, ShortVectorsBecomeZeroWithLengthZero)
{
    struct Case {
        double v[3];
        double length;
    } cases[] = {
        {{3, 4, 0}, 5}, {{1e-12, 0, 0}, 0}, {{0.9e-11, 0, 0}, 0}, {{1.1e-11, 0, 0}, 1.1e-11}, {{0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v[0]);
        double v[3] = {c.v[0], c.v[1], c.v[2]};
        EXPECT_DOUBLE_EQ(normalize3D(v), c.length);
        double v2[2] = {c.v[0], c.v[1]};
        EXPECT_DOUBLE_EQ(normalize2D(v2), c.length);
        double o2[2];
        EXPECT_DOUBLE_EQ(normalize2D2(c.v, o2), c.length);
        const double origin[3] = {7, -2, 1};
        const double end[3] = {7 + c.v[0], -2 + c.v[1], 1 + c.v[2]};
        double o3[3];
        EXPECT_NEAR(vect3D(origin, end, o3), c.length, 1e-15);
        EXPECT_NEAR(vect2D(origin, end, o2), c.length, 1e-15);
        if (c.length == 0) {
            EXPECT_EQ(v[0], 0.0);
            EXPECT_EQ(v2[0], 0.0);
            EXPECT_EQ(o3[0], 0.0);
            EXPECT_EQ(o2[0], 0.0);
        } else {
            EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0, 1e-15);
            EXPECT_NEAR(std::hypot(o3[0], o3[1]), 1.0, 1e-4);
        }
    }
}

TEST(Vectors, ALengthOfExactlyTheZeroThresholdIsNotZero)
{
    // Only lengths strictly below 1e-11 count as zero.
    double v[3] = {1e-11, 0, 0};
    EXPECT_EQ(normalize3D(v), 1e-11);
    EXPECT_EQ(v[0], 1.0);
    double v2[2] = {0, -1e-11};
    EXPECT_EQ(normalize2D(v2), 1e-11);
    EXPECT_EQ(v2[1], -1.0);
    const double p[3] = {1, 0, 0}, q[3] = {0, 1e-11, 0};
    double out[3];
    EXPECT_EQ(norm3D(p, q, out), 0);
    EXPECT_EQ(out[2], 1.0);

    // Positions equal only when both differences are strictly below 1e-11.
    const double o[2] = {0, 0}, dx[2] = {1e-11, 0}, dy[2] = {0, -1e-11};
    EXPECT_EQ(isEqual2DPositions(o, dx), 0);
    EXPECT_EQ(isEqual2DPositions(o, dy), 0);
}

TEST(Vectors, Norm3DOfParallelVectorsIsZero)
{
    const double p[3] = {1, 2, 3}, q[3] = {-2, -4, -6};
    double out[3] = {9, 9, 9};
    EXPECT_EQ(norm3D(p, q, out), 1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);

    const double x[3] = {2, 0, 0}, y[3] = {0, 3, 0};
    EXPECT_EQ(norm3D(x, y, out), 0);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
}

TEST(Vectors, EqualPositionsAndAreas)
{
    const double o[2] = {0, 0}, near[2] = {0.9e-11, -0.9e-11}, apart[2] = {0, 2e-11};
    EXPECT_EQ(isEqual2DPositions(o, near), 1);
    EXPECT_EQ(isEqual2DPositions(o, apart), 0);

    const double a[2] = {0, 0}, b[2] = {0, 2}, c[2] = {2, 0};
    EXPECT_DOUBLE_EQ(areaTriangle2D(a, b, c), 2.0); // clockwise: positive
    EXPECT_DOUBLE_EQ(areaTriangle2D(a, c, b), -2.0);
    const double a3[3] = {0, 0, 1}, b3[3] = {0, 2, 1}, c3[3] = {0, 0, 3};
    EXPECT_DOUBLE_EQ(areaTriangle3D(a3, b3, c3), 2.0);
    EXPECT_DOUBLE_EQ(dist3D(a3, c3), 2.0);
}

// ----------------------------------------------------------------------------
// Segment crossings: P(t) = S1 + t V1, Q(s) = S2 + s V2
// ----------------------------------------------------------------------------

struct CrossCase {
    const char *name;
    double S1[2], V1[2], S2[2], V2[2];
    int withOverlap; // getCrossPoint2D
    int noParallel;  // getCrossPoint2D_2
    int startsApart; // crossVect2D
    double t, s;     // parameters of getCrossPoint2D when it finds one
};

const CrossCase kCrossCases[] = {
    {"plain X", {0, 0}, {2, 2}, {0, 2}, {2, -2}, 1, 1, 1, 0.5, 0.5},
    {"meet at both ends", {0, 0}, {1, 0}, {1, 1}, {0, -1}, 1, 1, 1, 1, 1},
    {"second starts on first", {0, 0}, {2, 0}, {1, 0}, {0, 1}, 1, 1, 0, 0.5, 0},
    {"first starts on second", {1, 0}, {0, 1}, {0, 0}, {2, 0}, 1, 1, 0, 0, 0.5},
    {"lines cross beyond first", {0, 0}, {1, 0}, {3, -1}, {0, 2}, 0, 0, 0, 0, 0},
    {"lines cross beyond second", {0, 0}, {4, 0}, {1, 1}, {0, 0.5}, 0, 0, 0, 0, 0},
    {"parallel 1e-10 apart", {0, 0}, {1, 0}, {0, 1e-10}, {1, 0}, 0, 0, 0, 0, 0},
    // Colinear pairs: only getCrossPoint2D looks for an overlap.
    {"colinear, second starts inside", {0, 0}, {4, 0}, {1, 0}, {4, 0}, 1, 0, 0, 0.25, 0},
    {"colinear reversed, ends inside", {0, 0}, {4, 0}, {3, 0}, {-2, 0}, 1, 0, 0, 0.25, 1},
    {"colinear reversed, covers S1", {0, 0}, {4, 0}, {3, 0}, {-4, 0}, 1, 0, 0, 0, 0.75},
    {"colinear, starts behind S1", {0, 0}, {4, 0}, {-1, 0}, {2, 0}, 1, 0, 0, 0, 0.5},
    {"colinear, beyond the end", {0, 0}, {4, 0}, {5, 0}, {1, 0}, 0, 0, 0, 0, 0},
    {"colinear, behind the start", {0, 0}, {4, 0}, {-3, 0}, {1, 0}, 0, 0, 0, 0, 0},
    {"colinear diagonal overlap", {1, 1}, {2, 2}, {2, 2}, {5, 5}, 1, 0, 0, 0.5, 0},
    // Colinear segments that only touch end to end still cross.
    {"colinear, second starts at the end", {0, 0}, {4, 0}, {4, 0}, {1, 0}, 1, 0, 0, 1, 0},
    {"colinear, second ends at S1", {0, 0}, {4, 0}, {-1, 0}, {1, 0}, 1, 0, 0, 0, 1},
    {"colinear reversed, ends at the end", {0, 0}, {4, 0}, {6, 0}, {-2, 0}, 1, 0, 0, 1, 1},
    // Degenerate segments (repeated points of a polygon).
    {"second is the point S1", {0, 0}, {4, 0}, {0, 0}, {0, 0}, 1, 0, 0, 0, 0},
    {"second is a point inside", {0, 0}, {4, 0}, {2, 0}, {0, 0}, 1, 0, 0, 0.5, 1},
    {"first is a point on second", {0.5, 0}, {0, 0}, {0, 0}, {1, 0}, 1, 0, 0, 0, 0.5},
    {"first is a point off second", {5, 5}, {0, 0}, {0, 0}, {1, 0}, 0, 0, 0, 0, 0},
    {"both the same point", {2, 3}, {0, 0}, {2, 3}, {0, 0}, 1, 0, 0, 0, 0},
    {"both points apart", {2, 3}, {0, 0}, {2, 4}, {0, 0}, 0, 0, 0, 0, 0},
};

TEST(Crossings, ParameterRulesAndColinearOverlaps)
{
    for (const CrossCase &c : kCrossCases) {
        SCOPED_TRACE(c.name);
        double t = -7, s = -7, k = -7;
        ASSERT_EQ(getCrossPoint2D(c.V1, c.V2, c.S1, c.S2, &t, &s), c.withOverlap);
        if (c.withOverlap) {
            EXPECT_NEAR(t, c.t, 1e-15);
            EXPECT_NEAR(s, c.s, 1e-15);
            // Both parameters name the same point.
            EXPECT_NEAR(c.S1[0] + t * c.V1[0], c.S2[0] + s * c.V2[0], 1e-12);
            EXPECT_NEAR(c.S1[1] + t * c.V1[1], c.S2[1] + s * c.V2[1], 1e-12);
        }
        t = s = -7;
        ASSERT_EQ(getCrossPoint2D_2(c.V1, c.V2, c.S1, c.S2, &t, &s), c.noParallel);
        if (c.noParallel) {
            EXPECT_NEAR(t, c.t, 1e-15);
            EXPECT_NEAR(s, c.s, 1e-15);
        }
        t = s = -7;
        ASSERT_EQ(crossVect2D(c.S1, c.S2, c.V1, c.V2, &t, &s, &k), c.startsApart);
        EXPECT_DOUBLE_EQ(k, c.V1[0] * c.V2[1] - c.V1[1] * c.V2[0]);
        if (c.startsApart) {
            EXPECT_NEAR(t, c.t, 1e-15);
            EXPECT_NEAR(s, c.s, 1e-15);
        }
    }
}

TEST(Crossings, SegmentsOfASmallGridGiveFiniteAgreeingParameters)
{
    // Ends on a 3 x 3 grid: shared ends, zero-length and colinear segments.
    std::vector<std::array<double, 2>> g;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) g.push_back({{double(x), double(y)}});
    for (const auto &a : g)
        for (const auto &b : g)
            for (const auto &c : g)
                for (const auto &d : g) {
                    const double V1[2] = {b[0] - a[0], b[1] - a[1]}, V2[2] = {d[0] - c[0], d[1] - c[1]};
                    double t, s, k;
                    for (int f = 0; f < 3; ++f) {
                        const int r = f == 0   ? getCrossPoint2D(V1, V2, a.data(), c.data(), &t, &s)
                                      : f == 1 ? getCrossPoint2D_2(V1, V2, a.data(), c.data(), &t, &s)
                                               : crossVect2D(a.data(), c.data(), V1, V2, &t, &s, &k);
                        if (!r) continue;
                        ASSERT_TRUE(t >= 0 && t <= 1 && s >= 0 && s <= 1) << f;
                        ASSERT_NEAR(a[0] + t * V1[0], c[0] + s * V2[0], 1e-12) << f;
                        ASSERT_NEAR(a[1] + t * V1[1], c[1] + s * V2[1], 1e-12) << f;
                    }
                }
}

TEST(Crossings, SecondParameterComesFromTheLargerComponent)
{
    // V2 is almost vertical: s must come from its y component.
    const double S1[2] = {0, 0}, V1[2] = {1, 0};
    const double S2[2] = {0.5, -1}, V2[2] = {1e-9, 2};
    double t, s, k;
    ASSERT_EQ(crossVect2D(S1, S2, V1, V2, &t, &s, &k), 1);
    EXPECT_NEAR(s, 0.5, 1e-15);
    EXPECT_NEAR(t, 0.5 + 0.5e-9, 1e-15);
}

// ----------------------------------------------------------------------------
// Exact orientation and the exact crossing rule
// ----------------------------------------------------------------------------

// a, b = a + (p, q) and c = a + m (p, q) + e (dx, dy), integers below 2^41,
// with p dy - q dx = 1, so (b - a) x2 (c - a) = e in {-1, 0, 1} while its two
// products lie near 2^59 and round by far more than 1. Scaling by powers of
// two keeps the sign.
TEST(Orientation, ExactSignOfNearlyColinearPointsAtAnyScale)
{
    std::mt19937_64 rng(20261215);
    auto below = [&rng](long long n) { return (long long)(rng() % (unsigned long long)n); };
    int plainWrong = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        long long p, q, u, v, g;
        do {
            p = below(1ll << 20) + (1ll << 19);
            q = below(1ll << 20) + (1ll << 19);
            // Extended Euclid: p u + q v = g.
            long long r0 = p, r1 = q, u0 = 1, u1 = 0, v0 = 0, v1 = 1;
            while (r1 != 0) {
                const long long k = r0 / r1;
                std::swap(r0 -= k * r1, r1);
                std::swap(u0 -= k * u1, u1);
                std::swap(v0 -= k * v1, v1);
            }
            g = r0, u = u0, v = v0;
        } while (g != 1);
        const long long dx = -v, dy = u; // p dy - q dx = 1
        const long long e = below(3) - 1, m = below(1ll << 18) + (1ll << 17);
        const long long ax = below(1ll << 40) - (1ll << 39), ay = below(1ll << 40) - (1ll << 39);
        const long long bx = ax + p, by = ay + q, cx = ax + m * p + e * dx, cy = ay + m * q + e * dy;
        const __int128 det = (__int128)(bx - ax) * (cy - ay) - (__int128)(by - ay) * (cx - ax);
        ASSERT_EQ(det, (__int128)e);
        const double plain = (double)(bx - ax) * (double)(cy - ay) - (double)(by - ay) * (double)(cx - ax);
        if ((plain > 0) - (plain < 0) != e) ++plainWrong;
        for (double scale : {1.0, 0x1p-60, 0x1p+60}) {
            SCOPED_TRACE(scale);
            const double a[2] = {ax * scale, ay * scale}, b[2] = {bx * scale, by * scale},
                         c[2] = {cx * scale, cy * scale};
            ASSERT_EQ(orient2DSign(a, b, c), e) << trial;
            ASSERT_EQ(orient2DSign(b, c, a), e) << trial;
            ASSERT_EQ(orient2DSign(b, a, c), -e) << trial;
        }
    }
    // The plain determinant's sign is wrong for most of them.
    EXPECT_GT(plainWrong, 1000);
}

struct ExactCrossCase {
    const char *name;
    double q1[2], r1[2], q2[2], r2[2];
    int crosses;
    double t, s; // when it crosses
    int turn;
};

// crossVect2D's rule (after both starts, at or before both ends) without its
// parallel threshold, at any scale.
const ExactCrossCase kExactCrossCases[] = {
    {"plain X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 0.5, 0.5, -1},
    {"plain X, the other way round", {0, 2}, {2, 0}, {0, 0}, {2, 2}, 1, 0.5, 0.5, 1},
    {"meet at both ends", {0, 0}, {1, 0}, {1, 1}, {1, 0}, 1, 1, 1, -1},
    {"first ends on second", {1, -1}, {1, 0}, {0, 0}, {2, 0}, 1, 1, 0.5, -1},
    {"first starts on second", {1, 0}, {1, 1}, {0, 0}, {2, 0}, 0, 0, 0, 0},
    {"second starts on first", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 0, 0, 0, 0},
    {"lines cross beyond first", {0, 0}, {1, 0}, {3, -1}, {3, 1}, 0, 0, 0, 0},
    {"parallel", {0, 0}, {1, 0}, {0, 1e-10}, {1, 1e-10}, 0, 0, 0, 0},
    {"colinear overlap", {0, 0}, {4, 0}, {1, 0}, {5, 0}, 0, 0, 0, 0},
    {"second is a point on first", {0, 0}, {4, 0}, {2, 0}, {2, 0}, 0, 0, 0, 0},
    {"nearly parallel, crossing", {0, 0}, {1, 0}, {0, -1e-12}, {1, 1e-12}, 1, 0.5, 0.5, 1},
    {"tiny X", {0, 0}, {2e-8, 2e-8}, {0, 2e-8}, {2e-8, 0}, 1, 0.5, 0.5, -1},
};

TEST(Crossings, ExactRuleOnTheEndPoints)
{
    for (const ExactCrossCase &c : kExactCrossCases) {
        SCOPED_TRACE(c.name);
        double t = -7, s = -7;
        int turn = -7;
        ASSERT_EQ(crossVect2DExact(c.q1, c.r1, c.q2, c.r2, &t, &s, &turn), c.crosses);
        if (!c.crosses) {
            EXPECT_EQ(t, -7);
            continue;
        }
        EXPECT_NEAR(t, c.t, 1e-15);
        EXPECT_NEAR(s, c.s, 1e-15);
        EXPECT_EQ(turn, c.turn);
    }
}

// Polylines bending at a point rounded from a spot on another segment, or
// both bending at points rounded from the same spot: of their segments'
// pairs exactly one crosses, with parameters within the segments, at every
// scale.
TEST(Crossings, ExactRuleCountsACrossingAtAPolylinePointOnce)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), length(0.2, 1.0);
    for (double scale : {1e-6, 1.0, 1e6}) {
        SCOPED_TRACE(scale);
        for (int trial = 0; trial < 3000; ++trial) {
            const double spot[2] = {unit(rng) * scale, unit(rng) * scale};
            const double angleA = unit(rng) * M_PI, angleB = angleA + (0.2 + 0.6 * (unit(rng) + 1));
            // A polyline through the spot along the given angle, bending at
            // its middle point, which is rounded from the spot.
            auto polyline = [&](double angle, double out[3][2]) {
                const double d[2] = {std::cos(angle) * scale, std::sin(angle) * scale};
                const double before = length(rng), after = length(rng);
                for (int k = 0; k < 2; ++k) {
                    out[0][k] = spot[k] - d[k] * before;
                    out[2][k] = spot[k] + d[k] * after;
                    out[1][k] = out[0][k] + (out[2][k] - out[0][k]) * (before / (before + after));
                }
            };
            double a[3][2], b[3][2];
            polyline(angleA, a);
            polyline(angleB, b);
            double t, s;
            int turn;
            // The polyline a against the straight segment from b's start to its end.
            int count = 0;
            for (int i = 0; i < 2; ++i)
                if (crossVect2DExact(a[i], a[i + 1], b[0], b[2], &t, &s, &turn)) {
                    ++count;
                    EXPECT_TRUE(t >= 0 && t <= 1 && s >= 0 && s <= 1);
                }
            ASSERT_EQ(count, 1) << trial;
            // Both polylines bending there.
            count = 0;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) count += crossVect2DExact(a[i], a[i + 1], b[j], b[j + 1], &t, &s, &turn);
            ASSERT_EQ(count, 1) << trial;
        }
    }
}

// ----------------------------------------------------------------------------
// Curves
// ----------------------------------------------------------------------------

TEST(Curves, HermiteSegmentEndsTangentsAndDegenerateSpans)
{
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0}, p2[3] = {3, 1, 2}, p3[3] = {4, -1, 2};
    double out[3];
    getEvaluatedPosWithBezier(p0, p1, p2, p3, out, 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], p1[i]);
    getEvaluatedPosWithBezier(p0, p1, p2, p3, out, 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], p2[i]);

    // Evenly spaced points on a line: the segment is traced linearly.
    const double l0[3] = {0, 0, 0}, l1[3] = {1, 0, 0}, l2[3] = {2, 0, 0}, l3[3] = {3, 0, 0};
    getEvaluatedPosWithBezier(l0, l1, l2, l3, out, 0.3);
    EXPECT_NEAR(out[0], 1.3, 1e-15);

    // Unequal spans: each end tangent weighs the neighbouring chords by the
    // length of the other one. T1 = (2*(1,0,0) + 1*(0,2,0)) / 3,
    // T2 = (3*(0,2,0) + 2*(0,0,3)) / 5; at x = 0.5, out = (p1 + p2) / 2 +
    // (T1 - T2) / 8.
    const double u0[3] = {0, 0, 0}, u1[3] = {1, 0, 0}, u2[3] = {1, 2, 0}, u3[3] = {1, 2, 3};
    getEvaluatedPosWithBezier(u0, u1, u2, u3, out, 0.5);
    EXPECT_NEAR(out[0], 1 + 1.0 / 12, 1e-15);
    EXPECT_NEAR(out[1], 1 + 1.0 / 12 - 0.15, 1e-15);
    EXPECT_NEAR(out[2], -0.15, 1e-15);

    // p0 = p1: the curve leaves p1 with zero tangent (second-order start).
    const double x = 1e-4;
    getEvaluatedPosWithBezier(p1, p1, p2, p3, out, x);
    EXPECT_LT(dist3D(out, p1) / x, 1e-2);
    // With a real p0 it leaves with a tangent of the segment's size.
    getEvaluatedPosWithBezier(p0, p1, p2, p3, out, x);
    EXPECT_GT(dist3D(out, p1) / x, 1.0);

    // p1 = p2: no tangents at all, every point is p1.
    getEvaluatedPosWithBezier(p0, p1, p1, p3, out, 0.4);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], p1[i]);
}

TEST(Curves, FalloffCurve)
{
    const int linearFlags[2] = {0, 0};
    const double ones[2] = {1, 1};
    for (double t : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) EXPECT_NEAR(calcSmoothCurve(linearFlags, ones, t), 1.0 - t, 1e-15);

    // Every flag and exponent setting falls from 1 to 0.
    const int flagSets[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const double expSets[3][2] = {{1, 1}, {2, 1.5}, {1.02, 2}};
    for (const auto &f : flagSets)
        for (const auto &e : expSets) {
            EXPECT_DOUBLE_EQ(calcSmoothCurve(f, e, 0.0), 1.0);
            EXPECT_DOUBLE_EQ(calcSmoothCurve(f, e, 1.0), 0.0);
            EXPECT_DOUBLE_EQ(calcSmoothCurve(f, e, -0.5), 1.0);
            EXPECT_DOUBLE_EQ(calcSmoothCurve(f, e, 1.5), 0.0);
        }
    // Flag set: 1 - t^e; flag clear: (1 - t)^e, blended by t.
    const int mixed[2] = {1, 0};
    const double e2[2] = {2, 2};
    const double t = 0.3;
    EXPECT_NEAR(calcSmoothCurve(mixed, e2, t), (1 - t) * (1 - t) * (1 - t) + t * (1 - t * t), 1e-15);
    // Each half has its own exponent: f0 (weighted by t) uses e0, f1 uses e1.
    const int mixed2[2] = {0, 1};
    const double e23[2] = {2, 3};
    EXPECT_NEAR(calcSmoothCurve(mixed, e23, 0.3), 0.7 * 0.343 + 0.3 * 0.91, 1e-15);
    EXPECT_NEAR(calcSmoothCurve(mixed2, e23, 0.3), 0.7 * 0.973 + 0.3 * 0.49, 1e-15);
}

// ----------------------------------------------------------------------------
// Sorts
// ----------------------------------------------------------------------------

std::vector<double> keysWithTies(int n, unsigned seed, int distinct)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    std::vector<double> v(n);
    for (double &x : v) x = pick(rng) * 0.5 - 3.0;
    return v;
}

TEST(Sorts, MatchStdSortOnKeysWithTies)
{
    for (int n : {0, 1, 2, 3, 7, 64, 1000}) {
        for (int distinct : {1, 2, 5, 1000}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " distinct=" << distinct);
            std::vector<double> keys = keysWithTies(n, 17u + n, distinct);
            std::vector<double> expected = keys;
            std::sort(expected.begin(), expected.end());

            std::vector<double> values = keys;
            sortDoubleValue(values.data(), 0, n - 1);
            EXPECT_EQ(values, expected);

            std::vector<XCrossRecord> records(n);
            for (int i = 0; i < n; ++i) {
                records[i].x = keys[i];
                records[i].f[0].d = -keys[i];
                records[i].f[1].i = i;
                records[i].f[2].p = &records;
            }
            sortXCrossList(records.data(), 0, n - 1);
            std::vector<bool> seen(n, false);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(records[i].x, expected[i]);
                // Each record moved whole.
                const auto from = records[i].f[1].i;
                ASSERT_TRUE(from >= 0 && from < n);
                EXPECT_FALSE(seen[from]);
                seen[from] = true;
                EXPECT_EQ(records[i].x, keys[from]);
                EXPECT_EQ(records[i].f[0].d, -keys[from]);
                EXPECT_EQ(records[i].f[2].p, &records);
            }
        }
    }
}

TEST(Sorts, SortOnlyTheGivenRange)
{
    std::vector<double> v = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    sortDoubleValue(v.data(), 2, 6);
    EXPECT_EQ(v, (std::vector<double>{9, 8, 3, 4, 5, 6, 7, 2, 1}));
    sortDoubleValue(v.data(), 4, 4); // single element, untouched
    sortDoubleValue(v.data(), 5, 3); // empty range, untouched
    EXPECT_EQ(v, (std::vector<double>{9, 8, 3, 4, 5, 6, 7, 2, 1}));
}

TEST(Sorts, NaNKeysStayInsideTheRange)
{
    const double nan = std::nan("");
    std::vector<double> v = {-1e300, 3, nan, 1, nan, 2, nan, 0, 1e300};
    sortDoubleValue(v.data(), 1, 7);
    EXPECT_EQ(v.front(), -1e300);
    EXPECT_EQ(v.back(), 1e300);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), 3);
    std::vector<double> finite;
    for (double x : v)
        if (!std::isnan(x)) finite.push_back(x);
    std::sort(finite.begin(), finite.end());
    EXPECT_EQ(finite, (std::vector<double>{-1e300, 0, 1, 2, 3, 1e300}));
}

TEST(Sorts, LargeOrderedAndEqualInputsStaySorted)
{
    // Shapes that push a middle-pivot quicksort to its worst partitions (the
    // organ pipe costs quadratic time, so the size stays modest).
    const int n = 20000;
    std::vector<std::vector<double>> inputs(4, std::vector<double>(n));
    for (int i = 0; i < n; ++i) {
        inputs[0][i] = i;                     // ascending
        inputs[1][i] = n - i;                 // descending
        inputs[2][i] = 1.0;                   // all equal
        inputs[3][i] = i < n / 2 ? i : n - i; // organ pipe
    }
    for (auto &v : inputs) {
        std::vector<double> expected = v;
        std::sort(expected.begin(), expected.end());
        sortDoubleValue(v.data(), 0, n - 1);
        EXPECT_EQ(v, expected);
    }
}

// ----------------------------------------------------------------------------
// Start corner
// ----------------------------------------------------------------------------

using Poly = std::vector<std::array<double, 3>>;

// Fixtures, closed planar polygons in the XY plane, counter-clockwise seen
// from +z.
Poly unitSquare() { return {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}; }
// L-shaped hexagon starting at its only reflex corner.
Poly lShapeFromReflex() { return {{{1, 1, 0}}, {{1, 2, 0}}, {{0, 2, 0}}, {{0, 0, 0}}, {{2, 0, 0}}, {{2, 1, 0}}}; }
// Convex pentagon whose only right angle is at corner 3.
Poly houseWithOneRightAngle() { return {{{0, 0, 0}}, {{2, -0.5, 0}}, {{4, 0, 0}}, {{4, 3, 0}}, {{-0.5, 3, 0}}}; }
// Arrow-shaped (concave) polygon with reflex corners, degenerate runs.
Poly arrowWithRepeats()
{
    return {{{0, 0, 0}}, {{0, 0, 0}}, {{2, 1, 0}}, {{4, 0, 0}}, {{4, 0, 0}}, {{2, 3, 0}}, {{1, 1.5, 0}}, {{0, 0, 0}}};
}

int startCorner(const Poly &p, const double *normal)
{
    const int a =
        searchFineZeroIndexOfPoly(reinterpret_cast<const double(*)[3]>(p.data()), static_cast<int>(p.size()), normal);
    std::vector<const double *> ptrs;
    for (const auto &q : p) ptrs.push_back(q.data());
    const int b = searchFineZeroIndexOfPoly_PtrList(ptrs.data(), static_cast<int>(p.size()), normal);
    EXPECT_EQ(a, b) << "array and pointer forms disagree";
    return a;
}

// Newell normal of a closed polygon (points to the side it winds around
// counter-clockwise).
std::array<double, 3> polygonNormal(const Poly &p)
{
    std::array<double, 3> n = {0, 0, 0};
    for (size_t i = 0; i < p.size(); ++i) {
        const auto &a = p[i];
        const auto &b = p[(i + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// Convex corner: a strict turn to the side of the polygon's winding.
bool isConvexCorner(const Poly &p, int i)
{
    const int n = static_cast<int>(p.size());
    const auto &a = p[(i + n - 1) % n], &b = p[i], &c = p[(i + 1) % n];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const auto N = polygonNormal(p);
    return x[0] * N[0] + x[1] * N[1] + x[2] * N[2] > 1e-12;
}

Poly rotatedOrder(const Poly &p, int k)
{
    Poly r(p.size());
    for (size_t i = 0; i < p.size(); ++i) r[i] = p[(i + k) % p.size()];
    return r;
}

Poly reversedOrder(const Poly &p) { return Poly(p.rbegin(), p.rend()); }

// A rigid turn into a general 3-D plane (plus a mirror when asked).
Poly placedInSpace(const Poly &p, bool mirror)
{
    const double c = std::cos(0.7), s = std::sin(0.7), c2 = std::cos(-1.1), s2 = std::sin(-1.1);
    Poly r;
    for (auto q : p) {
        if (mirror) q[0] = -q[0];
        const double x = c * q[0] - s * q[1], y = s * q[0] + c * q[1], z = q[2];
        r.push_back({{x + 5, c2 * y - s2 * z - 3, s2 * y + c2 * z + 2}});
    }
    return r;
}

TEST(StartCorner, SquareRightAngleAndNormalSide)
{
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    EXPECT_EQ(startCorner(unitSquare(), nullptr), 0);
    EXPECT_EQ(startCorner(unitSquare(), up), 0);
    EXPECT_EQ(startCorner(unitSquare(), down), 0); // no corner turns to -z
    EXPECT_EQ(startCorner(houseWithOneRightAngle(), nullptr), 3);
    EXPECT_EQ(startCorner(houseWithOneRightAngle(), up), 3);
    EXPECT_EQ(startCorner(lShapeFromReflex(), up), 1);   // corner 0 turns to -z
    EXPECT_EQ(startCorner(lShapeFromReflex(), down), 0); // only corner 0 turns to -z
    EXPECT_EQ(startCorner(lShapeFromReflex(), nullptr), 1);
}

TEST(StartCorner, WithoutNormalTheChoiceIsConvexUnderReorderingAndPlacement)
{
    const Poly shapes[] = {unitSquare(), lShapeFromReflex(), houseWithOneRightAngle(), arrowWithRepeats()};
    for (size_t k = 0; k < std::size(shapes); ++k) {
        const Poly &base = shapes[k];
        for (int variant = 0; variant < 4; ++variant) {
            const Poly shaped = variant & 1 ? reversedOrder(base) : base;
            for (int rot = 0; rot < static_cast<int>(base.size()); ++rot) {
                const Poly p = placedInSpace(rotatedOrder(shaped, rot), variant & 2);
                SCOPED_TRACE(testing::Message() << "shape " << k << " variant " << variant << " rot " << rot);
                const int c = startCorner(p, nullptr);
                ASSERT_TRUE(c >= 0 && c < static_cast<int>(p.size()));
                EXPECT_TRUE(isConvexCorner(p, c));
            }
        }
    }
}

TEST(StartCorner, DegeneratePolygonsGiveAValidIndex)
{
    const double up[3] = {0, 0, 1};
    const Poly cases[] = {
        {},
        {{{1, 2, 3}}},
        {{{0, 0, 0}}, {{1, 0, 0}}},
        {{{1, 1, 1}}, {{1, 1, 1}}, {{1, 1, 1}}, {{1, 1, 1}}},                              // one point repeated
        {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}},                              // collinear run
        {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}},                              // folded back on itself
        {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 0, 0}}, {{-1, 0, 0}}, {{-1, -1, 0}}}, // touching
    };
    for (const Poly &p : cases) {
        SCOPED_TRACE(p.size());
        for (const double *normal : {static_cast<const double *>(nullptr), up}) {
            const int c = startCorner(p, normal);
            EXPECT_TRUE(c == 0 || (c > 0 && c < static_cast<int>(p.size())));
        }
    }
    // Nothing takes part: 0.
    EXPECT_EQ(startCorner(cases[3], nullptr), 0);
    EXPECT_EQ(startCorner(cases[4], up), 0);
}

} // namespace
