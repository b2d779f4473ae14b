// Initial seepage activity and saturations: which nodes of the "Seepage" and "Seepage node"
// conditions start active, and the start values of every saturation array of the porous medium,
// the dual continuum and the fractures.
#pragma once

namespace tnw {

// "Seepage" (type 4): a node of a panel covering the start time starts active when hnew > 0.
void initial_seepage_activity();
// "Seepage node" (type 16): a node starts active when its hydraulic head exceeds the condition's
// value (a pressure-head value taken over the node's elevation).
void initial_seepagenode_activity();
// Saturations: 1 in a saturated model; otherwise computed from the initial heads.
void initial_saturations();

}  // namespace tnw
