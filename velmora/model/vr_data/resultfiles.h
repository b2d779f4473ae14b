// Counters, selector codes and row-file units of the result output that no other area keeps.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Output counter of the mine-advance files; starts like the other result counters (set-up).
inline int ipmineface = 0;

// ---- selector codes of the nodal result groups (fixed; save_nprop) ----
inline const int nprop_head = 1;
inline const int nprop_saturation = 2;
inline const int concentration = 3;
inline const int chemical_species = 4;
inline const int matrix_porosity = 6;
inline const int reaction_rate = 7;
inline const int hydraulic_cond = 8;
inline const int fluid_dens = 9;
inline const int por_change = 10;
inline const int kii_change = 11;
inline const int ap_change = 12;
inline const int fluid_flux_ch = 13;
inline const int spec_fluid_flux_ch = 14;
inline const int permafrost = 15;
inline const int nodal_compaction = 17;
inline const int et_output = 19;
inline const int nprop_ice_sat = 20;
inline const int nprop_ice_sat_dual = 21;
inline const int nprop_temp_pm = 23;
inline const int timevarying_topo = 24;

// Fracture aperture change results are written (set by book_keep in reactive-silica runs).
inline int kpchangeap = 0;

// ---- every-step row files of the output bookkeeping (output-file opening) ----
// Largest element velocity of the porous medium ("o.maxvel_pm") and of the fractures ("o.maxvel_fr").
inline int ipltmaxvel = 0;
inline int ipltmaxvelfrac = 0;
// Penetration depth of species 1 ("o.penetration_depth.dat").
inline int ipendepth = 0;
// Heat source ("o.heat_source").
inline int iheatvstime = 0;
// Parameter-estimation head file "o.obs" (opened when pestfiles is set).
inline int ipesth = 0;
// Parameter-estimation concentration file "o.obc" (opened when transport and pestfiles are set).
inline int ipestc = 0;
// Current value of the time-dependent heat source (heat transport).
inline double heat_source = 0.0;

// ---- density state with an old copy ----
// Heads are freshwater pressure heads in a variable-density run (model file).
inline bool freshwater_pressure_head = false;
// Density factor of every unknown, current and of the last accepted step (density update).
inline rt::Array<double> betadens_new;
inline rt::Array<double> betadens_old;

}  // namespace tnw::vr_data
