// Fracture and overland elements: the pass switches the 2-D element routine reads, the cached
// panel of the surface temperature series and the fracture exchange debug switch.
#pragma once

namespace tnw::vr_data {

// The 2-D domain of the current element pass, processing_2d, lives with the flow assembly state.
// Panel of the surface temperature series found by the last atm_temperature call (1 at start).
inline int atm_temp_index = 1;
// The fracture-matrix exchange writes the watched nodes' details to the debug listing.
inline bool debug_frac = false;

}  // namespace tnw::vr_data
