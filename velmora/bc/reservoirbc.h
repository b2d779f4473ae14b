// Storage reservoirs at a node: "Reservoir" (type 28), a scheduled store between a minimum and a
// maximum volume, and "Reservoir with spillway" (type 39) on the surface flow.
#pragma once

namespace tnw {

void setbc_reservoir(int ibc, int panel);
void fbalbc_reservoir(int ibc, int panel, double& inflow, double& outflow);
// Commits the storage of every "Reservoir" condition reached by the last balance (accepted step).
void commit_reservoir_storage();
// Record of condition ibc among the "Reservoir with spillway" conditions (its ordinal among them).
int spillrecord(int ibc);
void setbc_reservoirspillway(int ibc);
void fbalbc_reservoirspillway(int ibc, double& inflow, double& outflow);
// Overland and channel flows collected at the nodes of hydrograph h.
void reservoirspillwayinflow(int h, int domain, double& olf_in, double& chan_in);

}  // namespace tnw
