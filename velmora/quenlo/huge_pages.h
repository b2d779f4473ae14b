// Large arrays of the solve backed by 2 MB pages where the system offers them: every iteration
// streams them whole, and with 4 KB pages each stream takes a translation miss every 4 KB.
#pragma once

#include <cstddef>

#include "rt/array.h"

namespace tnw::quenlo_pages {

// Asks for 2 MB pages on the aligned 2 MB blocks inside p .. p + bytes and has the pages there
// gathered into them now. Regions under 4 MB are left alone, and so are regions asked for before
// with the same start and no greater length unless every_call (arrays of the caller, which may
// have been freed and allocated again at the same place); the contents never change.
void advise(const void* p, std::size_t bytes, bool every_call = false);

template <class A>
void advise(const A& a, bool every_call = false) {
    if (a.allocated()) advise(a.data(), static_cast<std::size_t>(a.size()) * sizeof(*a.data()), every_call);
}

// Where one array of a caller's (an argument that may be freed and allocated again between calls)
// was when it was last asked onto 2 MB pages: ask() asks again only where it has moved or changed
// its length since. Asking at every call costs a system call on each array (up to milliseconds
// while the system gathers pages) for what the first call did.
class Placement {
  public:
    template <class A>
    void ask(const A& a) {
        const std::size_t bytes = a.allocated() ? static_cast<std::size_t>(a.size()) * sizeof(*a.data()) : 0;
        if (a.data() == at_ && bytes == bytes_) return;
        at_ = a.data();
        bytes_ = bytes;
        advise(a, true);
    }

  private:
    const void* at_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace tnw::quenlo_pages
