// Thermal properties of water and rock against temperature (deg C): liquid conductivity and heat
// capacity, solid conductivity and the thermal expansion of water.
#include "velmora/chemistry/thermal_properties.h"

#include <cmath>

#include "velmora/chemistry/power.h"

namespace tnw {

double thermal_conductivity_liquid(double t) {
    const double theta = (t + 273.15) / 273.15;
    return 0.001 * (-922.47 + 2839.5 * theta - 1800.7 * power(theta, 2.0) + 525.77 * power(theta, 3.0) -
                    73.44 * power(theta, 4.0));
}

double heat_capacity_water(double t) {
    if (t <= 100.0) return 4187.6;
    const double tk = t + 273.15;
    return 4187.6 * (3.35578 - 0.0112665 * tk + 1.34687e-5 * tk * tk);
}

double thermal_conductivity_solid(double k0, double /*t_ref*/, double t) {
    // In millicalories per centimetre, second and kelvin; the factor 0.725 is single precision.
    const double k = 1000.0 * k0 / 418.68;
    const double e = std::exp(static_cast<double>(0.725f) * (t - 20.0) / (t + 130.0));
    return (k - (k - 3.3) * (e - 1.0)) * 0.001 * 418.68;
}

double thermal_expansion_water(double t) {
    if (t <= 200.0) return (0.0062353 * t + 0.1529412) / 1000.0;
    if (t > 200.0) return (9.345238e-05 * t * t - 0.03195238095 * t + 4.055) / 1000.0;
    return 0.0;
}

}  // namespace tnw
