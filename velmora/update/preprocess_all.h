// The per-step update of every time-varying property.
#pragma once

namespace tnw {

// Brings zones, conductivities, rasters, leaf-area index, friction, topography, mining, reservoirs
// and activity masks to the end time vr_data::sim_time of the attempt under way.
void preprocess_all();
// Resets the element conductivities to their reference values (element conductivities only).
void setkinitial();
// The same for elements first..last only.
void setkinitial(int first, int last);
// Sets the storage of "Reservoir with spillway" conditions at the times of their storage tables.
void setreservoirinitialstorage();
// Refuses, as an input error naming the modifier, a model whose conductivity modifiers or mine
// plan would write element values into arrays held by zone; called once the model is read.
void check_element_modifiers();

}  // namespace tnw
