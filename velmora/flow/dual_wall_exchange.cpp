// Exchange terms between a porous-medium unknown and a second unknown at the same place: the
// interface relative permeability towards the dual continuum and the leakage across cut-off walls.
#include "velmora/flow/dual_wall_exchange.h"

#include <algorithm>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Wall relative permeability of zone z at head p.
double wall_kr(int z, double p) {
    const double s = zone_table(vd::wallpstabsize(z), vd::wallpstabp, vd::wallpstabs, z, p);
    return zone_table(vd::wallsktabsize(z), vd::wallsktabs, vd::wallsktabk, z, s);
}

}  // namespace

double dual_int_rk(int z, double p, double x, int node) {
    double kr = 0.0;
    switch (vd::dprops_int_unsat_type(z)) {
        case unsat::pseudo_soil: {
            const double tp = vd::trans_pressint(z);
            kr = pseudo_soil(p, tp);
            break;
        }
        case unsat::tables: {
            const double s = zone_table(vd::npstab_sizeint(z), vd::pstab_pwint, vd::pstab_swint, z, p);
            kr = zone_table(vd::nsktab_sizeint(z), vd::sktab_swint, vd::sktab_krwint, z, s);
            break;
        }
        case unsat::functions: {
            double s = 0.0;
            unsat_function(p, s, kr, vd::aentryint(z), vd::swrint(z), vd::swrminint(z), vd::alphaint(z),
                           vd::betaint(z), vd::gammaint(z), vd::expnint(z), vd::pore_connectint(z),
                           vd::unsat_functypeint(z), vd::krwminint(z));
            break;
        }
        default:
            break;
    }
    if (vd::freezing_thawing && !vd::no_freezing_dual && vd::dual_freezing_by_pm_temperature) {
        // Liquid share of the dual node's water, at most 1 - x and at least 1e-6.
        const int d = vd::link_pm2d(node) - vd::nn;
        const double sd = vd::satpmd_nod(d), id = vd::nodal_ice_sat_dual(d);
        kr *= std::max(std::min(1.0 - x, (sd - id) / std::max(sd, 1.0e-6)), 1.0e-6);
    }
    return kr;
}

void wallleakagepm(int e, int n, const IVec8& u, double v, Vec8& c, Vec8& q, Mat8x2& dq) {
    c.fill(0.0);
    q.fill(0.0);
    dq.fill(0.0);
    const int z = vd::iprop(e);
    const double eps = vd::epsilon;
    for (int i = 1; i <= n; ++i) {
        if (!vr_data::ispmwallunknown(u(i))) continue;
        const int k = u(i) - vd::wallnodestartpm + 1;
        c(i) = vd::wallssa(k) * vd::wallk(e) * (v / n) / vd::wallthickness(e);
        if (vd::saturated) continue;
        const double hw = vd::hnew(u(i)), hp = vd::hnew(vd::linkwallnodepm(k));
        if (vd::do_mass_balance) {
            c(i) *= hp > hw ? wall_kr(z, hp) : wall_kr(z, hw);
            continue;
        }
        const double ci = c(i);
        double qw = 0.0, qp = 0.0;  // fluxes with the wall head and with the other head raised
        if (hw < hp) {
            const double kr = wall_kr(z, hp);
            q(i) = ci * kr * (hp - hw);
            qw = ci * kr * (hp - hw - eps);
            qp = ci * wall_kr(z, hp + eps) * (hp + eps - hw);
        } else {
            const double kr = wall_kr(z, hw);
            q(i) = ci * kr * (hp - hw);
            qw = ci * wall_kr(z, hw + eps) * (hp - hw - eps);
            qp = ci * kr * (hp + eps - hw);
        }
        dq(i, 1) = -(qw - q(i)) * vd::epsinv;
        dq(i, 2) = -(qp - q(i)) * vd::epsinv;
    }
}

}  // namespace tnw
