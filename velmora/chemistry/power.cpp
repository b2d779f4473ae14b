// The guarded real power of the property laws and of the relative permeability.
#include "velmora/chemistry/power.h"

#include <cmath>

namespace tnw {

double power(double x, double y) {
    if (std::fabs(x) < 1.0e-15) x = 0.0;
    if (std::fabs(y) < 1.0e-15) y = 0.0;
    double p = y == 0.0 ? 1.0 : 0.0;
    if (x == 0.0) return p;
    const double l = std::log(std::fabs(x));
    p = y >= 0.0 ? std::exp(l * y) : 1.0 / std::exp(l * (-y));
    if (x < 0.0 && std::fmod(y, 2.0) != 0.0) p = -p;
    return p;
}

}  // namespace tnw
