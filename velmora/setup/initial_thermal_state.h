// Initial temperature, density and silica state: the temperature from a profile and a background
// value, the salt mass fraction of a target density, the nodal porosity, quartz, surface-area and
// aperture arrays of reactive silica, and the dissolved silica in equilibrium with quartz.
// Species s of unknown i is at (s - 1) * nunk + i of cold, as everywhere else.
#pragma once

namespace tnw {

// Temperature profile (its overland partners under coupling scheme 1 from their porous-medium
// nodes), then the background temperature on the porous-medium nodes.
void initial_temperature();
// Salt mass fraction of every porous-medium node for the target density at its temperature.
void initial_density_equilibrium();
// Nodal porosity, quartz and other fractions, surface areas, initial conductivities and, with
// fractures, nodal apertures and fracture surface areas.
void silica_setup();
// rhof_old from the old concentrations, then the dissolved silica in equilibrium with quartz.
void initial_silica_equilibrium();

}  // namespace tnw
