// Exchange of the overland nodes of one element with the porous-medium nodes below them and with
// those nodes' dual-continuum partners: conductance, upstream-weighted flux and its derivatives.
// Called from the 2-D element routine on the assembly threads; reads the model state only.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Porous-medium exchange of overland element e: scales the geometric coefficients C in place by
// the conductivity below (with the viscosity and ice factors), sets the flux Q (positive from the
// subsurface to the surface) and, outside balance passes, J (minus the derivatives of Q by the
// overland and by the subsurface value). An inactive 3-D element below leaves C, Q and J as they
// came. The zone argument is not used.
void compute_swgw_exchange(int e, int zone, const IVec8& u, int n, const Vec8& ho, const IVec8& p, Vec8& C,
                           Vec8& Q, Mat8x2& J);

// Dual-continuum exchange of overland element e from the unscaled geometric coefficients G: the
// dual unknowns d, conductance Cd, flux Qd, derivatives Jd and the dual volume fraction wd of the
// element below (0, with nothing else set, when it is inactive or has no dual zone).
void compute_swgw_exchange_dual(int e, int zone, const IVec8& u, int n, const Vec8& ho, const IVec8& p,
                                const Vec8& G, IVec8& d, Vec8& Cd, Vec8& Qd, Mat8x2& Jd, double& wd);

// Relative conductance of an overland node at depth d passing water down, among obstructions of
// height hobs. Where a dry surface passes no water down (useminolfdepthdownwardexch), it is 0 at
// the smallest depth and below and rises smoothly to the full value over the next smallest depth,
// so that the flux has a derivative where the switch turns.
double olf_downward_kr(double d, double hobs);

}  // namespace tnw
