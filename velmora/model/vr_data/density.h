// Density coupling and the steady-state density march of the global model state.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Steady-state density march on (model file).
inline bool ss_ddf = false;
// Density increment factor of the relative-concentration density (model file; march).
inline double gamdens = 0.0;
// Relaxation factor of the Picard loops (model file; march).
inline double paccel = 1.0;
// The density loop has converged in the step under way (density coupling).
inline bool density_converged = false;
// Largest Picard iteration count of the density loop in the step (density coupling).
inline int npicard = 0;
// Largest head and concentration rates of change of the march (density coupling).
inline double ssd_dhdt = 0.0;
inline double ssd_dcdt = 0.0;
// Multiplication factors of the march: density increment, step size, relaxation ("denmarch.in").
inline double ssd_mf = 0.0;
inline double ssd_mf2 = 0.0;
inline double ssd_mf3 = 0.0;

// Species of the relative-concentration density, 0 = none, and its largest concentration (model file).
inline int irelconc = 0;
inline double cmax = 0.0;
// Reference fluid density and heat capacity of the fluid (model file).
inline double rho = 0.0;
inline double c_l = 0.0;
// Fluid density of every unknown in a density-dependent run (fluid properties).
extern rt::Array<double> rhof;

// Density coupling: the relative instead of the absolute head change in the density loop (debug
// control; off by default), and the settings of the steady-state density march ("denmarch.in"):
// end values of gamdens, the step size and the relaxation, the steady-state tolerances on the
// rates of change of head and concentration, the factors of an unconverged step, and the current
// gamdens increment with its ceiling.
inline bool check_relative_head_change_picard = false;
inline double ssd_max_gamdens = 0.0;
inline double ssd_max_delta = 0.0;
inline double ssd_max_paccel = 0.0;
inline double ssd_dhdt_tolerance = 0.0;
inline double ssd_dcdt_tolerance = 0.0;
inline double ssd_p_delta = 0.0;
inline double ssd_p_relax = 0.0;
inline double ssd_delta_gamdens = 0.0;
inline double ssd_max_delta_gamdens = 0.0;

}  // namespace tnw::vr_data
