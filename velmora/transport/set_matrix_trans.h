// The transport system of one species over every flow domain: element passes, exchanges,
// condensed local unknowns, boundary terms and the held rows, in a fixed order.
#pragma once

#include <cstdint>

namespace tnw {

// Builds the matrix and right-hand side of species s (full pass), or, with
// vr_data::assemble_advection_only, only the right-hand side of a flux-limiter round.
void set_matrix_trans(int s);

// Rows of the porous-medium unknowns in node-sized arrays: the nodes, then the cut-off-wall
// duplicates; the count held by an array of size m, and the unknown of row loc.
int pm_rows(std::int64_t m);
int pm_row_unknown(int loc);

// The immiscible mass of dissolution source i and species j.
double& immiscible_mass(int i, int j);

}  // namespace tnw
