// Scaling of a species' sorption by the concentration of its controlling species: the factor of
// one element from the species' piecewise-linear table, and the check of those tables at set-up.
#pragma once

namespace tnw {

// Scale factors of species isp's sorption in an element of n unknowns u[0..n-1], from the mean of
// the controlling species' new (s_new) and old (s_old) concentrations over the element's unknowns;
// 1 for both when the species has no table. Clamped at the ends of the table. Re-entrant.
void kd_scaling_by_c(int isp, int n, const int* u, double& s_new, double& s_old);

// Piecewise-linear scale factor of species isp's table at concentration c (clamped at both ends).
double kd_scale_at(int isp, double c);

// Stops the run with an input error naming the species and table point when a Kd-scaling table
// has a controlling species outside 0..nsptot or concentrations that do not increase.
void check_kd_scaling_tables();

}  // namespace tnw
