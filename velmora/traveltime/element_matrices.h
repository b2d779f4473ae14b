// Element integrals of the travel-time analysis: the small dense inverse, Jacobian determinants
// and global shape-function gradients at a point, nodal influence volumes and consistent mass
// matrices by Gauss quadrature, and packed symmetric indexing.
#pragma once

namespace tnw {

// Inverse ainv and determinant of the n x n column-major matrix a (n = 1..3). A zero determinant
// or an order outside 1..3 stops the run.
void mat_inv3(int n, const double* a, double* ainv, double& det);
// At one point: dadl (nnodes x ndm) local derivatives, xyz (nsd x nnodes) node coordinates; gram
// (nnodes x nsd) gets the global gradients, det the signed determinant (ndm = nsd) or the square
// root of the metric determinant (ndm < nsd).
void gradient_matrix(int nsd, int ndm, int nnodes, const double* dadl, const double* xyz, double* gram,
                     double& det);
// The determinant of gradient_matrix without the gradients.
void element_determinant(int nsd, int ndm, int n, const double* dadl, const double* xyz, double& det);

// The share of the element's measure that belongs to each node, from vr_data::xyz and the work arrays
// sized by alloc_shape_gauss_weights(ndm, n); volumes gets n values.
void node_influence_volume(int nsd, int ndm, int n, double* volumes);
// Consistent mass matrix of the element in vr_data::xyz, times factor, into vr_data::stiffm.
void mass_matrix_gauss(int nsd, int ndm, int n, double factor);
// Position of entry (i, j) of a symmetric matrix stored as packed lower-triangle rows.
inline int locof(int i, int j) {
    return i > j ? (i * i - i) / 2 + j : (j * j - j) / 2 + i;
}

}  // namespace tnw
