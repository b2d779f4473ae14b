// Boundary-condition arrays of the global model state: one presence flag per condition type family
// and the arrays that exist only when a type is present. All are set up by read_bc; the flags are
// only ever set true. Logical arrays hold 0 or 1.
#pragma once

#include <array>
#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Presence flags of the condition types (read_bc set pass).
inline bool existbc_head = false;
inline bool existbc_seepage = false;
inline bool existbc_flux = false;
inline bool existbc_fluxnodal = false;
inline bool existbc_rain = false;
inline bool existbc_freedrainage = false;
inline bool existbc_simpleriver = false;
inline bool existbc_simpledrain = false;
inline bool existbc_seepagenode = false;
inline bool existbc_fluidtransfer = false;
inline bool existbc_criticaldepth = false;
inline bool existbc_zerodepthgradient = false;
inline bool existbc_potentialet = false;
inline bool existbc_criticaldepthchan = false;
inline bool existbc_zerodepthgradientchan = false;
inline bool existbc_snowmelt = false;
inline bool existbc_fluxnodaloutlet = false;
inline bool existbc_rainsnowmelt = false;
inline bool existbc_reservoir = false;
inline bool existbc_fluxtnw = false;
inline bool existbc_makeupwater = false;
inline bool existbc_fluxnodalpressure = false;
inline bool existbc_nodalmassflux = false;
inline bool existbc_specifiedheatflux = false;
inline bool existbc_tunnel = false;
inline bool existbc_irrigation = false;
inline bool existbc_reservoirspillway = false;
inline bool existbc_uniformmassremoval = false;

// Number of "Reservoir" conditions (read_bc set pass).
inline int nrsv = 0;
// Integer scratch: the unknown of the node in hand, written by pm_node_to_nunk callers.
inline int nunk_nde = 0;

// Nodal flux of each condition type at every global unknown (nunk), created by read_bc when the
// type is present, filled by the type's application and balance.
extern rt::Array<double> qbc_head;
extern rt::Array<double> qbc_flux;
extern rt::Array<double> qbc_fluxnodal;
extern rt::Array<double> qbc_fluxnodalpressure;
extern rt::Array<double> qbc_fluxnodaloutlet;
extern rt::Array<double> qbc_fluxtnw;
extern rt::Array<double> qbc_irrigation;
extern rt::Array<double> qbc_potentialet;
extern rt::Array<double> qbc_npet;
extern rt::Array<double> qbc_freedrainage;
extern rt::Array<double> qbc_simpledrain;
extern rt::Array<double> qbc_tunnel;
extern rt::Array<double> qbc_makeupwater;
extern rt::Array<double> qbc_simpleriver;
extern rt::Array<double> qbc_seepagenode;
extern rt::Array<double> qbc_seepage;
extern rt::Array<double> qbc_zerodepthgradient;
extern rt::Array<double> qbc_criticaldepth;
extern rt::Array<double> qbc_criticaldepthchan;
extern rt::Array<double> qbc_zerodepthgradientchan;
extern rt::Array<double> qbc_snowmelt;
extern rt::Array<double> qbc_fluidtransfer;
extern rt::Array<double> qbc_rainsnowmelt;
extern rt::Array<double> qbc_reservoir;
extern rt::Array<double> qbc_reservoirspillway;
extern rt::Array<double> qbc_nodalmassflux;
extern rt::Array<double> qbc_specifiedheatflux;
extern rt::Array<double> qbc_uniformmassremoval;

// Potential and actual evapotranspiration rate of each condition (nbc), potential ET conditions.
extern rt::Array<double> qbc_total_pet;
extern rt::Array<double> qbc_total_aet;
// Evapotranspiration components per overland node (nnolf), potential ET conditions.
extern rt::Array<double> canopy_evap;
extern rt::Array<double> surf_evap;
extern rt::Array<double> pm_evap;
extern rt::Array<double> pm_trans;
extern rt::Array<double> tot_et;
extern rt::Array<double> stor_int_olfnodes;
// Rain delivered to each overland node (nnolf), rain conditions.
extern rt::Array<double> rainbcflux;
// Buffer volume of each "Flux nodal from outlet" condition (nbc, 2): start and end of the step.
extern rt::Array2<double> fnoreservoir;

// Node takes part in the condition type in the current iteration, per unknown (nunk).
extern rt::Array<std::uint8_t> simpledrain_nodeactive;
extern rt::Array<std::uint8_t> tunnel_nodeactive;
extern rt::Array<std::uint8_t> makeupwater_nodeactive;
extern rt::Array<std::uint8_t> seepagenode_nodeactive;
extern rt::Array<std::uint8_t> seepage_nodeactive;
// Outflow of each condition (nbc) for the transport balance of the type.
extern rt::Array<double> bc_m_simpledrain_out;
extern rt::Array<double> bc_m_tunnel_out;
extern rt::Array<double> bc_m_seepage_out;
extern rt::Array<double> bc_m_criticaldepth_out;

// Snow state of "Rain and snowmelt" conditions: per overland element (nolfe) and node (nnolf).
extern rt::Array<double> snowdepth;
extern rt::Array<double> snowdepth_old;
extern rt::Array<double> qliquid;
extern rt::Array<double> qsnowmelt;
extern rt::Array<double> qsnowfall;
extern rt::Array<double> snowcoverelev;
extern rt::Array<double> snowdepthswe;

// Storage state of "Reservoir" conditions, one value per condition (nbc).
extern rt::Array<double> reservoir_storage_old;
extern rt::Array<double> reservoir_storage;
extern rt::Array<double> reservoir_dsdt;
extern rt::Array<double> reservoir_max_storage;
extern rt::Array<double> reservoir_min_storage;
extern rt::Array<double> reservoir_head;
extern rt::Array<double> reservoir_schedule_s;
extern rt::Array<double> reservoir_schedule_dsdt;
// File units of the reservoir output files (nrsv), opened with the output files.
extern rt::Array<int> ioutrsv;

// State of one "Reservoir with spillway" condition: a filled flag and twelve values (see the
// reservoir condition for their meaning); item 4 is the initial storage of the step.
struct ResSpillData {
    bool filled = false;
    double olfhead = 0.0;
    double chanhead = 0.0;
    double storage_init = 0.0;
    double storage_end = 0.0;
    double dsdt = 0.0;
    double elevation = 0.0;
    double delevdt = 0.0;
    double inflow = 0.0;
    double loss = 0.0;
    double gate = 0.0;
    double spillway = 0.0;
    double overflow = 0.0;
    // Unit of the condition's "o.reservoir_spillway." file (output-file opening).
    std::int32_t fileunit = 0;
};
// One record per "Reservoir with spillway" condition in file order (read_bc).
extern rt::Array<ResSpillData> resspilldata;

// Map from each node of the first node sheet to the 2-D elements holding it (uniform mass removal).
extern rt::Array<int> nodetoelem2dindptr;
extern rt::Array<int> nodetoelem2dindices;

}  // namespace tnw::vr_data
