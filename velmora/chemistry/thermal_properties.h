// Thermal properties of water and rock against temperature (deg C): liquid conductivity and heat
// capacity, solid conductivity and the thermal expansion of water.
#pragma once

namespace tnw {

// Thermal conductivity of water, W/(m K).
double thermal_conductivity_liquid(double t);
// Specific heat capacity of water, J/(kg K).
double heat_capacity_water(double t);
// Thermal conductivity of a solid whose conductivity at 20 deg C is k0; the zone's reference
// temperature t_ref is taken for its callers' sake and does not enter the correlation.
double thermal_conductivity_solid(double k0, double t_ref, double t);
// Volumetric thermal expansion coefficient of water, 1/K; 0 for a temperature that is not a number.
double thermal_expansion_water(double t);

}  // namespace tnw
