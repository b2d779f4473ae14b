// Unsaturated relations of the discrete fractures: saturation and relative permeability of a
// fracture zone at a pressure head (pseudo-soil, tables, the porous-medium functions with the
// zone's own parameters, the aperture-dependent capillary form, or the Wang-Narasimhan functions
// that replace every zone's relation when vr_data::wang_naram is set), for one value and for the
// nodes of one element. Pure; no allocation; safe on the assembly threads. Balances, transport
// and particles rely on exactly these formulas.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Saturation sw and relative permeability kr at head h of fracture zone z (element e gives the
// aperture of the capillary form). An unknown relation type leaves the outputs as they came.
void compfunc_frac(int e, int z, double h, double& sw, double& kr);

// For the n nodes of fracture element e (zone z): saturations So at the old heads ho, S and K at
// the current heads h and, outside balance passes, Sp and Kp at the perturbed heads hp.
void compute_nlterms_frac(int e, int z, const Vec8& h, int n, Vec8& So, Vec8& S, Vec8& K, const Vec8& ho,
                          const Vec8& hp, Vec8& Sp, Vec8& Kp);

// The Wang-Narasimhan saturation and relative permeability; zone 1 holds the horizontal
// fractures, every other zone is vertical. Exactly 1 at heads of -0.001 and above.
double sw_frac_wang(int z, double h);
double krw_frac_wang(int z, double h);

}  // namespace tnw
