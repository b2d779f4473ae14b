// Newton terms of 3-D elements: nodal relations under primary-variable switching and the
// numerical element Jacobian.
#pragma once

#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/element_local.h"

namespace tnw {

// Saturations and relative permeabilities of nodes 1..n when some unknowns (vr_data::sat_solve)
// hold a saturation: for those h is derived from s, for the others s from h; so from the old
// state. iel is the element as the pass counts it (for the debug line), parent the element whose
// zone applies.
void compute_nlterms_pvar(int iel, Vec8& h, const IVec8& u, Vec8& so, Vec8& s, Vec8& kr, int parent, int n,
                          const IVec8& nodes);

// Replaces the conductance form in a and b by the Jacobian and the negative residual
// R(i) = sum_j A(i, j) (h(j) + zt(j)) + D(i) h(i) - b(i); with a dual zone, also the exchange flux
// and its derivatives (by the porous-medium head, by the dual head). The upstream choices of the
// unperturbed state hold for the perturbed one.
void compute_jacobian_3d(Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag, Vec8& dualq, Mat8x2& dualdq);

}  // namespace tnw
