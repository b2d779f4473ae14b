// The split of a block or prism mesh into tetrahedra on which the 3-D element matrices are formed,
// and the plot file of the split mesh (prefix, "o.split_tetra_mesh.dat").
//
// Blocks give six tetrahedra around the body diagonal from local node 5 to local node 3. Prisms
// give three, cut so that every quadrilateral face is divided along the diagonal through its
// smallest global node number: two prisms sharing a face cut it alike, and the tetrahedra meet
// face to face across element boundaries.
#pragma once

#include <array>

namespace tnw {

// Local prism nodes renumbered so that local node m comes first: column m, entries 1..6.
inline constexpr std::array<std::array<int, 6>, 6> LOCNUM = {{{1, 2, 3, 4, 5, 6},
                                                              {2, 3, 1, 5, 6, 4},
                                                              {3, 1, 2, 6, 4, 5},
                                                              {4, 6, 5, 1, 3, 2},
                                                              {5, 4, 6, 2, 1, 3},
                                                              {6, 5, 4, 3, 2, 1}}};

// Sets netet and intet from ne, nln and in (6 tetrahedra per block, 3 per prism; other node counts
// leave intet at 0), creates the zeroed tetrahedron flux arrays (and the dual ones with a dual
// continuum), then writes the plot file.
void tetrae();

// Writes the split mesh: node coordinates, the zone of each tetrahedron and its four nodes.
void write_split_mesh_to_plot();

}  // namespace tnw
