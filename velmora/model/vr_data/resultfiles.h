// Counters of the per-output-time property result files that no other area keeps.
#pragma once

namespace tnw::vr_data {

// Output counter of the mine-advance files; starts like the other result counters (set-up).
inline int ipmineface = 0;

}  // namespace tnw::vr_data
