// Canopy interception of the evapotranspiration surfaces.
#pragma once

namespace tnw {

// Updates the interception storage of each evapotranspiration surface element for the step.
void driver_interceptionstorage();

}  // namespace tnw
