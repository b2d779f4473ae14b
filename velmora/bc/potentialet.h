// The potential evapotranspiration condition (type 22), applied with the evapotranspiration model.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Saturations of the top-face nodes of layer element el at hnew and at hnew + epsilon (0 where a
// dual node has no partner: it holds no water to take); u receives the unknown and n the
// porous-medium node of each upper local position.
void layer_saturations(int el, bool dual, Vec8& sw, Vec8& sw_p, IVec8& u, IVec8& n);

void setbc_potentialet(int ibc, int panel);
// Balance of a potential evapotranspiration condition: stores its actual and potential rates in
// vr_data::qbc_total_aet and vr_data::qbc_total_pet and adds its outflow.
void fbalbc_potentialet(int ibc, int panel, double& outflow);

}  // namespace tnw
