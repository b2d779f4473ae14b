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

// ---- transport mass balance: the per-domain sums the balance assembly fills, the current
// storage of the last balance and the switches of the end-of-step bookkeeping ----
// Porous medium: dissolved, sorbed, decayed dissolved and decayed sorbed mass (rates of decay
// until the report turns them into the step's masses).
inline double mstorepm = 0.0;
inline double msorbed = 0.0;
inline double mdecay = 0.0;
inline double mdecays = 0.0;
// The same four of the dual continuum.
inline double mstoredual = 0.0;
inline double msorbeddual = 0.0;
inline double mdecaydual = 0.0;
inline double mdecaysdual = 0.0;
// Mass of the immobile zone (dual porosity) or rock phase (isotope fractionation).
inline double massdp = 0.0;
// The four of the fractures and of the overland domain.
inline double mstoref = 0.0;
inline double msorbedf = 0.0;
inline double mdecayf = 0.0;
inline double mdecaysf = 0.0;
inline double mstoreo = 0.0;
inline double msorbedo = 0.0;
inline double mdecayo = 0.0;
inline double mdecayso = 0.0;
// Mass in channels, wells and tile drains.
inline double mtchan = 0.0;
inline double mtwell = 0.0;
inline double mtdrain = 0.0;
// Rates: decay of parents into the species, zero-order source, chemical exchange, first-order
// source in and out.
inline double mparen = 0.0;
inline double mzero_source = 0.0;
inline double mexchange = 0.0;
inline double mfirst_source_in = 0.0;
inline double mfirst_source_out = 0.0;
// Atmospheric boundary of the temperature species, energy in and out (rates).
inline double atmboundaryin = 0.0;
inline double atmboundaryout = 0.0;
// Total storage of the species balanced last.
inline double curmass = 0.0;
// Initial porous-medium mass of the age species (production elements).
inline double injected_mass = 0.0;
// Advection alone is assembled (explicit advection).
inline bool assemble_advection_only = false;
// Biochemical reactions: the chemical exchange leaves the storage change of the balance.
inline bool biochem = false;
// Locked total dissolved solids: the species is still solved, its balance is done.
inline bool lockedtdsdosolve = true;
inline bool lockedtdsdomassbalance = false;

}  // namespace tnw::vr_data
