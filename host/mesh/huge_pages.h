// Large arrays of the mesh store: a million-polygon mesh fills hundreds of
// megabytes at once, and a first touch of each 4 KB page costs a kernel
// fault. Advising the kernel to back an array's untouched capacity with huge
// pages cuts those faults some five hundredfold where the kernel allows it
// (transparent huge pages in "madvise" mode); elsewhere nothing changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vhmesh {

// Arrays smaller than this are left alone.
constexpr size_t kHugePageAdviceBytes = size_t(8) << 20;

// Advises huge pages for the whole 2 MB pages inside [data, data + bytes).
inline void adviseHugePages(const void *data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!data || bytes < kHugePageAdviceBytes) return;
    const uintptr_t begin = ((uintptr_t)data + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = ((uintptr_t)data + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Reserves room for n elements and advises huge pages for the array.
template <class T>
void reserveLarge(std::vector<T> &v, size_t n)
{
    if (n <= v.capacity()) return;
    v.reserve(n);
    adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

} // namespace vhmesh
