// Opening the input files that the boundary conditions name.
#pragma once

#include <string>

namespace tnw {

// Opens an existing text file for reading on a new unit of the pool, stored in unit. Returns the
// open status; on failure the unit is given back. A missing file is never created.
int openbcinput(int& unit, const std::string& name);

}  // namespace tnw
