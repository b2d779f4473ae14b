// Flow result arrays, optional outputs and balances set up by section 9 of the general model
// file, and the first transport switches read there.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/namedindexlist/namedindexlistmod.h"

namespace tnw::vr_data {

// One CSV head output: its name, directory, porous-medium nodes and output times.
struct csvheadoutputtype {
    // Name of the output, 40 characters, part of its file name.
    std::string name;
    // Directory of the output file; "." when the model gives none.
    std::string outdir;
    // Nodes whose pressure heads are written.
    rt::Array<int> nodes;
    // Output times of the series.
    rt::Array<double> times;
};

// Element Peclet numbers in x, y, z and their second set (allocated with output_peclet).
extern rt::Array<double> pecx;
extern rt::Array<double> pecy;
extern rt::Array<double> pecz;
extern rt::Array<double> pecx2;
extern rt::Array<double> pecy2;
extern rt::Array<double> pecz2;
// Element saturations, new and old (flow balance).
extern rt::Array<double> satpm;
extern rt::Array<double> satpm_old;
// Nodal saturations, new and old; nunk entries with cut-off walls, else nn (flow balance).
extern rt::Array<double> satpm_nod;
extern rt::Array<double> satpm_nod_old;
// Element void volume and fluid volume of the porous medium (flow balance).
extern rt::Array<double> elemental_3d_volume_voids;
extern rt::Array<double> elemental_3d_volume;
// Nodal void volume of the porous medium (flow balance).
extern rt::Array<double> nodal_3d_volume_voids;
// Volumetric water content of the porous-medium and dual-continuum nodes (flow balance).
extern rt::Array<double> volwatercontentpm;
extern rt::Array<double> volwatercontentdual;
// Dual-continuum element Darcy fluxes (flow balance).
extern rt::Array<double> vxd;
extern rt::Array<double> vyd;
extern rt::Array<double> vzd;
// Dual-continuum element and nodal saturations, new and old (flow balance).
extern rt::Array<double> satpmd;
extern rt::Array<double> satpmd_old;
extern rt::Array<double> satpmd_nod;
extern rt::Array<double> satpmd_nod_old;
// Right-hand side accumulated over the Newton iterations of a step (flow solution).
extern rt::Array<double> cumulative_gb;

// CSV head outputs (model file).
inline int numcsvheadoutput = 0;
extern rt::Array<csvheadoutputtype> csvheadoutput;
// CSV flux outputs: labelled node lists (model file).
inline int numcsvfluxoutput = 0;
extern rt::Array<namedindexlistmod::NamedIndexList> csvfluxoutput;

// Flux output node lists: text, binary and surface/subsurface exchange (model file).
inline bool outfc = false;
inline int noutfc = 0;
extern rt::Array<int> ioutfc;
inline bool boutfc = false;
inline int nboutfc = 0;
extern rt::Array<int> iboutfc;
inline bool outfsg = false;
inline int noutfsg = 0;
extern rt::Array<int> ioutfsg;
// Units of the solute flux files at those nodes: "o.flm", "o.flm_sg" and the unformatted "o.flm_b"
// (output-file opening).
inline int iflm = 0;
inline int iflm_sg = 0;
inline int iflmb = 0;

// Fluid-volume flux slices are computed; their number (model file).
inline bool flux_volume_calc = false;
inline int n_fvol = 0;
// Per node, 0 (slice set-up).
extern rt::Array<int> fvol_node_is;
// Slice names, 40 characters (model file).
extern rt::Array<std::string> fvol_name;
// The slice's flux is also split by element layer, by node sheet, 0 or 1 (model file).
extern rt::Array<std::uint8_t> fvolbylayer;
extern rt::Array<std::uint8_t> fvolbysheet;
// First (:, 1) and last (:, 2) layer of each slice (model file).
extern rt::Array2<int> fvollayers;
// Count and list (slice, k) of each slice's active nodes (model file).
extern rt::Array<int> nfvol_anodes;
extern rt::Array2<int> j_fvola;
// Count and list (slice, k) of each slice's contributing nodes (model file).
extern rt::Array<int> nfvol_cnodes;
extern rt::Array2<int> j_fvolc;
// Per slice, 0 (slice set-up).
extern rt::Array<int> ifslice;
// Flux totals of each slice in seven columns, inflow and outflow (flow balance).
extern rt::Array2<double> fluid_slice_mat;
extern rt::Array2<double> fluid_slice_mat_neg;
// Active and contributing nodes of each slice as bit-set words (words, slice) (model file).
extern rt::Array2<std::int32_t> fluid_slice_active;
extern rt::Array2<std::int32_t> fluid_slice_contributing;
// Flux of each slice by layer, inflow and outflow (flow balance).
extern rt::Array2<double> fluid_slice_layer_pm;
extern rt::Array2<double> fluid_slice_layer_pm_neg;
// Element of the classification mesh takes part in the slice balance, 0 or 1 (slice set-up).
extern rt::Array<std::uint8_t> fvolelems;

// Zoned flow mass balance per overland zone (model file).
inline bool zoned_flow_mass_balance = false;
// Counts of each zone's elements, nodes, surface elements and surface nodes (model file).
extern rt::Array<int> n_elem_zoned_mbal;
extern rt::Array<int> n_node_zoned_mbal;
extern rt::Array<int> n_sur_elem_zoned_mbal;
extern rt::Array<int> n_sur_node_zoned_mbal;
// Largest counts over the zones (model file).
inline int max_elem_zoned_mbal = 0;
inline int max_node_zoned_mbal = 0;
inline int max_sur_elem_zoned_mbal = 0;
inline int max_sur_node_zoned_mbal = 0;
// The lists (zone, entry) (model file).
extern rt::Array2<int> elem_zoned_mbal;
extern rt::Array2<int> node_zoned_mbal;
extern rt::Array2<int> sur_elem_zoned_mbal;
extern rt::Array2<int> sur_node_zoned_mbal;
// Per zone, 0 (zoned balance).
extern rt::Array<int> ifzbal;

// Soil water balance with its depths (model file) and the storage above each depth (balance).
inline bool soil_water_balance = false;
inline int swb_ndepths = 0;
extern rt::Array<double> swb_depths;
extern rt::Array<double> stor_depth;

// Fluid exchange by overland zone is reported (model file), its accumulator (flow balance).
inline bool exchange_for_olf_zones = false;
extern rt::Array<double> exchange_fluid_olfz;

// First transport switches (model file): mass balance, cross terms, control volumes, no
// advective inflow flux, concentration cut-offs below and above, reactive transport output.
inline bool massbalc = false;
inline bool xterms = false;
inline bool cvolume = false;
inline bool zero_advflux_in = false;
inline bool c_cutoff = false;
inline double c_cutoff_thresh = 0.0;
inline bool c_cutoff_zero = false;
inline bool c_cutoff_u = false;
inline double c_cutoff_thresh_u = 0.0;
// Transport mass-balance output interval code (model file).
inline int kpmasbc = 0;

}  // namespace tnw::vr_data
