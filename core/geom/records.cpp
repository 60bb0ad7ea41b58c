// The record kit (see records.h).
#include "core/geom/records.h"

namespace {

constexpr uint64_t kPairKeyFlip = (uint64_t)1 << 32;

// The stored key of {a, b}: (low << 32 | high) with bit 32 flipped. Since
// low <= high, the key 0 (low 1, high 0) never stands for a pair, so 0 can
// mark an empty slot for every pair of indices.
uint64_t pairKey(uint32_t a, uint32_t b)
{
    if (a > b) {
        const uint32_t t = a;
        a = b;
        b = t;
    }
    return ((uint64_t)a << 32 | b) ^ kPairKeyFlip;
}

size_t pairSlot(uint64_t key, size_t mask)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return (size_t)key & mask;
}

// Room for wanted pairs at no more than half load. False when memory runs
// out (the set unchanged).
bool reservePointPairs(PointPairSet *set, size_t wanted)
{
    if (wanted * 2 <= set->capacity) return true;
    size_t capacity = set->capacity ? set->capacity : kPointPairFirstSlots;
    while (capacity < wanted * 2) capacity *= 2;
    uint64_t *keys = static_cast<uint64_t *>(calloc(capacity, sizeof(uint64_t)));
    if (!keys) return false;
    for (size_t i = 0; i < set->capacity; ++i) {
        const uint64_t key = set->keys[i];
        if (!key) continue;
        size_t s = pairSlot(key, capacity - 1);
        while (keys[s]) s = (s + 1) & (capacity - 1);
        keys[s] = key;
    }
    free(set->keys);
    set->keys = keys;
    set->capacity = capacity;
    return true;
}

} // namespace

bool reserveIds(IdList *list, int n)
{
    if (n <= list->capacity) return true;
    long grown = grownCapacity(list->capacity, n, kRecordIntLimit);
    if (list->capacity == 0 && grown < kIdListFirstCapacity) grown = kIdListFirstCapacity;
    void **ids = static_cast<void **>(realloc(list->ids, sizeof(void *) * (size_t)grown));
    if (!ids) return false;
    list->ids = ids;
    list->capacity = (int)grown;
    return true;
}

bool appendId(IdList *list, void *id)
{
    if (list->count == list->capacity && !reserveIds(list, list->count + 1)) return false;
    list->ids[list->count++] = id;
    return true;
}

void clearIds(IdList *list) { list->count = 0; }

void freeIdList(IdList *list)
{
    free(list->ids);
    list->ids = nullptr;
    list->count = 0;
    list->capacity = 0;
}

PairInsert insertPointPair(PointPairSet *set, uint32_t a, uint32_t b)
{
    const uint64_t key = pairKey(a, b);
    if (hasPointPair(set, a, b)) return PairInsert::kPresent;
    if (!reservePointPairs(set, set->count + 1)) return PairInsert::kNoMemory;
    const size_t mask = set->capacity - 1;
    size_t s = pairSlot(key, mask);
    while (set->keys[s]) s = (s + 1) & mask;
    set->keys[s] = key;
    ++set->count;
    return PairInsert::kAdded;
}

bool hasPointPair(const PointPairSet *set, uint32_t a, uint32_t b)
{
    if (!set->capacity) return false;
    const uint64_t key = pairKey(a, b);
    const size_t mask = set->capacity - 1;
    for (size_t s = pairSlot(key, mask); set->keys[s]; s = (s + 1) & mask)
        if (set->keys[s] == key) return true;
    return false;
}

void freePointPairs(PointPairSet *set)
{
    free(set->keys);
    set->keys = nullptr;
    set->capacity = 0;
    set->count = 0;
}
