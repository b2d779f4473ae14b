// Placeholders of the routines the fluid mass balance calls that this build does not provide yet.
// Each returns while its feature is off and otherwise stops the run naming itself.
#pragma once

#include "rt/array.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/output/filebuffers.h"

namespace tnw {

// Boundary flux balance writer: condition table, per-condition row columns, TOTAL line.

// Zoned balance of overland zone z and its row.
void global_assembly_3d_zoned_mbal(int z);
void global_assembly_2d_zoned_mbal(int z);
void zoned_mbal_output(int z);
// Boundary routines of the zoned balance, also run in area mode by the overland-area balances: the
// flux of Rain (or Flux) condition ibc on the faces whose surface element is in selection into
// the two totals, and the evapotranspiration of Potential evapotranspiration condition ibc into
// et(z, 1..nz).
void fbalbc_flux_zoned_mbal(int z, int ibc, int panel, bitarraymod::ConstBitWords selection, double& inflow,
                            double& outflow);
void fbalbc_potentialet_zoned_mbal(int z, int ibc, int panel, bitarraymod::ConstBitWords selection,
                                   rt::Array2<double>& et);
// Travel-time lists and zero-age zones after the balance.
void traveltime_lists_after_balance();
// CSV head snapshots and flux series.
void writecsvheadoutput(int i);
void writecsvfluxoutput();
// Balance series rows written after the tracked areas (snow to wall leakage).
void writebalanceseriesrows();

}  // namespace tnw
