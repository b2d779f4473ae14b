// Plot files in the ASCII plot format: opening for the run (an appending restarted run first cuts
// an old file back to the restart time), the header block that names the columns with their unit
// texts, and the shared bound on output line length to which vr_data::output_line is sized.
//
// For one file: take a unit, openplotasciioutputfile; unless the run appends to old output,
// write the title line, add the columns in order, plotwritevars, then the zone line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tnw::plotmod {

// Pending variable list: quoted names separated by commas.
inline std::string plotvarline;
// Pending unit comment lines, separated by line feeds.
inline std::string plotvarunits;
// Pending unit auxiliary-data lines, separated by line feeds.
inline std::string plotvarunitsaux;
// Number of pending variables.
inline int plotvarnum = 0;
// Largest line-length estimate of any header written so far; never decreases.
inline int plotlinemaxlen = 0;

// Opens the plot file on unit. On an appending run the file is first cut back to the restart
// time unless prune is false.
void openplotasciioutputfile(int unit, std::string_view name, std::optional<bool> prune = std::nullopt);
// Cuts the file back: zones (or, in a single-zone file, data lines) later than time are dropped.
void pruneplotfiletotime(std::string_view name, double time);

// Append a column whose unit text comes from a dimension text such as "L^3 * T^-1".
void plotaddvar(std::string_view name, std::string_view dimension);
// The same for a column of a species (energy, temperature and particle units where they apply).
void plotaddvartrans(int species, std::string_view name, std::string_view dimension);
// Append a column with a ready unit text; an empty unit text gives the column no unit lines.
void plotaddvarprivate(std::string_view name, std::string_view unittext);
// Writes the header block of the pending columns and empties the list.
void plotwritevars(int unit);
// The eight dataset metadata lines.
void plotwritemetadata(int unit);
void plotclearvars();
int plotnumvars();
// Makes vr_data::output_line at least plotlinemaxlen characters long (contents not kept).
void reallocateoutputlinebuffer();
// Warns when the line-length bound exceeds what the plot reader accepts, naming unit's file.
void checkmaxlengthwarning(int unit);
void plotasciimaxlenwarn(std::string_view filename);

}  // namespace tnw::plotmod
