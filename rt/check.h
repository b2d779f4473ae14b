// Always-on internal consistency check. A failed check is a fault of the program, not of its
// input: it prints the condition and its place on standard error and ends the run with status 1.
#pragma once

namespace tnw::rt {
[[noreturn]] void check_failed(const char* cond, const char* file, int line, const char* msg);
}

#define TNW_CHECK(cond, msg)                                                    \
    do {                                                                        \
        if (!(cond)) ::tnw::rt::check_failed(#cond, __FILE__, __LINE__, (msg)); \
    } while (0)
