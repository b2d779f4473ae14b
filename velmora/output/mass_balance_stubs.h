// Placeholders of the routines the fluid mass balance calls that this build does not provide yet.
// Each returns while its feature is off and otherwise stops the run naming itself.
#pragma once

#include "velmora/output/filebuffers.h"

namespace tnw {

// Boundary flux balance writer: condition table, per-condition row columns, TOTAL line.

// Zoned balance of overland zone z and its row.
void global_assembly_3d_zoned_mbal(int z);
void global_assembly_2d_zoned_mbal(int z);
void zoned_mbal_output(int z);
// Overland-area balances.
void massbalanceolfareas();
// Fluid entering a volume.
void fluid_entering_volume();
// Travel-time boundary bookkeeping.
void traveltimeinit();
void travel_time_ident();
// Travel-time lists and zero-age zones after the balance.
void traveltime_lists_after_balance();
// CSV head snapshots and flux series.
void writecsvheadoutput(int i);
void writecsvfluxoutput();
// Tracked areas.
void polygontrackingdriver();
// Balance series rows written after the tracked areas (snow to wall leakage).
void writebalanceseriesrows();

}  // namespace tnw
