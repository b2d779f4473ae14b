// The observation-point files of a run opened at set-up.
#pragma once

namespace tnw::openfilesmod {

// One file per water-table point: depth to and elevation of the water table over time.
void openwatertablefiles();
// One file per observation well with the flow state of its nodes; the writers start the zones.
void openobservationwellflowfiles();
// One file per observation well with the depths of its isotherm.
void openisothermfiles();

}  // namespace tnw::openfilesmod
