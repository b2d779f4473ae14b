// The rows of the balance time series: the time in a 23-character scientific field with 15
// decimals, every further value in a 20-character field with 10 decimals, each field right after
// the last non-blank character before it, held in the file's buffer until the step is accepted.
#pragma once

#include "tnwcommon/file_units/filebuffers.h"

namespace tnw::balancerows {

inline constexpr const char* time_format = "(ES23.15e3)";
inline constexpr const char* value_format = "(ES20.10e3)";

// Drops the buffer's pending row (that of a step being computed again) and starts a new one.
inline void begin(filebuffermod::FileBuffer& b, double time) {
    b.clearfilebuf();
    b.writereal8(time, time_format);
}
inline void put(filebuffermod::FileBuffer& b, double v) {
    b.writereal8(v, value_format);
}

}  // namespace tnw::balancerows
