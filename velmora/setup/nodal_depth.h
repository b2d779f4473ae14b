// Depth of every porous-medium node below the top of its vertical node column. Columns follow the
// layered numbering (nz sheets of nn / nz nodes, the last sheet on top); when the vertical axis is
// y, or the mesh has no sheets (nz = 0), they are found geometrically instead: the nodes within
// 1e-5 of each other across the vertical axis.
#pragma once

#include <cstdint>

namespace tnw {

// Recomputes vr_data::nodal_depth from the current coordinates, creating it on the first call.
void eval_nodal_depth();

// vr_data::nodal_depth for the current coordinates: recomputed when it is missing, sized for
// another node count or formed before the coordinates last moved (vr_data::coordinate_version).
void nodal_depth_current();

}  // namespace tnw
