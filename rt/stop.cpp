// The program's one exit: flushes every buffered unit and the standard streams, then ends the process.

#include "rt/stop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "rt/array.h"
#include "rt/check.h"
#include "rt/units.h"

namespace tnw::rt {

namespace {
#ifdef TNW_FUZZ
bool g_stop_by_exception = true;
#else
bool g_stop_by_exception = false;
#endif
}  // namespace

void set_stop_by_exception(bool on) {
    g_stop_by_exception = on;
}
bool stop_by_exception() {
    return g_stop_by_exception;
}

[[noreturn]] void stop(int status) {
    if (g_stop_by_exception) {
        flush_at_stop(false);
        reset_failures();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        throw Stopped{status};
    }
    // A run that would end well with a file the system refused output ends as a failed one, with
    // the report of that failure.
    if (status == 0) raise_pending_failure();
    static std::mutex m;
    // Only the first caller flushes; a second thread arriving later blocks here until the
    // process is gone.
    m.lock();
    const bool failed = flush_at_stop(status == 0);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(failed && status == 0 ? 1 : status);
}

[[noreturn]] void check_failed(const char* cond, const char* file, int line, const char* msg) {
    std::fprintf(stderr, "Internal error: check (%s) failed at %s:%d: %s\n", cond, file, line,
                 msg ? msg : "");
    if (g_stop_by_exception) throw InternalError{cond};
    stop(1);
}

namespace detail {
[[noreturn]] void bounds_failure(const char* what, std::int64_t index, std::int64_t lb, std::int64_t ub) {
    std::fprintf(stderr, "Internal error: array %s %lld outside bounds %lld:%lld\n", what,
                 static_cast<long long>(index), static_cast<long long>(lb), static_cast<long long>(ub));
    // An index outside its array is always a finding of a fuzz target.
    if (g_stop_by_exception) std::abort();
    stop(1);
}
}  // namespace detail

}  // namespace tnw::rt
