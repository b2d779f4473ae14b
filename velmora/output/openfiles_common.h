// The steps every time-series file block of the output opening shares: the check of an item name
// that becomes part of a file name, opening a plot file on a new unit with its catalogue line, the
// title, zone and restart lines, and the capacity of a row buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::openfilesmod {

// Stops with an input error naming the item when its name holds "/" or "\": item names become
// parts of file names and must not lead outside the run's folder.
void checkoutputitemname(std::string_view kind, std::string_view name);
// The name a file opened through the plot or CSV opener gets on disk: with the restart index on a
// restarted run that does not append.
std::string openedname(std::string_view name);
// Takes a unit, opens the plot file and adds its catalogue line under the name opened. prune false
// keeps an appended file whole.
void openplotblock(int& unit, std::string_view name, std::optional<bool> prune = std::nullopt,
                   int datapacking = 2);
// One header line; a failed write stops the run naming the file.
void writeline(int unit, const std::string& text);
// Title line: keyword, then the text in double quotes; the zone line likewise.
void writetitleline(int unit, std::string_view keyword, std::string_view text);
void writezoneline(int unit, std::string_view keyword, std::string_view title);
// "# Simulation restart @ tinit = " and the restart time, the header of an appending run's
// unpruned files.
void writerestartline(int unit);
// Ends the header of a plot file whose columns are pending: on a fresh or indexed run the title
// line, the variables and the zone line (none when zonekeyword is empty); on an appending run the
// pending columns are dropped and nothing is written.
void writeplotheader(int unit, std::string_view titlekeyword, std::string_view title,
                     std::string_view zonekeyword, std::string_view zone);
// Opens a file directly for sequential writing, replacing an old one, on a new unit: formatted or
// unformatted. These files get their header on every run, appending runs included.
void opendirect(int& unit, const std::string& name, bool formatted = true);
// Item number k zero-filled to the digits of the largest item number n.
std::string paddeditem(int k, int n);
// Capacity of a buffer that holds one whole row of nvars columns: 23 characters per column and one
// to spare, at least 4096.
int rowbuffercapacity(int nvars);
// Unit arrays the model file reader sizes: allocated here only when missing or too small (a model
// set up without the reader).
void ensureunits(rt::Array<int>& units, int n, const char* label);
void ensureunits(rt::Array2<int>& units, int n1, int n2, const char* label);
// The trimmed problem prefix.
std::string prefixname();

}  // namespace tnw::openfilesmod
