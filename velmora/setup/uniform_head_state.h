// Zone bulk heat capacity and the initial state from a uniform head: whether heat transport takes
// its bulk heat capacity per material zone (and its value), and the start fluid pressures or
// pressure heads below one uniform hydraulic head.
#pragma once

namespace tnw {

// constant_rhoc_b and rhoc_b per zone (only with a temperature species).
void zone_bulk_heat_capacity();
// hold at the porous-medium nodes from inithead: fluid pressures, then pressure heads.
void initial_state_from_uniform_head();

}  // namespace tnw
