// Large arrays of the solve backed by 2 MB pages where the system offers them: every iteration
// streams them whole, and with 4 KB pages each stream takes a translation miss every 4 KB.
#include "velmora/quenlo/huge_pages.h"

#include <cstdint>
#include <map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tnw::quenlo_pages {

void advise(const void* p, std::size_t bytes, bool every_call) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t block = std::uintptr_t{1} << 21;
    if (p == nullptr || bytes < 2 * block) return;
    // Starts and lengths already advised (set-up code only, never from parallel regions).
    static std::map<const void*, std::size_t> done;
    if (!every_call) {
        auto it = done.find(p);
        if (it != done.end() && it->second >= bytes) return;
        done[p] = bytes;
    }
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (a + block - 1) & ~(block - 1), last = (a + bytes) & ~(block - 1);
    if (last <= first) return;
    void* start = reinterpret_cast<void*>(first);
    if (madvise(start, last - first, MADV_HUGEPAGE) != 0) return;
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25;
#endif
    // Pages already touched are gathered now rather than by the background scan; a kernel
    // without the request refuses it and the pages stay as they are.
    (void)madvise(start, last - first, MADV_COLLAPSE);
#else
    (void)p;
    (void)bytes;
    (void)every_call;
#endif
}

}  // namespace tnw::quenlo_pages
