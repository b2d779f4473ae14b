// Material zones and element-wise property switches of the porous medium.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Number of porous-medium material zones (model file).
inline int nzones_prop = 0;
// Zone number of each 3-D element, and its copy before the last zonation update (model file).
extern rt::Array<int> iprop;
extern rt::Array<int> iprop_prev;
// Conductivity, porosity and specific storage are given per element (model file).
inline bool k_variable = false;
inline bool por_variable = false;
inline bool stor_variable = false;
// The off-diagonal conductivities kxy, kyz, kzx are used (model file).
inline bool kxterms = false;
// Time panels of the porous-medium zonation; 0: zones do not vary in time (model file).
inline int tv_pm_npanel = 0;

}  // namespace tnw::vr_data
