// Advection terms of one species in one 3-D transport element: Galerkin finite-element advection
// with the optional upstream correction of blocks, or control-volume fluxes from the heads with
// central or upstream weighting and the flux-limiter correction.
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/transport/element_trans_integrals.h"

namespace tnw {

// Adds the advective terms into the element matrix a and right-hand side b and the limiter
// correction into g. soff = (species - 1) * nunk; node, u: the element's porous-medium nodes and
// unknowns; f: the factors of the element integral as the assembly scaled them (fx, fy, fz and
// fkxy, fkzx, fkyz); cold: the old concentrations at the nodes; vx2.. and vx..: the element
// velocity; m: the reference matrices; osc: the element's OSC coefficients (OSC mode only).
// When pair is given it receives the same matrix terms without the time weight (the balance
// sums need them also when the new level has weight 0).
void assembly_advection_trans(int soff, int n, const IVec8& node, const IVec8& u, int zone, Mat8& a, Vec8& b,
                              const TransElementFactors& f, const Vec8& cold, Vec8& g, double vx2, double vy2,
                              double vz2, double vx, double vy, double vz, const TransRefMatrices& m,
                              const TetEdgeCoefficients& osc, Mat8* pair = nullptr);
// The same with the reference matrices as a view; osc is read in OSC mode only. kr, when given,
// holds the relative permeabilities of the element's local nodes at the current heads (control
// volumes in an unsaturated model); otherwise they are formed from the heads. kept, when
// positive, is the pass element whose kept head shift the control-volume pairs may take
// (control_volume_head_shift.h).
void assembly_advection_trans(int soff, int n, const IVec8& node, const IVec8& u, int zone, Mat8& a, Vec8& b,
                              const TransElementFactors& f, const Vec8& cold, Vec8& g, double vx2, double vy2,
                              double vz2, double vx, double vy, double vz, const TransRefView& m,
                              const TetEdgeCoefficients* osc, Mat8* pair, const Vec8* kr = nullptr,
                              int kept = 0);

// True when control-volume advection takes the two-point (lumped) pair couplings of a brick or
// prism for its fluxes (outside the finite-difference mode): with the flux limiter, whose ratio of
// gradients runs along lines of nodes, and when a pair of the element's own couplings is positive,
// as on a brick longer along an edge than across, where that pair's flux would run against the
// head gradient. Otherwise the element's own couplings carry the flow element's nodal flows
// exactly, in any head field.
bool control_volume_two_point(int n, const TransElementFactors& f, const TransRefView& m);
// The conductance of the pair of local nodes i != j of an n-node element with which control-volume
// advection forms the pair's flux (negative where water flows from the higher head): with
// two_point, the brick's edge couplings or the prism's lumped ones; otherwise the element's own.
double control_volume_pair_conductance(int n, int i, int j, const TransElementFactors& f,
                                       const TransRefView& m, const TetEdgeCoefficients* osc, bool two_point);

}  // namespace tnw
