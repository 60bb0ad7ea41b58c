// Small ordered array of trivially copyable values that keeps up to N of them
// inside itself and moves to the heap beyond that. Used for the adjacency
// lists of the mesh store (corners, edge polygons, point edges), which are
// almost always short: a dense mesh would otherwise cost one heap block per list.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vhmesh {

template <class T, uint32_t N>
class SmallVec {
    static_assert(std::is_trivially_copyable<T>::value, "SmallVec holds plain values");

public:
    SmallVec() {}
    SmallVec(const SmallVec &o) { assign(o.data(), o.size_); }
    SmallVec(SmallVec &&o) noexcept { take(o); }
    SmallVec &operator=(const SmallVec &o)
    {
        if (this != &o) assign(o.data(), o.size_);
        return *this;
    }
    SmallVec &operator=(SmallVec &&o) noexcept
    {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~SmallVec() { release(); }

    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *data() { return cap_ > N ? heap_ : inl_; }
    const T *data() const { return cap_ > N ? heap_ : inl_; }
    T &operator[](uint32_t i) { return data()[i]; }
    const T &operator[](uint32_t i) const { return data()[i]; }
    T *begin() { return data(); }
    T *end() { return data() + size_; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + size_; }

    void clear() { size_ = 0; }

    void assign(const T *p, uint32_t n)
    {
        reserve(n);
        if (n) std::memmove(data(), p, n * sizeof(T));
        size_ = n;
    }

    void push_back(const T &v)
    {
        if (size_ == cap_) reserve(cap_ * 2);
        data()[size_++] = v;
    }

    // Inserts v before position i (0 <= i <= size).
    void insert(uint32_t i, const T &v)
    {
        if (size_ == cap_) reserve(cap_ * 2);
        T *d = data();
        std::memmove(d + i + 1, d + i, (size_ - i) * sizeof(T));
        d[i] = v;
        ++size_;
    }

    // Removes position i keeping the order of the rest.
    void erase(uint32_t i)
    {
        T *d = data();
        std::memmove(d + i, d + i + 1, (size_ - i - 1) * sizeof(T));
        --size_;
    }

    // Position of the first v, or -1.
    int find(const T &v) const
    {
        const T *d = data();
        for (uint32_t i = 0; i < size_; ++i)
            if (d[i] == v) return (int)i;
        return -1;
    }

    void reserve(uint32_t c)
    {
        if (c <= cap_) return;
        T *h = static_cast<T *>(std::malloc(sizeof(T) * c));
        if (!h) throw std::bad_alloc();
        if (size_) std::memcpy(h, data(), size_ * sizeof(T));
        release();
        heap_ = h;
        cap_ = c;
    }

private:
    void release()
    {
        if (cap_ > N) std::free(heap_);
        cap_ = N;
    }
    void take(SmallVec &o)
    {
        if (o.cap_ > N) {
            heap_ = o.heap_;
            cap_ = o.cap_;
        } else {
            cap_ = N;
            if (o.size_) std::memcpy(inl_, o.inl_, o.size_ * sizeof(T));
        }
        size_ = o.size_;
        o.cap_ = N;
        o.size_ = 0;
    }

    uint32_t size_ = 0;
    uint32_t cap_ = N;
    union {
        T inl_[N];
        T *heap_;
    };
};

} // namespace vhmesh
