// Hydrograph files and the soil balance file of a run, opened at set-up with their row buffers.
#pragma once

#include <string>

namespace tnw::openfilesmod {

// "o.hydrograph." per hydrograph: surface, porous medium and total flux, with channel and
// water-age columns where the model has them.
void openhydrographfiles();
// "o.soil_balance.dat": soil and groundwater storage, the storage above each balance depth and
// the totals.
void opensoilbalancefile();
// Column label of a balance depth: "Top " and the depth with four significant digits and " m",
// or six and " cm" in a centimetre unit system.
std::string soildepthlabel(double depth);

}  // namespace tnw::openfilesmod
