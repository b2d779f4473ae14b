// Flow state of the global model state: the new and old solution of every unknown and the
// old-state copies that a repeated attempt starts from.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Solution of every unknown (nunk) at the end of the step under way and at the last accepted step:
// hydraulic heads in a saturated run, otherwise pressure heads, water depths on overland unknowns.
extern rt::Array<double> hnew;
extern rt::Array<double> hold;
// Work array of at least nunk values, for heads being written and other per-unknown results.
extern rt::Array<double> dr_prop;
// Nodal ice saturations of the porous medium and of the dual continuum, and their old values.
extern rt::Array<double> nodal_ice_sat;
extern rt::Array<double> nodal_ice_sat_old;
extern rt::Array<double> nodal_ice_sat_dual;
extern rt::Array<double> nodal_ice_sat_dual_old;
// Interception storage of evapotranspiration and its value at the last accepted step.
extern rt::Array<double> storint_et;
extern rt::Array<double> old_storint_et;
// Canopy evaporation state and interval sizes, and their values at the last accepted step.
extern rt::Array<int> canopystate;
extern rt::Array<int> canopystateold;
extern rt::Array<double> canopyintervalsz;
extern rt::Array<double> canopyintervalszold;
// Immiscible-phase mass of every dissolution node and species, and its copy at the start of the
// transport of the step (dissolution).
extern rt::Array<double> immiscible_component_mass;
extern rt::Array<double> keep_icm;

}  // namespace tnw::vr_data
