// Local numbering of the segments (node pairs) of a porous-medium element and their geometry. The
// segment numbers are those the pre-processor writes into segment set files.
#pragma once

#include <array>

namespace tnw::segments {

// Segments of an 8-node block: 12 edges, 4 body diagonals, 12 side diagonals.
inline constexpr std::array<std::array<int, 2>, 28> segid_block = {{
    {1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 6}, {6, 7},
    {7, 8}, {8, 5}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {1, 3}, {2, 4}, {1, 6}, {2, 5},
    {2, 7}, {3, 6}, {3, 8}, {4, 7}, {4, 5}, {1, 8}, {5, 7}, {6, 8},
}};

// Segments of a 6-node prism: 9 edges, 6 side diagonals.
inline constexpr std::array<std::array<int, 2>, 15> segid_prism = {{
    {1, 2},
    {2, 3},
    {3, 1},
    {1, 4},
    {2, 5},
    {3, 6},
    {4, 5},
    {5, 6},
    {6, 4},
    {1, 5},
    {2, 4},
    {2, 6},
    {3, 5},
    {3, 4},
    {1, 6},
}};

// Segments (edges) of a tetrahedron.
inline constexpr std::array<std::array<int, 2>, 6> segid_tetra = {{
    {1, 2},
    {1, 3},
    {1, 4},
    {2, 3},
    {3, 4},
    {4, 2},
}};

// Number of local segments of the mesh's element kind.
int nsegments();

// Local node positions of segment `seg` of the mesh's element kind.
std::array<int, 2> segmentpositions(int seg);

// Nodes (count is always 2), midpoint, 3-D length and horizontal length of local segment `seg` of
// 3-D element `element`.
void getsegmentinfo(int element, int seg, int& count, std::array<int, 2>& nodes, double& x, double& y,
                    double& z, double& length, double& hlength);

}  // namespace tnw::segments
