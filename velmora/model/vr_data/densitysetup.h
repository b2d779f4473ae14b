// Settings of a variable-density run read with the model beside density.h: the coupling
// tolerances, the hydrostatic start, the viscosity and expansion relations and the fluid-property
// arrays of the unknowns.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Head and concentration tolerances and iteration limit of the density coupling (model file).
inline double toldens_head = 0.0;
inline double toldens_conc = 0.0;
inline int maxitdens = 0;
// Hydrostatic start of a variable-density run, with the concentration of each column (model file).
inline bool vhydrostat = false;
extern rt::Array<double> ci_hs;
// The fluid viscosity is constant (model file).
inline bool const_visc = false;
// Linear expansion of density with temperature and solute mass fraction, and its constants (model file).
inline bool linear_expansion = false;
inline double t_ref = 0.0;
inline double beta_temp = 0.0;
inline double smf_ref = 0.0;
inline double beta_smf = 0.0;
// Viscosity follows the salt content by a polynomial (visc_coeff) or an exponent (visc_expn) (model file).
inline bool viscosity_salt_function = false;
inline bool viscosity_function_poly = false;
inline bool viscosity_function_exp = false;
extern rt::Array<double> visc_coeff;
inline double visc_expn = 0.0;
// The ion-interaction brine density model is used, with its tolerance (model file).
inline bool use_pitzer = false;
inline double pitzer_epsi = 0.0;
// Concentration unit code of the density relations (model file).
inline int conc_unit = 0;
// Heads and concentrations of the last density iteration (density coupling).
extern rt::Array<double> head_dens;
extern rt::Array<double> conc_dens;
// Fluid viscosity of every unknown when it is not constant (fluid properties).
extern rt::Array<double> viscf;
// Fluid density of every unknown at the last accepted step (fluid properties).
extern rt::Array<double> rhof_old;

}  // namespace tnw::vr_data
