// The flow drivers of the time loop and the flow services the step control uses.
#pragma once

#include "velmora/control/flow_drivers.h"
#include "velmora/flow/unknown_classification.h"

namespace tnw {

// Fluxes and balance of a given flow state (flow case 4) and heads read back from the result files
// of an earlier run (flow case 5).
void update_defined_flow();
void driverdefinedtransientflow();
// Nodal ice saturations of the porous medium (and dual continuum) at time t.
void compute_ice_sat(double t);

}  // namespace tnw
