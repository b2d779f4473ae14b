// Reader of the biogeochemistry input of a reactive-transport model: header, biodegradation,
// equilibrium chemistry with the initial chemistry file (prefix + "o.chc"), kinetic reactions.
#pragma once

namespace tnw {

// Reads the biogeochemistry records from the general model file (unit vr_data::igen, positioned
// at their first record) and leaves the unit after their last one. Needs vr_data::nn,
// nspeciesmob, nobsw, ncspec and prefix.
void read_biogeo_data();

}  // namespace tnw
