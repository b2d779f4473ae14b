// Texts of the I/O and allocation status numbers that carry one.
#pragma once

#include <string>

namespace tnw::iostaterrormod {

// The text of status, or the empty text for 0 and for every number without a text.
std::string iostaterrormsg(int status);

}  // namespace tnw::iostaterrormod
