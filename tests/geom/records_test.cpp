// The record kit: the growth rule, inline arrays, id lists and the point-pair set.
#include "core/geom/records.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>
#include <utility>

namespace {

TEST(Records, GrowthDoublesButNeverPassesTheLimit)
{
    struct Case {
        long capacity, needed, limit, want;
    } cases[] = {
        {0, 1, 100, 1},     // empty: exactly what is needed
        {8, 9, 100, 16},    // doubling
        {8, 30, 100, 30},   // more than double is needed
        {50, 51, 100, 100}, // doubling reaches the limit exactly
        {60, 61, 100, 61},  // doubling would pass it: only what is needed
        {kRecordIntLimit / 2 + 1, kRecordIntLimit / 2 + 2, kRecordIntLimit, kRecordIntLimit / 2 + 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grownCapacity(c.capacity, c.needed, c.limit), c.want) << c.capacity << " " << c.needed;
}

// A record whose list starts in a block inside it, as the tools' point records do.
struct Holder {
    static constexpr int kInline = 3;
    int count = 0, capacity = kInline;
    int *values = inlineValues;
    long *pairs = inlinePairs;
    int inlineValues[kInline];
    long inlinePairs[kInline];
};

TEST(Records, InlineArraysMoveToTheHeapKeepingTheirEntries)
{
    // One array alone, and a pair of parallel arrays.
    for (bool pair : {false, true}) {
        Holder h;
        std::vector<int> capacities;
        for (int i = 0; i < 50; ++i) {
            if (pair) {
                ASSERT_TRUE(growInlineArrayPair(h.values, h.pairs, h.capacity, h.count, h.inlineValues));
                h.pairs[h.count] = -10L * i;
            } else {
                ASSERT_TRUE(growInlineArray(h.values, h.capacity, h.count, h.inlineValues));
            }
            h.values[h.count++] = i;
            if (capacities.empty() || capacities.back() != h.capacity) capacities.push_back(h.capacity);
        }
        EXPECT_EQ(capacities, (std::vector<int>{3, 6, 12, 24, 48, 96})) << pair;
        EXPECT_NE(h.values, h.inlineValues);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(h.values[i], i);
            if (pair) {
                EXPECT_EQ(h.pairs[i], -10L * i);
            }
        }
        if (pair) free(h.pairs);
        releaseInlineArray(h.values, h.capacity, h.inlineValues, Holder::kInline);
        EXPECT_EQ(h.values, h.inlineValues);
        EXPECT_EQ(h.capacity, Holder::kInline);
    }
}

TEST(Records, IdListKeepsItsIdsInOrderThroughGrowth)
{
    IdList list = {};
    ASSERT_TRUE(appendId(&list, reinterpret_cast<void *>(uintptr_t(1))));
    EXPECT_EQ(list.capacity, kIdListFirstCapacity);
    for (uintptr_t i = 2; i <= 1000; ++i) ASSERT_TRUE(appendId(&list, reinterpret_cast<void *>(i)));
    ASSERT_TRUE(reserveIds(&list, 5000));
    EXPECT_GE(list.capacity, 5000);
    ASSERT_EQ(list.count, 1000);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(list.ids[i], reinterpret_cast<void *>(uintptr_t(i + 1)));
    void **memory = list.ids;
    clearIds(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.ids, memory);
    freeIdList(&list);
    EXPECT_EQ(list.ids, nullptr);
    EXPECT_EQ(list.capacity, 0);
}

TEST(Records, PointPairsAreUnorderedForEveryIndex)
{
    PointPairSet set = {};
    struct Step {
        uint32_t a, b;
        PairInsert want;
    } steps[] = {
        {1, 2, PairInsert::kAdded},
        {2, 1, PairInsert::kPresent},
        {0, 0, PairInsert::kAdded},
        {0, 0, PairInsert::kPresent},
        {1, 0, PairInsert::kAdded},
        {0, 1, PairInsert::kPresent},
        {UINT32_MAX, UINT32_MAX, PairInsert::kAdded},
        {UINT32_MAX, UINT32_MAX, PairInsert::kPresent},
        {UINT32_MAX, 0, PairInsert::kAdded},
        {0, UINT32_MAX, PairInsert::kPresent},
    };
    for (const Step &s : steps) EXPECT_EQ(insertPointPair(&set, s.a, s.b), s.want) << s.a << " " << s.b;
    EXPECT_EQ(set.count, 5u);
    EXPECT_FALSE(hasPointPair(&set, 2, 2));
    freePointPairs(&set);
    EXPECT_FALSE(hasPointPair(&set, 1, 2));
}

TEST(Records, PointPairSetKeepsEveryPairThroughRehashing)
{
    // A fan's worth of pairs round one centre, and a ring between them.
    PointPairSet set = {};
    const uint32_t n = 5000;
    for (uint32_t i = 1; i <= n; ++i) {
        ASSERT_EQ(insertPointPair(&set, 0, i), PairInsert::kAdded);
        ASSERT_EQ(insertPointPair(&set, i, i % n + 1), PairInsert::kAdded);
    }
    EXPECT_EQ(set.count, 2u * n);
    EXPECT_GE(set.capacity, 4u * n);
    for (uint32_t i = 1; i <= n; ++i) {
        EXPECT_TRUE(hasPointPair(&set, i, 0));
        EXPECT_TRUE(hasPointPair(&set, i % n + 1, i));
        EXPECT_FALSE(hasPointPair(&set, i, (i + 1) % n + 1));
    }
    freePointPairs(&set);
}

} // namespace

TEST(Records, KeptArraysGrowOnlyWhenTooSmall)
{
    int *a = nullptr;
    long long kept = 0;
    ASSERT_TRUE(reserveKeptArray(a, kept, 100));
    EXPECT_EQ(kept, 100);
    int *first = a;
    a[99] = 7;
    // Enough room: the same block, capacity unchanged.
    for (long long needed : {100LL, 40LL, 0LL}) {
        ASSERT_TRUE(reserveKeptArray(a, kept, needed));
        EXPECT_EQ(a, first);
        EXPECT_EQ(kept, 100);
    }
    EXPECT_EQ(a[99], 7);
    // More: a block of exactly what is needed.
    ASSERT_TRUE(reserveKeptArray(a, kept, 101));
    EXPECT_EQ(kept, 101);
    a[100] = 1;
    // A negative count is refused and changes nothing.
    int *before = a;
    EXPECT_FALSE(reserveKeptArray(a, kept, -1));
    EXPECT_EQ(a, before);
    EXPECT_EQ(kept, 101);
    free(a);
}

TEST(Records, KeptZeroedArraysReadAsFreshAndFreeToNothing)
{
    int *a = nullptr;
    long long kept = 0;
    ASSERT_TRUE(reserveKeptZeroedArray(a, kept, 50));
    for (int i = 0; i < 50; ++i) a[i] = i + 1;
    // A later, smaller reservation keeps the block and zeroes what it asks
    // for, as a fresh calloc would; the rest is left as it was.
    int *first = a;
    ASSERT_TRUE(reserveKeptZeroedArray(a, kept, 30));
    EXPECT_EQ(a, first);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(a[i], 0) << i;
    EXPECT_EQ(a[30], 31);
    freeKeptArray(a, kept);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(kept, 0);
    // Freed, it grows again from nothing.
    ASSERT_TRUE(reserveKeptZeroedArray(a, kept, 3));
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(a[2], 0);
    freeKeptArray(a, kept);
}

TEST(Records, KeptArraySetsShareOneCapacityAndSurviveASwap)
{
    int *a = nullptr, *b = nullptr;
    int **lists[] = {&a, &b};
    long long kept = 0;
    ASSERT_TRUE(reserveKeptArrays(lists, 2, kept, 10));
    EXPECT_EQ(kept, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A stroke may swap the blocks; both still hold the shared capacity.
    std::swap(a, b);
    int *firstA = a, *firstB = b;
    ASSERT_TRUE(reserveKeptArrays(lists, 2, kept, 10));
    EXPECT_EQ(a, firstA);
    EXPECT_EQ(b, firstB);
    // More than the capacity: both get fresh blocks of the new size.
    ASSERT_TRUE(reserveKeptArrays(lists, 2, kept, 11));
    EXPECT_EQ(kept, 11);
    a[10] = b[10] = 1;
    EXPECT_FALSE(reserveKeptArrays(lists, 2, kept, -1));
    EXPECT_EQ(kept, 11);
    freeKeptArrays(lists, 2, kept);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(kept, 0);
}
