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
// Tortuosity is given by element, "o.ElemTort_pm." read by the transport section (model file)
inline bool tort_variable = false;
// Interbed fraction of compaction is given by element, "o.ElemIbedFraction_pm." (model file)
inline bool ibedfrac_variable = false;
// Redox capacity is given by element in the species file (model file)
inline bool redox_capacity_variable = false;
// First-order decay constants are given by element, "o.DecayRate_<species>." (model file)
inline bool clambda_variable = false;
// Immobile porosity is given by element in the transport section (model file)
inline bool porim_variable = false;
// Immobile-zone mass-transfer coefficient is given by element in the transport section (model file)
inline bool dmtc_variable = false;
// Zone counts of the porous medium and the dual continuum (model file)
inline int nzones_prop_dual = 0;
// Per-zone switch of the 3-D flow element assembly (model file)
extern rt::Array<std::uint8_t> relk_xy;
// Conductivity in x by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kxx;
// Conductivity in y by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kyy;
// Conductivity in z by zone, or by element with k_variable (model file, element K file)
extern rt::Array<double> kzz;
// Off-diagonal conductivity xy by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kxy;
// Off-diagonal conductivity yz by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kyz;
// Off-diagonal conductivity zx by zone, or by element with k_variable and kxterms (model file)
extern rt::Array<double> kzx;
// Base element conductivity in x, copied into kxx before each step (element K file, zone changes)
extern rt::Array<double> kxx0;
// Base element conductivity in y, copied into kyy before each step (element K file, zone changes)
extern rt::Array<double> kyy0;
// Base element conductivity in z, copied into kzz before each step (element K file, zone changes)
extern rt::Array<double> kzz0;
// Specific storage by zone or by element (model file, element file)
extern rt::Array<double> stor;
// Elastic skeletal specific storage by zone, with nodelay_compaction (model file)
extern rt::Array<double> sske;
// Inelastic skeletal specific storage by zone, with nodelay_compaction (model file)
extern rt::Array<double> sskv;
// Interbed fraction of compaction by zone, or by element with ibedfrac_variable (model file)
extern rt::Array<double> ibedfrac;
// Porosity by zone, or by element with por_variable (model file, element file)
extern rt::Array<float> por;
// Heat capacity of the solids by zone (model file)
extern rt::Array<double> c_s;
// The solids' thermal conductivity depends on temperature, by zone (model file)
extern rt::Array<std::uint8_t> temperature_dependent_ks;
// Bulk thermal conductivity relation code by zone (model file)
extern rt::Array<int> kb_relation;
// Bulk thermal conductivity of the dry medium by zone (model file)
extern rt::Array<double> k_dry;
// Bulk thermal conductivity of the saturated medium by zone (model file)
extern rt::Array<double> k_sat;
// Fit parameter of bulk conductivity relation 2 by zone (model file)
extern rt::Array<double> k_c_fit;
// k_sat - k_dry by zone, used by relation 2 (model reader)
extern rt::Array<double> k_sat_min_dry;
// k_c_fit - 1 by zone, used by relation 2 (model reader)
extern rt::Array<double> k_c_fit_min1;
// Solids' thermal conductivity at 20 degrees of the temperature-dependent relation, by zone (model file)
extern rt::Array<double> k_s1;
// Reference temperature of that relation by zone; passed to it, which does not use it (model file)
extern rt::Array<double> t_s1;
// Constant thermal conductivity of the solids by zone, when not temperature-dependent (model file)
extern rt::Array<double> k_s;
// Unsaturated relation type by zone, a kind of tnw::unsat (zonekinds.h; model file)
extern rt::Array<int> mprops_unsat_type;
// Transition pressure head by zone (model file)
extern rt::Array<double> trans_press;
// Rows of the pressure-saturation table by zone, type 2 (model file)
extern rt::Array<int> npstab_size;
// Rows of the saturation-relative-permeability table by zone, type 2 (model file)
extern rt::Array<int> nsktab_size;
// Rows of the temperature-heat-capacity table by zone, type 2 with temp_heat_flow (model file)
extern rt::Array<int> ntctab_size;
// Pressure heads of the pressure-saturation table, ascending (row, zone) (model file)
extern rt::Array2<double> pstab_pw;
// Saturations of the pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_sw;
// Saturations of the saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_sw;
// Relative permeabilities of the saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_krw;
// Temperatures of the temperature-heat-capacity table (row, zone) (model file)
extern rt::Array2<double> tctab_te;
// Heat capacities of the temperature-heat-capacity table (row, zone) (model file)
extern rt::Array2<double> tctab_hc;
// Function family of the unsaturated relations by zone (model file)
extern rt::Array<int> unsat_functype;
// Residual saturation by zone; a type-2 zone takes its smallest tabulated saturation (model file)
extern rt::Array<double> swr;
// Shape parameter alpha of function family 0 by zone, 1/length (model file)
extern rt::Array<double> alpha;
// Exponent beta by zone: n of family 0, pore-size index of family 1 (model file)
extern rt::Array<double> beta;
// Exponent gamma (m) of family 0 by zone, in its saturation and relative permeability (model file)
extern rt::Array<double> gamma;
// Relative-permeability exponent of family 1 by zone, kr = Se^(3 expn + 2) (model file)
extern rt::Array<double> expn;
// Air-entry pressure head of family 1 by zone; saturated above it (model file)
extern rt::Array<double> aentry;
// Pore-connectivity exponent of the family 0 relative permeability by zone (model file)
extern rt::Array<double> pore_connect;
// Lower bound of the relative permeability by zone (model file)
extern rt::Array<double> krwmin;
// (expn - 2) / 3 by zone; stored only (model reader)
extern rt::Array<double> bclambda;
// 1 - swr by zone, the span of the effective saturation (model reader)
extern rt::Array<double> swrmin;
// Loading efficiency by zone (model file)
extern rt::Array<double> load_eff;
// Four volume-phase percentages by porous-medium zone (model file)
extern rt::Array2<double> volume;
// Element is inactive, porous medium then dual continuum (model file)
extern rt::Array<std::uint8_t> inactive;
// Bit set of each 3-D element (model file)
extern rt::Array<int> elem_is;
// Bit number in elem_is of the evapotranspiration elements (model file)
inline int et = 0;
// Bit number in elem_is of the groundwater evapotranspiration elements (model file)
inline int et_gw = 0;

// Dual continuum
// Correction switch of the transport element assembly (model file)
inline bool gerke_correction = false;
// Porous-medium node of each dual-continuum node (dual node file)
extern rt::Array<int> link_d2pm;
// Fluid exchange flux between each dual node and its porous-medium node (flow assembly)
extern rt::Array<double> flexch_flux;
// Solute exchange flux between each dual node and its porous-medium node (transport assembly)
extern rt::Array<double> solexch_flux;
// Advective part of the solute exchange flux per dual node (transport assembly)
extern rt::Array<double> solexch_adv;
// Dispersive part of the solute exchange flux per dual node (transport assembly)
extern rt::Array<double> solexch_disp;
// Volume fraction of the dual continuum by zone (model file)
extern rt::Array<double> vol_fracd;
// Fluid exchange coefficient of the interface between the continua by zone (model file)
extern rt::Array<double> flexch;
// Conductivity of the interface by zone (model file)
extern rt::Array<double> kkint;
// Interface relation type by zone, a kind of tnw::unsat (zonekinds.h; model file)
extern rt::Array<int> dprops_int_unsat_type;
// Rows of the interface pressure-saturation table by zone (model file)
extern rt::Array<int> npstab_sizeint;
// Rows of the interface saturation-relative-permeability table by zone (model file)
extern rt::Array<int> nsktab_sizeint;
// Function family of the interface relations by zone (model file)
extern rt::Array<int> unsat_functypeint;
// Interface transition pressure head by zone (model file)
extern rt::Array<double> trans_pressint;
// Pressure heads of the interface pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_pwint;
// Saturations of the interface pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_swint;
// Saturations of the interface saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_swint;
// Relative permeabilities of the interface saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_krwint;
// Residual saturation of the interface by zone (model file)
extern rt::Array<double> swrint;
// Shape parameter alpha of the interface functions by zone (model file)
extern rt::Array<double> alphaint;
// Exponent beta of the interface functions by zone (model file)
extern rt::Array<double> betaint;
// Exponent gamma of the interface functions by zone (model file)
extern rt::Array<double> gammaint;
// Relative-permeability exponent of the interface functions by zone (model file)
extern rt::Array<double> expnint;
// Air-entry pressure head of the interface by zone (model file)
extern rt::Array<double> aentryint;
// Pore-connectivity exponent of the interface by zone (model file)
extern rt::Array<double> pore_connectint;
// Lower bound of the interface relative permeability by zone (model file)
extern rt::Array<double> krwminint;
// 1 - swrint by zone (model reader)
extern rt::Array<double> swrminint;
// (expnint - 2) / 3 by zone; stored only (model reader)
extern rt::Array<double> bclambdaint;

}  // namespace tnw::vr_data
