// The solve of one mobile species over the step: skip test, assembly, preconditioning, single
// solve or flux-limiter iteration, and the back-substitution of the condensed local unknowns.
#pragma once

namespace tnw {

// Advances species s over the current step.
void assemble_solve_trans(int s);
// solve is true when species s has a source, a boundary value or a concentration above 1e-20.
void check_solve_c(int s, bool& solve);
// The direction sign of species s: -1 for the age species of a backward run and for source
// tracing, +1 for the other species of a backward run; otherwise unchanged.
void set_sign_velo(int s);

}  // namespace tnw
