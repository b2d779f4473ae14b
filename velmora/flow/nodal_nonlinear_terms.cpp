#include "velmora/flow/nodal_nonlinear_terms.h"

#include <algorithm>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

double lookup(int n, const rt::Array2<double>& xs, const rt::Array2<double>& ys, int zone, double x) {
    double y = 0.0;
    const std::size_t m = static_cast<std::size_t>(n);
    utilsmod::interptabler8(n, std::span<const double>(xs.column(zone), m), std::span<const double>(ys.column(zone), m),
                            x, y);
    return y;
}

// Pseudo-soil saturation bounded below by pseudo_soil_min_sat.
double pseudo_bounded(double p, double tp) {
    if (p >= 0.0) return 1.0;
    if (p <= tp) return vd::pseudo_soil_min_sat;
    return std::max(1.0 - p / tp, vd::pseudo_soil_min_sat);
}

// Removes the ice from the saturations of node k (global node g).
void ice_step(int k, int g, Vec8& so, Vec8& s, Vec8& ice, Vec8& iceo) {
    if (vd::dual_continuum && vd::processing_3d == 3 && vd::dual_freezing_by_pm_temperature) {
        const int d = vd::link_pm2d(g) - vd::nn;
        const double old = vd::nodal_ice_sat_dual_old(d);
        const double fresh =
            std::min({s(k), 0.95, std::max(0.0, old - vd::ctrans_freeze * vd::delta * vd::temperature_pm(g))});
        iceo(k) = old;
        ice(k) = fresh;
    } else {
        ice(k) = vd::nodal_ice_sat(g) * s(k);
        iceo(k) = vd::nodal_ice_sat_old(g) * so(k);
    }
    s(k) -= ice(k);
    so(k) -= iceo(k);
}

}  // namespace

void compute_nlterms(const Vec8& h, Vec8& so, Vec8& s, Vec8& kr, int zone, int n, const IVec8& nodes,
                     const Vec8& hold, const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo) {
    const bool freeze = vd::freezing_thawing;
    const bool perturbed = !vd::do_mass_balance;
    switch (vd::mprops_unsat_type(zone)) {
        case 1: {
            const double tp = vd::trans_press(zone);
            for (int k = 1; k <= n; ++k) {
                so(k) = pseudo_bounded(hold(k), tp);
                s(k) = pseudo_bounded(h(k), tp);
                if (freeze) ice_step(k, nodes(k), so, s, ice, iceo);
                kr(k) = s(k);
                if (perturbed) {
                    sp(k) = pseudo_bounded(hp(k), tp);
                    if (freeze) sp(k) -= ice(k);
                    krp(k) = sp(k);
                }
            }
            break;
        }
        case 2: {
            const int np = vd::npstab_size(zone), nk = vd::nsktab_size(zone);
            for (int k = 1; k <= n; ++k) {
                so(k) = lookup(np, vd::pstab_pw, vd::pstab_sw, zone, hold(k));
                s(k) = lookup(np, vd::pstab_pw, vd::pstab_sw, zone, h(k));
                if (freeze) ice_step(k, nodes(k), so, s, ice, iceo);
                kr(k) = lookup(nk, vd::sktab_sw, vd::sktab_krw, zone, s(k));
                if (perturbed) {
                    sp(k) = lookup(np, vd::pstab_pw, vd::pstab_sw, zone, hp(k));
                    if (freeze) sp(k) -= ice(k);
                    krp(k) = lookup(nk, vd::sktab_sw, vd::sktab_krw, zone, sp(k));
                }
            }
            break;
        }
        case 3: {
            const double ae = vd::aentry(zone), swr = vd::swr(zone), swrmin = vd::swrmin(zone), al = vd::alpha(zone),
                         be = vd::beta(zone), ga = vd::gamma(zone), ex = vd::expn(zone), pc = vd::pore_connect(zone),
                         krmin = vd::krwmin(zone);
            const int ft = vd::unsat_functype(zone);
            for (int k = 1; k <= n; ++k) {
                so(k) = saturation(hold(k), ae, swr, swrmin, al, be, ga, ft);
                unsat_function(h(k), s(k), kr(k), ae, swr, swrmin, al, be, ga, ex, pc, ft, krmin);
                if (freeze) {
                    ice_step(k, nodes(k), so, s, ice, iceo);
                    kr(k) = relative_perm(s(k), swr, swrmin, ga, ex, pc, ft, krmin);
                }
                if (perturbed) {
                    unsat_function(hp(k), sp(k), krp(k), ae, swr, swrmin, al, be, ga, ex, pc, ft, krmin);
                    if (freeze) {
                        sp(k) -= ice(k);
                        krp(k) = relative_perm(sp(k), swr, swrmin, ga, ex, pc, ft, krmin);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace tnw
