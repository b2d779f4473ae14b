// The problem prefix and the small services that talk to the operating system: paths,
// directories, a date-time stamp, sleeping, environment variables and command-line words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rt/clock.h"
#include "rt/units.h"

namespace tnw::utilsmod {

// Obtains the problem prefix from "batch.pfx" in the working directory, checking that the file
// named by the prefix and extension exists; otherwise asks for it on input_unit and writes
// "batch.pfx" with the answer. The prefix comes back without trailing blanks, cut to len
// characters (the length of the caller's text). Messages go to standard output. End of input
// while a prefix is awaited stops the run with an input error.
void getmodelprefix(std::string_view extension, std::string& prefix, std::size_t len = 300,
                    int input_unit = rt::stdin_unit);

// a and b joined by "/" (none added when a ends in "/"); a blank part gives the other one.
// Trailing blanks of both parts are ignored.
std::string joinpath(std::string_view a, std::string_view b);

// The last component of a path ("/" or "\" separate); empty when the path ends in a separator.
std::string filebasename(std::string_view path);

// Creates the directory and its missing parents; an existing directory is success. Any failure
// stops the run with the input error "Failed to create directory: " and the name.
void ensuredirectoryexists(std::string_view directory);

// The current local date and time with its zone offset, "YYYY-MM-DDThh:mm:ss" followed by "Z"
// for a zero offset or "+hh:mm"/"-hh:mm", blank padded to 25 characters. The time is local time,
// not converted to UTC.
void timestamputc(std::string& stamp);
// The same text for a given date and time.
std::string timestamptext(const rt::DateTime& t);

// Suspends the calling thread for the given number of milliseconds.
void progsleep(int milliseconds);

// The value of an environment variable (a variable set to an empty value gives an empty value),
// or the default when it is not set. A value longer than len (the length of the caller's text)
// stops the run with an input error.
void readenvvarordefault(std::string_view name, std::string_view default_value, std::string& value,
                         std::size_t len = std::string::npos);
bool envvarisset(std::string_view name);

// The next word of a command line from pos (1-based, advanced past the word). Blanks and tabs
// separate words; double quotes group a word, a doubled double quote inside quotes stands for
// one. An empty word means the line holds no further word.
void cmdparser(std::string_view line, int& pos, std::string& word);

}  // namespace tnw::utilsmod
