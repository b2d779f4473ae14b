// Boundary-link bookkeeping of the output-file opening: which "Flux nodal from outlet" conditions
// have a link file, and the units of those files.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Link number 1..nbdlink of each boundary condition, 0 for a condition without a link file
// (output-file opening).
extern rt::Array<int> ibdindx;
// Unit of each link file, by link number (output-file opening).
extern rt::Array<int> ibdbal;
// Number of boundary links, the "Flux nodal from outlet" conditions (output-file opening).
inline int nbdlink = 0;

}  // namespace tnw::vr_data
