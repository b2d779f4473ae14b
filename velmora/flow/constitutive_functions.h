// Unsaturated relations of the porous medium: saturation from pressure head, relative
// permeability from saturation or head, head back from saturation, and the averages of relative
// permeabilities between two nodes; the zone-table lookup and the pseudo-soil relation that every
// domain's relations share.
//
// The parameter-level functions take one zone's parameters as arguments; the zone-level ones
// (sw_from_pw, kr_from_pw, kr_from_sw, pw_from_sw) read them from the model state. All are pure:
// no state, no allocation, safe on the assembly threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "rt/array.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/model/vr_data/flowpm.h"
#include "velmora/model/vr_data/solution.h"

namespace tnw {

// The value at x of a zone's table: the first n points of column `zone` of xs (increasing) and ys,
// piecewise linear, held constant outside the table.
inline double zone_table(int n, const rt::Array2<double>& xs, const rt::Array2<double>& ys, int zone,
                         double x) {
    double y = 0.0;
    const auto m = static_cast<std::size_t>(n);
    utilsmod::interptabler8(n, std::span<const double>(xs.column(zone), m),
                            std::span<const double>(ys.column(zone), m), x, y);
    return y;
}

// The pseudo-soil relation at pressure head h of a zone with transition pressure tp (< 0): 1 at and
// above zero head, pseudo_soil_min_sat at and below tp, 1 - h / tp between (no lower bound there).
inline double pseudo_soil(double h, double tp) {
    if (h >= 0.0) return 1.0;
    if (h <= tp) return vr_data::pseudo_soil_min_sat;
    return 1.0 - h / tp;
}
// The same never below pseudo_soil_min_sat (the bounded form of the nodal terms).
inline double pseudo_soil_bounded(double h, double tp) {
    if (h >= 0.0) return 1.0;
    return std::max(pseudo_soil(h, tp), vr_data::pseudo_soil_min_sat);
}

// Saturation at head h. Kind 0 van Genuchten, kind 1 Brooks-Corey; at or above the entry head
// (0, or aentry) exactly 1, below it swr + Se x swrmin. Any other kind gives 0.
double saturation(double h, double aentry, double swr, double swrmin, double alpha, double beta, double gamma,
                  int functype);

// Relative permeability of saturation s: kind 0 Mualem-van Genuchten, kind 1 Se^(3 expn + 2),
// other kinds 0; never below krwmin. Powers are the guarded power.
double relative_perm(double s, double swr, double swrmin, double gamma, double expn, double pore_connect,
                     int functype, double krwmin);

// Saturation and relative permeability at head h.
void unsat_function(double h, double& sw, double& krw, double aentry, double swr, double swrmin, double alpha,
                    double beta, double gamma, double expn, double pore_connect, int functype, double krwmin);

// Relative permeability at saturation s (saturation as the unknown).
void unsat_function_pvar(double s, double& krw, double swr, double swrmin, double gamma, double expn,
                         double pore_connect, int functype, double krwmin);

// Zone-level relations by the zone's unsaturated type (1 pseudo-soil, 2 tables, 3 functions).
double sw_from_pw(int zone, double h);
double kr_from_pw(int zone, double h);
double kr_from_sw(int zone, double s);
// Pressure head whose saturation is s: the inverse of sw_from_pw, continued linearly to 0 above
// Se = 0.9999 (0 at and above full saturation) and along a secant below Se = 0.0001.
double pw_from_sw(int zone, double s);

// Harmonic mean a b / ((1 - w) a + w b) when vr_data::uwharmonic is on (the smaller value when
// either is below 1e-10), otherwise a.
// The same with the setting passed in (for loops that keep it in hand).
inline double weighted_harmonic_mean(double a, double b, double w, bool harmonic) {
    if (!harmonic) return a;
    const double m = std::min(a, b);
    if (m < 1.0e-10) return m;
    return a * b / ((1.0 - w) * a + w * b);
}
inline double weighted_harmonic_mean(double a, double b, double w) {
    return weighted_harmonic_mean(a, b, w, vr_data::uwharmonic);
}
// Logarithmic mean (a - b) / (ln a - ln b); the smaller value when either is below 1e-10 or the
// logarithms agree to 1e-10.
double central_weighting(double a, double b);
// x rounded half away from zero to n decimals (0 <= n <= 9, |x| 10^n < 2^31); n < 0 returns x.
double round(double x, int n);

}  // namespace tnw
