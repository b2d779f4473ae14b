// Transport equations of one fracture element (vr_data::processing_2d 2) or overland element (4)
// for one species: dispersion, advection, storage with sorption, decay and ingrowth, the age and
// quartz sources, and the element's mass-balance items.
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/procedures.h"

namespace tnw {

// Element iel of the pass's domain with porous-medium nodes `node` and unknowns u (n of each, 3
// or 4), species isp: a (element matrix, a(i, j) the coefficient of node j's concentration in
// node i's equation), b (right-hand side), v (flux-limiter correction) and rec (balance items)
// are overwritten. Writes no other state than the entering-volume sums and the nodal mass storage
// report, both by atomic additions: re-entrant, allocates nothing.
void assembly_element_2d_trans(int isp, int iel, int n, const IVec8& node, const IVec8& u, Mat8& a, Vec8& b,
                               Vec8& v, vr_data::transportelemparams& rec);

}  // namespace tnw
