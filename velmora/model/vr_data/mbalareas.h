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
extern rt::Array<int> ambunit;
// Area names, 40 characters as read (area file).
extern rt::Array<std::string> areaid_mb;
// First and last element layer of each area's balance (area file).
extern rt::Array<int> layerstart_mb;
extern rt::Array<int> layerend_mb;
// Bit sets per area: the 2-D elements of the area, and the nodes of the first sheet on them.
extern rt::Array2<std::int32_t> iselectarea_mb;
extern rt::Array2<std::int32_t> activenodes_mb;
// 2-D element has a node in some area, 0 or 1 (area set-up).
extern rt::Array<std::uint8_t> activeelems_mb;
// Per-area (and per-layer) results of the area and zoned balances (flow balance).
extern rt::Array<double> zoned_mbal_precip;
extern rt::Array2<double> zoned_mbal_et;
extern rt::Array2<double> zoned_mbal_storage;
extern rt::Array2<double> zoned_mbal_hflux_pos;
extern rt::Array2<double> zoned_mbal_hflux_neg;
extern rt::Array2<double> zoned_mbal_vflux_pos;
extern rt::Array2<double> zoned_mbal_vflux_neg;
extern rt::Array2<double> zoned_mbal_volume;

}  // namespace tnw::vr_data
