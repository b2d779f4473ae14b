// Concentration state files ("o.conc.asv", "o.cen", restart and given-flow concentrations): the
// concentration of every species at every unknown by domain block, the colloid solid phase and
// the immobile-zone concentrations, one unformatted record per block with no header.
#pragma once

namespace tnw {

// Writes the current state (cnew, csolid, csolid_dual, cimnew) to the open unit.
void saveconctofile(int unit);
// Reads a file of the same layout into the old state (cold, csolid_old, csolid_dual_old, cimold);
// the unit must stand at the first record.
void readconcfromfile(int unit);

}  // namespace tnw
