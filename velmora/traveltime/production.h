// Production zones of the travel-time analysis: the stored element distributions carried onto the
// uniform convolution grid, their integration over each zone (optionally convolved with the
// zone's source function) into the outflux file, and the observed densities from recorded CDFs.
#pragma once

#include <span>

namespace tnw {

// Outflux and average concentration of one production zone at every output time; discharge is
// the outlet discharge Q.
void production_integrate(int zone, double discharge);
// Integral over 0..n dt of f(tau) g(n dt - tau) for the piecewise-linear series f and g given
// from their time-0 entry (f[0] at time 0), exact on the grid.
double convolution(int n, std::span<const double> f, std::span<const double> g, double dt);

// The stored production series on the convolution grid; CDF series are differenced into densities.
void pdf_prod_interp();
// Piecewise quadratic through panels of three points starting at odd indices; x, y hold n points.
double quad_spline(int n, const double* x, const double* y, double t);
// Backward difference quotients: d[0] = 0, d[i] = (y[i] - y[i-1]) / (x[i] - x[i-1]), NaN as 0.
void derive(int n, const double* x, const double* y, double* d);
bool is_nan(double v);
// Mode 1 records the observation-point CDFs of the step; mode 2 writes their time derivatives.
void cdf_to_pdf(double time, int mode);

}  // namespace tnw
