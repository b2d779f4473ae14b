// Run state of the flow boundary conditions applied in every assembly: the seepage debug switch, the
// constrained-flux redo state, the snowpack of "Snowmelt" conditions, the totals of "Rain and snowmelt"
// conditions and the buffer accumulator of "Flux nodal from outlet" conditions.
#pragma once

namespace tnw::vr_data {

// do_mass_balance, the balance-mode switch of the element assemblies, is kept with the porous-medium
// flow state.
// Write the seepage switching data to the listing file (debug control).
inline bool debug_seepage_lst = false;

// A constrained specified-flux head was exceeded in the last check: the step is being redone
// (constrained_specified_flux mode 1).
inline bool redo_timestep = false;
// Largest excess of a head over its constraint in the last check and its unknown.
inline double redo_max_diff = 0.0;
inline int redo_node = 0;
// Number of repeats of the current step for constrained heads; reset by a clean check.
inline int redo_count = 0;
// The repeats of a step reached the number of constrained nodes: the step is to be failed.
inline bool redo_failed = false;

// Snowpack of "Snowmelt" conditions: snow depth, snowfall rate and air temperature of the step,
// melt and sublimation rates (snow depth per time). snow_depth_old is kept with the freezing state.
inline double snow_depth = 0.0;
inline double q_snow = 0.0;
inline double t_air = 0.0;
inline double snow_melt = 0.0;
inline double sublimation = 0.0;

// Totals of "Rain and snowmelt" conditions over the last application (volume per time).
inline double total_sublim = 0.0;
inline double total_snowmelt = 0.0;
inline double total_solidp = 0.0;
inline double total_liquidp = 0.0;
inline double total_precip = 0.0;
inline double delsnowdepth = 0.0;

// Volume change rates over one balance of the buffers of "Flux nodal from outlet" conditions and
// of the stores of "Reservoir" and "Reservoir with spillway" conditions.
inline double totmacc_flux_nodal_outlet = 0.0;
inline double totmacc_reservoir = 0.0;
inline double totmacc_reservoir_spill = 0.0;

}  // namespace tnw::vr_data
