// "Irrigation on demand" (type 37), "Makeup water" (type 31) and "Flux from TNW run" (type 30).
#pragma once

#include "velmora/bc/bcrows.h"

namespace tnw {

void setbc_irrigationondemand(int ibc);
void fbalbc_irrigationondemand(int ibc, double& inflow, double& outflow);
// Smallest of the step size and the target-time intervals around the current target time.
void gettargettimedelta(double& dt);
// Irrigation depth for control value h from the condition's depth table.
void getirrigationwaterdepth(int ibc, double h, double& depth);
void setbc_makeupwater(int ibc, int panel);
void fbalbc_makeupwater(int ibc, int panel, double& inflow, double& outflow);
void setbc_fluxtnw(int ibc);
void fbalbc_fluxtnw(int ibc, double& inflow, double& outflow);
// The rate of every face node of an "Irrigation on demand" condition while an irrigation is under
// way (nothing otherwise).
void irrigationflows(int ibc, const bcrows::FluxSink& node);
// Makeup inflow of list position i (node k, unknown u): the coefficient times the head deficit
// below the target level, 0 at or above it.
double makeupwaterflux(int ibc, int panel, int i, int k, int u);

}  // namespace tnw
