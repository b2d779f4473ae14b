// Large arrays of the solve backed by 2 MB pages where the system offers them: every iteration
// streams them whole, and with 4 KB pages each stream takes a translation miss every 4 KB.
#include "velmora/quenlo/huge_pages.h"

#include <map>

#include "rt/pages.h"

namespace tnw::quenlo_pages {

void advise(const void* p, std::size_t bytes, bool every_call) {
    if (p == nullptr || bytes < (std::size_t{4} << 20)) return;
    // Starts and lengths already advised (set-up code only, never from parallel regions).
    static std::map<const void*, std::size_t> done;
    if (!every_call) {
        auto it = done.find(p);
        if (it != done.end() && it->second >= bytes) return;
        done[p] = bytes;
    }
    (void)rt::ask_large_pages(p, bytes, true);
}

}  // namespace tnw::quenlo_pages
