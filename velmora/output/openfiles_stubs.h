// Openers of other modules' files that the output-file opening calls and this build does not
// provide yet. Each returns while its feature is off and otherwise stops the run naming itself.
#pragma once

namespace tnw {

// Detailed evapotranspiration files "o.ET_Detailed_MB_" (switch vr_data::etdetailinfo).
void et_detailed_massbalance();

}  // namespace tnw

namespace tnw::fluidvolumemod {

// One file per fluid-volume set (switch: nvol > 0).
void openfluidvolumefiles();

}  // namespace tnw::fluidvolumemod

namespace tnw::polygontrackingmod {

// One file per tracked area (switch dopolygontracking).
void openpolygontrackingfiles();

}  // namespace tnw::polygontrackingmod
