// Node-type and activity flags of the unknowns: fracture, overland and well nodes, the seeded old
// concentrations of the impermeable-matrix mode, the inactive unknowns and the all-active flag.
#pragma once

namespace tnw {

// fracnode(1..nn) cleared, then the nodes of the fracture elements marked (their own unknowns
// under coupling scheme 1).
void mark_fracture_nodes();
// wellnode(1..nn) cleared, then both nodes of every well element marked (their own unknowns under
// coupling scheme 1).
void mark_well_nodes();
// The overland nodes (their own unknowns under coupling scheme 1) marked in fracnode.
void mark_overland_nodes();
// Impermeable matrix: cold := 0.001 for the mobile species at every unknown that is neither a
// fracture, well nor surface cut-off-wall node.
void seed_impermeable_matrix();
// inactnode: true at every unknown that no active element of its domain touches.
void mark_inactive_nodes();
// all_activenodes: no unknown 1..nunk is inactive.
void set_all_activenodes();

}  // namespace tnw
