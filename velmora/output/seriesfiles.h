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
// Keeps the size and name of one such line, read from the restart info file infofile; false when
// the line does not begin with a size followed by a name. A name that is not a plain file name of
// the working folder (a separator in it, "." or "..") or a file named a second time stops the run
// with an input error naming infofile and the line.
bool keepseriesfilesizeline(std::string_view line, std::string_view infofile);
// Forgets the sizes kept.
void clearseriesfilesizes();
// Checks every file of the sizes kept against its size before any file is changed: the file must
// exist, hold at least its size, begin as this program's series files do (a title, variables or
// column-name line, after any comment lines), end a line at it, its last row within it must be of
// time restart_time or earlier and every row after it later. A file that does not fit stops the run
// with an input error naming the file, its line of the info file and what differs.
void checkseriesfiles(double restart_time);
// Cuts the series file name that the run is about to continue back to its size kept; false when
// no size is kept for it (a pair written before the sizes were kept), so that the caller cuts it
// back by the time of its rows.
bool cutbacktorecord(std::string_view name);
// Whether the rows under a plot file's variables line begin with their time: its first variable
// is "Time" (in any case).
bool variablesbeginwithtime(std::string_view line);

}  // namespace tnw::seriesfilesmod
