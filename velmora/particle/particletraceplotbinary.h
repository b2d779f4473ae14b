// The binary trace plot file: one zone per particle with its path up to an output time, in one
// file for all output times or one file per output time.
#pragma once

#include <string_view>

namespace tnw {

// Writes the zones of output time t to the binary file name (".vtk" is appended).
void particletraceplotbinary(std::string_view name, double t);
// After a failed library call: closes the file and stops the run naming it.
void plotioerrorcheck(int status, std::string_view name);

}  // namespace tnw
