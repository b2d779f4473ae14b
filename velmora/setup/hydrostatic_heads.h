// Hydrostatic initial heads: the given head of each vertical node column is put on its top node
// and the heads below follow from the weight of the fluid between neighbouring nodes, including
// the density excess of the dissolved species.
#pragma once

#include "rt/array.h"

namespace tnw {

// Replaces the porous-medium entries of vr_data::hold column by column (vr_data::ci_hs gives one
// head per column, indexed by the column's node in the first sheet).
void initial_hydrostatic();

// The column above porous-medium node node, bottom first: node, node + c, node + 2c, ... with
// c = nn / nz, each only while it is a porous-medium node. capacity is the size of list.
void collect_vertically_aligned_nodes(int node, int& count, int capacity, rt::Array<int>& list);

}  // namespace tnw
