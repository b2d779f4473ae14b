// Element coupling tables of the 3-D assemblies: the tetrahedra of the tetrahedral option, the
// local node couplings jloop with their row length nlnj, and the edge tables of the block element.
#pragma once

namespace tnw {

// With the tetrahedral option: the split of the mesh, or on a tetrahedral mesh netet = ne and the
// Darcy flux arrays of its tetrahedra.
void tetrahedra_setup();
// jloop and nlnj for the scheme and element kind; iconxy, iconxz and iconyz.
void coupling_tables();

}  // namespace tnw
