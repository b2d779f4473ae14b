// The ion-interaction brine density model.
#pragma once

namespace tnw {

// Density d (g/cm3) of a brine holding the eight ions Na, K, Ca, Mg, Cl, SO4, HCO3, CO3; echo 1
// lists the model's intermediate values.
void vopo(double na, double k, double ca, double mg, double cl, double so4, double hco3, double co3, int echo,
          double& d);

}  // namespace tnw
