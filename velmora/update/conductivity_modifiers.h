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
// The conductivity reset (setkinitial) followed by permafrost_k, soilfrost_k, time_depend_k, the
// mine plan's kchangebymining and k_red_by_impedance at time t, each where it is on, leaving every
// element as those calls one after the other do. Modifiers whose lists run in element order are
// applied block by block of `block` elements right after the block's reset, so that the
// conductivity arrays are streamed once rather than once per modifier.
void update_element_k(double t, int block = 2048);
// Conductivity reduced where the temperature rasters show freezing at time t.
void kreductionbytempraster(double t);
// Conductivity of cut-off-wall interface elements at vr_data::sim_time.
void settvwallk();

}  // namespace tnw
