// The set-up of every transport solution of a step: the species to solve, held dissolution
// nodes, first-step resets, local unknowns back at their old values, boundary values of the time.
#pragma once

namespace tnw {

// Called once at the start of each transport solution (also in every density-loop pass).
void init_arrays_trans();

// Clears the initial masses of species s that the assembly of the first step books, so that each
// assembly of that step (limiter rounds, iterations, a redone step) books them once.
void clear_initial_masses(int s);

}  // namespace tnw
