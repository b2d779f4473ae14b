// Concentration state files ("o.conc.asv", "o.cen", restart and given-flow concentrations): the
// concentration of every species at every unknown by domain block, the colloid solid phase and
// the immobile-zone concentrations, one unformatted record per block with no header.
#pragma once

namespace tnw {

// Writes the current state (cnew, csolid, csolid_dual, cimnew) to the open unit.
void saveconctofile(int unit);
// Reads a file of the same layout into the old state (cold, csolid_old, csolid_dual_old, cimold);
// the unit must stand at the first record. The wall duplicates' values, when the model has
// cut-off walls, are the file's last record.
void readconcfromfile(int unit);
// The restart file of an age run: species 1..nsptot-1 into cold, the age species (the last) at 0.
// It reads the layout above (the file this program writes) and the older layout of a single record
// of (nsptot - 1) * nunk values; the first record's length tells the two apart.
void readageconcfromfile(int unit);

}  // namespace tnw
