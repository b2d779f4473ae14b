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

// ---- line elements, domain exchange and surface energy balance of transport ----
// Solute (energy) mass held in the wells, tile drains and channels, added to by the balance pass
// of the line elements; the transport balance clears them.
inline double mtwell = 0.0;
inline double mtdrain = 0.0;
inline double mtchan = 0.0;
// Energy entering and leaving through the atmospheric boundary in the last call of the surface
// energy balance.
inline double atmboundaryin = 0.0;
inline double atmboundaryout = 0.0;
// The overland element last handled by the surface energy balance is ponded, or its water layer is
// so thin that its terms go to the porous-medium nodes (set per element).
inline bool pond = false;
inline bool thin_layer = false;
// Advection is taken explicitly: boundary and exchange terms go to the right-hand side with the
// current concentrations (transport matrix set-up).
inline bool assemble_advection_only = false;
// The solute exchange between fractures and the porous medium is advective only (no reader sets it
// yet: it stays false).
inline bool frac_adv_exchange_only = false;

}  // namespace tnw::vr_data
