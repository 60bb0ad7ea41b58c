// Open-addressing hash map from a 64-bit key to a 32-bit value, with linear
// probing and backward-shift deletion (no tombstones, so lookups stay short
// however many edges come and go). The all-ones key is reserved as "empty".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "huge_pages.h"

namespace vhmesh {

class PairMap {
public:
    static constexpr uint64_t kEmpty = ~0ull;
    // Largest share of occupied slots, in tenths.
    static constexpr size_t kMaxLoadTenths = 7;

    PairMap() { slots_.assign(16, Slot{kEmpty, 0}); }

    uint32_t size() const { return count_; }

    void reserve(uint32_t n)
    {
        size_t want = 16;
        while (want * kMaxLoadTenths < (size_t)n * 10) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    // Value stored for key, or fallback.
    uint32_t find(uint64_t key, uint32_t fallback) const
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return slots_[i].value;
            if (slots_[i].key == kEmpty) return fallback;
        }
    }

    // Stores value under key, replacing an earlier one.
    void insert(uint64_t key, uint32_t value)
    {
        if ((size_t)(count_ + 1) * 10 > slots_.size() * kMaxLoadTenths) rehash(slots_.size() * 2);
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) {
                slots_[i].value = value;
                return;
            }
            if (slots_[i].key == kEmpty) {
                slots_[i] = Slot{key, value};
                ++count_;
                return;
            }
        }
    }

    // The value stored for key, made (holding fresh) when absent; *added
    // says which. One probe where a find and an insert would take two. The
    // reference is valid until the next change of the map.
    uint32_t &findOrAdd(uint64_t key, uint32_t fresh, bool *added)
    {
        if ((size_t)(count_ + 1) * 10 > slots_.size() * kMaxLoadTenths) rehash(slots_.size() * 2);
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) {
                *added = false;
                return slots_[i].value;
            }
            if (slots_[i].key == kEmpty) {
                slots_[i] = Slot{key, fresh};
                ++count_;
                *added = true;
                return slots_[i].value;
            }
        }
    }

    // Removes key; answers whether it was present.
    bool erase(uint64_t key)
    {
        size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        for (;; i = (i + 1) & mask) {
            if (slots_[i].key == kEmpty) return false;
            if (slots_[i].key == key) break;
        }
        // Shift later members of the probe run back into the hole.
        size_t hole = i;
        for (size_t j = (i + 1) & mask; slots_[j].key != kEmpty; j = (j + 1) & mask) {
            size_t home = hash(slots_[j].key) & mask;
            bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole].key = kEmpty;
        --count_;
        return true;
    }

private:
    struct Slot {
        uint64_t key;
        uint32_t value;
    };

    static size_t hash(uint64_t k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        k ^= k >> 33;
        return (size_t)k;
    }

    void rehash(size_t n)
    {
        std::vector<Slot> old;
        old.swap(slots_);
        reserveLarge(slots_, n);
        slots_.assign(n, Slot{kEmpty, 0});
        count_ = 0;
        for (const Slot &s : old)
            if (s.key != kEmpty) insert(s.key, s.value);
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

} // namespace vhmesh
