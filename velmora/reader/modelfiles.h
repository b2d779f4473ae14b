// Readers of the model files beside the general model file: array sizes, the porous-medium mesh,
// initial heads, element conductivities and the cut-off wall mesh and wall tables. The binary
// files are described once (Direction) so that the same code also writes them.
#pragma once

#include <array>
#include <string>

#include "velmora/model/modelarchive.h"

namespace tnw {

// Array-size file (prefix, "o.siz"): the 19 capacities, one list-directed read per line.
void readarraymaxsizes();
// The 19 capacities in file order.
std::array<int*, 19> arraymaxsizes();

// Porous-medium node and element files (prefix, "o.coordinates_pm" and "o.elements_pm").
void readpmmeshfiles();
// The most species a model carries, mobile and immobile together: a geochemical system of
// several hundred species is large. It holds the species count where no initial-concentration
// file gives the count a size to be checked against.
inline constexpr int max_species_without_concentrations = 1000;
// Stops the run with an input error naming file when vr_data::nsptot is below 0 or, where the
// initial concentrations are at hand, needs more of them than that file holds, or else is more
// than max_species_without_concentrations.
void check_species_count(const std::string& file);
void pmmeshfiles(modelarchive::Direction dir);

// Initial heads block by block from an initial-head file, or of all unknowns from a flow
// restart file, into vr_data::hold.
void readinitialhead(const std::string& name);
void readinitialheadfromrestartfile(const std::string& name);
// Writes vr_data::hold as an initial-head file or as a flow restart file.
void writeinitialhead(const std::string& name);
void writeinitialheadrestartfile(const std::string& name);

// Element conductivity files (prefix, "o.ElemK_pm." / "o.ElemK_dual." and the counter text 1).
void readelemkfromfile();
void elemkfiles(modelarchive::Direction dir);

// Cut-off wall duplication file (prefix, "o.wall_coordinates_pm").
void readpmwallmeshfile();
void pmwallmeshfile(modelarchive::Direction dir);
// Time-varying wall conductivity tables from the general model file.
void readtvwallk();
void tvwallk(modelarchive::Archive& ar);

}  // namespace tnw
