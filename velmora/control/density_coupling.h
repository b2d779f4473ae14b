// The density coupling of flow and transport and the steady-state density march.
#pragma once

namespace tnw {

// Density loop of one step and the step multiplier of a density step.
void driver_density();
void check_density_solution();
// The steady-state density march: reading "denmarch.in" on the first step, the start-of-step rule
// for gamdens, delta and paccel, and the end-of-step rule with the refresh of the multiplication
// factors from "multiplication_factor.dat".
void read_denmarch();
void denmarch_begin_step();
void denmarch_end_step();
// Fluid density (unless a relative concentration sets it) and viscosity (unless constant) of every
// unknown from the current concentrations, with its progress lines on the screen and the listing.
void update_fluid_properties();

}  // namespace tnw
