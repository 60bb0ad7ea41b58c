// The scanline crossing test shared by every screen-space pick: inside or
// not, and the depth at the position, for either winding of the outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/geom/scanline.h"

namespace {

using Outline = std::vector<std::array<double, 3>>; // (x', y', depth) per corner

const double *outlineCorner(const void *poly, int i) { return (*static_cast<const Outline *>(poly))[i].data(); }

// Crossing test on an outline given in view coordinates.
bool hitAt(const Outline &o, double px, double py, double *depth)
{
    std::vector<XCrossRecord> records(o.size() + 1);
    return crossScanline(outlineCorner, &o, (int)o.size(), px, py, records.data(), depth) != 0;
}

Outline flat(std::initializer_list<std::array<double, 2>> xy, double z = 5.0)
{
    Outline o;
    for (auto &p : xy) o.push_back({p[0], p[1], z});
    return o;
}

// Twice the signed area in (x', y'), positive counter-clockwise.
double twiceArea(const Outline &o)
{
    double sum = 0;
    for (size_t i = 0; i < o.size(); ++i) {
        const auto &a = o[i], &b = o[(i + 1) % o.size()];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum;
}

// The outline starting at corner shift, optionally reversed.
Outline rewound(const Outline &o, size_t shift, bool reverse)
{
    Outline r;
    for (size_t i = 0; i < o.size(); ++i) r.push_back(o[(i + shift) % o.size()]);
    if (reverse) std::reverse(r.begin(), r.end());
    return r;
}

struct CrossCase {
    const char *name;
    Outline outline; // counter-clockwise in (x', y') unless it has no area
    double px, py;
    bool hit;
    double depth;            // when hit
    bool mirrorKeeps = true; // false: the position lies on a left or right side, which mirroring swaps
};

// Every answer is the counter-clockwise outline's, and holds for the
// clockwise one as well.
std::vector<CrossCase> crossCases()
{
    const Outline uShape = flat({{-3, -2}, {3, -2}, {3, 2}, {1, 2}, {1, -1}, {-1, -1}, {-1, 2}, {-3, 2}});
    const Outline uOnFloor = flat({{-3, -2}, {3, -2}, {3, 2}, {1, 2}, {1, 0}, {-1, 0}, {-1, 2}, {-3, 2}});
    const Outline notch = flat({{-4, -2}, {4, -2}, {4, 2}, {2, 2}, {0, 0}, {-2, 2}, {-4, 2}});
    const Outline diamond = flat({{3, 0}, {2, -1}, {3, -2}, {4, -1}});
    const Outline throughCorners = flat({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
    const Outline risingCorner = flat({{-2, -2}, {2, -2}, {3, 0}, {2, 2}, {-2, 2}});
    // Depth 1 on the left side, 3 on the right.
    const Outline tiltedBottom = {{-1, 0, 1}, {1, 0, 3}, {1, 2, 3}, {-1, 2, 1}};
    const Outline tiltedTop = {{-1, -2, 1}, {1, -2, 3}, {1, 0, 3}, {-1, 0, 1}};
    return {
        {"square centre", flat({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), 0, 0, true, 5},
        {"square outside", flat({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), 2, 0, false, 0},
        {"on the left side", flat({{0, -1}, {2, -1}, {2, 1}, {0, 1}}), 0, 0, true, 5, false},
        {"on the right side", flat({{-2, -1}, {0, -1}, {0, 1}, {-2, 1}}), 0, 0, false, 0, false},
        // A level side on the line: both its ends count, so a position on
        // it is inside, with the depth interpolated along it.
        {"on a level bottom side", tiltedBottom, 0, 0, true, 2},
        {"on a level top side", tiltedTop, 0.5, 0, true, 2.5},
        {"level bottom side, at its left end", tiltedBottom, -1, 0, true, 1, false},
        {"level bottom side, at its right end", tiltedBottom, 1, 0, false, 0, false},
        {"level bottom side beside the position", flat({{1, 0}, {3, 0}, {3, 2}, {1, 2}}), 0, 0, false, 0},
        {"level side on the floor of a U", uOnFloor, 0, 0, true, 5},
        {"level side on the floor of a U, arm", uOnFloor, 2, 0, true, 5},
        // A corner on the line where the outline passes through it counts
        // once; a peak or a valley does not count.
        {"through corners", throughCorners, 0, 0, true, 5},
        {"corner between two rising sides, inside", risingCorner, 0, 0, true, 5},
        {"corner between two rising sides, beyond", risingCorner, 3.5, 0, false, 0},
        {"level with a peak, left of it", diamond, 0, 0, false, 0},
        {"level with a peak, right of it", diamond, 5, 0, false, 0},
        {"at a peak", flat({{-1, -2}, {1, -2}, {0, 0}}), 0, 0, false, 0},
        {"at a valley", flat({{0, 0}, {1, 2}, {-1, 2}}), 0, 0, false, 0},
        {"valley inside the outline, left of it", notch, -1, 0, true, 5},
        {"valley inside the outline, at it", notch, 0, 0, true, 5},
        {"valley inside the outline, right of it", notch, 1, 0, true, 5},
        {"level polygon on the line", flat({{-1, 0}, {0, 0}, {1, 0}}), 0, 0, false, 0},
        {"level polygon off the line", flat({{-1, 1}, {0, 1}, {1, 1}}), 0, 0, false, 0},
        {"concave U, left arm", uShape, -2, 0, true, 5},
        {"concave U, gap", uShape, 0, 0, false, 0},
        {"concave U, right arm", uShape, 2, 0, true, 5},
        {"two corners only", flat({{-1, -1}, {1, 1}}), 0, 0, false, 0},
        {"position off the origin", flat({{10, 10}, {12, 10}, {12, 12}, {10, 12}}), 11, 11, true, 5},
        {"position on a level side off the origin", flat({{10, 11}, {12, 11}, {12, 12}, {10, 12}}), 11, 11, true, 5},
    };
}

TEST(CrossScanline, SameHitsAndDepthsForEitherWindingFromAnyStartCorner)
{
    for (const CrossCase &c : crossCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(twiceArea(c.outline), 0) << "rows are written counter-clockwise";
        for (size_t shift = 0; shift < c.outline.size(); ++shift)
            for (bool reverse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "shift " << shift << (reverse ? ", clockwise" : ""));
                double depth = -1;
                EXPECT_EQ(hitAt(rewound(c.outline, shift, reverse), c.px, c.py, &depth), c.hit);
                EXPECT_EQ(depth, c.hit ? c.depth : -1.0);
            }
    }
}

// Mirrored left to right a counter-clockwise outline turns clockwise; the
// answer stays, except on a left or right side, which changes sides.
TEST(CrossScanline, MirroringKeepsTheAnswerOffTheLeftAndRightSides)
{
    for (const CrossCase &c : crossCases()) {
        if (!c.mirrorKeeps) continue;
        SCOPED_TRACE(c.name);
        Outline m = c.outline;
        for (auto &p : m) p[0] = -p[0];
        double depth = -1;
        EXPECT_EQ(hitAt(m, -c.px, c.py, &depth), c.hit);
    }
}

TEST(CrossScanline, DepthComesFromTheCrossingsAroundThePosition)
{
    // Tilted square: depth 1 on the left side, 3 on the right.
    const Outline tilted = {{-1, -1, 1}, {1, -1, 3}, {1, 1, 3}, {-1, 1, 1}};
    double d;
    ASSERT_TRUE(hitAt(tilted, 0, 0, &d));
    EXPECT_DOUBLE_EQ(d, 2.0);
    ASSERT_TRUE(hitAt(tilted, 0.5, 0.25, &d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    // Four crossings: the depth comes from the pair around the position.
    Outline u = flat({{-3, -2}, {3, -2}, {3, 2}, {1, 2}, {1, -1}, {-1, -1}, {-1, 2}, {-3, 2}});
    for (auto &p : u) p[2] = p[0];
    ASSERT_TRUE(hitAt(u, 2, 0, &d));
    EXPECT_DOUBLE_EQ(d, 2.0);
}

} // namespace
