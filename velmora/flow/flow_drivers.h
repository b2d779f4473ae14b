// The flow drivers of the time loop and the flow services the step control uses.
#pragma once

namespace tnw {

// Flow solution of a steady-state step (flow case 2) and of a transient step (flow case 3).
void driver_steady_flow();
void driver_transient_flow();
// Fluxes and balance of a given flow state (flow case 4) and heads read back from the result files
// of an earlier run (flow case 5).
void update_defined_flow();
void driverdefinedtransientflow();
// Rolls the outlet reservoir volumes forward after an accepted step.
void updatefluxnodaloutletresvol();
// Nodal ice saturations of the porous medium (and dual continuum) at time t.
void compute_ice_sat(double t);
// Domain code of a global unknown: 1 porous medium, 2 fracture, 3 dual, 4 overland, 5 channel,
// 6 well, 7 tile.
int unknowntodomainid(int unknown);

}  // namespace tnw
