// Head-dependent exchanges through a conductance: "Simple river" (type 14), "Simple drain"
// (type 15, outflow only) and "Fluid transfer" (type 17, per face).
#pragma once

#include "velmora/bc/bcrows.h"

namespace tnw {

void setbc_simpleriver(int ibc, int panel);
void setbc_simpledrain(int ibc, int panel);
void setbc_fluidtransfer(int ibc, int panel);
void fbalbc_simpleriver(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_simpledrain(int ibc, int panel, double& outflow);
void fbalbc_fluidtransfer(int ibc, int panel, double& inflow, double& outflow);
// Flux of list position i (node k, unknown u) of a "Simple river" or "Simple drain" condition at
// the current solution, as the balance takes it.
double simpleriverflux(int ibc, int panel, int i, int k, int u);
double simpledrainflux(int ibc, int panel, int i, int k, int u);
// The flux of every face node of a "Fluid transfer" condition at the current solution.
void fluidtransferwalk(int ibc, int panel, const bcrows::FluxSink& node);

}  // namespace tnw
