// The boundary-node bookkeeping of the water-age and travel-time analyses, fed by the flow
// condition balances: in/out nodes with their flows, and the age boundary of an unknown.
#pragma once

namespace tnw {

// Records unknown u with its absolute flux among the in/out nodes.
void ident_inout_nodes(int u, double flux);
// Age bookkeeping of boundary unknown u of age species isp with flux.
void ident_age_ic_bc(int isp, int u, double flux);

}  // namespace tnw
