// Matrix and right-hand-side terms of the second- and third-type transport zones, the fracture
// edges, the boundary links and the flow boundary conditions for one species.
#pragma once

#include <array>

namespace tnw {

// Each routine below serves both passes of the species assembly. In the full pass implicit terms go
// into the matrix and explicit terms into gb and gb2 (gb2 keeps them for the flux-limiter residual).
// With vr_data::assemble_advection_only (a limiter round) the matrix is left alone: an implicit term
// a at node n adds -a cnew(n) to gb and explicit terms are not added again; the balance sums, reset
// by every pass, are booked in both.

// Third-type (Cauchy) zones on porous-medium, dual-continuum and overland faces, flushing zones
// included. Reads vr_data::sign_velo as the species' assembly set it.
void set_transport_bc3(int isp);
// Third-type inflow through edges of fracture elements.
void set_transport_bc3frac(int isp);
// Specified mass (or energy) fluxes of the second-type zones (full pass only).
void set_transport_bc2(int isp);
// Advective terms of every flow boundary condition with an active panel.
void flowbc_contribution_to_transport(int isp);
// Transfer of the outlet's mass to the receiving node of every boundary link.
void set_bdlink_transport(int isp);

// The unit normal of local face f of 3-D element e, pointing out of the element.
void outunitnormaltoface(int e, int f, std::array<double, 3>& n);
// The speed into fracture element fe through its edge d (not limited to inflow).
double fracture_edge_inward_speed(int fe, int d);

}  // namespace tnw
