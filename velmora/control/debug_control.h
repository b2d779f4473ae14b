// The run-time debug control file and the debug dumps of the time loop.
#pragma once

namespace tnw {

// Reads "debug.control" (writing its template when missing); called only with run-time debugging.
void read_debug_control();
// Writes the dump selected by code when flag is set; nothing otherwise.
void debug_print(bool flag, int code);

}  // namespace tnw
