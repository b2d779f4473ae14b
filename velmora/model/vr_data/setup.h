// Arrays derived while the run is set up: the 3-D pass switch of the saturation and volume
// routines, the Darcy fluxes of the tetrahedra, the nodal depths and the nodal zone numbers.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// 3-D domain the element loops work on: 1 porous medium, 3 dual continuum (volumes, flow balance).
inline int processing_3d = 1;
// Darcy flux components of each tetrahedron (netet), porous medium (tetrae, set-up; flow balance).
extern rt::Array<double> vxtet;
extern rt::Array<double> vytet;
extern rt::Array<double> vztet;
// Darcy flux components of each tetrahedron (netet), dual continuum (tetrae, set-up; flow balance).
extern rt::Array<float> vxtetd;
extern rt::Array<float> vytetd;
extern rt::Array<float> vztetd;
// Depth of each porous-medium node below the top of its vertical column (eval_nodal_depth).
extern rt::Array<double> nodal_depth;
// Zones (nn + nndual, 2) of each unknown: the first met, a further different one (updatenodalzonenumbers).
extern rt::Array2<int> iprop_nd;
// The nodal zone numbers are out of date (cleared by updatenodalzonenumbers, set by the zone updates).
inline bool update_iprop_nd = true;

}  // namespace tnw::vr_data
