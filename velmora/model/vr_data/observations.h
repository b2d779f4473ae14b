// Output locations of the global model state: water-table observation points, observation and
// isotherm wells, and hydrographs with their flux accumulators.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Number, names (40 characters) and nodes of the water-table observation points (model file).
inline int watertableobscount = 0;
extern rt::Array<std::string> watertableobsnames;
extern rt::Array<int> watertableobsnodes;
// File unit of each water-table observation point (output files).
extern rt::Array<int> iwattab;

// Observation-well output is on (model file).
inline bool obs_wells = false;
// Total number of observation-well nodes; not used for sizing (model file).
inline int nntot_obsw = 0;
// Number of nodes of well i (model file).
extern rt::Array<int> nn_obsw;
// Node j of well i, (nobsw, max_nn_obsw) (model file).
extern rt::Array2<int> jobs;
// Name of each observation well, 40 characters (model file).
extern rt::Array<std::string> obs_well_name;
// File unit of each observation well (output files).
extern rt::Array<int> iobs;

// Name (40 characters) and isotherm temperature of each isotherm well (model file).
extern rt::Array<std::string> iso_well_name;
extern rt::Array<double> tiso;
// File unit of each isotherm well (output files).
extern rt::Array<int> iiso;

// Hydrograph output is on (model file).
inline bool hydrograph = false;
// Number of hydrographs and largest node count of a hydrograph (model file).
inline int nhyd = 0;
inline int nnhyd = 0;
// Label of each hydrograph, 80 characters (model file).
extern rt::Array<std::string> label_hyd;
// Node j of hydrograph h, (nhyd, nnhyd) (model file).
extern rt::Array2<int> hydlist;
// Number of nodes of hydrograph h (model file).
extern rt::Array<int> nnlist_hyd;
// File unit of each hydrograph (output files).
extern rt::Array<int> ihydgrf;
// Overland and porous-medium-to-overland flux of each hydrograph (flow balance).
extern rt::Array<double> hyd_olf_flux;
extern rt::Array<double> hyd_pm2olf_flux;
// Hydrograph membership per node of the porous-medium, dual and overland blocks (model file).
extern rt::Array<int> hydgrf_node_is;
// Overland flux of every unknown for the hydrographs (flow balance).
extern rt::Array<double> a_olf_flux;
// Channel flux of every unknown, channel and surface-to-channel flux of each hydrograph (flow balance).
extern rt::Array<double> a_chan_flux;
extern rt::Array<double> hyd_chan_flux;
extern rt::Array<double> hyd_pmolf2chan_flux;
// Spatial hydrograph output is on, and its overland element matrix (nolfe, olfnln^2) (model file).
inline bool go_spatial_hgrf_info = false;
extern rt::Array2<double> amatholf;

}  // namespace tnw::vr_data
