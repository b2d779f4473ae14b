// The starting nodal redox capacity of every mobile species, spread from the element capacities.
#pragma once

namespace tnw {

// Sets redox_capacity_nodal (and its old copy) to the pore-volume-weighted mean of the capacities
// of the elements around each porous-medium node; a node without pore volume gets 0. On the
// tetrahedral split each tetrahedron takes its parent element's capacity.
void compute_initial_nodal_redox_capacity();

}  // namespace tnw
