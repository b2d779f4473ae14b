// Head-dependent exchanges through a conductance: "Simple river" (type 14), "Simple drain"
// (type 15, outflow only) and "Fluid transfer" (type 17, per face).
#pragma once

namespace tnw {

void setbc_simpleriver(int ibc, int panel);
void setbc_simpledrain(int ibc, int panel);
void setbc_fluidtransfer(int ibc, int panel);
void fbalbc_simpleriver(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_simpledrain(int ibc, int panel, double& outflow);
void fbalbc_fluidtransfer(int ibc, int panel, double& inflow, double& outflow);

}  // namespace tnw
