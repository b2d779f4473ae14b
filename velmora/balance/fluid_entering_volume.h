// The flow into and out of each selected volume of the model during a converged step, by flow
// domain and, for the porous medium, optionally by node sheet or element layer.
#pragma once

namespace tnw {

// Buffers the step's row of every selected volume from the totals that the balance-mode
// assemblies left in vr_data::fluid_slice_mat and fluid_slice_layer_pm (and their _neg parts).
void fluid_entering_volume();

}  // namespace tnw
