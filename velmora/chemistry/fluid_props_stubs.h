// The fluid-property tables of a data-check-only run.
#pragma once

namespace tnw {

// Writes "fluid_properties.txt": fluid density and viscosity against the model's fluid-property
// variables.
void write_fluid_props();

}  // namespace tnw
