// Face flux conditions: "Flux" (type 10) per unit face area, "Rain" (type 12) per unit horizontal
// area, and "Free drainage" (type 13) under unit gradient.
#pragma once

namespace tnw {

void setbc_flux(int ibc, int panel);
void setbc_rain(int ibc, int panel);
void setbc_freedrainage(int ibc);
// Gross flux or rain of a type-10 or type-12 condition added to inflow and outflow.
void fbalbc_flux(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_freedrainage(int ibc, double& outflow);

}  // namespace tnw
