// Advective terms of one fracture or overland element for one species: Galerkin terms from the
// element velocity, or control-volume fluxes between node pairs from the heads of the flow
// solution, upstream or central, with the optional flux-limiter correction.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Adds the advection of the species at concentration offset off (cnew(off + u), cold(off + u)) on
// the n nodes `node` (unknowns u) of element iel of zone `zone` (domain vr_data::processing_2d) to
// the element matrix a and right-hand side b: Galerkin with the factors ql, qt and the tables evlf,
// evtf, or (vr_data::cvolume) pair fluxes with the conductance factors ql, qt and the tables edll,
// edtt. co holds the old concentrations of the nodes; the limiter correction goes into v.
// Re-entrant; allocates nothing.
void assembly_advection_2d_trans(int off, int n, const IVec8& node, const IVec8& u, int iel, int zone,
                                 Mat8& a, Vec8& b, double ql, double qt, const Vec8& co, Vec8& v,
                                 const Mat8& edll, const Mat8& edtt, const Mat8& evlf, const Mat8& evtf);

// The advection matrix of the same element at full weight on the new level (no old level, right-
// hand side or limiter), added to a: the pair fluxes at the new concentrations are a times c.
void advection_2d_flux_matrix(int n, const IVec8& node, const IVec8& u, int iel, int zone, Mat8& a, double ql,
                              double qt, const Mat8& edll, const Mat8& edtt, const Mat8& evlf,
                              const Mat8& evtf);

// Limiter value of a pair: half the van Leer function of the ratio r of the upstream to the
// downstream gradient, r / (1 + r) for r > 0 and 0 otherwise.
inline double limiter_psi(double r) {
    return r > 0.0 ? r / (1.0 + r) : 0.0;
}

// Density ratio of the element's fluid to the reference fluid from its n unknowns u: the mean
// rhof over rho, or 1 + gamdens c / cmax from the mean relative concentration (first species)
// when irelconc is set; 1 without variable density.
double element_density_ratio(int n, const IVec8& u);

}  // namespace tnw
