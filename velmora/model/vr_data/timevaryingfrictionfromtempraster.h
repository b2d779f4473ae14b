// Scaling of the overland friction where a temperature raster series shows freezing. Filled once
// from the general model file by its reader and read by the per-step friction computation; the
// rule is off while scalefactor is 1.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "tnwcommon/timeraster/timerastertable.h"

namespace tnw::timevaryingfrictionfromtempraster {

// Ground temperatures in time; initialised only when the rule is on (model file).
extern timerastertablemod::TimeRasterTable table;
// Factor on both friction values of a chosen element below freezingtemp; 1 = rule off (model file).
inline double scalefactor = 1.0;
// Per overland element: the rule applies (model file).
extern rt::Array<std::uint8_t> chosenelems;
// Temperature below which the friction is scaled (model file).
inline double freezingtemp = 0.0;

}  // namespace tnw::timevaryingfrictionfromtempraster
