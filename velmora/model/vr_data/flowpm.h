// Porous-medium flow: the pseudo-soil floor and the unit-element tables of the block, prism and
// tetrahedron coefficients.
#pragma once

namespace tnw::vr_data {

// Saturation of a pseudo-soil at or below its transition pressure (fixed for the run; shared with
// the fractures).
inline double pseudo_soil_min_sat = 0.001;

}  // namespace tnw::vr_data
