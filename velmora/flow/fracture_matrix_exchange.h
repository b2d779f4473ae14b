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

// The flux into fracture unknown f from porous-medium unknown p at the current heads, for the
// balances: Q of the exchange above in a variably saturated run, the conductance C times the head
// difference in a saturated one (coupled linearly, its Q left zero).
double fracture_inflow(int f, int p, double C, double Q);

}  // namespace tnw
