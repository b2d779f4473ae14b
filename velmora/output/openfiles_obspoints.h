// The observation-point files of a run opened at set-up.
#pragma once

namespace tnw::openfilesmod {

// One file per water-table point: depth to and elevation of the water table over time.
void openwatertablefiles();

}  // namespace tnw::openfilesmod
