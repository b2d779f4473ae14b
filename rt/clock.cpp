// Clocks and the environment of the process.
#include "rt/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tnw::rt {

namespace {
double seconds_of(clockid_t id) {
    struct timespec ts;
    // A clock that cannot be read gives 0.0, with no other sign of failure to the caller.
    if (::clock_gettime(id, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
}  // namespace

double cpu_time() {
    return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}

double wall_time() {
    return seconds_of(CLOCK_MONOTONIC);
}

DateTime date_and_time() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    ::localtime_r(&ts.tv_sec, &lt);
    DateTime t;
    t.year = lt.tm_year + 1900;
    t.month = lt.tm_mon + 1;
    t.day = lt.tm_mday;
    // tm_gmtoff counts seconds east of UTC, so 19800 becomes 330 minutes and zones to the west
    // come out negative.
    t.zone_minutes = static_cast<int>(lt.tm_gmtoff / 60);
    t.hour = lt.tm_hour;
    t.minute = lt.tm_min;
    t.second = lt.tm_sec;
    // The division truncates, so 999999999 ns gives 999 and the value never needs a fourth digit.
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

std::string date_text(const DateTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d", t.year, t.month, t.day);
    return b;
}

std::string time_text(const DateTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d%02d%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    return b;
}

std::string zone_text(const DateTime& t) {
    // The sign is printed apart, so the magnitude is split: -210 gives 3 and 30, hence "-0330".
    const int m = t.zone_minutes < 0 ? -t.zone_minutes : t.zone_minutes;
    char b[32];
    std::snprintf(b, sizeof b, "%c%02d%02d", t.zone_minutes < 0 ? '-' : '+', m / 60, m % 60);
    return b;
}

void sleep_seconds(double seconds) {
    // The negated test also returns at once for NaN, before the casts below.
    if (!(seconds > 0)) return;
    struct timespec req;
    req.tv_sec = static_cast<time_t>(seconds);
    req.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (req.tv_nsec >= 1000000000L) req.tv_nsec = 999999999L;
    // A signal ends nanosleep early with the unslept time in rem, and the loop then sleeps only
    // for that rest.
    struct timespec rem;
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

std::optional<std::string> getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // A variable set to nothing yields an empty string, not nullopt.
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace tnw::rt
