// Saturations and relative permeabilities of the nodes of one 3-D element (porous medium or dual
// continuum) at the old time, the current iterate and the Newton-perturbed iterate.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// For local nodes 1..n of an element of material zone `zone` with global node numbers `nodes`:
// so, s, kr from hold and h; sp, krp from hp (only outside balance mode). Under freezing the ice
// saturations ice and iceo are returned and removed from the liquid saturations; otherwise they
// are left alone. Pseudo-soils use the bounded form (never below pseudo_soil_min_sat). Nothing
// shared is written: the dual-continuum ice of the freezing case is returned in ice for the
// caller to store.
void compute_nlterms(const Vec8& h, Vec8& so, Vec8& s, Vec8& kr, int zone, int n, const IVec8& nodes,
                     const Vec8& hold, const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo);

}  // namespace tnw
