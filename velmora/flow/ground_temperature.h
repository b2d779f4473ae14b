// Ground temperature for pore-water freezing: the temperature at a depth and time of a half-space
// whose surface follows a temperature history, by a convolution integral refined until it
// converges; its kernel; and the surface temperature from the tabulated series or from one raster
// per time sampled at the surface columns.
#pragma once

namespace tnw {

// A surface temperature history: temperature at time t of surface column c, interpolated in time
// when interpolate is set.
using SurfaceTemperature = double (*)(double t, int c, bool interpolate);

// Temperature at depth z and time t below surface column c of a half-space that starts at t0 and
// whose surface follows f over the last memory_length time units; alpha is the thermal
// diffusivity. The midpoint sum of the integral starts with 50 intervals and doubles them until
// two passes agree within tol; past maxits doublings (at most 25, which keeps the interval count
// in range) it warns and returns the last estimate. Depths below the single-precision 1e-5 give
// the surface temperature, t = 0 gives t0.
double pm_temperature(double t, int c, double z, double alpha, double t0, double tol, int maxits,
                      double memory_length, bool interpolate, SurfaceTemperature f);

// Kernel exp(-z^2 / (4 alpha s)) / max(s, 1e-5)^(3/2).
double gausskernel(double z, double s, double alpha);

// Surface temperature at time t of column c from the series of vr_data (rasters sampled once, on
// first use). A time outside the series stops the run.
double atm_temperature(double t, int c, bool interpolate);

}  // namespace tnw
