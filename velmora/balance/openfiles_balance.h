// The balance files of a run: the water balance, the leakage of its reported cut-off walls, the
// balances by volume, zone and area, and the water volumes by zone and area.
#pragma once

namespace tnw::openfilesmod {

// Adds the water balance columns, "Time" first, to the pending plot-file variables in the order
// the balance row is filled: the model's boundary conditions, the boundary pairs, the source
// total and, in a detailed transient balance, the storage and exchange columns.
void addwaterbalancecolumns();
// Opens "o.water_balance.dat", writes its header unless the run appends and binds waterbalbuf
// with room for a whole row.
void openwaterbalancefile();
// One file and buffer per reported wall.
void openwallleakagefiles();
// The fluid balance by part of the model, each with its row buffers: "o.fluid_entering_volume."
// per volume, "o.zone_fluid_balance.z" per overland zone, "o.fluid_mass_balance." per area.
void openfluidbalancepartfiles();
// The water volume by zone and by area of the porous medium and the surface, and the fluid
// exchange by overland zone: one column per zone or area.
void openwatervolumefiles();

}  // namespace tnw::openfilesmod
