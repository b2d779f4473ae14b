// Openers of the run's text output files: plain text and plot files, CSV time series with CR-LF
// line ends and the listing file. From the restart situation of the run they decide whether a file
// is created anew, created under a name that carries the restart index, or continued at its end
// after being cut back to the restart time.
#pragma once

#include <string>
#include <string_view>

namespace tnw {

// Opens a formatted text file for writing on unit: replaced on a fresh run, replaced under the
// name with the restart index on a restarted run that does not append, continued at its end (the
// file must exist) on an appending run. A failed open stops the run.
void openasciioutputfile(int unit, std::string_view name);
// Opens a CSV time series of the run on unit, with the same naming rules; on an appending run
// the file is first cut back to the restart time.
void opencsvoutputfile(int unit, std::string_view name);
// Opens a CSV file (CR-LF line ends) for writing on unit. The position word "append" requires the
// file, "rewind" replaces it, any other word opens an existing file or creates one.
void opencsvfile(int unit, std::string_view name, std::string_view position);
// Cuts a CSV file back to time: the header line and every following line up to the first line
// whose leading number is later than time are kept.
void prunecsvfiletotime(std::string_view name, double time);
// True when value, read from the number printed as text (its first field, in free form), is a
// time later than time: greater, and, when the text has 7 significant digits or more, not time
// itself printed to those digits. A time printed to 16 digits can be above the value the run holds
// (11/48 prints as 2.291666666666667E-001), and the row of the restart time must stay when a file
// is cut back.
bool laterthantime(double value, std::string_view text, double time);
// Position (1-based) of the dot that starts the extension of name (zero to three characters after
// it, no "/" or "\" behind it), or 0 when the name has none.
void fileextension(std::string_view name, int& dot);
int fileextension(std::string_view name);
// name with the restart index of the run put in front of its extension, or appended when it has
// none.
std::string restartindexname(std::string_view name);
// Takes a unit from the pool and opens the listing file (prefix + "o.lst") on it, or the null
// device when the model switches the listing off.
void openlstfile(int& unit);

}  // namespace tnw
