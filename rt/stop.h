// The one way the program ends: every buffered unit, standard output and standard error are
// flushed, then the process exits with the given status (1 in place of 0 when a file's output
// failed and no report was made of it). Safe to call from any thread.
#pragma once

namespace tnw::rt {

[[noreturn]] void stop(int status);

#ifdef TNW_FUZZ
// In fuzz builds a stop does not end the process: after the flushes it throws Stopped, which the
// fuzz target catches to take its next input.
struct Stopped {
    int status;
};
// A failed internal check throws this instead (a fault of the program, which a target reports as
// a finding unless it fuzzes a routine whose contract makes the check the answer to bad input).
struct InternalError {
    const char* cond;
};
#endif

}  // namespace tnw::rt
