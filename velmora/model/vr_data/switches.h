// Run switches of the model: what the run simulates and which analyses and diagnostics it does.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Steady-state flow (model file).
inline bool steady_state = false;
// Solute or heat transport is simulated (model file).
inline bool transport = false;
// Density-dependent flow: flow and transport are solved together in the density coupling.
inline bool density = false;
// Fully saturated flow: hnew holds hydraulic heads (model file).
inline bool saturated = false;
// Evapotranspiration with canopy interception is simulated (model file).
inline bool evapotranspiration = false;
// Canopy evaporation interval; above 0 the canopy state is kept per step (model file).
inline double canopyevapinterval = 0.0;
// Freezing and thawing of pore water (model file).
inline bool freezing_thawing = false;
// The dual continuum does not freeze; its ice follows the porous-medium temperature (model file).
inline bool no_freezing_dual = false;
inline bool dual_freezing_by_pm_temperature = false;
// Dissolution of an immiscible phase, and the pass of the dissolution terms (model file, steps).
inline bool dissolve = false;
inline int dissolution_phase = 0;
// Redox capacity is simulated: transport runs in the nonlinear loop (model file).
inline bool simulate_redox_capacity = false;
// Saturated compaction without delay makes the flow equations nonlinear (model file).
inline bool nodelay_compaction = false;
// Flow is given (predefined flow field) or read back from earlier head result files (model file).
inline bool gopredefinedflow = false;
inline bool dodefinedtransientflow = false;
// Immobile matrix transport (model file).
inline bool impmat = false;
// Upstream weighting of velocities in the transport assembly, and its factors (model file).
inline bool upstrvel = false;
inline double almax = 0.0;
inline double betmax = 0.0;
inline double gammax = 0.0;
// Flow time weight (model file; 1 in a steady-state run).
inline double tw = 0.0;
// Head, velocity and saturation output settings (model file; a positive one becomes 1 when steady).
inline int kphead = 0;
inline int kpvel = 0;
inline int kpsat = 0;
// Wells and tile drains are present (model file).
inline bool wellsexist = false;
inline bool tilesexist = false;
// Species names, 50 characters each, 1..nsptot (model file).
extern rt::Array<std::string> spname;
// Reactive-silica species, 0 = none (model file).
inline int isilica = 0;
// The travel-time analysis runs (model file).
inline bool travel_time = false;
// Particles are traced after every successful step (model file).
inline bool do_trace_particle = false;
// Age snapshot output: the transport check runs only on output steps (model file).
inline bool gosnapshotmage = false;
// Spatial moments of the plume are written every step, and their unit (model file, output opening).
inline bool gostatplumeprops = false;
inline int sppunit = 0;
// The transport reported a Peclet or Courant number above its limit, and the limits.
inline bool pecletwarning = false;
inline bool courantwarning = false;
inline double pectol = 0.0;
inline double courtol = 0.0;

// Run-time debugging: "debug.control" is re-read every new step and Newton iteration (model file).
inline bool runtime_debug = false;
// Run-time debug switches of the time loop (debug control file).
inline bool debug_time_progress = false;
inline bool debug_pause_timestep = false;
inline bool debug_pause_at_time = false;
inline double debug_pause_at_time_value = 0.0;

}  // namespace tnw::vr_data
