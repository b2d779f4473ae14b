// Overland storage and conductance: the bounded depth, the water volume per unit area of a surface
// with circular depressions, the conductance reduction among obstructions, the nodal volumes and
// conductances of one overland element and the conductance weight of each of its node pairs.
#include "velmora/flow/overland_functions.h"

#include <algorithm>
#include <cmath>

#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Conveyance of a flowing depth a above the rill storage: a^(p + 1) up to max_flow_depth, then
// linear in a.
inline double conveyance(double a, double p) {
    return std::pow(std::min(a, vd::max_flow_depth), p) * a;
}

}  // namespace

double comp_min_depth(double d) {
    return d > vd::min_depth ? d : vd::min_depth;
}

double volume_depth(double d, double h) {
    if (h <= 0.0) return d;
    if (d <= 0.0) return 0.0;
    if (h >= d) {
        const double t = std::acos((h - d) / h);
        return (h * t - (h - d) * std::sin(t)) * 0.5;
    }
    return d - h + h * 0.7853981633974483;
}

double relative_k_olf(double d, double h) {
    if (!(d > 0.0)) return 0.0;
    if (h <= 0.0) return 1.0;
    const double r = d / h;
    if (r > 1.0) return 1.0;
    return std::pow(r, 2.0 * (1.0 - r));
}

void compute_nlterms_olf(int e, int z, const Vec8& D, int n, Vec8& VO, Vec8& V, Vec8& C, const Vec8& DO,
                         const Vec8& DP, Vec8& VP, Vec8& CP) {
    const double hobs = vd::gettotalobsheight(e);
    const double rill = vd::getrillstorage(e);
    const double obst = vd::obstsh(z);
    const double p = roughp(0.0);
    auto cond = [&](double d) {
        const double a = d - rill;
        if (a <= 0.0) return 0.0;
        return conveyance(a, p) * relative_k_olf(a, obst);
    };
    for (int j = 1; j <= n; ++j) {
        VO(j) = volume_depth(DO(j), hobs);
        V(j) = volume_depth(D(j), hobs);
        C(j) = cond(D(j));
        if (!vd::do_mass_balance) {
            VP(j) = volume_depth(DP(j), hobs);
            CP(j) = cond(DP(j));
        }
    }
}

void weighting_krw_olf(int e, const Vec8& D, const Vec8& Z, int n, IMat8& U, Mat8& W, const Vec8& C,
                       Mat8& X) {
    const int z = vd::iolf_id_elem(e);
    const double p = roughp(0.0);
    const double obst = vd::obstsh(z);
    U.fill(0);
    W.fill(0.0);
    X.fill(0.0);
    if (vd::upstream) {
        for (int i = 1; i <= n; ++i) {
            const double hi = D(i) + Z(i);
            for (int j = 1; j <= n; ++j) {
                const double hj = D(j) + Z(j);
                const int u = hj <= hi ? i : j;
                U(i, j) = u;
                U(j, i) = u;
                const double r = vd::getrillstorage(e);
                const double a = D(u) + Z(u) - std::max(Z(i), Z(j)) - r;
                const double w = a < 0.0 ? 0.0 : conveyance(a, p);
                W(i, j) = relative_k_olf(a, obst) * w;
            }
        }
    } else {
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                const double r = vd::getrillstorage(e);
                W(i, j) = relative_k_olf(((D(i) + D(j)) - r - r) * 0.5, obst) * central_weighting(C(i), C(j));
            }
        }
    }
}

}  // namespace tnw
