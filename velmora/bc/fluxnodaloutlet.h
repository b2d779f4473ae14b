// "Flux nodal from outlet" (type 26): the outflow of another condition put back at this
// condition's nodes, optionally through a buffer store of limited delivery rate.
#pragma once

namespace tnw {

void setbc_fluxnodaloutlet(int ibc, int panel);
// Outlet flux summed over the outlet condition's nodes (0 when it does not act).
void setbc_fluxnodaloutletflux(int ibc, int panel, double& f);
void fbalbc_fluxnodaloutlet(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_fluxnodaloutletflux(int ibc, int panel, double& inflow, double& outflow);
// Share of node position i (of n) of the delivered flux.
double fluxnodaloutletshare(int ibc, int i, int n);
// Rate of storage change of the condition's buffer store over the step (0 without a buffer).
double fluxnodaloutletbufferrate(int ibc);
// The flux q delivered at the condition's nodes in the step just solved (the outlet's outflow,
// less what the buffer kept); false, with q 0, when the outlet condition does not act.
bool fluxnodaloutletdelivered(int ibc, int panel, double& q);

}  // namespace tnw
