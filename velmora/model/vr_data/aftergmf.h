// Arrays the model file reader derives after the general model file: old coordinates, reference
// properties of the time-varying topography, reactive-silica state, Peclet and Courant reporting
// and the write buffers of the binary result writers.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Node elevations z and land elevations at the previous grid update (model file reader).
extern rt::Array<double> z_old;
extern rt::Array<double> elev_old;
// Original centroid elevation and zone map of each element for topography zone updates.
extern rt::Array<double> elemzcorig;
extern rt::Array<int> tvtopoelemmap;
// Zones, conductivities, porosity and storage before any topography update (reference copies).
extern rt::Array<int> iprop_ref;
extern rt::Array<double> kxx_ref;
extern rt::Array<double> kyy_ref;
extern rt::Array<double> kzz_ref;
extern rt::Array<double> kxy_ref;
extern rt::Array<double> kyz_ref;
extern rt::Array<double> kzx_ref;
extern rt::Array<float> por_ref;
extern rt::Array<double> stor_ref;

// Reactive silica, matrix: nodal porosity new, old and initial, its absolute change, surface
// area new and old, quartz fraction new and old, reaction rate, other mineral fraction (silica).
extern rt::Array<double> nodal_por;
extern rt::Array<double> nodal_por_old;
extern rt::Array<double> init_nodal_por;
extern rt::Array<double> abs_por_change;
extern rt::Array<double> nodal_surfarea;
extern rt::Array<double> nodal_surfarea_old;
extern rt::Array<double> qz_fraction;
extern rt::Array<double> qz_fraction_old;
extern rt::Array<double> nodal_reac_rate;
extern rt::Array<double> other_fraction;
// Absolute conductivity changes per element and node, old and initial element conductivities.
extern rt::Array<double> abs_kxx_change;
extern rt::Array<double> abs_kyy_change;
extern rt::Array<double> abs_kzz_change;
extern rt::Array<double> nodal_abs_kxx_change;
extern rt::Array<double> nodal_abs_kyy_change;
extern rt::Array<double> nodal_abs_kzz_change;
extern rt::Array<double> el_kxx_old;
extern rt::Array<double> el_kyy_old;
extern rt::Array<double> el_kzz_old;
extern rt::Array<double> init_el_kxx;
extern rt::Array<double> init_el_kyy;
extern rt::Array<double> init_el_kzz;
// Reactive silica, fractures: aperture initial, new and old, its change, surface area initial,
// new and old, quartz fraction and reaction rate (silica).
extern rt::Array<double> init_nodal_ap;
extern rt::Array<double> nodal_ap;
extern rt::Array<double> nodal_ap_old;
extern rt::Array<double> abs_ap_change;
extern rt::Array<double> nodal_init_surf_areaf;
extern rt::Array<double> nodal_surfareaf;
extern rt::Array<double> nodal_surfareaf_old;
extern rt::Array<double> qz_fractionf;
extern rt::Array<double> nodal_reac_ratef;

// Number of watched nodes; the list itself is watch (model file reader, debug control file).
inline int nwatch = 0;
// Peclet and Courant reporting per direction and species: counts, elements, largest values.
extern rt::Array2<int> peccnt;
extern rt::Array2<int> pecelem;
extern rt::Array2<double> pecmax;
extern rt::Array2<int> courcnt;
extern rt::Array2<int> courelem;
extern rt::Array2<double> courmax;
// Single-precision write buffers of the binary result writers, scalar and vector.
extern rt::Array<float> dprop;
extern rt::Array2<float> dprop2;

}  // namespace tnw::vr_data
