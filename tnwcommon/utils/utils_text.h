// Counters in file names: digit counts and zero-padded integers.
#pragma once

#include <cstdint>
#include <string>

namespace tnw::utilsmod {

// Number of decimal digits of |n|, at least 1 (0 gives 1, -250 gives 3). n must be above the
// smallest 4-byte integer.
int numdigits(std::int32_t n);

// The value written as an integer field whose width and minimum digit count both equal width
// (width 4 and value 7 give "0007"), left-adjusted and trimmed. A value needing more positions
// gives width asterisks. A width that cannot be written (above 16, or below 1) is reported in
// status when given, otherwise the run stops with "Zero padded integer string conversion failed.".
std::string zeropaddedintstring(int width, std::int32_t value, int* status = nullptr);

}  // namespace tnw::utilsmod
