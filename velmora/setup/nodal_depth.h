// Depth of every porous-medium node below the top of its vertical node column. Columns follow the
// layered numbering (nz sheets of nn / nz nodes, the last sheet on top); when the vertical axis is
// y they are found geometrically instead: the nodes within 1e-5 of each other in x and z.
#pragma once

namespace tnw {

// Recomputes vr_data::nodal_depth from the current coordinates, creating it on the first call.
void eval_nodal_depth();

}  // namespace tnw
