// The solve of one mobile species over the step: skip test, assembly, preconditioning, single
// solve or flux-limiter iteration, and the back-substitution of the condensed local unknowns.
#pragma once

// set_sign_velo, the direction sign of a species, comes with the solute exchange.
#include "velmora/transport/solute_exchange.h"

namespace tnw {

// Advances species s over the current step.
void assemble_solve_trans(int s);
// solve is true when species s has a source, a boundary value or a concentration above 1e-20.
void check_solve_c(int s, bool& solve);

}  // namespace tnw
