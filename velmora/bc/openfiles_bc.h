// Files of boundary conditions opened at set-up: the plot file of every condition that asks for
// one, the snow and rain balances, the storage files of the reservoirs and the link files of the
// conditions fed by another condition's outflow.
#pragma once

namespace tnw::openfilesmod {

// "o.Bc." per condition with its plot switch (catalogued as block data; the zones come at output
// times), then "o.snow_balance.dat" and "o.Rain_SnowMelt_balance.dat" with their row buffers.
void openboundaryplotfiles();
// "o.reservoir_" per "Reservoir" condition and "o.reservoir_spillway." per "Reservoir with
// spillway" condition; each family's buffers are bound once all its headers are written.
void openreservoirfiles();
// "o.bclink_" per "Flux nodal from outlet" condition, on the units numbered by the link index.
void openboundarylinkfiles();

}  // namespace tnw::openfilesmod
