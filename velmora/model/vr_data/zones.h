// Porous-medium and dual-continuum zone and element properties of section 2 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Local nodes of the six faces of a 3-D element, iface(face, 1..4); 0 = none (model reader)
extern rt::Array2<int> iface;
// Incidences of a tetrahedral mesh (element file)
extern rt::Array2<int> intet;
// Colloid transport (model file)
inline bool colloid_transport = false;
// Porosity, storage, tortuosity and interbed fraction are given by element (model file)
inline bool tort_variable = false;
// Porosity, storage, tortuosity and interbed fraction are given by element (model file)
inline bool ibedfrac_variable = false;
// Element-wise redox capacity, lambda, immobile porosity and mass transfer (model file)
inline bool redox_capacity_variable = false;
// Element-wise redox capacity, lambda, immobile porosity and mass transfer (model file)
inline bool clambda_variable = false;
// Element-wise redox capacity, lambda, immobile porosity and mass transfer (model file)
inline bool porim_variable = false;
// Element-wise redox capacity, lambda, immobile porosity and mass transfer (model file)
inline bool dmtc_variable = false;
// Zone counts of the porous medium and the dual continuum (model file)
inline int nzones_prop_dual = 0;
// Per-zone switch of the 3-D flow element assembly (model file)
extern rt::Array<std::uint8_t> relk_xy;
// Conductivity by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kxx;
// Conductivity by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kyy;
// Conductivity by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kzz;
// Off-diagonal conductivity by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kxy;
// Off-diagonal conductivity by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kyz;
// Off-diagonal conductivity by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kzx;
// Element conductivities as read, restored before each step (element K file)
extern rt::Array<double> kxx0;
// Element conductivities as read, restored before each step (element K file)
extern rt::Array<double> kyy0;
// Element conductivities as read, restored before each step (element K file)
extern rt::Array<double> kzz0;
// Specific storage by zone or by element (model file, element file)
extern rt::Array<double> stor;
// Elastic and inelastic skeletal storage and interbed fraction by zone (model file)
extern rt::Array<double> sske;
// Elastic and inelastic skeletal storage and interbed fraction by zone (model file)
extern rt::Array<double> sskv;
// Elastic and inelastic skeletal storage and interbed fraction by zone (model file)
extern rt::Array<double> ibedfrac;
// Porosity by zone, or by element with por_variable (model file, element file)
extern rt::Array<float> por;
// Heat capacity of the solids by zone (model file)
extern rt::Array<double> c_s;
// The solids' thermal conductivity depends on temperature, by zone (model file)
extern rt::Array<std::uint8_t> temperature_dependent_ks;
// Bulk thermal conductivity relation code by zone (model file)
extern rt::Array<int> kb_relation;
// Dry and saturated bulk thermal conductivity and fit parameter by zone (model file)
extern rt::Array<double> k_dry;
// Dry and saturated bulk thermal conductivity and fit parameter by zone (model file)
extern rt::Array<double> k_sat;
// Dry and saturated bulk thermal conductivity and fit parameter by zone (model file)
extern rt::Array<double> k_c_fit;
// k_sat - k_dry and k_c_fit - 1 by zone (model reader)
extern rt::Array<double> k_sat_min_dry;
// k_sat - k_dry and k_c_fit - 1 by zone (model reader)
extern rt::Array<double> k_c_fit_min1;
// Temperature-dependent solids' conductivity parameter, its reference temperature, constant conductivity
// (model file)
extern rt::Array<double> k_s1;
// Temperature-dependent solids' conductivity parameter, its reference temperature, constant conductivity
// (model file)
extern rt::Array<double> t_s1;
// Temperature-dependent solids' conductivity parameter, its reference temperature, constant conductivity
// (model file)
extern rt::Array<double> k_s;
// Unsaturated relation type by zone: 1 transition pressure, 2 tables, 3 functions (model file)
extern rt::Array<int> mprops_unsat_type;
// Transition pressure head by zone (model file)
extern rt::Array<double> trans_press;
// Rows of the pressure-saturation, saturation-kr and temperature-heat-capacity tables by zone (model file)
extern rt::Array<int> npstab_size;
// Rows of the pressure-saturation, saturation-kr and temperature-heat-capacity tables by zone (model file)
extern rt::Array<int> nsktab_size;
// Rows of the pressure-saturation, saturation-kr and temperature-heat-capacity tables by zone (model file)
extern rt::Array<int> ntctab_size;
// Pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_pw;
// Pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_sw;
// Saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_sw;
// Saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_krw;
// Temperature-heat-capacity table (row, zone) (model file)
extern rt::Array2<double> tctab_te;
// Temperature-heat-capacity table (row, zone) (model file)
extern rt::Array2<double> tctab_hc;
// Function family of the unsaturated relations by zone (model file)
extern rt::Array<int> unsat_functype;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> swr;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> alpha;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> beta;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> gamma;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> expn;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> aentry;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> pore_connect;
// Parameters of the unsaturated functions by zone (model file)
extern rt::Array<double> krwmin;
// (expn - 2) / 3 and 1 - swr by zone (model reader)
extern rt::Array<double> bclambda;
// (expn - 2) / 3 and 1 - swr by zone (model reader)
extern rt::Array<double> swrmin;
// Loading efficiency by zone (model file)
extern rt::Array<double> load_eff;
// Four volume-phase percentages by porous-medium zone (model file)
extern rt::Array2<double> volume;
// Element is inactive, porous medium then dual continuum (model file)
extern rt::Array<std::uint8_t> inactive;
// Bit set of each 3-D element (model file)
extern rt::Array<int> elem_is;
// Bit numbers in elem_is of the ET and groundwater ET elements (model file)
inline int et = 0;
// Bit numbers in elem_is of the ET and groundwater ET elements (model file)
inline int et_gw = 0;

// Dual continuum
// Correction switch of the transport element assembly (model file)
inline bool gerke_correction = false;
// Porous-medium node of each dual-continuum node (dual node file)
extern rt::Array<int> link_d2pm;
// Fluid and solute exchange fluxes per dual node (model reader, flow and transport)
extern rt::Array<double> flexch_flux;
// Fluid and solute exchange fluxes per dual node (model reader, flow and transport)
extern rt::Array<double> solexch_flux;
// Fluid and solute exchange fluxes per dual node (model reader, flow and transport)
extern rt::Array<double> solexch_adv;
// Fluid and solute exchange fluxes per dual node (model reader, flow and transport)
extern rt::Array<double> solexch_disp;
// Volume fraction of the dual continuum by zone (model file)
extern rt::Array<double> vol_fracd;
// Fluid exchange coefficient and conductivity of the interface by zone (model file)
extern rt::Array<double> flexch;
// Fluid exchange coefficient and conductivity of the interface by zone (model file)
extern rt::Array<double> kkint;
// Interface relation type, table rows and function family by zone (model file)
extern rt::Array<int> dprops_int_unsat_type;
// Interface relation type, table rows and function family by zone (model file)
extern rt::Array<int> npstab_sizeint;
// Interface relation type, table rows and function family by zone (model file)
extern rt::Array<int> nsktab_sizeint;
// Interface relation type, table rows and function family by zone (model file)
extern rt::Array<int> unsat_functypeint;
// Interface transition pressure head by zone (model file)
extern rt::Array<double> trans_pressint;
// Interface unsaturated tables (row, zone) (model file)
extern rt::Array2<double> pstab_pwint;
// Interface unsaturated tables (row, zone) (model file)
extern rt::Array2<double> pstab_swint;
// Interface unsaturated tables (row, zone) (model file)
extern rt::Array2<double> sktab_swint;
// Interface unsaturated tables (row, zone) (model file)
extern rt::Array2<double> sktab_krwint;
// Interface function parameters by zone (model file)
extern rt::Array<double> swrint;
// Interface function parameters by zone (model file)
extern rt::Array<double> alphaint;
// Interface function parameters by zone (model file)
extern rt::Array<double> betaint;
// Interface function parameters by zone (model file)
extern rt::Array<double> gammaint;
// Interface function parameters by zone (model file)
extern rt::Array<double> expnint;
// Interface function parameters by zone (model file)
extern rt::Array<double> aentryint;
// Interface function parameters by zone (model file)
extern rt::Array<double> pore_connectint;
// Interface function parameters by zone (model file)
extern rt::Array<double> krwminint;
// 1 - swrint and (expnint - 2) / 3 by zone (model reader)
extern rt::Array<double> swrminint;
// 1 - swrint and (expnint - 2) / 3 by zone (model reader)
extern rt::Array<double> bclambdaint;

}  // namespace tnw::vr_data
