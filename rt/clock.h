// Clocks and the environment of the process.
#pragma once

#include <optional>
#include <string>

namespace tnw::rt {

// Processor time of the process in seconds.
double cpu_time();
// Wall-clock time in seconds since an arbitrary fixed point (monotonic).
double wall_time();

// Local date and time with the offset of the local zone from UTC in minutes.
struct DateTime {
    int year, month, day;
    int zone_minutes;
    int hour, minute, second, millisecond;
};
DateTime date_and_time();
// The three texts of the date-and-time service: "CCYYMMDD", "hhmmss.sss" and "+hhmm".
std::string date_text(const DateTime& t);
std::string time_text(const DateTime& t);
std::string zone_text(const DateTime& t);

// Sleeps for the given number of seconds.
void sleep_seconds(double seconds);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> getenv(const std::string& name);

}  // namespace tnw::rt
