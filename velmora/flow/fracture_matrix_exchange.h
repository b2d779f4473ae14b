// Exchange of the fracture nodes of one element with the porous-medium nodes at the same places:
// upstream-weighted flux over a given conductance and its derivatives. Called from the 2-D element
// routine on the assembly threads; reads the model state only.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Fracture element e with fracture unknowns f and values hf, porous-medium nodes p (used as
// unknowns) and the exchange conductances C: the flux Q (positive from the porous medium to the
// fracture) and, outside balance passes, J (minus the derivatives of Q by the fracture and by the
// porous-medium value). Q and J are cleared first; a saturated run leaves them zero.
void compute_fracgw_exchange(int e, const IVec8& f, int n, const Vec8& hf, const IVec8& p, const Vec8& C,
                             Vec8& Q, Mat8x2& J);

}  // namespace tnw
