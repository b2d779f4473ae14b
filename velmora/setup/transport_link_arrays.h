// Transport, link and influence-coefficient arrays of the set-up: the concentration-noise numbers,
// the concentrations of the cut-off-wall duplicates, the links of the "Flux nodal from outlet"
// conditions, the influence-coefficient output arrays and the transport boundary balance.
#pragma once

namespace tnw {

// my_random_noise_number with nunk entries when concentration noise is applied (the random
// first-type numbers are created where the model reader draws them).
void random_number_arrays();
// With transport: every species of a wall duplicate from its porous-medium node, then cnew := cold.
void wall_concentrations();
// bdlink records and the link inflow/outflow arrays, with the linked unknowns marked in bdlinktype.
void boundary_condition_links();
// Number of coupled local node pairs of a 3-D element: pairs (i, j), jloop(i, j) > i.
int element_node_pairs();
// The influence-coefficient output arrays (ne, node pairs) when they are written.
void influence_coefficient_arrays();
// transbcflux (nunk, nspeciesmob) with transport.
void transport_bc_balance_array();

}  // namespace tnw
