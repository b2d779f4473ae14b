// Checks of the flow conditions made once after the conditions are read: settings that would stop
// the application mid-run, divide by zero or give meaningless values are input errors naming the
// condition.
#pragma once

namespace tnw {

// Stops with an input error at the first bad setting; warns for face and segment conditions that
// ask for control-volume weights (they apply to node lists only).
void checkflowbcinputs();

// Element of the 1-D or overland domain whose first or second node is `node` (first in element
// order); 0 when there is none.
int firstelementofnode(int domain, int node);

}  // namespace tnw
