// Corner weights in plane triangles and coordinates in plane quads.
#include "core/geom/interpolation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using P2 = std::array<double, 2>;
using Tri = std::array<P2, 3>; // A, B, C, clockwise
using Quad = std::array<P2, 4>;

// ----------------------------------------------------------------------------
// Triangles
// ----------------------------------------------------------------------------

// Clockwise fixtures (interior where (B - A) x2 (P - A) <= 0).
const Tri kTriangles[] = {
    {{{0, 0}, {0, 1}, {1, 0}}},                            // right angle at A
    {{{-1, -1}, {0.5, 3}, {4, 0.2}}},                      // scalene
    {{{0, 0}, {2, 0.3}, {4, 0}}},                          // obtuse at B
    {{{0, 0}, {5, 0.01}, {10, 0}}},                        // needle
    {{{1e4, -1e4}, {1e4, -1e4 + 2}, {1e4 + 3, -1e4 - 1}}}, // far from the origin
};

P2 blend(const Tri &t, double wA, double wB, double wC)
{
    return {wA * t[0][0] + wB * t[1][0] + wC * t[2][0], wA * t[0][1] + wB * t[1][1] + wC * t[2][1]};
}

void expectValidWeights(const double w[3])
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w[i] >= 0.0 && w[i] <= 1.0) << "weight " << i << " = " << w[i];
    }
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);
}

TEST(TriangleInterpolation, RegionCodesAndComplements)
{
    const Tri t = kTriangles[0];
    const struct {
        P2 p;
        int code;
        double comp[3]; // (1 - wC, 1 - wA, 1 - wB)
        double distance;
    } cases[] = {
        {{0.25, 0.25}, 0, {0.75, 0.5, 0.75}, 0},
        {{0, 1}, 0, {1, 1, 0}, 0}, // at corner B
        {{-1, -1}, 1, {1, 0, 1}, std::sqrt(2.0)},
        {{-0.5, 2}, 2, {1, 1, 0}, std::hypot(0.5, 1.0)},
        {{2, -0.5}, 3, {0, 1, 1}, std::hypot(1.0, 0.5)},
        {{-1, 0.5}, 4, {1, 0.5, 0.5}, 1},
        {{1, 1}, 5, {0.5, 1, 0.5}, std::sqrt(0.5)},
        {{0.5, -1}, 6, {0.5, 0.5, 1}, 1},
        // A quarter of the way along each side (start to end).
        {{-1, 0.25}, 4, {1, 0.25, 0.75}, 1},
        {{0.75, 1.25}, 5, {0.75, 1, 0.25}, std::sqrt(0.5)},
        {{0.75, -1}, 6, {0.25, 0.75, 1}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "P = (" << c.p[0] << ", " << c.p[1] << ")");
        double comp[3];
        EXPECT_EQ(getTriangleInterpolation(t[0].data(), t[1].data(), t[2].data(), c.p.data(), comp), c.code);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(comp[i], c.comp[i], 1e-15);
        double w[3];
        const double d = getTriangleInterpolationAndDistance(t[0].data(), t[1].data(), t[2].data(), c.p.data(), w);
        EXPECT_NEAR(d, c.distance, 1e-15);
        EXPECT_NEAR(w[0], 1 - c.comp[1], 1e-15);
        EXPECT_NEAR(w[1], 1 - c.comp[2], 1e-15);
        EXPECT_NEAR(w[2], 1 - c.comp[0], 1e-15);
    }
}

TEST(TriangleInterpolation, BeyondASideTheFractionIsClampedAndTheDistanceIsFromItsLine)
{
    // Obtuse at B: P lies beyond AB and past B, but not in B's corner region.
    const Tri t = kTriangles[2]; // (0, 0), (2, 0.3), (4, 0)
    const P2 p = {3, 1};
    double comp[3];
    EXPECT_EQ(getTriangleInterpolation(t[0].data(), t[1].data(), t[2].data(), p.data(), comp), 4);
    EXPECT_DOUBLE_EQ(comp[0], 1.0);
    EXPECT_DOUBLE_EQ(comp[1], 1.0);
    EXPECT_DOUBLE_EQ(comp[2], 0.0);
    double w[3];
    const double d = getTriangleInterpolationAndDistance(t[0].data(), t[1].data(), t[2].data(), p.data(), w);
    EXPECT_NEAR(d, 1.1 / std::sqrt(4.09), 1e-15); // not |P - B|
    EXPECT_DOUBLE_EQ(w[0], 0.0);
    EXPECT_DOUBLE_EQ(w[1], 1.0);
    EXPECT_DOUBLE_EQ(w[2], 0.0);
}

// Transforms of a clockwise triangle that keep it clockwise. The transformed
// corners are what the function sees; perm maps its weights back.
struct TriVariant {
    const char *name;
    int order[3]; // corner k of the variant is corner order[k] of the original
    bool mirror;  // x -> -x (needs a reversed order to stay clockwise)
};
const TriVariant kTriVariants[] = {
    {"as given", {0, 1, 2}, false},
    {"rotated once", {1, 2, 0}, false},
    {"rotated twice", {2, 0, 1}, false},
    {"mirrored and reversed", {0, 2, 1}, true},
    {"mirrored, reversed, rotated", {2, 1, 0}, true},
};

P2 mirrored(const P2 &p, bool mirror) { return mirror ? P2{-p[0], p[1]} : p; }

// Weights (in the original corner order) and distance of p for a variant.
double weightsThroughVariant(const Tri &t, const TriVariant &v, const P2 &p, double w[3])
{
    Tri tv;
    for (int k = 0; k < 3; ++k) tv[k] = mirrored(t[v.order[k]], v.mirror);
    const P2 pv = mirrored(p, v.mirror);
    double wv[3];
    const double d = getTriangleInterpolationAndDistance(tv[0].data(), tv[1].data(), tv[2].data(), pv.data(), wv);
    for (int k = 0; k < 3; ++k) w[v.order[k]] = wv[k];
    return d;
}

TEST(TriangleInterpolation, WeightsReproduceCornersAndInnerPointsUnderReordering)
{
    for (const Tri &t : kTriangles) {
        const double scale = std::hypot(t[1][0] - t[0][0], t[1][1] - t[0][1]) + 1;
        for (const TriVariant &v : kTriVariants) {
            SCOPED_TRACE(v.name);
            // Corners.
            for (int c = 0; c < 3; ++c) {
                double w[3];
                EXPECT_NEAR(weightsThroughVariant(t, v, t[c], w), 0.0, 1e-9);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], k == c ? 1.0 : 0.0, 1e-9);
            }
            // A barycentric grid, sides included.
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; i + j <= 4; ++j) {
                    const double wA = i / 4.0, wB = j / 4.0, wC = 1 - wA - wB;
                    const P2 p = blend(t, wA, wB, wC);
                    double w[3];
                    EXPECT_NEAR(weightsThroughVariant(t, v, p, w), 0.0, 1e-9 * scale);
                    expectValidWeights(w);
                    const P2 back = blend(t, w[0], w[1], w[2]);
                    EXPECT_NEAR(back[0], p[0], 1e-9 * scale);
                    EXPECT_NEAR(back[1], p[1], 1e-9 * scale);
                }
        }
    }
}

TEST(TriangleInterpolation, OutsidePointsAgreeUnderReordering)
{
    for (const Tri &t : kTriangles) {
        // Points beyond each corner and each side.
        const P2 centre = blend(t, 1 / 3.0, 1 / 3.0, 1 / 3.0);
        std::vector<P2> points;
        for (int c = 0; c < 3; ++c) {
            const P2 &a = t[c], &b = t[(c + 1) % 3];
            points.push_back({a[0] + 1.7 * (a[0] - centre[0]), a[1] + 1.7 * (a[1] - centre[1])});
            const P2 mid = {0.6 * a[0] + 0.4 * b[0], 0.6 * a[1] + 0.4 * b[1]};
            points.push_back({mid[0] + 0.9 * (mid[0] - centre[0]), mid[1] + 0.9 * (mid[1] - centre[1])});
        }
        for (const P2 &p : points) {
            double w0[3];
            const double d0 = weightsThroughVariant(t, kTriVariants[0], p, w0);
            EXPECT_GT(d0, 0.0);
            expectValidWeights(w0);
            for (const TriVariant &v : kTriVariants) {
                SCOPED_TRACE(v.name);
                double w[3];
                EXPECT_NEAR(weightsThroughVariant(t, v, p, w), d0, 1e-9 * (1 + d0));
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], w0[k], 1e-9);
            }
        }
    }
}

TEST(TriangleInterpolation, DegenerateTrianglesGiveFiniteWeightsSummingToOne)
{
    const struct {
        const char *name;
        Tri t;
        P2 p;
        double w[3];     // expected weights, or -1 to check validity only
        double distance; // expected, or -1
    } cases[] = {
        // Two coincident corners reached through a side below the zero
        // length: the nearest corner takes all.
        {"side below zero length", {{{0, 0}, {1e-12, 0}, {0, -1}}}, {0.5e-12, 1}, {1, 0, 0}, 1},
        {"near B of a short side", {{{0, 0}, {1e-12, 0}, {0, -1}}}, {2e-12, 1e-3}, {0, 1, 0}, -1},
        // Flat triangles: the point takes the nearest point of the sides.
        {"collinear, on AB", {{{0, 0}, {1, 0}, {2, 0}}}, {0.5, 0}, {0.5, 0.5, 0}, 0},
        {"collinear, on BC", {{{0, 0}, {1, 0}, {2, 0}}}, {1.5, 0}, {0, 0.5, 0.5}, 0},
        {"A = B exactly, on AC", {{{0, 0}, {0, 0}, {1, 0}}}, {0.25, 0}, {-1, -1, -1}, 0},
        {"A = B exactly, above", {{{0, 0}, {0, 0}, {1, 0}}}, {0.5, 1}, {-1, -1, -1}, -1},
        {"A = B exactly, below", {{{0, 0}, {0, 0}, {1, 0}}}, {0.5, -1}, {-1, -1, -1}, -1},
        {"A = B exactly, at A", {{{0, 0}, {0, 0}, {1, 0}}}, {0, 0}, {-1, -1, -1}, 0},
        {"all corners equal", {{{1, 1}, {1, 1}, {1, 1}}}, {2, 1}, {1, 0, 0}, 1},
        {"all corners equal, P there", {{{1, 1}, {1, 1}, {1, 1}}}, {1, 1}, {1, 0, 0}, 0},
        {"sliver", {{{0, 0}, {1, 1e-14}, {2, 0}}}, {1, 0}, {-1, -1, -1}, -1},
        {"counter-clockwise", {{{0, 0}, {1, 0}, {0, 1}}}, {0.2, 0.2}, {-1, -1, -1}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        double w[3];
        const double d =
            getTriangleInterpolationAndDistance(c.t[0].data(), c.t[1].data(), c.t[2].data(), c.p.data(), w);
        EXPECT_TRUE(std::isfinite(d) && d >= 0.0);
        expectValidWeights(w);
        if (c.w[0] >= 0) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], c.w[k], 1e-12);
        }
        if (c.distance >= 0) {
            EXPECT_NEAR(d, c.distance, 1e-12);
        }
        double comp[3];
        const int code = getTriangleInterpolation(c.t[0].data(), c.t[1].data(), c.t[2].data(), c.p.data(), comp);
        EXPECT_TRUE(code >= 0 && code <= 6);
        for (double x : comp) EXPECT_TRUE(x >= 0.0 && x <= 1.0);
    }
    // A side below the zero length gives the complements (1, 1, 1).
    const Tri shortSide = {{{0, 0}, {1e-12, 0}, {0, -1}}};
    const P2 p = {0.5e-12, 1};
    double comp[3];
    EXPECT_EQ(getTriangleInterpolation(shortSide[0].data(), shortSide[1].data(), shortSide[2].data(), p.data(), comp),
              4);
    EXPECT_EQ(comp[0], 1.0);
    EXPECT_EQ(comp[1], 1.0);
    EXPECT_EQ(comp[2], 1.0);
}

TEST(TriangleInterpolation, EveryTriangleOfASmallGridGivesValidWeights)
{
    // Corners on a 3 x 3 grid: coincident, collinear and both windings.
    std::vector<P2> grid;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) grid.push_back({double(x), double(y)});
    for (const P2 &a : grid)
        for (const P2 &b : grid)
            for (const P2 &c : grid)
                for (int px = -1; px <= 5; ++px)
                    for (int py = -1; py <= 5; ++py) {
                        const P2 p = {px * 0.5, py * 0.5};
                        double w[3];
                        const double d = getTriangleInterpolationAndDistance(a.data(), b.data(), c.data(), p.data(), w);
                        ASSERT_TRUE(std::isfinite(d) && d >= 0.0);
                        for (double x : w) ASSERT_TRUE(x >= 0.0 && x <= 1.0);
                        ASSERT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);
                    }
}

// ----------------------------------------------------------------------------
// Quads
// ----------------------------------------------------------------------------

// Point of the quad at (s, t): t along q0->q1 and q3->q2, s from side q0q1
// to side q3q2.
P2 quadPoint(const Quad &q, double s, double t)
{
    P2 p;
    for (int i = 0; i < 2; ++i)
        p[i] = (1 - s) * (1 - t) * q[0][i] + (1 - s) * t * q[1][i] + s * t * q[2][i] + s * (1 - t) * q[3][i];
    return p;
}

// What the callers do: the coordinates, or the outline's when none is found.
bool quadCoordinates(const Quad &q, const P2 &p, double st[2])
{
    if (getQuadInterpolation(q[0].data(), q[1].data(), q[2].data(), q[3].data(), p.data(), st)) return true;
    getQuadInterpolationOutline(q[0].data(), q[1].data(), q[2].data(), q[3].data(), p.data(), st);
    return false;
}

const Quad kQuads[] = {
    {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},                            // unit square (linear case)
    {{{0, 0}, {4, 0}, {3, 2}, {1, 2}}},                            // trapezoid, parallel t-sides
    {{{0, 0}, {3, 0.5}, {4, 3}, {-0.5, 2}}},                       // general convex
    {{{0, 0}, {2, 1}, {3, 3}, {1, 2}}},                            // parallelogram
    {{{1000, -500}, {1003, -499.5}, {1004, -497}, {999.5, -498}}}, // far away
};

// Corner orders and mirrors; (s, t) of the variant from (s, t) of the quad.
struct QuadVariant {
    const char *name;
    int order[4];
    bool mirror;
    int map; // 0: (s, t), 1: (1 - t, s), 2: (t, s)
};
const QuadVariant kQuadVariants[] = {
    {"as given", {0, 1, 2, 3}, false, 0},
    {"rotated", {1, 2, 3, 0}, false, 1},
    {"reversed", {0, 3, 2, 1}, false, 2},
    {"mirrored", {0, 1, 2, 3}, true, 0},
    {"mirrored and rotated", {1, 2, 3, 0}, true, 1},
};

TEST(QuadInterpolation, CoordinatesOfGridPointsUnderReorderingAndMirroring)
{
    const double grid[] = {0, 0.25, 0.5, 0.9, 1};
    for (const Quad &base : kQuads) {
        for (const QuadVariant &v : kQuadVariants) {
            SCOPED_TRACE(v.name);
            Quad q;
            for (int k = 0; k < 4; ++k) q[k] = mirrored(base[v.order[k]], v.mirror);
            for (double s : grid)
                for (double t : grid) {
                    const P2 p = mirrored(quadPoint(base, s, t), v.mirror);
                    double es = s, et = t;
                    if (v.map == 1)
                        es = 1 - t, et = s;
                    else if (v.map == 2)
                        es = t, et = s;
                    double st[2];
                    const bool found = quadCoordinates(q, p, st);
                    const bool inner = s > 0 && s < 1 && t > 0 && t < 1;
                    if (inner) {
                        EXPECT_TRUE(found) << "s " << s << " t " << t;
                    }
                    EXPECT_NEAR(st[0], es, 1e-9) << "s " << s << " t " << t;
                    EXPECT_NEAR(st[1], et, 1e-9) << "s " << s << " t " << t;
                }
        }
    }
}

TEST(QuadInterpolation, NoRootLinearCaseAndZeroWidth)
{
    double st[2] = {-7, -7};
    const Quad square = kQuads[0];
    const P2 inside = {0.25, 0.75};
    ASSERT_EQ(
        getQuadInterpolation(square[0].data(), square[1].data(), square[2].data(), square[3].data(), inside.data(), st),
        1);
    EXPECT_DOUBLE_EQ(st[0], 0.75);
    EXPECT_DOUBLE_EQ(st[1], 0.25);

    // Linear case: t is not range-checked.
    const P2 right = {2, 0.5};
    ASSERT_EQ(
        getQuadInterpolation(square[0].data(), square[1].data(), square[2].data(), square[3].data(), right.data(), st),
        1);
    EXPECT_DOUBLE_EQ(st[0], 0.5);
    EXPECT_DOUBLE_EQ(st[1], 2.0);

    // No usable root: the outline's nearest side q1->q2 answers.
    const Quad kite = {{{0, 0}, {1, 0}, {1, 1}, {0, 2}}};
    st[0] = st[1] = -7;
    EXPECT_EQ(getQuadInterpolation(kite[0].data(), kite[1].data(), kite[2].data(), kite[3].data(), right.data(), st),
              0);
    EXPECT_EQ(st[0], -7);
    getQuadInterpolationOutline(kite[0].data(), kite[1].data(), kite[2].data(), kite[3].data(), right.data(), st);
    EXPECT_DOUBLE_EQ(st[0], 0.5);
    EXPECT_DOUBLE_EQ(st[1], 1.0);

    // Degenerate quads: no coordinates (b = 0 in the linear case, or no
    // width across), and never a non-finite answer.
    const Quad flats[] = {
        {{{0, 0}, {1, 0}, {1, 0}, {0, 0}}}, // zero width: q0 = q3, q1 = q2
        {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, // one point
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, // collinear
    };
    const P2 probes[] = {{0.5, 0}, {0.5, 1}, {2, 2}, {-1, 0}};
    for (const Quad &f : flats)
        for (const P2 &p : probes) {
            st[0] = st[1] = -7;
            const int r = getQuadInterpolation(f[0].data(), f[1].data(), f[2].data(), f[3].data(), p.data(), st);
            if (r) {
                EXPECT_TRUE(std::isfinite(st[0]) && std::isfinite(st[1]));
            }
            getQuadInterpolationOutline(f[0].data(), f[1].data(), f[2].data(), f[3].data(), p.data(), st);
            EXPECT_TRUE(st[0] >= 0 && st[0] <= 1 && st[1] >= 0 && st[1] <= 1);
        }
    EXPECT_EQ(getQuadInterpolation(flats[0][0].data(), flats[0][1].data(), flats[0][2].data(), flats[0][3].data(),
                                   probes[0].data(), st),
              0);
}

TEST(QuadInterpolation, RootChoice)
{
    const struct {
        const char *name;
        Quad q;
        P2 p;
        double s, t;
    } cases[] = {
        // a = 6: the roots are t = 1/2 (from -b + root) and t = 1/3, each
        // with its own s (P lies outside): the first one wins.
        {"both roots in range", {{{-3, -4}, {-2, -2}, {0, 1}, {1, -3}}}, {-4, -4}, -0.5, 0.5},
        // Discriminant exactly 0: the double root t = 2 is taken as it is.
        {"double root out of range", {{{-1, -3}, {1, -1}, {1, 0}, {-2, -2}}}, {3, 1}, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        double st[2];
        ASSERT_EQ(getQuadInterpolation(c.q[0].data(), c.q[1].data(), c.q[2].data(), c.q[3].data(), c.p.data(), st), 1);
        EXPECT_NEAR(st[0], c.s, 1e-15);
        EXPECT_NEAR(st[1], c.t, 1e-15);
    }
}

TEST(QuadInterpolation, OutlineSidesAndTieOrder)
{
    const Quad q = kQuads[0];
    const struct {
        P2 p;
        double s, t;
    } cases[] = {
        {{-1, 0.5}, 0.5, 0},  // side q0->q3
        {{3, 0.25}, 0.25, 1}, // side q1->q2
        {{0.5, -1}, 0, 0.5},  // side q0->q1
        {{0.3, 2}, 1, 0.3},   // side q3->q2
        {{0.5, 0.5}, 0.5, 0}, // all four tie: the first side
        {{2, 2}, 1, 1},       // beyond corner q2
    };
    for (const auto &c : cases) {
        double st[2];
        getQuadInterpolationOutline(q[0].data(), q[1].data(), q[2].data(), q[3].data(), c.p.data(), st);
        EXPECT_DOUBLE_EQ(st[0], c.s);
        EXPECT_DOUBLE_EQ(st[1], c.t);
    }
}

} // namespace
