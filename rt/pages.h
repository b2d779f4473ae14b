// Large arrays on 2 MB pages: each 2 MB then costs one page fault when first touched, not 512,
// and a sweep over it one translation entry.
#pragma once

#include <cstddef>

namespace tnw::rt {

// Asks the system to back the aligned 2 MB blocks inside p .. p + bytes with 2 MB pages (where
// it offers them on request); with gather, the pages already touched there are gathered into
// them now rather than by the system's background scan. Regions under 4 MB are left alone, and
// the contents never change. Returns whether the request was made and taken.
bool ask_large_pages(const void* p, std::size_t bytes, bool gather = false);

}  // namespace tnw::rt
