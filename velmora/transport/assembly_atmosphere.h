// Surface energy balance of heat transport on the overland elements: short-wave, long-wave,
// sensible and latent heat at every land-surface node, the heat of rainfall and of the
// evapotranspiration flux, and the energy entering and leaving through this boundary.
#pragma once

namespace tnw {

// Adds the energy-balance terms of the temperature species s to r (diagonal) and gb; in the
// balance pass also books the sensible outflow in transbcflux and leaves first-type unknowns out
// (their reaction flux carries what enters there). Sets vr_data::atmboundaryin and
// atmboundaryout afresh. An atmospheric input that the balance needs without a time panel active
// at sim_time stops the run with an input error naming it. Serial.
void assembly_atmosphere(int s);

}  // namespace tnw
