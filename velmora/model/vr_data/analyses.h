// Remaining switches of the general model file (section 12): primary-variable switching, the
// velocity field from stored results, auto-save and restart, water-volume balances, downward
// flux elements, defined transient flow and time-varying topography.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Primary-variable switching is used (model file).
inline bool do_primary_variable_switching = false;
// Unknown is solved for saturation, 0 or 1 (flow solution).
extern rt::Array<std::uint8_t> sat_solve;
// Switching thresholds (model file).
inline double switch_t = 0.0;
inline double switch_f = 0.0;
// Unknown may switch its primary variable, 0 or 1 (model file); its zone (flow solution).
extern rt::Array<std::uint8_t> change_prim;
extern rt::Array<int> zone_node;
// Unknowns excluded from switching (model file reader).
inline int pvar_excluded = 0;
// Total dissolved solids are locked, without their mass balance (model file).
inline bool lockedtds = false;
inline bool lockedtdsnomassbalance = false;

// Velocities from a stored head file, or a head and a concentration file (model file).
inline bool v_from_file_h = false;
inline bool v_from_file_hc = false;
extern std::string v_head_file;
extern std::string v_conc_file;
// Largest density and concentration of the stored field (model file).
inline double vrhomax = 0.0;
inline double vcmax = 0.0;
// Heads of the stored field (velocity set-up).
extern rt::Array<double> v_head_vals;

// Water volume by zone and by selected area (model file).
inline bool gowatervolumezone = false;
inline bool gowatervolumeselectarea = false;
// Water volume per porous-medium and overland zone (flow balance).
extern rt::Array<double> vwpmzone;
extern rt::Array<double> vwolfzone;
// Area number of each porous-medium and overland element (area files).
extern rt::Array<int> iselectarea_pm;
extern rt::Array<int> iselectarea_olf;
// Number of porous-medium and overland areas (model file).
inline int nareas_pm = 0;
inline int nareas_olf = 0;
// Water volume per area (flow balance).
extern rt::Array<double> vwpmarea;
extern rt::Array<double> vwolfarea;

// Mass balance and transport over boundary links (model file).
inline bool gomassbalancebdlinks = false;
inline bool dobdlinktrans = false;
// Downward flux of chosen elements is reported: count, elements (model file), fluxes (balance).
inline bool downward_flux_el = false;
inline int n_downward_flux_els = 0;
extern rt::Array<int> downward_flux_els;
extern rt::Array<double> down_flux_el;
// Particles are traced backward in time (model file).
inline bool backward_trace_particle = false;

// Defined transient flow from the directory dtfpath, 256 characters (model file).
extern std::string dtfpath;
// Time-varying topography (model file); the last record of the general model file.
inline bool gotvtopo = false;

}  // namespace tnw::vr_data
