// Nodal flux conditions, "Flux nodal" (type 11) and "Flux nodal by pressure" (type 33), and the
// nodal flux kernels that the outlet, reservoir and flow-interpretation code reuse.
// fluxnodalkernel and fluxnodalpressurevalue take the unknown as an argument and touch no shared
// scratch, so they may be called from threaded code.
#pragma once

namespace tnw {

// Smooth factor 0..1: 0 at or below h1, 1 above h2, s^(2(1 - s)) between with s = (h - h1)/(h2 - h1).
double nodalfluxreduction(double h1, double h2, double h);
// Pressure head of node `node` in domain `domain`.
double getpressurehead(int domain, int node);
// Flux (and derivative) of node position i, unknown u, of "Flux nodal" condition ibc; the two
// switch flags are read and updated.
void fluxnodalkernel(int ibc, int panel, int i, int u, bool& injecting, bool& extracting, double& flux,
                     double& dflux);
// Sets flux and dflux to 0 once the control head has reached the target.
void nodalfluxtargetheadcontrol(int ibc, double& flux, double& dflux);
void setbc_fluxnodal(int ibc, int panel);
void setbc_fluxnodalpressure(int ibc);
void fbalbc_fluxnodal(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_fluxnodalpressure(int ibc, double& inflow, double& outflow);
// Stage-discharge flux of node `node`, unknown u, and the same at the stage plus epsilon.
void fluxnodalpressurevalue(int ibc, int node, int u, double& q, double& q_eps);
// Every link entry of unknown u carries flux and its negation.
void update_bdlink_flux(int u, double flux);

}  // namespace tnw
