// The working corner table: normal, plane coordinates, winding and the
// diagonal test, on plane polygons placed in space under rotation of their
// corner order, reversal, mirroring and tilting.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/touch/corner_table.h"

namespace {

using XY = std::array<double, 2>;

VhPointID fakeId(int i) { return reinterpret_cast<VhPointID>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// How a plane polygon is laid into space and into the table.
struct Placement {
    const char *name;
    int rotate;   // corner order starts this many corners later
    bool reverse; // corner order reversed
    bool mirror;  // x -> -x
    bool tilt;    // the plane is turned about two axes and moved
};

const Placement kPlacements[] = {
    {"as given", 0, false, false, false},
    {"rotated by 1", 1, false, false, false},
    {"rotated by 2", 2, false, false, false},
    {"reversed", 0, true, false, false},
    {"mirrored", 0, false, true, false},
    {"tilted", 0, false, false, true},
    {"reversed, rotated, tilted", 3, true, false, true},
    {"mirrored, rotated", 1, false, true, false},
};

void place(const XY &p, bool mirror, bool tilt, double out[3])
{
    const double x = mirror ? -p[0] : p[0], y = p[1];
    if (!tilt) {
        out[0] = x;
        out[1] = y;
        out[2] = 0;
        return;
    }
    // Turn about x by 0.7 rad, then about y by -1.1 rad, then move.
    const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(-1.1), s2 = std::sin(-1.1);
    const double a[3] = {x, y * c1, y * s1};
    out[0] = a[0] * c2 + a[2] * s2 + 3.0;
    out[1] = a[1] - 2.0;
    out[2] = -a[0] * s2 + a[2] * c2 + 0.5;
}

// A prepared table of the polygon; order[k] = the polygon corner at entry k
// before the winding step.
struct Table {
    CornerTable t{};
    std::vector<int> order;
    ~Table() { freeCornerTable(&t); }
    // Table entry of polygon corner c after the winding step.
    int entryOf(int c) const
    {
        for (int k = 0; k < t.count; ++k)
            if (t.entries[k].id == fakeId(c)) return k;
        return -1;
    }
};

void build(Table &table, const std::vector<XY> &poly, const Placement &pl)
{
    const int n = (int)poly.size();
    ASSERT_TRUE(reserveCornerTable(&table.t, n + kCornerTableMargin));
    table.order.clear();
    for (int k = 0; k < n; ++k) {
        const int c = pl.reverse ? ((n - k) % n + pl.rotate) % n : (k + pl.rotate) % n;
        table.order.push_back(c);
        CornerEntry &e = table.t.entries[k];
        e.id = fakeId(c);
        place(poly[c], pl.mirror, pl.tilt, e.pos);
    }
    table.t.count = n;
    prepareCornerTable(&table.t);
}

// Signed area of the table in (u, v), positive when it turns clockwise.
double clockwiseArea(const CornerTable &t)
{
    double a = 0;
    for (int k = 0; k < t.count; ++k) {
        const double *p = t.entries[k].plane, *q = t.entries[(k + 1) % t.count].plane;
        a += p[0] * q[1] - p[1] * q[0];
    }
    return -a / 2;
}

struct DiagonalCase {
    const char *name;
    std::vector<XY> polygon;
    int a, b; // polygon corners
    bool splits;
};

std::vector<DiagonalCase> diagonalCases()
{
    const std::vector<XY> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const std::vector<XY> chevron = {{0, 0}, {2, 1}, {4, 0}, {2, 3}};
    const std::vector<XY> uShape = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    // Corner 3 lies on the line from corner 0 to corner 2, or 1e-7 off it.
    const std::vector<XY> notchOnLine = {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}};
    const std::vector<XY> notchNearLine = {{0, 0}, {4, 0}, {4, 4}, {2, 2 + 1e-7}, {0, 4}};
    const std::vector<XY> notchClear = {{0, 0}, {4, 0}, {4, 4}, {2, 2.5}, {0, 4}};
    // A thin neck: corner 3 dips to 5e-6 above the bottom side.
    const std::vector<XY> neck = {{0, 0}, {10, 0}, {10, 1}, {5, 5e-6}, {0, 1}};
    const std::vector<XY> wideNeck = {{0, 0}, {10, 0}, {10, 1}, {5, 0.5}, {0, 1}};
    return {
        {"square, opposite corners", square, 0, 2, true},
        {"square, the other diagonal", square, 3, 1, true},
        {"chevron, across the notch outside", chevron, 0, 2, false},
        {"chevron, from the reflex corner inside", chevron, 1, 3, true},
        {"U shape, across both arms' sides", uShape, 0, 2, false},
        {"U shape, along the bottom to the notch's corner", uShape, 0, 4, true},
        {"U shape, between the arms' feet", uShape, 1, 5, true},
        {"a corner on the diagonal", notchOnLine, 0, 2, false},
        {"a corner 1e-7 beside the diagonal", notchNearLine, 0, 2, false},
        {"a corner clear of the diagonal", notchClear, 0, 2, true},
        {"diagonal within 1e-6 of a side", neck, 0, 3, false},
        {"diagonal well inside", wideNeck, 0, 3, true},
    };
}

TEST(CornerTable, DiagonalTestUnderEveryPlacement)
{
    for (const DiagonalCase &c : diagonalCases())
        for (const Placement &pl : kPlacements) {
            SCOPED_TRACE(std::string(c.name) + ", " + pl.name);
            Table table;
            build(table, c.polygon, pl);
            const int a = table.entryOf(c.a), b = table.entryOf(c.b);
            EXPECT_EQ(polyIsSplitableUsingTwoPnts(&table.t, a, b), c.splits ? 1 : 0);
            EXPECT_EQ(polyIsSplitableUsingTwoPnts(&table.t, b, a), c.splits ? 1 : 0);
        }
}

TEST(CornerTable, DiagonalTestRefusesBadIndices)
{
    Table table;
    build(table, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, kPlacements[0]);
    for (auto ab : std::vector<std::array<int, 2>>{{0, 0}, {-1, 2}, {0, 4}, {4, 1}})
        EXPECT_EQ(polyIsSplitableUsingTwoPnts(&table.t, ab[0], ab[1]), 0) << ab[0] << "," << ab[1];
}

// Every normalised table turns clockwise in its plane, whatever the corner
// order, and is reversed exactly when its first corner is reflex (its
// normal then points against the polygon's facing).
TEST(CornerTable, WindingIsNormalisedAndReversesOnlyForAReflexFirstCorner)
{
    const std::vector<XY> chevron = {{0, 0}, {2, 1}, {4, 0}, {2, 3}};
    for (const Placement &pl : kPlacements) {
        SCOPED_TRACE(pl.name);
        Table table;
        build(table, chevron, pl);
        EXPECT_GT(clockwiseArea(table.t), 0);
        EXPECT_EQ(table.t.reversed, table.order[0] == 1);
        // Entry 0 stays first; the others keep their cyclic neighbours.
        EXPECT_EQ(table.t.entries[0].id, fakeId(table.order[0]));
        EXPECT_NEAR(table.t.entries[0].plane[0], 0, 1e-12);
        EXPECT_NEAR(table.t.entries[0].plane[1], 0, 1e-12);
        for (int k = 0; k < table.t.count; ++k) EXPECT_EQ(table.t.entries[k].plane[2], 0);
    }
}

TEST(CornerTable, NormalFromFirstCornersWithFallbacks)
{
    struct Case {
        const char *name;
        std::vector<std::array<double, 3>> points;
        double n[3];
    } const cases[] = {
        // (c1 - c0) x (cL - c0) = x x y.
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        // Entries 0, 1 and the last in a line: the start corner's sides give it.
        {"first three in a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {-1, 0, 0}}, {0, 0, 1}},
        {"all in a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, -1}},
        {"two entries", {{0, 0, 0}, {1, 0, 0}}, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CornerTable t{};
        ASSERT_TRUE(reserveCornerTable(&t, (int)c.points.size()));
        for (size_t i = 0; i < c.points.size(); ++i) {
            t.entries[i].id = fakeId((int)i);
            for (int k = 0; k < 3; ++k) t.entries[i].pos[k] = c.points[i][k];
        }
        t.count = (int)c.points.size();
        computeCornerTableNormal(&t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.n[k], c.n[k], 1e-12) << k;
        freeCornerTable(&t);
    }
}

TEST(CornerTable, ReservingKeepsTheEntriesAndReversedIndicesMapBack)
{
    CornerTable t{};
    ASSERT_TRUE(reserveCornerTable(&t, 3));
    for (int i = 0; i < 3; ++i) t.entries[i].id = fakeId(i);
    t.count = 3;
    ASSERT_TRUE(reserveCornerTable(&t, 100));
    EXPECT_GE(t.capacity, 100);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.entries[i].id, fakeId(i));
    freeCornerTable(&t);
    EXPECT_EQ(t.entries, nullptr);

    for (int n = 1; n < 7; ++n)
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(reversedCornerIndex(reversedCornerIndex(k, n), n), k);
            EXPECT_EQ(reversedCornerIndex(0, n), 0);
        }
    EXPECT_EQ(reversedCornerIndex(1, 5), 4);
}

// A loop written from a reversed table runs against the table, so that the
// polygon keeps its source polygon's direction; the start stays first.
TEST(CornerTable, LoopsKeepTheSourceDirection)
{
    CornerTable t{};
    const int loop[4] = {5, 6, 7, 8};
    int out[4];
    t.reversed = false;
    orientCornerLoop(&t, loop, 4, 1, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{6, 7, 8, 5}));
    t.reversed = true;
    orientCornerLoop(&t, loop, 4, 1, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{6, 5, 8, 7}));
}

// The start corner of a loop is a convex corner of the table's plane: for
// the chevron, never its reflex corner.
TEST(CornerTable, LoopStartIsAConvexCorner)
{
    const std::vector<XY> chevron = {{0, 0}, {2, 1}, {4, 0}, {2, 3}};
    for (const Placement &pl : kPlacements) {
        SCOPED_TRACE(pl.name);
        Table table;
        build(table, chevron, pl);
        int loop[4];
        for (int k = 0; k < 4; ++k) loop[k] = (k + 1) % 4;
        const int s = chooseLoopStart(&table.t, loop, 4);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 4);
        EXPECT_NE(table.t.entries[loop[s]].id, fakeId(1));
    }
}

} // namespace
