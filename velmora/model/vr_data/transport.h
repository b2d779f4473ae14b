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

// ---- species solution (assembly passes, species solve, transport drivers) ----
// Element mass sums of the balance pass, added to by the 3-D assembly (pass 1 / pass 3) and the
// 2-D assembly (fractures / overland); cleared by the balance.
inline double mstorepm = 0.0, mdecay = 0.0, msorbed = 0.0, mdecays = 0.0;
inline double mstoredual = 0.0, mdecaydual = 0.0, msorbeddual = 0.0, mdecaysdual = 0.0;
inline double massdp = 0.0, mparen = 0.0, mexchange = 0.0, mzero_source = 0.0;
inline double mstoref = 0.0, msorbedf = 0.0, mdecayf = 0.0, mdecaysf = 0.0;
inline double mstoreo = 0.0, msorbedo = 0.0, mdecayo = 0.0, mdecayso = 0.0;
// Iterations of the last transport solve of a density or redox run; the single solve of a
// variable-density run did not converge (species solve).
inline int siter_t = 0;
inline bool density_transport_failed = false;
// The nonlinear transport loop of the step converged; its change measure is relative (model file).
inline bool nonlin_converged = false;
inline bool check_relative_conc_change_picard = false;
// The locked first species is still solved (model file).
inline bool lockedtdsdosolve = false;
// Age-mass control of the travel-time analysis is done; the fracture part is still to do.
inline bool imass_done = false;
inline bool mass_fract_notdone = false;
// Mobile porosity as it stood when the total porosity replaced it (porosity swap).
inline rt::Array<float> por_mobile_copy;

// ---- transport mass balance: the sums the passes and the balance fill besides the element
// sums above, the storage of the last balance and the bookkeeping switches ----
// First-order source in and out (rates).
inline double mfirst_source_in = 0.0;
inline double mfirst_source_out = 0.0;
// Total storage of the species balanced last.
inline double curmass = 0.0;
// Initial porous-medium mass of the age species (production elements).
inline double injected_mass = 0.0;
// The balance of the locked first species is done (after the first accepted step).
inline bool lockedtdsdomassbalance = false;
// Biochemical reactions: the chemical exchange leaves the storage change of the balance.
inline bool biochem = false;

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
// current concentrations (the rounds of the flux limiter).
inline bool assemble_advection_only = false;
// The solute exchange between fractures and the porous medium is advective only (no reader sets it
// yet: it stays false).
inline bool frac_adv_exchange_only = false;

}  // namespace tnw::vr_data
