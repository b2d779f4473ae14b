// Density and dynamic viscosity of the pore fluid at a node from its temperature and dissolved
// salts, the pure-water laws against temperature, and the initial salt mass fraction of a target
// density.
#pragma once

#include <string_view>

namespace tnw {

// Species values of the property laws: "new" reads cnew, "old" cold (species s of unknown i at
// (s - 1) * nunk + i); any other selector reads every species value as 0.
double fluid_species_value(std::string_view selector, int species, int node);

// Fluid density (kg/m3) at the node; a negative density of the ion-sum law is an input error.
double fluid_density(std::string_view selector, int node);
// Dynamic viscosity (kg/(m s)) at the node; a negative viscosity of the ion law is an input error.
double fluid_viscosity(std::string_view selector, int node);
// Density of pure water at temperature t (deg C), or the linear temperature law.
double fluid_density_temperature(double t);
// Viscosity of pure water at temperature t (deg C); 0 for a temperature that is not a number.
double fluid_viscosity_temperature(double t);
// w := the salt mass fraction of the closed-form law for the target density at temperature t.
void calc_initial_density_equilibrium(double& w, double rho_target, double t);

// Fluid density (unless a relative concentration sets it) and viscosity (unless constant) of every
// unknown from the current concentrations, with its progress lines on the screen and the listing.
void update_fluid_properties();

}  // namespace tnw
