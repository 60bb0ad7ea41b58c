// The pick tree: a query visits every box the viewing line meets, leaves
// far boxes out, and refuses a frame it cannot cull by.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "core/touch/pick_tree.h"

namespace {

struct Boxes {
    std::vector<std::array<double, 3>> lo, hi;
    std::vector<char> taken; // the item is in the tree
};

bool boxOf(void *context, int item, double lo[3], double hi[3])
{
    const Boxes &b = *static_cast<const Boxes *>(context);
    for (int k = 0; k < 3; ++k) {
        lo[k] = b.lo[item][k];
        hi[k] = b.hi[item][k];
    }
    return b.taken[item] != 0;
}

bool gather(void *context, int id)
{
    static_cast<std::set<int> *>(context)->insert(id);
    return true;
}

// Whether the line o + tZ meets the box, by brute force over t.
bool lineMeets(const double o[3], const double Z[3], const std::array<double, 3> &lo, const std::array<double, 3> &hi)
{
    double tmin = -1e300, tmax = 1e300;
    for (int k = 0; k < 3; ++k) {
        if (Z[k] == 0) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        double a = (lo[k] - o[k]) / Z[k], b = (hi[k] - o[k]) / Z[k];
        tmin = std::max(tmin, std::min(a, b));
        tmax = std::min(tmax, std::max(a, b));
    }
    return tmin <= tmax;
}

// An orthonormal frame with Z along dir.
void frameAlong(const double dir[3], double X[3], double Y[3], double Z[3])
{
    const double n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int k = 0; k < 3; ++k) Z[k] = dir[k] / n;
    const double a[3] = {std::fabs(Z[0]) < 0.9 ? 1.0 : 0.0, std::fabs(Z[0]) < 0.9 ? 0.0 : 1.0, 0};
    Y[0] = Z[1] * a[2] - Z[2] * a[1];
    Y[1] = Z[2] * a[0] - Z[0] * a[2];
    Y[2] = Z[0] * a[1] - Z[1] * a[0];
    const double m = std::sqrt(Y[0] * Y[0] + Y[1] * Y[1] + Y[2] * Y[2]);
    for (int k = 0; k < 3; ++k) Y[k] /= m;
    X[0] = Y[1] * Z[2] - Y[2] * Z[1];
    X[1] = Y[2] * Z[0] - Y[0] * Z[2];
    X[2] = Y[0] * Z[1] - Y[1] * Z[0];
}

TEST(PickTree, VisitsEveryBoxTheLineMeetsAndFewOthers)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    Boxes b;
    for (int i = 0; i < 2000; ++i) {
        std::array<double, 3> lo, hi;
        for (int k = 0; k < 3; ++k) {
            const double c = u(rng) * 10, r = std::fabs(u(rng)) * (i % 3 == k ? 0.0 : 0.5); // some flat
            lo[k] = c - r;
            hi[k] = c + r;
        }
        b.lo.push_back(lo);
        b.hi.push_back(hi);
        b.taken.push_back(1);
    }
    const int n = (int)b.lo.size();
    PickTree tree = {};
    // The second build reuses the first one's memory and leaves every
    // seventh item out.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            for (int i = 0; i < n; i += 7) b.taken[i] = 0;
        ASSERT_TRUE(buildPickTree(&tree, n, boxOf, &b));
        size_t visited = 0;
        for (int trial = 0; trial < 500; ++trial) {
            double dir[3] = {u(rng), u(rng), u(rng)};
            if (trial % 4 == 0) dir[0] = dir[1] = 0; // along an axis: flat boxes seen edge-on
            double X[3], Y[3], Z[3];
            frameAlong(dir, X, Y, Z);
            const double o[3] = {u(rng) * 10, u(rng) * 10, u(rng) * 10};
            std::set<int> seen;
            ASSERT_EQ(queryPickTree(&tree, X, Y, Z, o, gather, &seen), kPickTreeComplete);
            for (int i = 0; i < n; ++i)
                if (!b.taken[i]) {
                    EXPECT_EQ(seen.count(i), 0u) << "round " << round << " trial " << trial;
                } else if (lineMeets(o, Z, b.lo[i], b.hi[i])) {
                    EXPECT_EQ(seen.count(i), 1u) << "round " << round << " trial " << trial;
                }
            visited += seen.size();
        }
        EXPECT_LT(visited, 500u * 2000u / 10); // a line passes near few of the boxes
    }
    freePickTree(&tree);
}

// Faces that fall between floats: the nearest float lies inside the box
// on every side, so a line just inside a face, farther from that float
// than the margin, is still found.
TEST(PickTree, FindsLinesJustInsideFacesBetweenFloats)
{
    Boxes b;
    const double lo = 1 - 2e-8, hi = 2 + 4e-8, inside = 5e-9; // nearest floats: 1 and 2
    b.lo = {{lo, lo, lo}};
    b.hi = {{hi, hi, hi}};
    b.taken = {1};
    PickTree tree = {};
    ASSERT_TRUE(buildPickTree(&tree, 1, boxOf, &b));
    for (int along = 0; along < 3; ++along)
        for (int face = 0; face < 3; ++face) {
            if (face == along) continue;
            for (const double at : {lo + inside, hi - inside}) {
                double X[3] = {}, Y[3] = {}, Z[3] = {};
                Z[along] = 1;
                X[(along + 1) % 3] = 1;
                Y[(along + 2) % 3] = 1;
                double o[3] = {1.5, 1.5, 1.5};
                o[face] = at;
                std::set<int> seen;
                ASSERT_EQ(queryPickTree(&tree, X, Y, Z, o, gather, &seen), kPickTreeComplete);
                EXPECT_EQ(seen.count(0), 1u) << "along " << along << " face " << face << " at " << at;
            }
        }
    freePickTree(&tree);
}

// Boxes at both ends of the doubles' range: their centres lie farther
// apart than any double, yet the tree builds and finds each of them.
TEST(PickTree, BoxesAtBothEndsOfTheDoublesAreFound)
{
    const double far = std::numeric_limits<double>::max();
    Boxes b;
    b.lo = {{-far, 0, 0}, {0, 0, 0}, {far / 2, 0, 0}};
    b.hi = {{-far / 2, 1, 1}, {1, 1, 1}, {far, 1, 1}};
    b.taken = {1, 1, 1};
    PickTree tree = {};
    ASSERT_TRUE(buildPickTree(&tree, 3, boxOf, &b));
    const double X[3] = {0, 1, 0}, Y[3] = {0, 0, 1}, Z[3] = {1, 0, 0}, o[3] = {0, 0.5, 0.5};
    std::set<int> seen;
    EXPECT_EQ(queryPickTree(&tree, X, Y, Z, o, gather, &seen), kPickTreeComplete);
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2})); // the line along x meets all three
    freePickTree(&tree);
}

TEST(PickTree, RefusesADegenerateFrameAndStopsWhenTold)
{
    Boxes b;
    b.lo = {{0, 0, 0}, {2, 0, 0}};
    b.hi = {{1, 1, 1}, {3, 1, 1}};
    b.taken = {1, 1};
    PickTree tree = {};
    ASSERT_TRUE(buildPickTree(&tree, 2, boxOf, &b));
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
    const double o[3] = {0.5, 0.5, -5};
    std::set<int> seen;
    EXPECT_EQ(queryPickTree(&tree, X, Y, zero, o, gather, &seen), kPickTreeNoCull);
    EXPECT_TRUE(seen.empty());
    auto stop = [](void *, int) { return false; };
    EXPECT_EQ(queryPickTree(&tree, X, Y, Z, o, stop, nullptr), kPickTreeStopped);
    EXPECT_EQ(queryPickTree(&tree, X, Y, Z, o, gather, &seen), kPickTreeComplete);
    EXPECT_EQ(seen.count(0), 1u); // the box the line meets (a leaf may bring its neighbour too)
    b.hi[1][2] = NAN;             // no finite box: the caller tests every item
    EXPECT_FALSE(buildPickTree(&tree, 2, boxOf, &b));
    EXPECT_EQ(tree.numNodes, 0);
    freePickTree(&tree);
}

} // namespace
