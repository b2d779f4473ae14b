// Influence coefficients of one prism or tetrahedron from its node coordinates, formed per call
// (the results belong to the caller, so concurrent elements never share them).
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Local matrices of prism e (nodes in(1..6, e), bottom triangle 1-3): the unsigned base area and
// the directional matrices in their leading 6 x 6 blocks; axy, axz, ayz only when kxterms is on.
void coefpr(int e, double& area, Mat8& axx, Mat8& ayy, Mat8& azz, Mat8& axy, Mat8& axz, Mat8& ayz);
// The two halves of coefpr: the base's unsigned area and the gradients b (x) and c (y) of its
// triangle's shape functions from the coordinates, and the tables from the gradients.
void prism_base(int e, double& area, double b[3], double c[3]);
void coefpr_tables(const double b[3], const double c[3], Mat8& axx, Mat8& ayy, Mat8& azz, Mat8& axy,
                   Mat8& axz, Mat8& ayz);
// Mean height of prism e's top nodes over its bottom nodes, unsigned.
double prism_height(int e);

// Gradients of the linear shape functions of the tetrahedron with global nodes nodes[0..3], and
// the signed volumes with nodes 1, 2 and 3 as base vertex (vol[0] is the orientation's volume).
void coeftet(double bx[4], double by[4], double bz[4], double vol[3], const int nodes[4]);

// Edge coefficients of one tetrahedron, 4-byte reals as the element stores them; (i, j) by local
// node, 1-based. The first four tables hold entries with i < j only.
struct TetEdgeCoefficients {
    float ed[4][4] = {}, edx[4][4] = {}, edy[4][4] = {}, edz[4][4] = {};
    float edxx[4][4] = {}, edyy[4][4] = {}, edzz[4][4] = {};
};

// Fills t for the tetrahedron with global nodes nodes[0..3]; returns its signed volume.
double coeftet_osc(const int nodes[4], TetEdgeCoefficients& t);
// The diagonals of edxx, edyy, edzz from their off-diagonal entries (each row sums to zero).
void coeftet_osc_diagonals(TetEdgeCoefficients& t);

// c = a x b.
void cross_product_osc(double ax, double ay, double az, double bx, double by, double bz, double& cx,
                       double& cy, double& cz);

// In-plane coordinates of triangle nodes[0..2] (node 1 at the origin, node 2 on the first axis)
// and its area; with two_triangles the means over (nodes[0..2]) and (nodes[3..5]).
void preldim(double& x2, double& y2, double& x3, double& y3, double& area, bool two_triangles,
             const int* nodes);

}  // namespace tnw
