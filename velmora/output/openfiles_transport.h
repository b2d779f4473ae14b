// The transport files of a run opened at set-up: species balances, plume statistics, volumes above
// concentration thresholds, overland-zone mass exchange, solute fluxes at chosen nodes and
// volumes, penetration depth, largest velocities and the heat source.
#pragma once

namespace tnw::openfilesmod {

// Spatial moments of the plume (opened in the flow part of the opening; none with an impermeable
// matrix).
void openplumestatisticsfile();
// Per mobile species the cumulative balance and the balance summary, then the fluid volumes above
// each concentration threshold, species by species.
void opentransportbalancefiles();
// Average top-soil concentration, one file per mobile species.
void opentopsoilfiles();
// Mass exchange between overland zones, one file per mobile species.
void openolfzonemassexchangefiles();
// Solute flux at the output nodes as text, as surface-subsurface exchange and unformatted, then
// the mass entering each chosen volume per species.
void opentransportfluxfiles();
// Interpolated mass flux of second-type transport conditions.
void openinterpmassfluxfile();
// Penetration depth of species 1, the largest porous-medium and fracture velocities and the heat
// source: the last files of the opening.
void openpenetrationvelocityheatfiles();

}  // namespace tnw::openfilesmod
