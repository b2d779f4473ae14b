// Modifiers of the element conductivities applied before each flow solve, each from its own input:
// permafrost and soil-frost intervals, time-dependent conductivity zones, reduction by ice
// impedance, reduction where temperature rasters show freezing, and time-varying conductivity of
// cut-off-wall interface elements. The per-step update runs them in that order after the
// conductivity reset, so a later modifier works on the values left by the earlier ones.
#pragma once

namespace tnw {

// Conductivity, porosity and tortuosity of permafrost elements at vr_data::sim_time.
void permafrost_k();
// Conductivity of soil-frost elements at vr_data::sim_time.
void soilfrost_k();
// Conductivity of the elements of time-dependent conductivity zones at vr_data::sim_time.
void time_depend_k();
// Conductivity reduced by ice impedance at time t.
void k_red_by_impedance(double t);
// Conductivity reduced where the temperature rasters show freezing at time t.
void kreductionbytempraster(double t);
// Conductivity of cut-off-wall interface elements at vr_data::sim_time.
void settvwallk();

}  // namespace tnw
