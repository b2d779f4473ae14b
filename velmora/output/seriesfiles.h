// The time-series files of a run (its plot and CSV series) and their sizes at a restart write, so
// that a continued run cuts each one back to what it held when the pair it continues from was
// written: every row of a step after that pair goes, whatever the file's rows begin with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnw::seriesfilesmod {

// Remembers a series file the run has opened under name (once per name).
void noteseriesfile(std::string_view name);
// One value line per remembered file that exists: its size in bytes, a blank and its name, after
// every unit's pending output has reached its file; the sizes held, when they are held.
std::vector<std::string> seriesfilesizelines();
// Holds the sizes of now for the restart writes that follow: a stop holds the sizes of its last
// step's rows before the output it forces adds rows of its own.
void holdseriesfilesizes();
// Keeps the size and name of one such line, read from a restart info file; false when the line
// does not begin with a size followed by a name.
bool keepseriesfilesizeline(std::string_view line);
// Forgets the sizes kept.
void clearseriesfilesizes();
// Cuts every file of the sizes kept that holds more than its size back to it; files that are
// missing or not longer stay as they are.
void cutbackseriesfiles();

}  // namespace tnw::seriesfilesmod
