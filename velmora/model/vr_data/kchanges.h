// Changes of the porous medium in time kept in the global model state: land uplift, prescribed
// elevation changes, permafrost and soil frost, time-dependent conductivity, conductivity
// reduction by impedance and the mine plan.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "velmora/model/mineplanmod.h"

namespace tnw::vr_data {

// Land-surface uplift is read from its own file (model file).
inline bool upliftexists = false;

// Prescribed elevation changes are given (model file).
inline bool zmod = false;
// Number of nodes with elevation changes and their largest interval count (model file).
inline int num_zmod_nodes = 0;
inline int max_npanel_zmod = 0;
// Node and interval count of entry i (model file).
extern rt::Array<int> zmod_node;
extern rt::Array<int> nintzmod;
// Start, end and new elevation of interval j of entry i (model file).
extern rt::Array2<double> tonzmod;
extern rt::Array2<double> toffzmod;
extern rt::Array2<double> znew;
// Number and list of nodes whose specified head equals their elevation (model file).
inline int ndc_elev = 0;
extern rt::Array<int> hbc1_elev_nn;

// Number of permafrost elements (model file).
inline int num_perm_elems = 0;
// Permafrost conductivities are interpolated in time (model file).
inline bool interpolate_permafrost = false;
// Largest number of intervals of a permafrost element (model file).
inline int max_npanel_perm = 0;
// Frozen Kxx, Kyy, Kzz of every permafrost element (model file).
extern rt::Array<double> perm_k;
// Element and interval count of permafrost entry i (model file).
extern rt::Array<int> jperm;
extern rt::Array<int> nintperm;
// Unfrozen Kxx, Kyy, Kzz of entry i, (3, num_perm_elems) (model file).
extern rt::Array2<double> perm_k_init;
// Start and end of interval j of entry i, and whether the element is frozen in it (model file).
extern rt::Array2<double> tonperm;
extern rt::Array2<double> toffperm;
extern rt::Array2<std::uint8_t> perm_flag;
// The 3-D element is frozen now (permafrost update).
extern rt::Array<std::uint8_t> permafrost_3d_element;
// Unfrozen porosity and effective diffusion coefficient of entry i (model file).
extern rt::Array<double> perm_por_init;
extern rt::Array<double> perm_dstar_init;
// The fracture element is frozen now (permafrost update).
extern rt::Array<std::uint8_t> permafrost_frac_element;
// Frozen porosity and effective diffusion coefficient, each with its switch (model file).
inline bool goperm_por = false;
inline double perm_por = 0.0;
inline bool goperm_dstar = false;
inline double perm_dstar = 0.0;

// Number of soil-frost elements (model file).
inline int num_soilfrost_elems = 0;
// The interval values k_soilfrost are ratios of the initial conductivities (model file).
inline bool soil_frost_k_ratio = false;
// Largest number of intervals of a soil-frost element (model file).
inline int max_npanel_soilfrost = 0;
// Element and interval count of soil-frost entry i (model file).
extern rt::Array<int> jsoilfrost;
extern rt::Array<int> nintsoilfrost;
// Start, end and conductivity of interval j of entry i (model file).
extern rt::Array2<double> ton_soilfrost;
extern rt::Array2<double> toff_soilfrost;
extern rt::Array2<double> k_soilfrost;
// Initial Kxx, Kyy, Kzz of entry i (model file).
extern rt::Array<double> soilfrost_kxx_init;
extern rt::Array<double> soilfrost_kyy_init;
extern rt::Array<double> soilfrost_kzz_init;

// Time-dependent conductivity is given (model file).
inline bool time_dependent_k = false;
// Zones, largest panel count and largest element count of the time-dependent conductivity (model file).
inline int tvk_nzone = 0;
inline int tvk_max_npanel = 0;
inline int tvk_max_nelem = 0;
// Panel and element count of time-dependent conductivity zone z (model file).
extern rt::Array<int> tvk_npanel;
extern rt::Array<int> tvk_nelem;
// Panel start times, (zones, tvk_max_npanel) (model file).
extern rt::Array2<double> tvk_ton;
// Element numbers, (zones, tvk_max_nelem) (model file).
extern rt::Array2<int> tvk_elist;
// Kx, Ky, Kz of listed element k in panel p of zone z, (zones, panels, elements) (model file).
extern rt::Array3<double> tvk_kx;
extern rt::Array3<double> tvk_ky;
extern rt::Array3<double> tvk_kz;
// Work time per element (conductivity update).
extern rt::Array<double> tvk_ton_max;

// Conductivity reduction by impedance is given (model file).
inline bool k_reduction_by_impedance = false;
// Zones, largest panel count and largest element count of the reduction (model file).
inline int kred_nzone = 0;
inline int kred_max_npanel = 0;
inline int kred_max_nelem = 0;
// Impedance factor and lower bound of the reduced conductivity of zone z (model file).
extern rt::Array<double> kred_imped;
extern rt::Array<double> kred_kmin;
// Time of the last update of zone z (conductivity update).
extern rt::Array<double> kred_tupdate;
// Panel and element count of reduction zone z (model file).
extern rt::Array<int> kred_npanel;
extern rt::Array<int> kred_nelem;
// Panel start and end times, (zones, kred_max_npanel) (model file).
extern rt::Array2<double> kred_ton;
extern rt::Array2<double> kred_toff;
// Element numbers, (zones, kred_max_nelem) (model file).
extern rt::Array2<int> kred_elist;
// Reduction factor of listed element k of zone z, 1 = none (conductivity update).
extern rt::Array2<double> kred_factor;

// The mine plan (model file).
extern mineplanmod::MinePlanType mineplan;
// A mine plan with at least one feature is present (model file reader).
inline bool domineplan = false;

}  // namespace tnw::vr_data
