// Arrays the model file reader derives after the general model file: old coordinates, reference
// properties of the time-varying topography, reactive-silica state, Peclet and Courant reporting
// and the write buffers of the binary result writers.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Node elevations z and land elevations at the previous grid update (model file reader).
inline rt::Array<double> z_old;
inline rt::Array<double> elev_old;
// Original centroid elevation and zone map of each element for topography zone updates.
inline rt::Array<double> elemzcorig;
inline rt::Array<int> tvtopoelemmap;
// Zones, conductivities, porosity and storage before any topography update (reference copies).
inline rt::Array<int> iprop_ref;
inline rt::Array<double> kxx_ref;
inline rt::Array<double> kyy_ref;
inline rt::Array<double> kzz_ref;
inline rt::Array<double> kxy_ref;
inline rt::Array<double> kyz_ref;
inline rt::Array<double> kzx_ref;
inline rt::Array<float> por_ref;
inline rt::Array<double> stor_ref;

// Reactive silica, matrix: nodal porosity new, old and initial, its absolute change, surface
// area new and old, quartz fraction new and old, reaction rate, other mineral fraction (silica).
inline rt::Array<double> nodal_por;
inline rt::Array<double> nodal_por_old;
inline rt::Array<double> init_nodal_por;
inline rt::Array<double> abs_por_change;
inline rt::Array<double> nodal_surfarea;
inline rt::Array<double> nodal_surfarea_old;
inline rt::Array<double> qz_fraction;
inline rt::Array<double> qz_fraction_old;
inline rt::Array<double> nodal_reac_rate;
inline rt::Array<double> other_fraction;
// Absolute conductivity changes per element and node, old and initial element conductivities.
inline rt::Array<double> abs_kxx_change;
inline rt::Array<double> abs_kyy_change;
inline rt::Array<double> abs_kzz_change;
inline rt::Array<double> nodal_abs_kxx_change;
inline rt::Array<double> nodal_abs_kyy_change;
inline rt::Array<double> nodal_abs_kzz_change;
inline rt::Array<double> el_kxx_old;
inline rt::Array<double> el_kyy_old;
inline rt::Array<double> el_kzz_old;
inline rt::Array<double> init_el_kxx;
inline rt::Array<double> init_el_kyy;
inline rt::Array<double> init_el_kzz;
// Reactive silica, fractures: aperture initial, new and old, its change, surface area initial,
// new and old, quartz fraction and reaction rate (silica).
inline rt::Array<double> init_nodal_ap;
inline rt::Array<double> nodal_ap;
inline rt::Array<double> nodal_ap_old;
inline rt::Array<double> abs_ap_change;
inline rt::Array<double> nodal_init_surf_areaf;
inline rt::Array<double> nodal_surfareaf;
inline rt::Array<double> nodal_surfareaf_old;
inline rt::Array<double> qz_fractionf;
inline rt::Array<double> nodal_reac_ratef;

// Watch counters of the listing (model file reader).
inline int nwatch = 0;
inline int watch = 0;
// Peclet and Courant reporting per direction and species: counts, elements, largest values.
inline rt::Array2<int> peccnt;
inline rt::Array2<int> pecelem;
inline rt::Array2<double> pecmax;
inline rt::Array2<int> courcnt;
inline rt::Array2<int> courelem;
inline rt::Array2<double> courmax;
// Single-precision write buffers of the binary result writers, scalar and vector.
inline rt::Array<float> dprop;
inline rt::Array2<float> dprop2;

}  // namespace tnw::vr_data
