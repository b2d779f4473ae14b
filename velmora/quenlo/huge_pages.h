// Large arrays of the solve backed by 2 MB pages where the system offers them: every iteration
// streams them whole, and with 4 KB pages each stream takes a translation miss every 4 KB.
#pragma once

#include <cstddef>

#include "rt/array.h"

namespace tnw::quenlo_pages {

// Asks for 2 MB pages on the aligned 2 MB blocks inside p .. p + bytes and has the pages there
// gathered into them now. Regions under 4 MB, and regions asked for before with the same start
// and no greater length, are left alone; the contents never change.
void advise(const void* p, std::size_t bytes);

template <class A>
void advise(const A& a) {
    if (a.allocated()) advise(a.data(), static_cast<std::size_t>(a.size()) * sizeof(*a.data()));
}

}  // namespace tnw::quenlo_pages
