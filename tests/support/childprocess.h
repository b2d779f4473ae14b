// Runs a piece of code in a forked child process and collects how it ended and what it wrote, so
// that a test can compare the whole output of a run-ending report exactly.
#pragma once

#include <functional>
#include <string>

namespace tnw::testing {

struct ChildResult {
    bool exited = false;  // ended through exit (false: killed by a signal)
    int status = -1;      // exit status, or the signal number when killed
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Forks; the child runs body with its standard output and error sent to files, then exits with
// status 0 when body returns (after flushing every runtime unit). The parent waits for it and
// returns its end and its two outputs. The working directory is shared with the child.
ChildResult run_in_child(const std::function<void()>& body);
// Runs the program at path in a child, with no arguments and standard input closed to it.
ChildResult run_program(const char* path);

}  // namespace tnw::testing
