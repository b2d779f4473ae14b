// Fracture properties: the storage porosity of a zone, the conductivity from the depth tables and
// the relative permeability of each node pair of a fracture element.
#include "velmora/flow/fracture_properties.h"

#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Linear interpolation of the rows 1..n of a depth table given by its accessors; ends held. A
// depth that no panel holds (not a number, or rows out of order) stops the run with message.
template <class Depth, class Value>
double depth_table(int n, Depth depth, Value value, double d, const char* message) {
    if (d < depth(1)) return value(1);
    if (d >= depth(n)) return value(n);
    for (int i = 1; i <= n - 1; ++i) {
        if (depth(i) <= d && d < depth(i + 1))
            return value(i) + (d - depth(i)) * (value(i + 1) - value(i)) / (depth(i + 1) - depth(i));
    }
    fatalerror(message);
}

}  // namespace

double fracture_porosity(int z, double t) {
    if (vd::fpor_perm) {
        const double c = std::cbrt(162.0 * t * vd::visc / vd::rho / vd::grav * vd::ffreq * vd::ffreq);
        return c + (1.0 - c) * vd::matpor;
    }
    return vd::fzpor(z);
}

double frack_depth_from_table(double d) {
    return depth_table(
        vd::nfk_table, [](int i) { return vd::fk_depth(i); }, [](int i) { return vd::fk_value(i); }, d,
        "Depth value is outside fracture depth from permeability table.");
}

double frack_depth_from_table_perc(int c, double d) {
    return depth_table(
        vd::nfk_table, [c](int i) { return vd::fk_depth_perc(c, i); },
        [c](int i) { return vd::fk_value_perc(c, i); }, d,
        "Depth value is outside fracture depth from permeability percentile table.");
}

void weighting_krw_frac(const Vec8& h, const Vec8& z, int n, IMat8& U, Mat8& W, const Vec8& kr) {
    U.fill(0);
    W.fill(0.0);
    if (vd::upstream) {
        for (int i = 1; i <= n; ++i) {
            const double hi = h(i) + z(i);
            for (int j = 1; j <= n; ++j) {
                const bool up_j = h(j) + z(j) > hi;
                U(i, j) = up_j ? j : i;
                W(i, j) = up_j ? weighted_harmonic_mean(kr(j), kr(i), vd::upwfactor)
                               : weighted_harmonic_mean(kr(i), kr(j), vd::upwfactor);
            }
        }
    } else {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) W(i, j) = central_weighting(kr(i), kr(j));
    }
}

}  // namespace tnw
