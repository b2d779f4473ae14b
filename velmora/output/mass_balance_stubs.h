// Placeholders of the routines the fluid mass balance calls that this build does not provide yet.
// Each returns while its feature is off and otherwise stops the run naming itself.
#pragma once

#include "velmora/output/filebuffers.h"

namespace tnw {

// Boundary flux balance writer: condition table, per-condition row columns, TOTAL line.

// Overland-area balances.
void massbalanceolfareas();
// Fluid entering a volume.
void fluid_entering_volume();
// Travel-time boundary bookkeeping.
void traveltimeinit();
void travel_time_ident();
// Tracked areas.
void polygontrackingdriver();

}  // namespace tnw
