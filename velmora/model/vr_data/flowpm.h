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

// The local coupling table jloop and its row length nlnj are kept with the initial state.

// The element routines accumulate balance quantities instead of the matrix (balance callers).
inline bool do_mass_balance = false;

// The pair influence coefficients written to file (inflcoeff*vals) are kept with the initial state.

}  // namespace tnw::vr_data
