// The solve of one mobile species over the step: skip test, assembly, preconditioning, single
// solve or flux-limiter iteration, and the back-substitution of the condensed local unknowns.
#pragma once

// set_sign_velo, the direction sign of a species, comes with the solute exchange.
#include "velmora/transport/solute_exchange.h"

namespace tnw {

// A species solve whose assembled matrix equals the last factorised one bit for bit, with no
// other factorisation since, uses that factor again instead of computing it anew; and one whose
// kept matrix still stands builds its right-hand side alone (species_matrix_reuse). On unless the
// environment sets TNW_SPECIES_FACTOR_REUSE to 0 when the run starts; tests set it directly.
extern bool reuse_species_factor;

// Advances species s over the current step.
void assemble_solve_trans(int s);
// solve is true when species s has a source, a boundary value or a concentration above 1e-20.
void check_solve_c(int s, bool& solve);

}  // namespace tnw
