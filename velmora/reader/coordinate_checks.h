// The checks of the mesh geometry after the mesh files are read: every porous-medium node
// coordinate finite and within any model's extent, before the element search and the geometry use
// them; and every element of every domain with distinct nodes and the positive measure its
// assembly divides by, before set-up and the threaded assembly meet it.
#pragma once

namespace tnw {

void check_node_coordinates();

// Stops the run with an input error naming the element, its nodes and its file at the first
// degenerate element: a repeated node; a 3-D block, prism or tetrahedron whose volume is not
// positive or whose conductance factors are not finite; a fracture (measured in its own plane) or
// overland element (measured in plan) of area below the 1e-10 the 2-D element routine needs; a
// channel, well or tile element of zero length. Runs after the incidences are range-checked.
void check_element_geometry();

}  // namespace tnw
