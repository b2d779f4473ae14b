// Surface mass-balance areas: element sets of the 2-D mesh with a range of element layers, and the
// per-area result arrays (shared with the zoned flow mass balance).
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Number of areas; the area mass balance is on (model file).
inline int nareas_mb = 0;
inline bool gomassbalanceselectarea = false;
// Unit of each area's balance file (output-file opening).
inline rt::Array<int> ambunit;
// Area names, 40 characters as read (area file).
inline rt::Array<std::string> areaid_mb;
// First and last element layer of each area's balance (area file).
inline rt::Array<int> layerstart_mb;
inline rt::Array<int> layerend_mb;
// Bit sets per area: the 2-D elements of the area, and the nodes of the first sheet on them.
inline rt::Array2<std::int32_t> iselectarea_mb;
inline rt::Array2<std::int32_t> activenodes_mb;
// 2-D element has a node in some area, 0 or 1 (area set-up).
inline rt::Array<std::uint8_t> activeelems_mb;
// Per-area (and per-layer) results of the area and zoned balances (flow balance).
inline rt::Array<double> zoned_mbal_precip;
inline rt::Array2<double> zoned_mbal_et;
inline rt::Array2<double> zoned_mbal_storage;
inline rt::Array2<double> zoned_mbal_hflux_pos;
inline rt::Array2<double> zoned_mbal_hflux_neg;
inline rt::Array2<double> zoned_mbal_vflux_pos;
inline rt::Array2<double> zoned_mbal_vflux_neg;
inline rt::Array2<double> zoned_mbal_volume;

}  // namespace tnw::vr_data
