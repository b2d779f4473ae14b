// Transport properties of the material zones and of every species, with the concentration,
// per-unknown and mass-balance arrays of transport (section 11 of the general model file and the
// species file).
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Longitudinal, transverse and vertical transverse dispersivity per material zone (model file).
inline rt::Array<double> al;
inline rt::Array<double> at;
inline rt::Array<double> atv;
// Bulk density of the zone's solids (model file).
inline rt::Array<double> bdens;
// Diffusion factors in y (:, 1) and z (:, 2) relative to x per zone (model file).
inline rt::Array2<double> tortratio;
// Transport porosity, an 8-byte copy of por (model file reader).
inline rt::Array<double> por_eff_trans;
// Exchange coefficient of a dual-continuum zone (model file).
inline rt::Array<double> trexch;
// Isotope-fractionation coefficients of a porous-medium zone (model file).
inline rt::Array<double> xkk;
inline rt::Array<double> alphak;
inline rt::Array<double> xkxw;
// Tortuosity by zone, or by element with tort_variable (model file, element file).
inline rt::Array<double> tort;
// Immobile-zone porosity and mass transfer coefficient by zone or element (model file).
inline rt::Array<double> porim;
inline rt::Array<double> dmtc;

// Species number of the temperature species, 0 = none (model file; the species file must agree).
inline int itemperature = 0;
// Largest fluid density of the relative-concentration species (model file).
inline double rhomax = 0.0;

// Per species (species file): reactive silica, enters fluid properties, solved, mobile,
// fracture retardation from a distribution coefficient, 0 or 1.
inline rt::Array<std::uint8_t> is_reactive_silica;
inline rt::Array<std::uint8_t> affects_fluid_props;
inline rt::Array<std::uint8_t> do_solve_trans;
inline rt::Array<std::uint8_t> specmob;
inline rt::Array<std::uint8_t> kd2rf_frac;
// Per species: concentration output code, number of parents (species file).
inline rt::Array<int> ipconc;
inline rt::Array<int> npa;
// Per species: mass-balance switches (transport balance).
inline rt::Array<int> ispmb;
inline rt::Array<int> imbsum;
inline rt::Array<int> imbc;
// Free-solution diffusion coefficient and root-uptake partition per species (species file).
inline rt::Array<double> diffrac;
inline rt::Array<double> root_uptake_partition;
// Per species and fracture zone: decay constant, retardation factor, distribution coefficient.
inline rt::Array2<double> clambda_f;
inline rt::Array2<double> rfrac;
inline rt::Array2<double> kdfrac;
// Per species and overland zone: decay constant and retardation factor (species file).
inline rt::Array2<double> clambda_o;
inline rt::Array2<double> rolf;
// Parent species and the fraction of their decay per species (species file), (S, S).
inline rt::Array2<int> kparen;
inline rt::Array2<double> aparen;
// Observation-well concentration output units (observation output), (nobsw, S).
inline rt::Array2<int> iobswc;
// Reactive-silica output units of the observation wells, porous medium and fractures.
inline rt::Array<int> iobswqz;
inline rt::Array<int> iobswqzf;
// First-order decay constant per species and zone, or element with clambda_variable.
inline rt::Array2<double> clambda;

// Reactive transport: exchange concentrations and work array, nunk * S (reactions).
inline rt::Array<double> cexch;
inline rt::Array<double> help;
// Reactive species settings (species file).
inline rt::Array<int> phase;
inline rt::Array<int> ioutspec;
inline rt::Array<int> exspec;
inline rt::Array<int> cmolfac;
inline rt::Array<double> csat;
inline rt::Array<double> dblkd;
inline rt::Array<double> exchc;
// Largest concentration change of a reactive species in a step (reactions).
inline rt::Array<double> sdmchange;

// Colloid coefficients per species and zone (species file).
inline rt::Array2<double> colloid_retention;
inline rt::Array2<double> colloid_detach;
inline rt::Array2<double> colloid_exch;
inline rt::Array2<double> colloid_transfer;
inline rt::Array2<double> colloid_decaysolid;
// Colloid coefficients are zoned in the porous medium, in the dual continuum (species file).
inline rt::Array<std::uint8_t> zoned_colloid;
inline rt::Array<std::uint8_t> zoned_colloid_dual;
// Colloid solid-phase work terms of the porous medium and the dual continuum (transport).
inline rt::Array<double> pm_a21;
inline rt::Array<double> pm_a22;
inline rt::Array<double> pm_f2;
inline rt::Array<double> dual_a21;
inline rt::Array<double> dual_a22;
inline rt::Array<double> dual_f2;

// Mass exchange by species and overland zone, and its output units (transport balance).
inline rt::Array2<double> exchange_mass_olfz;
inline rt::Array<int> iexolfmass;
// Per unknown: transport node type, first-type flag, third-type flag, boundary-link type.
inline rt::Array<int> nodtyp_t;
inline rt::Array<std::uint8_t> icc;
inline rt::Array<std::uint8_t> type3;
inline rt::Array<int> bdlinktype;
// Dual-porosity immobile-zone coefficients per node (transport).
inline rt::Array<double> vaim;
inline rt::Array<double> vbim;
inline rt::Array<double> vcim;
inline rt::Array<double> vfim;

// Decay-chain option and the Bateman chain it selects; element-wise Kd (species file).
inline int ibat = 0;
inline bool bateman = false;
inline bool kd_rand = false;
// Distribution coefficient per species and element or zone (species file).
inline rt::Array2<double> dkd;
// Freundlich isotherm per species: in use in the porous medium, dual continuum; coefficient
// and exponent per zone (species file).
inline rt::Array<std::uint8_t> freundlich_pm;
inline rt::Array<std::uint8_t> freundlich_dual;
inline rt::Array2<double> freundlich_coeff;
inline rt::Array2<double> freundlich_exp;
// Threshold concentration of the Freundlich isotherm, model units (model file reader).
inline double freundlich_cmin = 1e-14;
// Langmuir isotherm per species: in use, capacity and affinity per zone (species file).
inline rt::Array<std::uint8_t> langmuir_pm;
inline rt::Array2<double> langmuir_capacity;
inline rt::Array2<double> langmuir_affinity;
// Decay with saturation (coefficient, reference saturation, exponent) and with temperature
// (coefficient) per species and zone (species file).
inline rt::Array2<double> nonlin_decay_coeff;
inline rt::Array2<double> nonlin_decay_ref_sat;
inline rt::Array2<double> nonlin_decay_exp;
inline rt::Array2<double> nonlin_decay_coeff_temp;
// Reference temperature and activation energy per species, porous medium and dual (species file).
inline rt::Array<double> nonlin_decay_ref_temp;
inline rt::Array<double> nonlin_decay_act_energy;
inline rt::Array<double> nonlin_decay_ref_temp_dual;
inline rt::Array<double> nonlin_decay_act_energy_dual;
// Effective diffusion coefficients per species and zone, used when do_dstar (species file).
inline rt::Array<std::uint8_t> do_dstar;
inline rt::Array2<double> dstarx;
inline rt::Array2<double> dstary;
inline rt::Array2<double> dstarz;
// Redox capacity per species and element or zone with its reaction (species file).
inline rt::Array2<double> redox_capacity;
inline rt::Array2<double> redox_stochio;
inline rt::Array2<double> redox_rate;
inline rt::Array2<double> redox_limit;
// Nodal redox capacity, new and old, nunk * S, and its matrix terms per unknown (transport).
inline rt::Array<double> redox_capacity_nodal;
inline rt::Array<double> redox_capacity_nodal_old;
inline rt::Array<double> varedox;
inline rt::Array<double> vbredox;
inline rt::Array<double> vcredox;
inline rt::Array<double> vfredox;
// Nonlinear transport iteration: tolerance, iteration limit (model file); iterate, nunk * T.
inline double tolnonlin_conc = 0.0;
inline int maxitnonlin = 0;
inline rt::Array<double> conc_nonlin;
// Kd scaling by concentration: largest table, per species its points, controlling species,
// concentrations and scale factors (species file).
inline int max_nkdsc = 0;
inline rt::Array<int> nkdsc;
inline rt::Array<int> kd_scaling_species;
inline rt::Array2<double> kd_scaling_c;
inline rt::Array2<double> kd_scale;

// Transport mass-balance accumulators (transport balance): nodal flux change per unknown and
// per species the initial masses and totals of every domain.
inline rt::Array<double> fluxdch;
inline rt::Array<double> massipm;
inline rt::Array<double> massidual;
inline rt::Array<double> massif;
inline rt::Array<double> massio;
inline rt::Array<double> misorbed;
inline rt::Array<double> mitchan;
inline rt::Array<double> mitile;
inline rt::Array<double> mitwell;
inline rt::Array<double> midp;
inline rt::Array<double> massi_solidpm;
inline rt::Array<double> massi_soliddual;
inline rt::Array<double> mass_solidpm;
inline rt::Array<double> mass_soliddual;
inline rt::Array<double> misorbedf;
inline rt::Array<double> misorbedo;
inline rt::Array<double> sstore_sum;
inline rt::Array<double> totalmassin;
inline rt::Array<double> totalmassout;
inline rt::Array<double> totalmassstored;
inline rt::Array<double> massitot;
// Sorbed mass per porous-medium node (with wall nodes) and species (transport balance).
inline rt::Array2<double> masssorbedpm;
// Slice mass fluxes of transport, advective and dispersive, inflow and outflow (transport).
inline rt::Array2<double> fluid_slice_mat_a;
inline rt::Array2<double> fluid_slice_mat_d;
inline rt::Array2<double> fluid_slice_mat_a_neg;
inline rt::Array2<double> fluid_slice_mat_d_neg;
inline rt::Array2<double> fluid_slice_layer_pm_a;
inline rt::Array2<double> fluid_slice_layer_pm_d;
inline rt::Array2<double> fluid_slice_layer_pm_a_neg;
inline rt::Array2<double> fluid_slice_layer_pm_d_neg;
// Slice output units and cumulative slice mass per slice and species (transport).
inline rt::Array2<int> imslice;
inline rt::Array2<double> cumulative_mass;

}  // namespace tnw::vr_data
