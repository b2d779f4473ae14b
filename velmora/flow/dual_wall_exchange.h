// Exchange terms between a porous-medium unknown and a second unknown at the same place: the
// interface relative permeability towards the dual continuum and the leakage across cut-off walls.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Relative permeability of dual interface zone z at pressure head p, reduced under dual freezing
// by the liquid fraction of the dual node paired with porous-medium node `node` (x is the ice
// saturation of the porous-medium node).
double dual_int_rk(int z, double p, double x, int node);

// Wall leakage of the nodes 1..n of element e whose unknowns u are wall duplicates: conductance
// c = wallssa x wallk x (V / n) / wallthickness; unsaturated, times the upstream wall relative
// permeability (balance mode) or with the Newton flux q and derivatives dq (by the wall head, by
// the head of the node it duplicates). Other nodes get zeros.
void wallleakagepm(int e, int n, const IVec8& u, double v, Vec8& c, Vec8& q, Mat8x2& dq);

}  // namespace tnw
