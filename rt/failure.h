// The system's reason for the last failing file operation of a thread, for error messages.
#pragma once

#include <string>

namespace tnw::rt {

// The system's reason ("No space left on device", ...) for the last failing file operation of
// this thread when it returned status; the empty text otherwise (and for a failure found by this
// layer itself, such as a bad name).
std::string failure_reason(int status);

}  // namespace tnw::rt
