// The flow drivers of the time loop and the flow services the step control uses.
#pragma once

#include "velmora/model/unknown_classification.h"

namespace tnw {

// Nodal ice saturations of the porous medium (and dual continuum) at time t.
void compute_ice_sat(double t);

}  // namespace tnw
