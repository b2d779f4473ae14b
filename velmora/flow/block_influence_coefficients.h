// Unit-element matrices of the 8-node block (and the unit square of the 2-D elements), filled once
// at set-up into vr_data: coeffd for the finite-difference (lumped) mode, coeffe for the
// finite-element mode. Both also set the vertical node signs fdens, with the prism signs when the
// mesh has 6-node elements, so that no element routine writes them later.
#pragma once

namespace tnw {

void coeffd();
void coeffe();

}  // namespace tnw
