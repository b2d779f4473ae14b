// The potential evapotranspiration condition (type 22), applied with the evapotranspiration model.
#pragma once

namespace tnw {

void setbc_potentialet(int ibc, int panel);
// Balance of a potential evapotranspiration condition: stores its actual and potential rates in
// vr_data::qbc_total_aet and vr_data::qbc_total_pet and adds its outflow.
void fbalbc_potentialet(int ibc, int panel, double& outflow);

}  // namespace tnw
