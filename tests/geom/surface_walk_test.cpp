// The walk frontier against the ordered list it stands for, the scanline
// test of the brush ray and one unfolding step.
#include "core/geom/frontier_heap.h"
#include "core/geom/surface_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

struct Node {
    int id;
    double key;
    unsigned long long order;
    int heapIndex;
};

// The list of the walks' description: decreasing keys from head to tail, an
// entry (re)inserted before the first entry from the head whose key is not
// greater than its own (oldest first) or less than its own (newest first);
// a lowered entry searches from its former next entry.
struct OrderedList {
    bool newestFirst = false;
    std::list<std::pair<int, double>> items; // head first
    void insertFrom(std::list<std::pair<int, double>>::iterator from, int id, double key)
    {
        auto it = from;
        while (it != items.end() && (it->second > key || (newestFirst && it->second == key))) ++it;
        items.insert(it, {id, key});
    }
    void push(int id, double key) { insertFrom(items.begin(), id, key); }
    void lower(int id, double key)
    {
        auto it = items.begin();
        while (it->first != id) ++it;
        if (std::next(it) == items.end()) {
            it->second = key; // already the tail
            return;
        }
        auto next = items.erase(it);
        insertFrom(next, id, key);
    }
    int pop()
    {
        int id = items.back().first;
        items.pop_back();
        return id;
    }
};

TEST(WalkFrontier, HeapTakesEntriesInTheOrderOfTheOrderedList)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 400; round++) {
        std::vector<Node> nodes(40);
        for (int i = 0; i < 40; i++) nodes[i] = {i, 0, 0, -1};
        FrontierHeap heap{};
        OrderedList list;
        // Half the rounds under each tie rule.
        list.newestFirst = round & 1;
        frontierSetTies(&heap, list.newestFirst ? kFrontierNewestFirst : kFrontierOldestFirst);
        std::vector<bool> queued(40, false), done(40, false);
        // Keys from a small set, so that ties are common.
        std::uniform_int_distribution<int> keyOf(0, 6), pick(0, 39), op(0, 3);
        for (int step = 0; step < 300; step++) {
            int what = op(rng);
            if (what == 3 && heap.size > 0) {
                int expected = list.pop();
                Node *got = frontierPop<Node>(&heap);
                ASSERT_EQ(got->id, expected) << "round " << round << " step " << step;
                queued[expected] = false;
                done[expected] = true;
                continue;
            }
            int id = pick(rng);
            if (done[id]) continue;
            double key = keyOf(rng);
            if (!queued[id]) {
                ASSERT_EQ(frontierPush(&heap, &nodes[id], key), 1);
                list.push(id, key);
                queued[id] = true;
            } else if (key < nodes[id].key) {
                frontierLower(&heap, &nodes[id], key);
                list.lower(id, key);
            }
        }
        while (heap.size > 0) ASSERT_EQ(frontierPop<Node>(&heap)->id, list.pop());
        EXPECT_EQ(frontierPop<Node>(&heap), nullptr);
        frontierFree(&heap);
    }
}

double depthOf(const std::vector<std::array<double, 3>> &corners, bool *hit)
{
    const double *view[4];
    for (size_t k = 0; k < corners.size(); k++) view[k] = corners[k].data();
    double depth = -1;
    *hit = outlineRayDepth(view, (int)corners.size(), &depth);
    return depth;
}

TEST(RayOutline, CornersOnTheScanlineCountOnceOrNotAtAllForEitherWinding)
{
    struct Case {
        const char *name;
        std::vector<std::array<double, 3>> corners; // (x, y, depth)
        bool hit;
        double depth = 0; // read only when hit
    };
    const Case cases[] = {
        {.name = "square around the ray, tilted in depth",
         .corners = {{-1, -1, 0}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 0}},
         .hit = true,
         .depth = 1},
        {.name = "square beside the ray", .corners = {{1, -1, 0}, {3, -1, 0}, {3, 1, 0}, {1, 1, 0}}, .hit = false},
        // The outline passes through the scanline at corners (-1, 0) and (1, 0).
        {.name = "diamond through corners",
         .corners = {{0, -1, 3}, {1, 0, 3}, {0, 1, 3}, {-1, 0, 3}},
         .hit = true,
         .depth = 3},
        {.name = "diamond reversed",
         .corners = {{-1, 0, 3}, {0, 1, 3}, {1, 0, 3}, {0, -1, 3}},
         .hit = true,
         .depth = 3},
        // Only touches the scanline at (0.5, 0) and turns back: no crossing there.
        {.name = "triangle touching", .corners = {{-1, 1, 0}, {0.5, 0, 0}, {1, 1, 0}}, .hit = false},
        // A level side on the scanline, across the ray and beside it.
        {.name = "level side across", .corners = {{-1, 0, 5}, {1, 0, 5}, {0, 1, 5}}, .hit = true, .depth = 5},
        {.name = "level side beside", .corners = {{1, 0, 5}, {3, 0, 5}, {2, 1, 5}}, .hit = false},
        // Clockwise, as facets facing the viewer run: the same answers.
        {.name = "level side across, clockwise",
         .corners = {{0, 1, 5}, {1, 0, 5}, {-1, 0, 5}},
         .hit = true,
         .depth = 5},
        {.name = "level top side across, clockwise",
         .corners = {{-1, 0, 1}, {1, 0, 3}, {1, -1, 3}, {-1, -1, 1}},
         .hit = true,
         .depth = 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool hit = false;
        double depth = depthOf(c.corners, &hit);
        EXPECT_EQ(hit, c.hit);
        if (c.hit) {
            EXPECT_DOUBLE_EQ(depth, c.depth);
        }
    }
}

TEST(UnfoldStep, StraightOnAFlatStripAndAroundAFold)
{
    // Flat: walking straight on keeps the heading, straight = path.
    const double n[3] = {0, 0, 1}, y[3] = {0, 0, 0}, x[3] = {1, 0, 0}, z[3] = {2, 0, 0};
    const double heading[2] = {1, 0}, offset[2] = {1, 0};
    UnfoldedPath p;
    unfoldPathStep(y, x, n, z, heading, offset, 1.0, &p);
    EXPECT_DOUBLE_EQ(p.heading[0], 1);
    EXPECT_DOUBLE_EQ(p.heading[1], 0);
    EXPECT_DOUBLE_EQ(p.straight, 2);
    EXPECT_DOUBLE_EQ(p.path, 2);
    // A side step turns the heading by a right angle.
    const double side[3] = {1, -1, 0};
    unfoldPathStep(y, x, n, side, heading, offset, 1.0, &p);
    EXPECT_NEAR(p.heading[0], 0, 1e-15);
    EXPECT_NEAR(p.heading[1], 1, 1e-15);
    EXPECT_DOUBLE_EQ(p.path, 2);
    EXPECT_DOUBLE_EQ(p.straight, std::sqrt(2.0));

    // The key follows the straight distance up to a detour of 1.2, the path
    // from 1.8 on, and the blend in between.
    auto linear = [](double k) { return k; };
    EXPECT_DOUBLE_EQ(unfoldedPathKey(1.0, 1.2, linear), 1.0);
    EXPECT_DOUBLE_EQ(unfoldedPathKey(1.0, 1.5, linear), 1.25);
    EXPECT_DOUBLE_EQ(unfoldedPathKey(1.0, 2.5, linear), 2.5);
    EXPECT_TRUE(unfoldedPathRejected(1.0, 1.0, 1.0, 1.0, 5, 5));
    EXPECT_TRUE(unfoldedPathRejected(0.5, 2.0, 0.5, 1.0, 2.0, 5));
    EXPECT_TRUE(unfoldedPathRejected(0.5, 1.9, 0.9, 1.0, 2.0, 0.5));
    EXPECT_FALSE(unfoldedPathRejected(0.5, 1.5, 0.6, 1.0, 2.0, 0.5));
}

} // namespace
