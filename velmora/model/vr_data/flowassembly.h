// Flow system assembly: the switches the assembly driver and its passes read and set, the stress
// interval loaded, and the balance totals the passes sum in balance mode.
#pragma once

namespace tnw::vr_data {

// True during the first nonlinear iteration of a flow step (flow solutions).
inline bool first_nliter = true;
// Domain code of the 1-D pass under way: 5 channels, 6 wells, 7 tiles (set_matrix_flow, balances).
inline int processing_1d = 6;
// Domain code of the 2-D pass under way: 2 fractures, 4 overland (set_matrix_flow, balances).
inline int processing_2d = 2;
// Index of the stress interval whose rates stressrateval holds; 0 none yet (stress_rate).
inline int current_esv = 0;
// The passes accumulate fluid-slice fluxes (fluid volume balance).
inline bool do_flux_volume_calc = false;
// The passes accumulate the positive-inflow count n_flow_pos (nodal flow error check).
inline bool do_n_flow_check = false;

// Storage change totals of one balance pass by domain (passes; flow balances).
inline double totmacc_pm = 0.0;
inline double totmacc_dual = 0.0;
inline double totmacc_frac = 0.0;
inline double totmacc_olf = 0.0;
inline double totmacc_well = 0.0;
inline double totmacc_tile = 0.0;
inline double totmacc_chan = 0.0;
// Stored water of the soil (negative pressure), groundwater, porous medium, overland and channel
// domains (passes; flow balances).
inline double stor_soil = 0.0;
inline double stor_gw = 0.0;
inline double stor_pm = 0.0;
inline double stor_olf = 0.0;
inline double stor_chan = 0.0;
// Fluid mass at the start of the run, summed on the first time step (passes; flow balances).
inline double fmass_init = 0.0;

}  // namespace tnw::vr_data
