// What happens at the nodes of a condition, at output times: one zone per output time appended to
// the condition's plot file (coordinates once, then head or concentration, the condition's flux
// and, in transport runs, every mobile species), and one CSV file per output time.
#pragma once

#include "rt/array.h"

namespace tnw {

// Plot zones and CSV files of every flow condition that asks for them.
void plotflowbcattime();
// The same for every transport condition.
void plottransportbcattime();
// Appends one zone of condition ibc with its node fluxes q (per unknown) to its plot file.
void plotbc_nodelistattime(int ibc, const rt::Array<double>& q);
// Writes one new CSV file of condition ibc with its node fluxes q.
void plotbcnodelistcsv(int ibc, const rt::Array<double>& q);

}  // namespace tnw
