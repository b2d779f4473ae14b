// Requests for fresh storage on 2 MB pages, and the gathering of pages already touched.

#include "rt/pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tnw::rt {

bool ask_large_pages(const void* p, std::size_t bytes, bool gather) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t block = std::uintptr_t{1} << 21;
    if (p == nullptr || bytes < 2 * block) return false;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (a + block - 1) & ~(block - 1), last = (a + bytes) & ~(block - 1);
    if (last <= first) return false;
    void* start = reinterpret_cast<void*>(first);
    if (madvise(start, last - first, MADV_HUGEPAGE) != 0) return false;
    if (gather) {
#ifndef MADV_COLLAPSE
        constexpr int MADV_COLLAPSE = 25;
#endif
        // A kernel without the request refuses it and the pages stay as they are.
        (void)madvise(start, last - first, MADV_COLLAPSE);
    }
    return true;
#else
    (void)p;
    (void)bytes;
    (void)gather;
    return false;
#endif
}

}  // namespace tnw::rt
