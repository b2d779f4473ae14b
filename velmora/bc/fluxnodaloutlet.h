// "Flux nodal from outlet" (type 26): the outflow of another condition put back at this
// condition's nodes, optionally through a buffer store of limited delivery rate.
#pragma once

namespace tnw {

void setbc_fluxnodaloutlet(int ibc, int panel);
// Outlet flux summed over the outlet condition's nodes (0 when it does not act).
void setbc_fluxnodaloutletflux(int ibc, int panel, double& f);
void fbalbc_fluxnodaloutlet(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_fluxnodaloutletflux(int ibc, int panel, double& inflow, double& outflow);

}  // namespace tnw
