// Transport properties of the material zones and of every species, with the concentration,
// per-unknown and mass-balance arrays of transport (section 11 of the general model file and the
// species file).
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Longitudinal, transverse and vertical transverse dispersivity per material zone (model file).
extern rt::Array<double> al;
extern rt::Array<double> at;
extern rt::Array<double> atv;
// Bulk density of the zone's solids (model file).
extern rt::Array<double> bdens;
// Diffusion factors in y (:, 1) and z (:, 2) relative to x per zone (model file).
extern rt::Array2<double> tortratio;
// Transport porosity, an 8-byte copy of por (model file reader).
extern rt::Array<double> por_eff_trans;
// Exchange coefficient of a dual-continuum zone (model file).
extern rt::Array<double> trexch;
// Isotope-fractionation coefficients of a porous-medium zone (model file).
extern rt::Array<double> xkk;
extern rt::Array<double> alphak;
extern rt::Array<double> xkxw;
// Tortuosity by zone, or by element with tort_variable (model file, element file).
extern rt::Array<double> tort;
// Immobile-zone porosity and mass transfer coefficient by zone or element (model file).
extern rt::Array<double> porim;
extern rt::Array<double> dmtc;

// Species number of the temperature species, 0 = none (model file; the species file must agree).
inline int itemperature = 0;
// Largest fluid density of the relative-concentration species (model file).
inline double rhomax = 0.0;

// Per species (species file): reactive silica, enters fluid properties, solved, mobile,
// fracture retardation from a distribution coefficient, 0 or 1.
extern rt::Array<std::uint8_t> is_reactive_silica;
extern rt::Array<std::uint8_t> affects_fluid_props;
extern rt::Array<std::uint8_t> do_solve_trans;
extern rt::Array<std::uint8_t> specmob;
extern rt::Array<std::uint8_t> kd2rf_frac;
// Per species: concentration output code, number of parents (species file).
extern rt::Array<int> ipconc;
extern rt::Array<int> npa;
// Per species: mass-balance switches (transport balance).
extern rt::Array<int> ispmb;
extern rt::Array<int> imbsum;
extern rt::Array<int> imbc;
// Free-solution diffusion coefficient and root-uptake partition per species (species file).
extern rt::Array<double> diffrac;
extern rt::Array<double> root_uptake_partition;
// Per species and fracture zone: decay constant, retardation factor, distribution coefficient.
extern rt::Array2<double> clambda_f;
extern rt::Array2<double> rfrac;
extern rt::Array2<double> kdfrac;
// Per species and overland zone: decay constant and retardation factor (species file).
extern rt::Array2<double> clambda_o;
extern rt::Array2<double> rolf;
// Parent species and the fraction of their decay per species (species file), (S, S).
extern rt::Array2<int> kparen;
extern rt::Array2<double> aparen;
// Observation-well concentration output units (observation output), (nobsw, S).
extern rt::Array2<int> iobswc;
// Reactive-silica output units of the observation wells, porous medium and fractures.
extern rt::Array<int> iobswqz;
extern rt::Array<int> iobswqzf;
// First-order decay constant per species and zone, or element with clambda_variable.
extern rt::Array2<double> clambda;

// Reactive transport: exchange concentrations and work array, nunk * S (reactions).
extern rt::Array<double> cexch;
extern rt::Array<double> help;
// Reactive species settings (species file).
extern rt::Array<int> phase;
extern rt::Array<int> ioutspec;
extern rt::Array<int> exspec;
extern rt::Array<int> cmolfac;
extern rt::Array<double> csat;
extern rt::Array<double> dblkd;
extern rt::Array<double> exchc;
// Largest concentration change of a reactive species in a step (reactions).
extern rt::Array<double> sdmchange;

// Colloid coefficients per species and zone (species file).
extern rt::Array2<double> colloid_retention;
extern rt::Array2<double> colloid_detach;
extern rt::Array2<double> colloid_exch;
extern rt::Array2<double> colloid_transfer;
extern rt::Array2<double> colloid_decaysolid;
// Colloid coefficients are zoned in the porous medium, in the dual continuum (species file).
extern rt::Array<std::uint8_t> zoned_colloid;
extern rt::Array<std::uint8_t> zoned_colloid_dual;
// Colloid solid-phase work terms of the porous medium and the dual continuum (transport).
extern rt::Array<double> pm_a21;
extern rt::Array<double> pm_a22;
extern rt::Array<double> pm_f2;
extern rt::Array<double> dual_a21;
extern rt::Array<double> dual_a22;
extern rt::Array<double> dual_f2;

// Mass exchange by species and overland zone, and its output units (transport balance).
extern rt::Array2<double> exchange_mass_olfz;
extern rt::Array<int> iexolfmass;
// Per unknown: transport node type, first-type flag, third-type flag, boundary-link type.
extern rt::Array<int> nodtyp_t;
extern rt::Array<std::uint8_t> icc;
extern rt::Array<std::uint8_t> type3;
extern rt::Array<int> bdlinktype;
// Dual-porosity and isotope-pool coefficients per unknown (transport).
extern rt::Array<double> vaim;
extern rt::Array<double> vbim;
extern rt::Array<double> vcim;
extern rt::Array<double> vfim;

// Decay-chain option and the Bateman chain it selects; element-wise Kd (species file).
inline int ibat = 0;
inline bool bateman = false;
inline bool kd_rand = false;
// Distribution coefficient per species and element or zone (species file).
extern rt::Array2<double> dkd;
// Freundlich isotherm per species: in use in the porous medium, dual continuum; coefficient
// and exponent per zone (species file).
extern rt::Array<std::uint8_t> freundlich_pm;
extern rt::Array<std::uint8_t> freundlich_dual;
extern rt::Array2<double> freundlich_coeff;
extern rt::Array2<double> freundlich_exp;
// Threshold concentration of the Freundlich isotherm, model units (model file reader).
inline double freundlich_cmin = 1e-14;
// Langmuir isotherm per species: in use, capacity and affinity per zone (species file).
extern rt::Array<std::uint8_t> langmuir_pm;
extern rt::Array2<double> langmuir_capacity;
extern rt::Array2<double> langmuir_affinity;
// Decay with saturation (coefficient, reference saturation, exponent) and with temperature
// (coefficient) per species and zone (species file).
extern rt::Array2<double> nonlin_decay_coeff;
extern rt::Array2<double> nonlin_decay_ref_sat;
extern rt::Array2<double> nonlin_decay_exp;
extern rt::Array2<double> nonlin_decay_coeff_temp;
// Reference temperature and activation energy per species, porous medium and dual (species file).
extern rt::Array<double> nonlin_decay_ref_temp;
extern rt::Array<double> nonlin_decay_act_energy;
extern rt::Array<double> nonlin_decay_ref_temp_dual;
extern rt::Array<double> nonlin_decay_act_energy_dual;
// Effective diffusion coefficients per species and zone, used when do_dstar (species file).
extern rt::Array<std::uint8_t> do_dstar;
extern rt::Array2<double> dstarx;
extern rt::Array2<double> dstary;
extern rt::Array2<double> dstarz;
// Redox capacity per species and element or zone with its reaction (species file).
extern rt::Array2<double> redox_capacity;
extern rt::Array2<double> redox_stochio;
extern rt::Array2<double> redox_rate;
extern rt::Array2<double> redox_limit;
// Nodal redox capacity, new and old, nunk * S, and its matrix terms per unknown (transport).
extern rt::Array<double> redox_capacity_nodal;
extern rt::Array<double> redox_capacity_nodal_old;
extern rt::Array<double> varedox;
extern rt::Array<double> vbredox;
extern rt::Array<double> vcredox;
extern rt::Array<double> vfredox;
// Nonlinear transport iteration: tolerance, iteration limit (model file); iterate, nunk * T.
inline double tolnonlin_conc = 0.0;
inline int maxitnonlin = 0;
extern rt::Array<double> conc_nonlin;
// Kd scaling by concentration: largest table, per species its points, controlling species,
// concentrations and scale factors (species file).
inline int max_nkdsc = 0;
extern rt::Array<int> nkdsc;
extern rt::Array<int> kd_scaling_species;
extern rt::Array2<double> kd_scaling_c;
extern rt::Array2<double> kd_scale;

// Transport mass-balance accumulators (transport balance): nodal flux change per unknown and
// per species the initial masses and totals of every domain.
extern rt::Array<double> fluxdch;
extern rt::Array<double> massipm;
extern rt::Array<double> massidual;
extern rt::Array<double> massif;
extern rt::Array<double> massio;
extern rt::Array<double> misorbed;
extern rt::Array<double> mitchan;
extern rt::Array<double> mitile;
extern rt::Array<double> mitwell;
extern rt::Array<double> midp;
extern rt::Array<double> massi_solidpm;
extern rt::Array<double> massi_soliddual;
extern rt::Array<double> mass_solidpm;
extern rt::Array<double> mass_soliddual;
extern rt::Array<double> misorbedf;
extern rt::Array<double> misorbedo;
extern rt::Array<double> sstore_sum;
extern rt::Array<double> totalmassin;
extern rt::Array<double> totalmassout;
extern rt::Array<double> totalmassstored;
extern rt::Array<double> massitot;
// Sorbed mass per porous-medium node (with wall nodes) and species (transport balance).
extern rt::Array2<double> masssorbedpm;
// Slice mass fluxes of transport, advective and dispersive, inflow and outflow (transport).
extern rt::Array2<double> fluid_slice_mat_a;
extern rt::Array2<double> fluid_slice_mat_d;
extern rt::Array2<double> fluid_slice_mat_a_neg;
extern rt::Array2<double> fluid_slice_mat_d_neg;
extern rt::Array2<double> fluid_slice_layer_pm_a;
extern rt::Array2<double> fluid_slice_layer_pm_d;
extern rt::Array2<double> fluid_slice_layer_pm_a_neg;
extern rt::Array2<double> fluid_slice_layer_pm_d_neg;
// Slice output units and cumulative slice mass per slice and species (transport).
extern rt::Array2<int> imslice;
extern rt::Array2<double> cumulative_mass;

}  // namespace tnw::vr_data
