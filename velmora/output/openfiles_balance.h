// The water balance file of a run and the leakage files of its reported cut-off walls.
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

}  // namespace tnw::openfilesmod
