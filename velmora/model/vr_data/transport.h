// Species and concentrations of the global model state.
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Mobile species and all species (model file, species file).
inline int nspeciesmob = 0;
inline int nsptot = 0;
// Chemical species of the equilibrium chemistry (species file; replaced by the biogeochemistry input).
inline int ncspec = 0;
// Concentrations, species s at unknown i at (s - 1) * nunk + i (nunk * nsptot values).
extern rt::Array<double> cnew;
extern rt::Array<double> cold;
// Immobile-zone concentrations, laid out like cnew.
extern rt::Array<double> cimnew;
extern rt::Array<double> cimold;
// Colloid solid phase of the porous medium and of the dual continuum, (nn, nspeciesmob).
extern rt::Array2<double> csolid;
extern rt::Array2<double> csolid_old;
extern rt::Array2<double> csolid_dual;
extern rt::Array2<double> csolid_dual_old;
// Mobile species is a colloid, 0 or 1 per mobile species (model file).
extern rt::Array<std::uint8_t> is_colloid;
// Species is the temperature species, 0 or 1 per species (model file).
extern rt::Array<std::uint8_t> is_temperature;
// Dual-porosity transport and isotope fractionation are simulated (model file).
inline bool dual_porosity = false;
inline bool isotope_fractionation = false;

// ---- 3-D transport element: block advection tables (coeffd_trans / coeffe_trans at set-up) ----
// Advection of the block element, 8 x 8 (row, column) by local node, and the upstream-weighted
// parts in x and y; advection tables of the 4-node rectangle in its two directions, 4 x 4.
inline rt::Array2<double> evx;
inline rt::Array2<double> evy;
inline rt::Array2<double> evz;
inline rt::Array2<double> evxu;
inline rt::Array2<double> evyu;
inline rt::Array2<double> evtf;
inline rt::Array2<double> evlf;

}  // namespace tnw::vr_data
