// Geometry and mesh utilities: axis-aligned bounding boxes, the point-in-element test of prisms and
// blocks, triangle areas, point-to-segment distances, nodal areas of face meshes and nodal lengths
// of segment meshes, the map from nodes to the elements that hold them, and the depth to the water
// table in a layered porous-medium mesh.
//
// Coordinates and nodal arrays are indexed by node number from 1; in(k, e) is the k-th node of
// element e. A 2-D box is (xmin, xmax, ymin, ymax), a 3-D box (xmin, xmax, ymin, ymax, zmin, zmax).
//
// The layered mesh of the water-table routines has nn nodes in nlayers layers of c = nn / nlayers
// nodes, numbered layer by layer from the bottom, node i + c directly above node i. A node with
// pressure head ph = head - z >= 0 is saturated.
//
// Nothing here keeps state; the routines with work arrays allocate them per call.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "rt/array.h"

namespace tnw::utilsmod {

// ---- bounding boxes ----

// The box of the whole arrays; empty arrays give minima of the largest double and maxima of its
// negative on every axis.
void getboundingbox2d(std::span<const double> x, std::span<const double> y, std::span<double> box);
void getboundingbox3d(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                      std::span<double> box);
// Product of the extents, or 0 when any extent is not positive (an empty or inverted box).
double boundingboxvolume2d(std::span<const double> box);
double boundingboxvolume3d(std::span<const double> box);
// True when the boxes overlap with a positive extent on every axis (touching is no intersection).
bool boundingboxhasintersection2d(std::span<const double> a, std::span<const double> b);
bool boundingboxhasintersection3d(std::span<const double> a, std::span<const double> b);
// The larger minimum and smaller maximum on each axis (disjoint boxes give a minimum above the
// maximum somewhere).
void boundingboxintersection2d(std::span<const double> a, std::span<const double> b, std::span<double> box);
void boundingboxintersection3d(std::span<const double> a, std::span<const double> b, std::span<double> box);

// ---- elements, triangles and segments ----

// Whether (px, py, pz) lies in the prism (6 nodes) or block (8 nodes) whose node coordinates are
// x, y, z in local order: in plan view in the bottom triangle (1, 2, 3), for a block then in
// (1, 3, 4), and between the bottom and top faces interpolated over that triangle. Boundaries
// count as inside. Any other node count gives false.
bool pointinelement3d(int nnodes, std::span<const double> x, std::span<const double> y,
                      std::span<const double> z, double px, double py, double pz);
// Area of the 3-D triangle: half the length of the cross product of the edges from point 1.
double trianglearea(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                    double z3);
// Signed area of the plane triangle p, a, b: positive when the points run counter-clockwise.
double triangleareasigned(std::span<const double> p, std::span<const double> a, std::span<const double> b);
std::array<double, 3> cross(std::span<const double> a, std::span<const double> b);
// Squared distance from p to the segment a-b, all of the dimension of a.
double pointtosegmentdistsq(std::span<const double> a, std::span<const double> b, std::span<const double> p);

// ---- nodal measures and the node-to-element map ----

// area(n) = the sum over the elements of node n of the element's area shared equally by its
// nodes. Elements are quadrilaterals (triangles (1, 2, 3) and (1, 3, 4)) when in has more than 3
// rows and in(4, e) is not 0, triangles otherwise. Every entry of area is set.
void computenodalareas(int ne, int nrows, const rt::Array2<int>& in, const rt::Array<double>& x,
                       const rt::Array<double>& y, const rt::Array<double>& z, rt::Array<double>& area);
// length(n) = half the length of every segment in(1..2, e) ending at node n, summed. Every entry
// of length is set.
void computenodallengths(int ne, const rt::Array2<int>& in, const rt::Array<double>& x,
                         const rt::Array<double>& y, const rt::Array<double>& z, rt::Array<double>& length);
// Compressed rows of the elements of each node: the elements of node n are
// list(start(n))..list(start(n + 1) - 1), ascending; start(nn + 1) = total + 1. A node named twice
// by one element gets that element twice.
void nodetoelementmap(int nn, int ne, int npe, const rt::Array2<int>& in, rt::Array<int>& start,
                      rt::Array<int>& list);

// ---- depth to the water table ----

// Depth of the water table below the node, searching from the node itself (up from a saturated
// node, down from an unsaturated one), so that the table nearest the node is found. With
// interpolate the table lies where ph reaches zero between the two nodes that bracket it,
// otherwise at the head of the saturated one. Negative when the table is above the node.
void depth2gwtnode(int node, int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                   const rt::Array<double>& ph, double& depth, double& wtelev);
// Depth of the lowest water table of the node's column below the column's top node.
void depth2gwtnodebottomup(int node, int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                           const rt::Array<double>& ph, double& depth, double& wtelev);
// depth2gwtnode for every node, from heads.
void depth2gwtdomain(int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                     const rt::Array<double>& head, rt::Array<double>& depth);
// depth2gwtnodebottomup per column, from heads, copied to every node of the column.
void depth2gwt2ddomain(int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                       const rt::Array<double>& head, rt::Array<double>& depth);

}  // namespace tnw::utilsmod
