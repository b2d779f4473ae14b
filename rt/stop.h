// The one way the program ends: every buffered unit, standard output and standard error are
// flushed, then the process exits with the given status (1 in place of 0 when a file's output
// failed and no report was made of it). Safe to call from any thread.
#pragma once

namespace tnw::rt {

[[noreturn]] void stop(int status);

// In a process that reads many inputs (the fuzz targets, and their replay in the sanitized build)
// a stop does not end the process: after the flushes it throws Stopped, which the target catches
// to take its next input. The fuzz builds start in that mode; the replay programs switch to it.
struct Stopped {
    int status;
};
// A failed internal check throws this instead (a fault of the program, which a target reports as
// a finding unless it fuzzes a routine whose contract makes the check the answer to bad input),
// and an index outside its array aborts the process.
struct InternalError {
    const char* cond;
};
void set_stop_by_exception(bool on);
bool stop_by_exception();

}  // namespace tnw::rt
