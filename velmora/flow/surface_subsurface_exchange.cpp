// Exchange of the overland nodes of one element with the porous-medium nodes below them and with
// those nodes' dual-continuum partners: conductance, upstream-weighted flux and its derivatives.
// Called from the 2-D element routine on the assembly threads; reads the model state only.
#include "velmora/flow/surface_subsurface_exchange.h"

#include <string>

#include "rt/listio.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/exchange_debug.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Viscosity factor of an exchange conductance: the reference viscosity over the mean of the two
// nodes' viscosities, as for every other conductance.
inline double viscosity_factor(int a, int b) {
    return vd::visc / (0.5 * (vd::viscf(a) + vd::viscf(b)));
}

// Ratio of the frozen to the unfrozen relative permeability at head h with ice saturation ice.
// Where the unfrozen relative permeability is 0 the ratio carries no information: then no ice
// leaves the conductance whole and any ice closes it.
double ice_ratio(int zone, double h, double ice) {
    const double s = sw_from_pw(zone, h);
    const double k0 = kr_from_sw(zone, s);
    if (!(k0 > 0.0)) return ice > 0.0 ? 0.0 : 1.0;
    return kr_from_sw(zone, s * (1.0 - ice)) / k0;
}

// Flux and derivatives of every node pair, the subsurface values hs(j) against the overland ones;
// the subsurface node is upstream only when its value is the larger. kr is kept for the debug
// records.
struct PairResult {
    bool sub_up;
    double kr;
    double kr_eps;
};

PairResult pair_exchange(int zone, double hs, double hov, double hobs, double c, double& q, double& j1,
                         double& j2) {
    PairResult r{};
    r.sub_up = hs > hov;
    r.kr = r.sub_up ? kr_from_pw(zone, hs) : olf_downward_kr(hov, hobs);
    q = r.kr * c * (hs - hov);
    if (vd::do_mass_balance) return r;
    const double eps = vd::epsilon;
    if (r.sub_up) {
        r.kr_eps = kr_from_pw(zone, hs + eps);
        j1 = r.kr * c;
        j2 = -(c * r.kr_eps * (hs - hov + eps) - q) * vd::epsinv;
    } else {
        r.kr_eps = olf_downward_kr(hov + eps, hobs);
        j2 = -r.kr * c;
        j1 = -(c * r.kr_eps * (hs - eps - hov) - q) * vd::epsinv;
    }
    return r;
}

// Conductivity of the exchange below element m: kzz, or kyy with a vertical y axis, at index i.
inline double vertical_k(int i) {
    return vd::yvert ? vd::kyy(i) : vd::kzz(i);
}

}  // namespace

double olf_downward_kr(double d, double hobs) {
    const double kr = relative_k_olf(d, hobs);
    if (!vd::useminolfdepthdownwardexch) return kr;
    if (d <= vd::min_depth) return 0.0;
    // A switch from nothing to the full conductance at the smallest depth, where a dry node is
    // held, leaves the Newton iteration of a node that rain wets to flip it between iterations.
    const double t = vd::min_depth > 0.0 ? (d - vd::min_depth) / vd::min_depth : 1.0;
    return t >= 1.0 ? kr : kr * t * t * (3.0 - 2.0 * t);
}

void compute_swgw_exchange(int e, int, const IVec8& u, int n, const Vec8& ho, const IVec8& p, Vec8& C,
                           Vec8& Q, Mat8x2& J) {
    const int m = vd::iolf_3d_elem_map(e);
    if (vd::inactive(m)) return;
    IVec8 s;
    for (int j = 1; j <= n; ++j) s(j) = vd::getpmunknown(p(j), m);
    const double hobs = vd::gettotalobsheight(e);
    const int zone = vd::iprop(m);
    const double k = vertical_k(vd::k_variable ? m : zone);
    for (int j = 1; j <= 8; ++j) C(j) *= k;
    if (vd::density && !vd::const_visc)
        for (int j = 1; j <= n; ++j) C(j) *= viscosity_factor(u(j), p(j));
    if (vd::freezing_thawing)
        for (int j = 1; j <= n; ++j) C(j) *= ice_ratio(zone, vd::hnew(s(j)), vd::nodal_ice_sat(p(j)));
    for (int j = 1; j <= n; ++j) {
        const double hs = vd::hnew(s(j));
        double j1 = J(j, 1), j2 = J(j, 2);
        const PairResult r = pair_exchange(zone, hs, ho(j), hobs, C(j), Q(j), j1, j2);
        if (!vd::do_mass_balance) {
            J(j, 1) = j1;
            J(j, 2) = j2;
        }
        if (exchange_debug::olf_on()) {
            for (int w = exchange_debug::watched(p(j)); w > 0; --w) {
                exchange_debug::write_olf_flux(e, s(j), u(j), r.kr, C(j), Q(j), ho(j), hs, r.sub_up);
                if (!vd::do_mass_balance)
                    exchange_debug::write_olf_jacobian(e, r.sub_up ? r.kr : r.kr_eps,
                                                       r.sub_up ? r.kr_eps : r.kr, J(j, 1), J(j, 2));
            }
        }
    }
}

void compute_swgw_exchange_dual(int e, int, const IVec8& u, int n, const Vec8& ho, const IVec8& p,
                                const Vec8& G, IVec8& d, Vec8& Cd, Vec8& Qd, Mat8x2& Jd, double& wd) {
    const double hobs = vd::gettotalobsheight(e);
    const int m = vd::iolf_3d_elem_map(e);
    const int zd = vd::iprop_dual(m);
    if (vd::inactive(m) || zd == 0) {
        wd = 0.0;
        return;
    }
    wd = vd::getvolumefractiondual(m);
    for (int j = 1; j <= n; ++j) d(j) = vd::link_pm2d(p(j));
    const double k = vertical_k(vd::k_variable ? vd::ne + m : zd);
    for (int j = 1; j <= 8; ++j) Cd(j) = G(j) * wd * k;
    if (vd::density && !vd::const_visc)
        for (int j = 1; j <= n; ++j) Cd(j) *= viscosity_factor(u(j), d(j));
    if (vd::freezing_thawing && !vd::no_freezing_dual) {
        for (int j = 1; j <= n; ++j) {
            const double ice = vd::dual_freezing_by_pm_temperature ? vd::nodal_ice_sat_dual(d(j) - vd::nn)
                                                                   : vd::nodal_ice_sat(p(j));
            Cd(j) *= ice_ratio(zd, vd::hnew(d(j)), ice);
        }
    }
    for (int j = 1; j <= n; ++j) {
        double j1 = Jd(j, 1), j2 = Jd(j, 2);
        pair_exchange(zd, vd::hnew(d(j)), ho(j), hobs, Cd(j), Qd(j), j1, j2);
        if (!vd::do_mass_balance) {
            Jd(j, 1) = j1;
            Jd(j, 2) = j2;
        }
    }
}

}  // namespace tnw
