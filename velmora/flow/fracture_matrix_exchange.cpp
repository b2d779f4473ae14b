// Exchange of the fracture nodes of one element with the porous-medium nodes at the same places:
// upstream-weighted flux over a given conductance and its derivatives. Called from the 2-D element
// routine on the assembly threads; reads the model state only.
#include "velmora/flow/fracture_matrix_exchange.h"

#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/exchange_debug.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void compute_fracgw_exchange(int e, const IVec8& f, int n, const Vec8& hf, const IVec8& p, const Vec8& C,
                             Vec8& Q, Mat8x2& J) {
    Q.fill(0.0);
    J.fill(0.0);
    if (vd::saturated) return;
    const int zone = vd::iprop(vd::ifrac_3d_elem_map(e, 1));
    bool pm_up[8] = {};
    double kr[8] = {};
    for (int j = 1; j <= n; ++j) {
        const double hp = vd::hnew(p(j));
        pm_up[j - 1] = hp > hf(j);
        kr[j - 1] = pm_up[j - 1] ? kr_from_pw(zone, hp) : 1.0;
        Q(j) = kr[j - 1] * C(j) * (hp - hf(j));
        if (exchange_debug::frac_on())
            for (int w = exchange_debug::watched(p(j)); w > 0; --w)
                exchange_debug::write_frac_flux(e, p(j), f(j), C(j), Q(j), hf(j), hp, pm_up[j - 1]);
    }
    if (vd::do_mass_balance) return;
    const double eps = vd::epsilon;
    for (int j = 1; j <= n; ++j) {
        const double hp = vd::hnew(p(j));
        double keps = kr[j - 1];
        if (pm_up[j - 1]) {
            keps = kr_from_pw(zone, hp + eps);
            J(j, 1) = kr[j - 1] * C(j);
            J(j, 2) = -(C(j) * keps * (hp - hf(j) + eps) - Q(j)) * vd::epsinv;
        } else {
            J(j, 1) = -(C(j) * (hp - eps - hf(j)) - Q(j)) * vd::epsinv;
            J(j, 2) = -C(j);
        }
        if (exchange_debug::frac_on())
            for (int w = exchange_debug::watched(p(j)); w > 0; --w)
                exchange_debug::write_frac_jacobian(e, pm_up[j - 1] ? kr[j - 1] : 1.0,
                                                    pm_up[j - 1] ? keps : kr[j - 1], J(j, 1), J(j, 2));
    }
}

double fracture_inflow(int f, int p, double C, double Q) {
    return vd::saturated ? (vd::hnew(p) - vd::hnew(f)) * C : Q;
}

}  // namespace tnw
