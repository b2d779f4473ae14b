// The flow system of one nonlinear iteration: cleared, the per-step inputs of the element matrices
// brought up to date, every present domain assembled in a fixed order, the boundary conditions
// applied and the rows of impermeable and inactive porous-medium nodes pinned; the nodal ice
// saturations it brings up to date.
#pragma once

namespace tnw {

// Builds vr_data::r and gb for the current iteration.
void set_matrix_flow();
// Loads the per-element stress rates of the stress interval holding the simulation time into
// vr_data::stressrateval (0 before the first stress time, unchanged after the last).
void stress_rate();
// Nodal ice saturations of the porous medium (and dual continuum) at time t.
void compute_ice_sat(double t);

}  // namespace tnw
