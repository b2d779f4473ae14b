// Quartz dissolution and precipitation as they change the rock: the dissolution rate constant
// corrected for temperature and cations, and the quartz fraction, porosity, fracture aperture,
// reactive surface areas and element conductivity that follow a reaction step. Pure functions of
// the model state and their arguments; the callers own the loops and store the results.
#pragma once

#include <string_view>

namespace tnw {

// Rate constant of quartz dissolution at the node ("new" cnew, "old" cold), corrected for the
// temperature and for sodium, calcium and magnesium.
double k_plus_corrected(std::string_view selector, int node);
// Quartz volume fraction after a step with reaction rate r (positive dissolves).
double new_qz_fraction(double r, int node);
// Porosity from the quartz and other solid fractions, between the critical porosity and 1.
double new_porosity(int node);
// Fracture aperture after a step with fracture reaction rate r.
double new_aperture(double r, int node);
// Reactive surface area of the matrix after a step with reaction rate r.
double new_active_surface_area_pm(double r, int node);
// Reactive surface area of the fracture walls from the aperture change.
double new_active_surface_area_fm(int node);
// Conductivity of element e in one direction from its initial value and its porosity.
double new_hydraulic_conductivity(double k_init, int e);

}  // namespace tnw
