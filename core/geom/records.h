// The record kit: plain-data building blocks that the tools' mesh records
// share. Nothing here sees the host.
//
// - grownCapacity: the one growth rule of every growable array.
// - growInlineArray / growInlineArrayPair: arrays (or pairs of parallel
//   arrays) that start in a block inside their record and move to the heap
//   when they outgrow it.
// - IdList: a growable list of opaque pointer-sized ids.
// - PointPairSet: a set of unordered pairs of record indices (the neighbour
//   pairs of a mesh collection), so that a point of high valence costs no
//   linear search.
// - reserveKeptArray: the arrays a tool collects the mesh into at a press.
//   They are kept from one stroke to the next and only grow, so a stroke on
//   an unchanged mesh allocates nothing and the kernel's first-touch page
//   faults are paid once, not at every press. Their contents are not kept:
//   every collection writes each field it reads (see user_data.h for the
//   record links that need no clearing scan). The pattern: each array sits
//   beside a long long kept capacity; the press reserves it with
//   reserveKeptArray (reserveKeptZeroedArray where it was calloc'd), the
//   stroke's end clears counts and what the records hold but keeps the
//   array, and the tool's drop frees it with freeKeptArray.
//
// Every call that can run out of memory answers a [[nodiscard]] result and
// leaves its record unchanged when it fails.
#ifndef VARNOCK_CORE_GEOM_RECORDS_H
#define VARNOCK_CORE_GEOM_RECORDS_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Largest element count of an array sized by an int.
constexpr long kRecordIntLimit = INT_MAX;
// Most arrays reserveKeptArrays takes in one call.
constexpr int kKeptArraysMost = 16;
// An empty IdList grows to this many slots at its first append.
constexpr int kIdListFirstCapacity = 64;
// An empty PointPairSet grows to this many slots at its first insert.
constexpr size_t kPointPairFirstSlots = 64;

// Element count for an array that holds capacity elements and must hold
// needed: twice capacity, or needed when that is more; needed alone once
// doubling would pass limit (so growth never overshoots the largest size
// allowed). A capacity of 0 gives needed.
inline long grownCapacity(long capacity, long needed, long limit)
{
    long cap = capacity * 2;
    if (cap < needed) cap = needed;
    if (cap > limit) cap = needed;
    return cap;
}

// Makes room for one more entry in an array of count entries that starts in
// inlineArray (inside its record, never freed) and moves to the heap when it
// outgrows it; capacity grows by grownCapacity. The first count entries are
// kept. Answers false when memory runs out (array and capacity unchanged).
template <typename T>
[[nodiscard]] bool growInlineArray(T *&array, int &capacity, int count, const T *inlineArray)
{
    if (count < capacity) return true;
    const long grown = grownCapacity(capacity, (long)count + 1, kRecordIntLimit);
    T *moved = static_cast<T *>(malloc(sizeof(T) * (size_t)grown));
    if (!moved) return false;
    if (count > 0) memcpy(moved, array, sizeof(T) * (size_t)count);
    if (array != inlineArray) free(array);
    array = moved;
    capacity = (int)grown;
    return true;
}

// growInlineArray for two parallel arrays of one capacity: first starts in
// firstInline, second in its own block inside the record; both move to the
// heap together. Answers false when memory runs out (all unchanged).
template <typename A, typename B>
[[nodiscard]] bool growInlineArrayPair(A *&first, B *&second, int &capacity, int count, const A *firstInline)
{
    if (count < capacity) return true;
    const long grown = grownCapacity(capacity, (long)count + 1, kRecordIntLimit);
    A *a = static_cast<A *>(malloc(sizeof(A) * (size_t)grown));
    B *b = static_cast<B *>(malloc(sizeof(B) * (size_t)grown));
    if (!a || !b) {
        free(a);
        free(b);
        return false;
    }
    if (count > 0) {
        memcpy(a, first, sizeof(A) * (size_t)count);
        memcpy(b, second, sizeof(B) * (size_t)count);
    }
    if (first != firstInline) {
        free(first);
        free(second);
    }
    first = a;
    second = b;
    capacity = (int)grown;
    return true;
}

// Makes array hold at least needed elements of T, keeping its block when it
// is large enough already; the contents are not kept when it grows (a
// collection refills it). Answers false when memory runs out or needed is
// negative (array and capacity unchanged). Free the array with free().
template <typename T>
[[nodiscard]] bool reserveKeptArray(T *&array, long long &capacity, long long needed)
{
    if (needed < 0) return false;
    if (needed <= capacity && (array || needed == 0)) return true;
    T *fresh = static_cast<T *>(malloc(sizeof(T) * (size_t)(needed > 0 ? needed : 1)));
    if (!fresh) return false;
    free(array);
    array = fresh;
    capacity = needed;
    return true;
}

// reserveKeptArray for an array the collection reads as all zero: the first
// needed elements are zeroed whether the block is fresh or kept (a fresh
// calloc of the same size gives the same contents).
template <typename T>
[[nodiscard]] bool reserveKeptZeroedArray(T *&array, long long &capacity, long long needed)
{
    if (!reserveKeptArray(array, capacity, needed)) return false;
    if (needed > 0) memset(static_cast<void *>(array), 0, sizeof(T) * (size_t)needed);
    return true;
}

// Frees a kept array when its tool is done with it (dropped or set up
// anew); the array becomes null with no capacity.
template <typename T>
void freeKeptArray(T *&array, long long &capacity)
{
    free(array);
    array = nullptr;
    capacity = 0;
}

// reserveKeptArray for count arrays (*arrays[0] .. *arrays[count - 1]) that
// share one capacity, such as lists of one size whose blocks a stroke may
// swap. Answers false when memory runs out or needed is negative (arrays
// and capacity unchanged).
template <typename T>
[[nodiscard]] bool reserveKeptArrays(T **const *arrays, int count, long long &capacity, long long needed)
{
    if (needed < 0) return false;
    bool fits = needed <= capacity;
    for (int i = 0; i < count && fits; ++i) fits = *arrays[i] || needed == 0;
    if (fits) return true;
    T *fresh[kKeptArraysMost] = {};
    if (count > kKeptArraysMost) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        fresh[i] = static_cast<T *>(malloc(sizeof(T) * (size_t)(needed > 0 ? needed : 1)));
        ok = fresh[i] != nullptr;
    }
    for (int i = 0; i < count; ++i) {
        T *&slot = *arrays[i];
        if (!ok) {
            free(fresh[i]);
            continue;
        }
        free(slot);
        slot = fresh[i];
    }
    if (ok) capacity = needed;
    return ok;
}

// freeKeptArray for arrays that share one capacity.
template <typename T>
void freeKeptArrays(T **const *arrays, int count, long long &capacity)
{
    for (int i = 0; i < count; ++i) {
        T *&slot = *arrays[i];
        free(slot);
        slot = nullptr;
    }
    capacity = 0;
}

// Frees an inline array's heap block, if it has one, and points it back at
// its inline block.
template <typename T>
void releaseInlineArray(T *&array, int &capacity, T *inlineArray, int inlineCapacity)
{
    if (array != inlineArray) free(array);
    array = inlineArray;
    capacity = inlineCapacity;
}

// ---------------------------------------------------------------------------
// Growable id list
// ---------------------------------------------------------------------------

// A list of opaque pointer-sized ids (host point or polygon ids, records).
// All zero is an empty list.
struct IdList {
    void **ids; // capacity slots, the first count in use; null when capacity is 0
    int count;
    int capacity;
};

// Appends id. Answers false when memory runs out (the list unchanged).
[[nodiscard]] bool appendId(IdList *list, void *id);
// Makes room for at least n ids; the ids in the list are kept. Answers false
// when memory runs out (the list unchanged).
[[nodiscard]] bool reserveIds(IdList *list, int n);
// Empties the list, keeping its memory.
void clearIds(IdList *list);
// Frees the memory; the list becomes all zero.
void freeIdList(IdList *list);

// ---------------------------------------------------------------------------
// Point-pair set
// ---------------------------------------------------------------------------

// Unordered pairs of record indices: an open-addressing hash set. All zero
// is an empty set.
struct PointPairSet {
    uint64_t *keys;  // 0 marks an empty slot; a pair's key is never 0
    size_t capacity; // slots; 0 or a power of two, at least twice count
    size_t count;
};

// What inserting a pair did.
enum class [[nodiscard]] PairInsert{kAdded, kPresent, kNoMemory};

// Adds the unordered pair {a, b} ({a, b} and {b, a} are one pair).
// kNoMemory leaves the set unchanged.
PairInsert insertPointPair(PointPairSet *set, uint32_t a, uint32_t b);
// Whether the unordered pair {a, b} is in the set.
bool hasPointPair(const PointPairSet *set, uint32_t a, uint32_t b);
// Frees the slots; the set becomes all zero.
void freePointPairs(PointPairSet *set);

#endif
