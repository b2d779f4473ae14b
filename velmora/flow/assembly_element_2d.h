// Flow equations of one fracture element (vr_data::processing_2d 2) or overland element (4) for
// one nonlinear iteration, and the Newton Jacobian of such an element.
//
// Both are re-entrant and allocate nothing: the assembly threads call them for different elements
// at once; the only shared state they change are the leakage-area and reservoir-inflow
// accumulators, by atomic additions.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Element e with porous-medium nodes `nodes` and own unknowns `unknowns` (n of each, 3 or 4):
// A the element matrix (the Newton Jacobian in unsaturated assembly passes, the conductance matrix
// otherwise), b its right-hand side (minus the residual, or the storage right-hand side), rate and
// vol the nodal storage change and water volume (balance passes), vdt the time-volume factor of
// one node, ds the storage diagonal; jx, cx, qx the surface-subsurface exchange derivatives,
// conductances and fluxes, jf, cf, qf the fracture-matrix ones, and dual, jd, cd, qd the dual
// unknowns and the overland-dual exchange. All outputs but dual are cleared on entry. A zero-area
// element stops the run.
void assembly_element_2d(int e, const IVec8& nodes, const IVec8& unknowns, int n, Mat8& A, Vec8& b,
                         Vec8& rate, Vec8& vol, double& vdt, Vec8& ds, Mat8x2& jx, Vec8& cx, Vec8& qx,
                         Mat8x2& jf, Vec8& cf, Vec8& qf, IVec8& dual, Mat8x2& jd, Vec8& cd, Vec8& qd);

// Replaces the conductance matrix A and storage right-hand side b of element e (zone z) with the
// Jacobian of its residual F(i) = sum_j A(i, j) (H(j) + Z(j)) + Ds(i) H(i) - b(i) and with -F, by
// one-sided differences towards HP, re-evaluating each perturbed node's pair terms with the
// upstream choice U held. H and C are changed during a node's perturbation and restored.
// slope_ratio(j), when given, is the element's conductance factor with node j raised over the
// factor at H (the friction slope of an overland element); every pair scales by it in column j.
void compute_jacobian_2d(int e, int z, int n, double tx, double ty, double vdt, double st, const Vec8& VO,
                         Vec8& C, Vec8& H, const Vec8& HO, Mat8& A, Vec8& b, const Vec8& Ds, const Vec8& HP,
                         const Vec8& VP, const Vec8& CP, const Mat8& DLL, const Mat8& DTT, double S,
                         const IMat8& U, const Vec8& Z, const Vec8* slope_ratio = nullptr);

}  // namespace tnw
