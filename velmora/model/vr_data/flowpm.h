// Porous-medium flow: the pseudo-soil floor, the unit-element tables of the block element, the
// element coupling table, the balance-mode switch and the per-element store of pair coefficients.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Saturation of a pseudo-soil at or below its transition pressure (fixed for the run; shared with
// the fractures).
inline double pseudo_soil_min_sat = 0.001;

// Unit-block influence coefficients, 8 x 8 (row, column) by local block node: directional
// conductance matrices and storage (coeffd or coeffe at set-up; read-only afterwards).
extern rt::Array2<double> edxx;
extern rt::Array2<double> edyy;
extern rt::Array2<double> edzz;
extern rt::Array2<double> edxy;
extern rt::Array2<double> edyz;
extern rt::Array2<double> edxz;
extern rt::Array2<double> eb;
// Face storage, 8 x 8 of which only the leading 4 x 4 block is set (coeffd, coeffe).
extern rt::Array2<double> ec;
// Unit-square conductance matrices of the 2-D elements, 4 x 4 (coeffd, coeffe).
extern rt::Array2<double> edll;
extern rt::Array2<double> edtt;
extern rt::Array2<double> edlt;
// Vertical sign of each local node of blocks and prisms, 8 (coeffd, coeffe).
extern rt::Array<double> fdens;

// Local coupling table of 3-D elements, 8 x 8: jloop(i, k) is the k-th local node coupled with
// local node i, k = 1..nlnj (set-up).
extern rt::Array2<int> jloop;
inline int nlnj = 0;

// The element routines accumulate balance quantities instead of the matrix (balance callers).
inline bool do_mass_balance = false;

// Pair influence coefficients by (element, pair) in the element's pair order, directional and
// total, when writeinflcoeff is on (set-up allocates; the 3-D element fills its own slots).
extern rt::Array2<double> inflcoeffxxvals;
extern rt::Array2<double> inflcoeffyyvals;
extern rt::Array2<double> inflcoeffzzvals;
extern rt::Array2<double> inflcoeffxyvals;
extern rt::Array2<double> inflcoeffyzvals;
extern rt::Array2<double> inflcoeffzxvals;
extern rt::Array2<double> inflcoefftotvals;

}  // namespace tnw::vr_data
