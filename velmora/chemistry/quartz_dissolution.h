// Quartz dissolution at porous-medium and fracture nodes: the quartz solubility at the node
// temperature, the activity coefficient of dissolved silica in a salt solution and the initial
// reactive surface area of the fracture walls.
#pragma once

#include <string_view>

namespace tnw {

// Quartz solubility at the node's temperature ("new" cnew, "old" cold; otherwise 0 deg C).
// Fluid density at node for the molalities of the silica laws: the run's reference density, or with
// variable density the new ("new") or old ("old") nodal density; false for another selector under
// variable density (the molalities are then taken as 0).
bool selected_fluid_density(std::string_view selector, int node, double& rho);
double qz_solubility(std::string_view selector, int node);
// Activity coefficient of dissolved silica from the node's temperature and Ca, Mg and Cl; exactly 1
// with a temperature species and no ion species.
double activity_coeff_silica(std::string_view selector, int node);
// Initial reactive surface area of the fracture walls at a node: 2 omega / (rho nodal_ap).
double init_active_surface_area_fm(int node);

}  // namespace tnw
