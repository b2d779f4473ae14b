// Flow-balance, flux-field and steady-output services the flow drivers call after a converged
// solution; not available in this build (each stops the run naming itself).
#pragma once

namespace tnw {

void mass_balance_flow();
void compute_flux();
void compute_fluxf();
void compute_fluxo(double depth_exponent, double* volong, double* volat);
void compute_flux_1d();
void ss_flow_book_keep();

}  // namespace tnw
