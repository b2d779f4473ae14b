// The stop report of a failed file operation, with the system's reason for the failure.
#pragma once

#include <string_view>

namespace tnw {

// fatalerrorstat for a failed file operation: after the message, "Reason: " and the system's
// reason when the failing call of this thread came from the operating system. checkfileopen,
// checkfileread and checkfilewrite report through it.
[[noreturn]] void fatalfileerror(int status, std::string_view message);

}  // namespace tnw
