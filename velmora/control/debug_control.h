// The run-time debug control file "debug.control", its template, and the debug dumps and node
// records that its switches and watch list enable.
#pragma once

#include <string>
#include <string_view>

namespace tnw {

// Reads "debug.control" (writing its template when missing); called only with run-time debugging.
void read_debug_control();
// Readers of the value line after a keyword on the scratch copy (unit vr_data::itmp): a real, an
// integer, a logical. A value that cannot be read is reported and leaves value unchanged.
void read_val(std::string_view label, double& value);
void read_nval(std::string_view label, int& value);
void read_lval(std::string_view label, bool& value);
// Reads the watch-node list from the scratch copy into vr_data::watch and vr_data::nwatch.
void watch_nodes();
// Copies the text open on in_unit to out_unit without comments, expanding "include" lines, then
// rewinds out_unit.
void strip_comments(int in_unit, int out_unit);
// Writes the commented template of the debug control file on unit.
void write_debug_control_template(int unit);

// Writes the dump selected by code when flag is set; nothing otherwise.
void debug_print(bool flag, int code);
// Opens "progress.dat" on vr_data::idbgtp and starts a zone.
void progress_file_setup();
// The detailed record of unknown node on the listing file, under label.
void output_debug_node(int node, std::string_view label);

}  // namespace tnw
