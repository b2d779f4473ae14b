// Plot files in the ASCII plot format: opening for the run (an appending restarted run first cuts
// an old file back to the restart time), the header block that names the columns with their unit
// texts, and the shared bound on output line length to which vr_data::output_line is sized.
//
// For one file: take a unit, opentecplotasciioutputfile; unless the run appends to old output,
// write the title line, add the columns in order, tecplotwritevars, then the zone line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tnw::tecplotmod {

// Pending variable list: quoted names separated by commas.
inline std::string tecvarline;
// Pending unit comment lines, separated by line feeds.
inline std::string tecvarunits;
// Pending unit auxiliary-data lines, separated by line feeds.
inline std::string tecvarunitsaux;
// Number of pending variables.
inline int tecvarnum = 0;
// Largest line-length estimate of any header written so far; never decreases.
inline int teclinemaxlen = 0;

// Opens the plot file on unit. Pruning defaults to on when restart output is written at an
// interval (vr_data::restartfreq > 0 and vr_data::restarton).
void opentecplotasciioutputfile(int unit, std::string_view name, std::optional<bool> prune = std::nullopt);
// Cuts the file back: zones (or, in a single-zone file, data lines) later than time are dropped.
void prunetecplotfiletotime(std::string_view name, double time);

// Append a column whose unit text comes from a dimension text such as "L^3 * T^-1".
void tecplotaddvar(std::string_view name, std::string_view dimension);
// The same for a column of a species (energy, temperature and particle units where they apply).
void tecplotaddvartrans(int species, std::string_view name, std::string_view dimension);
// Append a column with a ready unit text; an empty unit text gives the column no unit lines.
void tecplotaddvarprivate(std::string_view name, std::string_view unittext);
// Writes the header block of the pending columns and empties the list.
void tecplotwritevars(int unit);
// The eight dataset metadata lines.
void tecplotwritemetadata(int unit);
void tecplotclearvars();
int tecplotnumvars();
// Makes vr_data::output_line at least teclinemaxlen characters long (contents not kept).
void reallocateoutputlinebuffer();
// Warns when the line-length bound exceeds what the plot reader accepts, naming unit's file.
void checkmaxlengthwarning(int unit);
void tecplotasciimaxlenwarn(std::string_view filename);

}  // namespace tnw::tecplotmod
