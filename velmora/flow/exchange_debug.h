// Debug records of the surface-subsurface and fracture-matrix exchanges for the watched nodes,
// written list-directed to the debug listing.
#pragma once

namespace tnw::exchange_debug {

// The overland and the fracture exchange records are switched on.
bool olf_on();
bool frac_on();
// How often porous-medium node p stands on the watch list.
int watched(int p);

void write_olf_flux(int e, int pm_node, int olf_node, double kr, double c, double q, double h_olf,
                    double h_pm, bool pm_upstream);
void write_olf_jacobian(int e, double kr_eps_olf, double kr_eps_pm, double j1, double j2);
void write_frac_flux(int e, int pm_node, int frac_node, double c, double q, double h_frac, double h_pm,
                     bool pm_upstream);
void write_frac_jacobian(int e, double kr_eps_frac, double kr_eps_pm, double j1, double j2);

}  // namespace tnw::exchange_debug
