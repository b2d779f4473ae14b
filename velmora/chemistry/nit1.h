// Kinetic biodegradation: multiple-Monod reactions with bacterial growth and the phase exchanges
// of the species, integrated node by node over a transport step by the stiff integrator.
#pragma once

namespace tnw {

// Reacts every porous-medium node without a prescribed concentration from t - dt to t: cold is
// the start, the transport change rate comes from cexch, the result goes to cnew.
void nit1(double& t, double& dt);
// Numbers the reaction system: indexy and ngl from phase.
void comp_index();
// Right-hand side and analytic Jacobian (n by n, column-major) of the reaction system at y, with
// the phase volumes and bulk density of zone; 0-based views.
void fcn(int n, const double* y, double* f, int zone);
void fcnj(int n, const double* y, double* pd, int zone);
// Rate of reaction j at y for the total biomass btot, leaving out the factors of species iskip.
void bacgrowth(double& rate, double btot, int j, int iskip, int n, const double* y);
// Stops the run when the integrator settings or the phases of the reacting species are unusable.
void check_biogeo_input();

}  // namespace tnw
