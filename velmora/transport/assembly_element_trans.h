// Transport equations of one 3-D element (block, prism or tetrahedron) for one species, in the
// porous-medium pass (vr_data::processing_3d 1) or the dual-continuum pass (3): storage with
// sorption, decay and ingrowth, dispersion, advection, sources, heat and quartz, the exchange
// with the dual continuum, the local unknowns and the element's mass-balance items. Runs on the
// assembly threads: all working storage is per call and shared sums are added atomically.
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/transport/species_matrix_reuse.h"

namespace tnw {

// isp: species; iel: the element (the tetrahedron of the split with tetra); n: 8, 6 or 4 nodes;
// u: the unknowns of the pass; a, b: the element system a c_new = b (leading n x n); sc: nodal
// storage coefficient; pe, cr: Peclet and Courant numbers in x, y, z (3 values each, pass 1 of
// blocks and prisms only); g: flux-limiter correction; e: the element whose properties apply;
// node: porous-medium nodes; udual: partner unknowns; x, xa, xd: dual-continuum exchange
// coefficients (totals, advective, dispersive); fv: volume fraction of the pass; rec: the
// element's 35 mass-balance items.
void assembly_element_trans(int isp, int iel, int n, const IVec8& u, Mat8& a, Vec8& b, double& sc, double* pe,
                            double* cr, Vec8& g, int e, const IVec8& node, const IVec8& udual, Mat8x2& x,
                            Mat8x2& xa, Vec8& xd, double fv, vr_data::transportelemparams& rec);

// The right-hand side b of brick iel (element e) of species isp in the porous-medium pass, from the
// coefficients its full pass recorded and the current concentrations: the same terms, in the same
// order, as the full pass adds them, for the models species_matrix_reuse admits.
void assembly_element_trans_rhs(int isp, int iel, const IVec8& u, int e, const IVec8& node,
                                const species_matrix_reuse::ElementCoefficients& k, Vec8& b);

}  // namespace tnw
