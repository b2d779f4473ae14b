// The coupling log: time-stamped lines in a file of the working directory, optionally echoed to
// standard output and, behind "Self-Coupler: ", to the listing file.
#pragma once

#include <string>
#include <string_view>

namespace tnw::loggermod {

inline constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";

struct logger {
    int unit = 0;          // file unit of the open log, 0 while closed
    std::string filename;  // the log's file name
    bool echo = false;     // copy each line to standard output
    bool echolst = false;  // copy each line to the listing file
};

void openlogger(logger& l, std::string_view filename);
void closelogger(logger& l);
inline void echoonlogger(logger& l) {
    l.echo = true;
}
inline void echoofflogger(logger& l) {
    l.echo = false;
}
inline void echolstonlogger(logger& l) {
    l.echolst = true;
}
inline void echolstofflogger(logger& l) {
    l.echolst = false;
}
// Writes the message, blanks around it removed, as "[stamp] message"; the copies follow as
// switched. Lines of two threads never interleave. A closed log writes nothing.
void writelogger(logger& l, std::string_view message);

// The local date and time as "Mmm DD YYYY hh:mm:ss".
std::string timestamp();
struct stampparts {
    int year, month, day, hour, minute, second;
};
std::string timestamp(const stampparts& t);

}  // namespace tnw::loggermod
