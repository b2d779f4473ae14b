// Darcy flux of every 3-D element after a flow solution: one specific-discharge vector per block
// or prism from its nodal heads, anisotropic conductivity, upwind relative permeabilities and
// fluid factors, or per tetrahedron of the split with element means.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Element fluxes of the pass vr_data::processing_3d: 1 writes vx, vy, vz; 3 writes vxd, vyd, vzd.
void compute_flux();
// The same on the tetrahedra of the split or of a tetrahedral mesh: vxtet .. (and their element
// means) in the porous-medium pass, vxtetd .. in the dual pass.
void comfltet();

// k times the sum over the four node pairs of (H(from) - H(to)) / (4 d). Local numbers are 1-based.
double blockvelocitycomponent(double k, const int (&from)[4], const int (&to)[4], double d, const Vec8& h);
// As blockvelocitycomponent, each pair weighted by the relative permeability of its upwind node.
double blockupwindvelocitycomponent(const Vec8& kr, const IMat8& up, double k, const int (&from)[4],
                                    const int (&to)[4], double d, const Vec8& h);
// Horizontal component of a prism from the derivatives g1..g3 of its base shape functions, each
// edge weighted by its upwind relative permeability.
double prismvelocitycomponentxy(const Vec8& kr, const IMat8& up, double k, double g1, double g2, double g3,
                                const Vec8& h);
// Vertical component of a prism of mean thickness t, each vertical edge upwind-weighted.
double prismvelocitycomponentz(const Vec8& kr, const IMat8& up, double k, double t, const Vec8& h);

}  // namespace tnw
