// Shape of the planar fracture and overland elements (triangles and quadrilaterals anywhere in
// 3-D space): lengths, area, dip and, for triangles, the gradients of the linear shape functions,
// in the element's own plane or in its horizontal projection; and for quadrilateral fractures the
// side of each node in the direction of buoyancy.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Geometry of the n-node element (n 3 or 4) on porous-medium nodes `nodes`. Quadrilaterals give
// xl, yl (mean lengths of the edge pairs 1-2, 3-4 and 2-3, 4-1), area = xl yl and the angle of the
// plane from the horizontal. Triangles give area and the shape-function gradients bx, by;
// unprojected with vr_data::density also f, g (the slopes along and across edge 1-2), angle (the
// dip) and d1, d2, d3 from the element's local x coordinates. projected measures in the
// horizontal plane (overland), otherwise in the element's plane (fractures). Any other n writes
// nothing.
void freldim(int n, const IVec8& nodes, double& xl, double& yl, double& area, Vec8& bx, Vec8& by,
             double& angle, double& d1, double& d2, double& d3, int e, double& f, double& g, bool projected);

// Buoyancy geometry of a quadrilateral fracture: zl, the length across the direction of buoyancy,
// and fdens_frac(k), -1 for the two lower nodes and +1 for the two upper ones. A sloping element
// takes nodes 1, 2 as the lower pair when node 3 lies above node 1 and as the upper pair when it
// lies below; a horizontal one gets zero signs. A vertical one (no horizontal extent) pairs its
// nodes by height, the two highest (the larger local numbers on equal heights) forming the upper
// pair. Triangles write nothing.
void freldim_df(int n, const IVec8& nodes, double& zl, Vec8& fdens_frac);

}  // namespace tnw
