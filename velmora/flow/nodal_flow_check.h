// Node-by-node check of the subsurface balance before a Newton convergence is accepted: the
// residual of each porous-medium, cut-off-wall and dual unknown against the water reaching it.
#pragma once

namespace tnw {

// ok is true when the worst nodal error is within n_flow_check_tol (always with impmat).
void compute_n_flow_error(bool& ok);
// Inflow of each unknown during the step, from the balance-mode assembly passes, the dual
// exchange, the boundary inflows and the rivers.
void compute_n_flow_pos();
// Hook after each 1-D balance pass: nothing to do.
void backcalc_1d_flux();
// Nodal error of supply a + P against residual gb: |1 - (a + P) / (gb + a + P)|, signed, so a
// residual of the opposite sign counts; 0 / 0 counts as 0.
double n_flow_error(double supply, double residual);

}  // namespace tnw
