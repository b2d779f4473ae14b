// Numerical inversion of Laplace transforms for the reference solutions of the verification
// cases whose closed form is known only in the Laplace domain.
#pragma once

#include <complex>
#include <functional>

namespace tnw::testing {

// f(t) from its transform F(p), for transforms analytic off the negative real axis (branch cuts
// of sqrt(p) and the like there) and decaying as |p| grows in the left half-plane. The inversion
// integral is taken along a contour deformed into the left half-plane,
//     p(theta) = r theta (cot theta + i),  -pi < theta < pi,  r = 2 m / (5 t),
// and summed by the trapezoidal rule over m points of the half contour (the other half is the
// conjugate). With m = 32 the result holds about 11 digits where f is smooth, the rounding of
// exp(r t) = exp(0.4 m) included; steep fronts want m of 24 or more.
double invert_laplace(const std::function<std::complex<double>(std::complex<double>)>& F, double t,
                      int m = 32);

}  // namespace tnw::testing
