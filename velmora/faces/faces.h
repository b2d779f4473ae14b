// Local numbering of the faces of a porous-medium element and their geometry. The face numbers are
// those the pre-processor writes into face set files, so the tables are part of the model format.
#pragma once

#include <array>

namespace tnw::faces {

// Local node positions of each face of an 8-node block (1-4 bottom, 5-8 top): the six sides, the
// six diagonal planes, then the 56 triangles on every choice of three nodes. 0 = no fourth node.
inline constexpr std::array<std::array<int, 4>, 68> faceid_block = {{
    {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5}, {4, 3, 7, 8}, {1, 5, 8, 4}, {2, 6, 7, 3}, {1, 2, 7, 8},
    {3, 4, 5, 6}, {2, 3, 8, 5}, {4, 1, 6, 7}, {8, 4, 2, 6}, {1, 5, 7, 3}, {1, 2, 3, 0}, {1, 2, 4, 0},
    {1, 3, 4, 0}, {2, 3, 4, 0}, {5, 6, 7, 0}, {5, 6, 8, 0}, {5, 7, 8, 0}, {6, 7, 8, 0}, {1, 2, 5, 0},
    {1, 2, 6, 0}, {1, 6, 5, 0}, {2, 6, 5, 0}, {4, 3, 8, 0}, {4, 3, 7, 0}, {4, 7, 8, 0}, {3, 7, 8, 0},
    {1, 4, 5, 0}, {1, 4, 8, 0}, {1, 8, 5, 0}, {4, 8, 5, 0}, {2, 3, 6, 0}, {2, 3, 7, 0}, {2, 7, 6, 0},
    {3, 7, 6, 0}, {1, 2, 7, 0}, {1, 2, 8, 0}, {1, 3, 5, 0}, {1, 3, 6, 0}, {1, 3, 7, 0}, {1, 3, 8, 0},
    {1, 4, 6, 0}, {1, 4, 7, 0}, {1, 7, 6, 0}, {1, 6, 8, 0}, {1, 7, 5, 0}, {1, 7, 8, 0}, {2, 3, 5, 0},
    {2, 3, 8, 0}, {2, 5, 4, 0}, {2, 6, 4, 0}, {2, 6, 8, 0}, {2, 7, 4, 0}, {2, 7, 5, 0}, {2, 7, 8, 0},
    {2, 8, 4, 0}, {2, 8, 5, 0}, {3, 5, 4, 0}, {3, 6, 4, 0}, {3, 6, 5, 0}, {3, 7, 5, 0}, {3, 8, 5, 0},
    {3, 6, 8, 0}, {4, 6, 5, 0}, {4, 7, 5, 0}, {4, 7, 6, 0}, {4, 6, 8, 0},
}};

// Faces of a 6-node prism (1-3 bottom, 4-6 top): its own five faces, then the other triangles.
inline constexpr std::array<std::array<int, 4>, 23> faceid_prism = {{
    {1, 2, 3, 0}, {4, 5, 6, 0}, {1, 2, 5, 4}, {1, 3, 6, 4}, {2, 3, 6, 5}, {1, 6, 5, 0},
    {2, 6, 4, 0}, {3, 4, 5, 0}, {4, 2, 3, 0}, {5, 3, 1, 0}, {6, 1, 2, 0}, {1, 2, 4, 0},
    {2, 5, 1, 0}, {5, 4, 2, 0}, {4, 1, 5, 0}, {1, 3, 4, 0}, {3, 6, 1, 0}, {6, 4, 3, 0},
    {4, 1, 6, 0}, {2, 3, 5, 0}, {3, 6, 2, 0}, {6, 5, 3, 0}, {5, 2, 6, 0},
}};

// Faces of a tetrahedron; face k lies opposite node k.
inline constexpr std::array<std::array<int, 3>, 4> faceid_tetra = {{
    {2, 3, 4},
    {1, 4, 3},
    {1, 2, 4},
    {1, 3, 2},
}};

// Number of local faces of the mesh's element kind (blocks, tetrahedra or prisms by the mesh
// switches).
int nfaces();

// The local node positions of face f of the mesh's element kind; returns the node count (3 or 4).
int facepositions(int face, std::array<int, 4>& positions);

// Nodes, centre, true area, area projected on the horizontal plane and node weights (0.25 for a
// quadrilateral, 1/3 for a triangle, in all four places) of local face `face` of 3-D element
// `element`. The fourth node is left untouched for a triangle.
void getfaceinfo(int element, int face, int& count, std::array<int, 4>& nodes, double& x, double& y,
                 double& z, double& area, double& parea, std::array<float, 4>& weights);

// Area of a triangle in space: half the length of (P2 - P1) x (P3 - P1).
double trianglearea(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                    double z3);

}  // namespace tnw::faces
