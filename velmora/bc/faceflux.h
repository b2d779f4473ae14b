// Face flux conditions: "Flux" (type 10) per unit face area, "Rain" (type 12) per unit horizontal
// area, and "Free drainage" (type 13) under unit gradient.
#pragma once

#include <array>

#include "velmora/bc/bcrows.h"

namespace tnw {

void setbc_flux(int ibc, int panel);
void setbc_rain(int ibc, int panel);
void setbc_freedrainage(int ibc);
// Gross flux or rain of a type-10 or type-12 condition added to inflow and outflow.
void fbalbc_flux(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_freedrainage(int ibc, double& outflow);

// Geometry of face f of condition ibc's face list.
struct FaceInfo {
    int count = 0;
    std::array<int, 4> nodes{};
    double x = 0.0, y = 0.0, z = 0.0, area = 0.0, parea = 0.0;
    std::array<float, 4> weights{};
};
void facegeometry(int ibc, int f, FaceInfo& g);
// The node fluxes of a "Flux" (rain false) or "Rain" condition as they are applied, for every
// face node whose unknown no first-type condition holds.
void facefluxwalk(int ibc, int panel, bool rain, const bcrows::FluxSink& node);
// Warns of each "Flux" or "Rain" condition with face nodes that a first-type condition holds (the
// held row wins, so they take none of its flux): how many and the share of the condition's flux
// lost, at the condition's values of the time. Called once, with the held rows of the first
// application of the conditions.
void warnfluxonheldnodes();
inline bool heldflux_checked = false;  // warnfluxonheldnodes has run
// The unit-gradient outflow of every face node of a "Free drainage" condition.
void freedrainagewalk(int ibc, const bcrows::FluxSink& node);

}  // namespace tnw
