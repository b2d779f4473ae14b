// Inputs that follow series of raster files in time: the leaf-area index and the conductivity
// reduction of frozen ground.
#pragma once

#include "rt/array.h"
#include "tnwcommon/timeraster/timerastertable.h"

namespace tnw::vr_data {

// One conductivity reduction by a temperature raster series.
struct KTempRasterEntry {
    // Temperatures are interpolated in time between the rasters of the current panel.
    bool interpolate = false;
    // Impedance E of the factor 10^(-E * S), lower bound of a reduced conductivity, temperature
    // below which conductivity is reduced.
    double impedance = 0.0;
    double minimumk = 0.0;
    double freezingtemp = 0.0;
    // Time up to which satstart is valid.
    double sattime = 0.0;
    // Saturation of each chosen element sampled when a new raster panel is entered.
    rt::Array<double> satstart;
    // The 3-D elements the entry acts on.
    rt::Array<int> chosenelems;
    // The temperature raster series.
    timerastertablemod::TimeRasterTable table;
};

// The leaf-area index comes from the raster series tv_lai_et (model file).
inline bool timevaryinglairaster = false;
extern timerastertablemod::TimeRasterTable tv_lai_et;
// Conductivity reduction entries; at least one exists (model file).
inline int ntvktempraster = 0;
inline bool time_varying_k_temp_raster = false;
extern rt::Array<KTempRasterEntry> tvktempraster;
// Reduction factor of each 3-D element for the current step, 1 = none (model file, K update).
extern rt::Array<double> tvktemprasterfactor;

}  // namespace tnw::vr_data
