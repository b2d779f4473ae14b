// The potential evapotranspiration condition (type 22), applied with the evapotranspiration model.
#pragma once

namespace tnw {

void setbc_potentialet(int ibc, int panel);

}  // namespace tnw
