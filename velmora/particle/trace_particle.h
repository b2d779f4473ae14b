// Particle tracking between time steps: the tracing log, the per-thread black-hole sets, the
// status codes and their texts, the growable path arrays and the per-step driver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "velmora/model/vr_data/particles.h"

namespace tnw {

// Traces the released particles through the converged flow field of the step and writes the
// particle result files.
void driver_trace_particle();

namespace trace_particle {

// Status codes of a path point.
inline constexpr int status_moving = 1;
inline constexpr int status_unreleased = 2;
inline constexpr int status_normalexit = -1;
inline constexpr int status_maxtracetime = -2;
inline constexpr int status_maxtracecount = -3;
inline constexpr int status_abnormalexit = -4;
inline constexpr int status_initiallyoutside = -5;
inline constexpr int status_badintersection = -6;

// Threads of the particle loop when it is not logging.
inline constexpr int trace_threads = 4;

// The particle-tracing log.
struct tracelog {
    std::string filename;
    int unit = 0;
    bool isopen = false;
};
inline tracelog tlog;

// One bit set over the elements per thread of the particle loop (column thread + 1): elements
// in which the thread's current particle used up its reflections.
inline rt::Array2<std::int32_t> blackhole;
// Columns of blackhole that have had an element set since they were last cleared: a particle's
// pass clears its column only then, since a whole column spans the mesh.
inline std::array<bool, trace_threads> blackholeset{};
// Every particle had finished when the last tracing pass started.
inline bool allexited = false;

void initlog(tracelog& log, std::string_view name);
// One line (a new-line inside starts another); nothing when the log is closed.
void writelog(tracelog& log, std::string_view text);
void closelog(tracelog& log);
inline void closelog() {
    closelog(tlog);
}

// Stores value as entry n + 1 of a path array, growing it by half (at least one) up to limit
// entries; n is in/out (0 when the array was unallocated).
void pushback_r8(double value, int limit, int& n, rt::Array<double>& a);
void pushback_i4(int value, int limit, int& n, rt::Array<int>& a);
void pushback_3dpointr8(std::span<const double, 3> point, int limit, int& n, rt::Array2<double>& a);

// "(x, y, z)".
std::string pointtostring(std::span<const double, 3> p);
// The step just solved ends on a trace output time; sets tr.outputindex to it.
bool atoutputtime();
std::string statustostring(int status);
int statustointeger(int status);

// Closes the binary trace plot file of t when one is open; name goes into the error text.
void plotioclosefile(trace& t, std::optional<std::string_view> name = std::nullopt);
inline void plotioclosefile() {
    plotioclosefile(tr);
}

// The settings read from the model file that tracing relies on; a bad one stops the run with an
// input error naming it.
void checkparticlesettings();

}  // namespace trace_particle
}  // namespace tnw

// Writes a line to the particle-tracing log; the text is built only while the log is on, so the
// particle loop allocates nothing for its log lines.
#define TRACE_LOG(text)                                                           \
    do {                                                                          \
        if (::tnw::trace_particle::tracelogging)                                  \
            ::tnw::trace_particle::writelog(::tnw::trace_particle::tlog, (text)); \
    } while (false)
