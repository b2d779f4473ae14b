// The global unknown that carries a domain's value at a node of the shared porous-medium numbering.
#pragma once

namespace tnw {

// unknown = the global unknown of node `node` in domain `domain` (1..7); 0 when the domain has
// unknowns of its own and the node has no partner there. Cut-off-wall duplicates are mapped back
// to the node they duplicate before a link array is consulted.
void pm_node_to_nunk(int domain, int node, int& unknown);

}  // namespace tnw
