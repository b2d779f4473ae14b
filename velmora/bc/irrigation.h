// "Irrigation on demand" (type 37), "Makeup water" (type 31) and "Flux from TNW run" (type 30).
#pragma once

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

}  // namespace tnw
