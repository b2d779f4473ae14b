// The fluid-property tables of a data-check-only run.
#pragma once

namespace tnw {

// Writes "fluid_properties.txt": fluid density and viscosity against relative concentration, salt
// mass fraction, temperature or individual ions, whichever of the model's fluid-property species
// comes first.
void write_fluid_props();

}  // namespace tnw
