// Small geometric functions on the porous-medium mesh: node distances, block lengths, prism base
// area and height, and horizontally projected face areas. They read the node coordinates and
// incidences of the model state and keep no state.
#pragma once

namespace tnw {

// Straight-line distance between nodes i and j; with the previous elevations z_old; horizontal.
double dlac(int i, int j);
double dlac_zold(int i, int j);
double dlac_xy(int i, int j);

// Lengths of block element e in its three local directions. On a regular grid (kgrid 1) the signed
// coordinate differences along the first, second and vertical edges; on a general grid (kgrid 0)
// the mean length of each group of four parallel edges. Any other kgrid leaves dx, dy, dz as they
// are. elemdim_zold measures with z_old.
void elemdim(int e, double& dx, double& dy, double& dz);
void elemdim_zold(int e, double& dx, double& dy, double& dz);

// Plan area of prism e's bottom triangle and the mean height of its top nodes over its bottom
// nodes, both unsigned.
void elemdimpr(int e, double& area, double& height);

// Unsigned area of a triangle in the plane.
double areatriangle2d(double x1, double y1, double x2, double y2, double x3, double y3);

// Horizontal projected area of the first face of porous-medium element e (local nodes 1-3, plus
// 1, 3, 4 on blocks), and of overland element e (the same on its incidences).
double pmtopfaceareaprojected(int e);
double olfelemareaprojected(int e);

}  // namespace tnw
