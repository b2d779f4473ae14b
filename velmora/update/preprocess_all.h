// The per-step update of every time-varying property.
#pragma once

namespace tnw {

// Brings zones, conductivities, rasters, leaf-area index, friction, topography, mining, reservoirs
// and activity masks to the end time vr_data::sim_time of the attempt under way.
void preprocess_all();

}  // namespace tnw
