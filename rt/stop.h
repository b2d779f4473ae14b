// The one way the program ends: every buffered unit, standard output and standard error are
// flushed, then the process exits with the given status. Safe to call from any thread.
#pragma once

namespace tnw::rt {

[[noreturn]] void stop(int status);

}  // namespace tnw::rt
