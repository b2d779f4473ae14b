// Numerical inversion of Laplace transforms along a deformed contour.
#include "support/laplaceinversion.h"

#include <cmath>
#include <numbers>

namespace tnw::testing {

double invert_laplace(const std::function<std::complex<double>(std::complex<double>)>& F, double t, int m) {
    using C = std::complex<double>;
    const double r = 2.0 * m / (5.0 * t);
    // The contour crosses the real axis at p = r (theta = 0), where the point has half weight.
    double sum = 0.5 * std::exp(r * t) * F(C(r, 0.0)).real();
    for (int k = 1; k < m; ++k) {
        const double th = k * std::numbers::pi / m, cot = std::cos(th) / std::sin(th);
        const C p(r * th * cot, r * th);
        // dp / dtheta over i r: 1 + i sigma, sigma = theta + (theta cot theta - 1) cot theta.
        const C dp(1.0, th + (th * cot - 1.0) * cot);
        sum += (std::exp(t * p) * F(p) * dp).real();
    }
    return r / m * sum;
}

}  // namespace tnw::testing
