// Reading the boundary-condition file (the prefix followed by "o.boundary_conditions") into bc_data,
// with the mapping files and time-value files it names, followed by the set files and the set-up
// of the per-type arrays of the global model state.
#pragma once

#include <string>

namespace tnw {

// Reads every condition, its sets and prepares the per-type arrays. Called once while the model is
// read; uses vr_data::prefix and vr_data::nunk and the mesh.
void read_bc();

// Fills the panels of condition ibc from a time-value file: bc_npanel - 1 records of a time, a value
// and, with values_per_line 2, a second value; the last panel time becomes 1e60.
void readtimevaluetablefromfile(int ibc, int values_per_line, const std::string& name);

// Short description of condition ibc for messages: "Boundary condition: <i> <name>".
std::string bcdescription(int ibc);

}  // namespace tnw
