// Unsaturated relations of the porous medium: saturation from pressure head, relative
// permeability from saturation or head, head back from saturation, and the averages of relative
// permeabilities between two nodes.
#include "velmora/flow/constitutive_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/chemistry/power.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Suction magnitude of the van Genuchten curve at effective saturation se.
double vg_magnitude(double se, double alpha, double beta, double gamma) {
    // Solves Se = (1 + (alpha |h|)^beta)^(-gamma) for |h|. With alpha 1, beta 2, gamma 0.5 and se
    // 0.5 it gives sqrt(4 - 1) = 1.73. se must lie above 0 and not exceed 1; pw_from_sw calls it
    // only between 1e-4 and 0.9999.
    return (1.0 / alpha) * std::pow(std::pow(se, -1.0 / gamma) - 1.0, 1.0 / beta);
}

}  // namespace

double saturation(double h, double aentry, double swr, double swrmin, double alpha, double beta, double gamma,
                  int functype) {
    double se = 0.0;
    if (functype == 0) {
        if (h >= 0.0) return 1.0;
        // The absolute value is needed because h is negative here, and a negative base with a
        // fractional exponent has no real power.
        se = std::pow(1.0 + std::pow(std::fabs(alpha * h), beta), -gamma);
    } else if (functype == 1) {
        if (h >= aentry) return 1.0;
        // With a negative aentry the ratio exceeds 1 below the entry head, so se falls from 1:
        // aentry -1, h -4 and beta 0.5 give 4^(-0.5) = 0.5.
        se = std::pow(std::fabs(h / aentry), -beta);
    } else {
        return 0.0;
    }
    // swrmin is the span that se scales, not a lower limit: swr 0.2, swrmin 0.8 and se 0.5 give
    // 0.6. The curve meets the value 1 at the entry head only when swr + swrmin is 1.
    return swr + se * swrmin;
}

double relative_perm(double s, double swr, double swrmin, double gamma, double expn, double pore_connect,
                     int functype, double krwmin) {
    // Undoes the scaling at the end of saturation, so both must be given the same swr and swrmin;
    // swrmin must not be zero.
    const double se = (s - swr) / swrmin;
    double kr = 0.0;
    if (functype == 0) {
        // For se 0.5 and gamma 0.5 inner is 1 - sqrt(0.75) = 0.134; with pore_connect 0.5 kr
        // becomes 0.707 x 0.018 = 0.0127.
        const double inner = 1.0 - power(1.0 - power(se, 1.0 / gamma), gamma);
        kr = power(se, pore_connect) * power(inner, 2.0);
    } else if (functype == 1) {
        kr = power(se, 3.0 * expn + 2.0);
    }
    // The floor also applies to an unknown functype, which therefore yields krwmin when that is
    // positive.
    return std::max(kr, krwmin);
}

void unsat_function(double h, double& sw, double& krw, double aentry, double swr, double swrmin, double alpha,
                    double beta, double gamma, double expn, double pore_connect, int functype,
                    double krwmin) {
    sw = saturation(h, aentry, swr, swrmin, alpha, beta, gamma, functype);
    // Works from the sw just computed, so the saturation must come first.
    krw = relative_perm(sw, swr, swrmin, gamma, expn, pore_connect, functype, krwmin);
}

void unsat_function_pvar(double s, double& krw, double swr, double swrmin, double gamma, double expn,
                         double pore_connect, int functype, double krwmin) {
    krw = relative_perm(s, swr, swrmin, gamma, expn, pore_connect, functype, krwmin);
}

double sw_from_pw(int zone, double h) {
    switch (vd::mprops_unsat_type(zone)) {
        case unsat::pseudo_soil:
            return pseudo_soil(h, vd::trans_press(zone));
        case unsat::tables:
            return zone_table(vd::npstab_size(zone), vd::pstab_pw, vd::pstab_sw, zone, h);
        case unsat::functions:
            return saturation(h, vd::aentry(zone), vd::swr(zone), vd::swrmin(zone), vd::alpha(zone),
                              vd::beta(zone), vd::gamma(zone), vd::unsat_functype(zone));
        default:
            return 0.0;
    }
}

double kr_from_pw(int zone, double h) {
    switch (vd::mprops_unsat_type(zone)) {
        case unsat::pseudo_soil:
            // Permeability equals saturation for this type, which is why kr_from_sw hands s
            // straight back.
            return pseudo_soil(h, vd::trans_press(zone));
        case unsat::tables: {
            // Two lookups in a row: head to saturation, then saturation to permeability. Each
            // table has its own number of points.
            const double s = zone_table(vd::npstab_size(zone), vd::pstab_pw, vd::pstab_sw, zone, h);
            return zone_table(vd::nsktab_size(zone), vd::sktab_sw, vd::sktab_krw, zone, s);
        }
        case unsat::functions: {
            double s = 0.0, kr = 0.0;
            unsat_function(h, s, kr, vd::aentry(zone), vd::swr(zone), vd::swrmin(zone), vd::alpha(zone),
                           vd::beta(zone), vd::gamma(zone), vd::expn(zone), vd::pore_connect(zone),
                           vd::unsat_functype(zone), vd::krwmin(zone));
            return kr;
        }
        default:
            return 0.0;
    }
}

double kr_from_sw(int zone, double s) {
    switch (vd::mprops_unsat_type(zone)) {
        case unsat::pseudo_soil:
            return s;
        case unsat::tables:
            return zone_table(vd::nsktab_size(zone), vd::sktab_sw, vd::sktab_krw, zone, s);
        case unsat::functions:
            // Above full saturation 1 - Se^(1/gamma) would turn negative, so the curve is not
            // evaluated there.
            if (s > 1.0) return 1.0;
            return relative_perm(s, vd::swr(zone), vd::swrmin(zone), vd::gamma(zone), vd::expn(zone),
                                 vd::pore_connect(zone), vd::unsat_functype(zone), vd::krwmin(zone));
        default:
            return 0.0;
    }
}

double pw_from_sw(int zone, double s) {
    switch (vd::mprops_unsat_type(zone)) {
        case unsat::pseudo_soil:
            // Inverts 1 - h / tp without clamping: trans_press -10 and s 0.75 give -2.5.
            return (1.0 - s) * vd::trans_press(zone);
        case unsat::tables:
            // Same table as in sw_from_pw with the columns swapped, so the saturations must
            // increase along it for the lookup to work.
            return zone_table(vd::npstab_size(zone), vd::pstab_sw, vd::pstab_pw, zone, s);
        case unsat::functions:
            break;
        default:
            return 0.0;
    }
    // The span here is 1 - swr, so this inverts saturation exactly only where the zone's swrmin
    // equals 1 - swr.
    const double se = (s - vd::swr(zone)) / (1.0 - vd::swr(zone));
    constexpr double lo = 1.0e-4, lo2 = 1.01e-4, hi = 0.9999;
    if (vd::unsat_functype(zone) == 1) {
        // Brooks-Corey: the head is aentry Se^(-1/beta), the entry head at full saturation, and a
        // secant continuation below Se = 1e-4 as for van Genuchten.
        const double ae = vd::aentry(zone), b = vd::beta(zone);
        auto g = [ae, b](double x) { return ae * std::pow(x, -1.0 / b); };
        if (se >= 1.0) return ae;
        // The divisor 1.0e-6 is lo2 - lo, so all three constants must change together. The
        // straight line keeps the head finite for se at or below 0, where the power would not be.
        if (se < lo) return g(lo) + (g(lo2) - g(lo)) / 1.0e-6 * (se - lo);
        return g(se);
    }
    const double a = vd::alpha(zone), b = vd::beta(zone), m = vd::gamma(zone);
    double mag = 0.0;
    if (se >= 1.0) {
        mag = 0.0;
    } else if (se > hi) {
        // Linear from h(0.9999) down to zero suction at full saturation.
        mag = vg_magnitude(hi, a, b, m) * (1.0 - se) / (1.0 - hi);
    } else if (se < lo) {
        const double h1 = vg_magnitude(lo, a, b, m);
        // Continues the line through the magnitudes at lo and lo2; suction keeps growing as se
        // drops, and the two pieces meet at se = lo.
        mag = h1 + (vg_magnitude(lo2, a, b, m) - h1) / 1.0e-6 * (se - lo);
    } else {
        mag = vg_magnitude(se, a, b, m);
    }
    // Suction is held as a positive magnitude up to here; the head is its negative.
    return -mag;
}

double central_weighting(double a, double b) {
    const double m = std::min(a, b);
    // Zero or negative input leaves here, before any logarithm is taken.
    if (m < 1.0e-10) return m;
    const double la = std::log(std::max(a, 1.0e-20)), lb = std::log(std::max(b, 1.0e-20));
    // Equal inputs would otherwise give 0 / 0. For unequal ones such as 1 and 0.1 the mean is 0.9
    // / 2.303 = 0.39.
    if (std::fabs(la - lb) < 1.0e-10) return m;
    return (a - b) / (la - lb);
}

double round(double x, int n) {
    if (n < 0) return x;
    std::int32_t f = 1;
    // Builds 10^n in integers, eight decimals at a time: n = 9 takes one factor 100000000 and one
    // factor 10. A larger n would overflow the 32-bit factor.
    for (int k = 0; k < n / 8; ++k) f *= 100000000;
    for (int k = 0; k < n % 8; ++k) f *= 10;
    const double y = x * f;
    // The cast cuts towards zero, so the half is added with the sign of y: -1.26 to one decimal
    // gives -12.6, then -13.1, then -13 and -1.3.
    const std::int32_t r = static_cast<std::int32_t>(y >= 0.0 ? y + 0.5 : y - 0.5);
    return static_cast<double>(r) / f;
}

}  // namespace tnw
