// Pore-water freezing, the numbers of the named species and the heat pump of the global model
// state.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Snow depth at the start of the run (model file).
inline double snow_depth_old = 0.0;
// Porous-medium temperature of each node for the freezing model (freezing).
extern rt::Array<double> temperature_pm;
// The atmospheric temperature comes from rasters, and the number of its times (model file).
inline bool atm_temp_from_raster = false;
inline int ntime_atm_temp = 0;
// Start time of each atmospheric temperature period (model file).
extern rt::Array<double> ton_atm_temp;
// Raster file (256 characters) of each period (model file).
extern rt::Array<std::string> atm_temp_raster_fnames;
// Atmospheric temperature per period and surface node, -9999 until sampled (freezing).
extern rt::Array2<double> atm_temp_timeseries;
// Atmospheric temperature of each period in the table form (model file).
extern rt::Array<double> atm_temp;
// Thermal diffusivity, background, melting and freezing temperature, largest freezing depth (model file).
inline double thermal_diff_pm = 0.0;
inline double temperature_background = 0.0;
inline double melting_temperature = 0.0;
inline double freezing_temperature = 0.0;
inline double max_freezing_depth = 0.0;
// Convergence tolerance and iteration limit of the freezing iteration (model file).
inline double conv_int = 0.0;
inline int maxits_int = 0;
// Memory length of the freezing model (model file).
inline double memory_length = 0.0;
// The atmospheric temperature is interpolated in time (model file).
inline bool atm_temp_interpolate = false;
// Exchange coefficient of dual-continuum freezing (model file).
inline double ctrans_freeze = 0.0;

// Species numbers of the named species, 0 = none (model file).
inline int isodium = 0;
inline int ipotassium = 0;
inline int icalcium = 0;
inline int imagnesium = 0;
inline int ichloride = 0;
inline int isulphate = 0;
inline int ihydrogencarbonate = 0;
inline int icarbonate = 0;
inline int ismfraction = 0;
inline int ivisc = 0;
// Sum of the eight ion species numbers: non-zero when any ion is a species (model file reader).
inline int isalt = 0;
// Relax the first-type salt conditions (model file).
inline bool relax_salt_bc1 = false;

// A heat pump is simulated (model file).
inline bool heat_pump = false;
// Temperature and coefficient of performance of each row of the heating table (model file).
inline int ntcop_heat_size = 0;
extern rt::Array<double> tcop_heat_t;
extern rt::Array<double> tcop_heat_cop;
// Temperature and coefficient of performance of each row of the cooling table (model file).
inline int ntcop_cool_size = 0;
extern rt::Array<double> tcop_cool_t;
extern rt::Array<double> tcop_cool_cop;
// Start, end and load of each heating-load period (model file).
inline int heating_load_size = 0;
extern rt::Array<double> ton_heating_load;
extern rt::Array<double> toff_heating_load;
extern rt::Array<double> q_heating_load;
// Start, end and load of each cooling-load period (model file).
inline int cooling_load_size = 0;
extern rt::Array<double> ton_cooling_load;
extern rt::Array<double> toff_cooling_load;
extern rt::Array<double> q_cooling_load;
// Wells through which the heat pump takes in and returns water (model file).
inline int iw_in_heat = 0;
inline int iw_out_heat = 0;

}  // namespace tnw::vr_data
