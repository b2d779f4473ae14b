// The check of the porous-medium node coordinates right after the mesh files are read: every
// coordinate finite and within any model's extent, before the element search and the geometry use
// them.
#pragma once

namespace tnw {

void check_node_coordinates();

}  // namespace tnw
