// Fluid-volume concentration thresholds: named node sets whose fluid volume above and below a
// threshold concentration is reported per mobile species.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Number of threshold sets; the report is on (model file).
inline int fvolconcthreshsz = 0;
inline bool dofvolconcthresh = false;
// Set names, 40 characters as read (model file).
extern rt::Array<std::string> fvolconcthreshnames;
// Threshold of set j for mobile species s, fvolconcthresh(j, s) (model file).
extern rt::Array2<double> fvolconcthresh;
// Column j: bit set of the porous-medium nodes of set j (model file).
extern rt::Array2<std::int32_t> fvolconcthreshchosen;
// Fluid volume of each node, computed every step by the balance.
extern rt::Array<double> vwaternodal;
// Unit of the file of set j and species s (output-file opening).
extern rt::Array2<int> ifvolconc;

}  // namespace tnw::vr_data
