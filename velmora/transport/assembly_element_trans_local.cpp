// Exchange of a 3-D transport element with the dual continuum and its local unknowns: immobile
// zone, colloid solid phase, isotope pool and redox capacity.
#include <cmath>
#include <span>

#include "rt/atomic.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"
#include "velmora/transport/assembly_element_trans_state.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using rt::atomic_add;

// Relative permeability of the interface of dual zone zd at pressure head p.
double interface_kr(int zd, double p) {
    // Each law turns the pressure head into a factor on the interface's saturated conductance. A
    // type without a case gives 1.0, so the exchange then runs at full conductance.
    switch (vd::dprops_int_unsat_type(zd)) {
        case unsat::pseudo_soil:
            return pseudo_soil(p, vd::trans_pressint(zd));
        case unsat::tables: {
            // Two look-ups in sequence: pressure head to saturation, then that saturation to
            // relative permeability.
            const double s = zone_table(vd::npstab_sizeint(zd), vd::pstab_pwint, vd::pstab_swint, zd, p);
            return zone_table(vd::nsktab_sizeint(zd), vd::sktab_swint, vd::sktab_krwint, zd, s);
        }
        case unsat::functions: {
            double s = 0.0, kr = 0.0;
            unsat_function(p, s, kr, vd::aentryint(zd), vd::swrint(zd), vd::swrminint(zd), vd::alphaint(zd),
                           vd::betaint(zd), vd::gammaint(zd), vd::expnint(zd), vd::pore_connectint(zd),
                           vd::unsat_functypeint(zd), vd::krwminint(zd));
            return kr;
        }
        default:
            return 1.0;
    }
}

// Adds the first-order exchange between mobile and immobile water. The mobile row is a(i, i), vcim
// and b; the immobile row is vaim, vbim and vfim. What one row loses the other gains, so a changed
// exchange term needs the same change in its counterpart.
void immobile_zone(TransElementState& st, Mat8& a, Vec8& b) {
    const double twc = vd::twc, dt = vd::delta;
    const double beta = twc * st.alpha * st.vn;
    const double gs = st.phiim * st.r * st.vn / dt;
    const double lam = trans_element_decay(st, st.isp);
    for (int i = 1; i <= st.n; ++i) {
        const int ui = st.u(i);
        const double cim = vd::cimold(st.soff + ui);
        // The part of the exchange taken at old concentrations. With twc = 1 it is zero and the
        // exchange is fully implicit; with twc = 0.5 half the weight rests on old values.
        const double d = (1.0 - twc) * st.alpha * st.vn * (st.co(i) - cim);
        a(i, i) += beta;
        b(i) -= d;
        // Elements that share a node add to the same entry, so the sum has to be atomic when they
        // are assembled in parallel.
        atomic_add(vd::vaim(ui), beta + gs + lam * st.phiim * st.r * st.vn);
        atomic_add(vd::vbim(ui), -beta);
        atomic_add(vd::vcim(ui), -beta);
        atomic_add(vd::vfim(ui), cim * gs + d);
    }
}

// The attached mass s obeys as * s - ra * c = d at each node, without neighbours, so it can be
// eliminated: s = (d + ra * c) / as goes into the mobile row. The solid-phase row itself is kept
// in pm_a21, pm_a22 and pm_f2, scaled by fv throughout, which leaves its solution unchanged.
void colloid_pm(TransElementState& st, double fv, Mat8& a, Vec8& b) {
    const int isp = st.isp, z = vd::iprop(st.e);
    const double dt = vd::delta, rb = vd::bdens(z), kd = vd::colloid_detach(isp, z);
    const double ra = st.theta * vd::colloid_retention(isp, z) * st.vn;
    const double as = st.vn * rb * (1.0 / dt + vd::colloid_decaysolid(isp, z) + kd);
    // Minus the share of detachment in the solid phase's diagonal, between -1 and 0 for
    // non-negative rates. With 1 / dt = 1, no decay and kd = 1 it is -0.5, and a(i, i) gets only
    // half of ra.
    const double x = -rb * kd * st.vn / as;
    // Elements without a dual zone have no transfer (and a volume fraction of 1).
    const bool dual = vd::dual_continuum && vd::iprop_dual(st.e) != 0;
    const double t = dual ? vd::colloid_transfer(isp, vd::iprop_dual(st.e)) : 0.0;
    for (int i = 1; i <= st.n; ++i) {
        const int p = st.node(i);
        const double so = vd::csolid_old(p, isp);
        a(i, i) += ra * (1.0 + x);
        atomic_add(vd::pm_a21(p), -ra * fv);
        atomic_add(vd::pm_a22(p), as * fv);
        if (!dual) {
            const double d = st.vn * rb * so / dt;
            atomic_add(vd::pm_f2(p), d);
            b(i) -= d * x;
        } else {
            // The transfer acts on the old attached mass, so it is explicit. After the row is
            // multiplied by fv it removes st.vn * so * t * rb, the same amount that colloid_dual
            // adds once its division by fd is undone.
            const double d = st.vn * (rb * so / dt - so * t * rb / fv);
            b(i) -= d * x;
            atomic_add(vd::pm_f2(p), fv * d);
        }
    }
}

// The same elimination as in colloid_pm, with the dual zone's own properties and the row scaled by
// fd. The solid-phase arrays are indexed by the porous medium's node p, not by the dual unknown.
void colloid_dual(TransElementState& st, Mat8& a, Vec8& b) {
    const int isp = st.isp, zd = vd::iprop_dual(st.e);
    const double dt = vd::delta;
    const double ra =
        static_cast<double>(vd::por(zd)) * vd::satpmd(st.e) * vd::colloid_retention(isp, zd) * st.vn;
    const double rbd = vd::bdens(zd);
    const double rb = rbd * st.vn, kd = vd::colloid_detach(isp, zd);
    const double as = rb * (1.0 / dt + vd::colloid_decaysolid(isp, zd) + kd);
    const double x = -kd * rb / as;
    const double fd = vd::getvolumefractiondual(st.e);
    const double t = vd::colloid_transfer(isp, zd), rp = vd::bdens(vd::iprop(st.e));
    for (int i = 1; i <= st.n; ++i) {
        const int p = st.node(i);
        a(i, i) += ra * (1.0 + x);
        // The dual continuum's old attached mass at its own bulk density; the colloids passed
        // over from the porous medium's solid phase at the porous medium's.
        const double d =
            st.vn * (vd::csolid_dual_old(p, isp) * rbd / dt + vd::csolid_old(p, isp) * t * rp / fd);
        b(i) -= d * x;
        atomic_add(vd::dual_f2(p), fd * d);
        atomic_add(vd::dual_a22(p), as * fd);
        atomic_add(vd::dual_a21(p), -ra * fd);
    }
}

void isotope_pool(TransElementState& st, Mat8& a, Vec8& b) {
    const int z = st.zone;
    const double kx = vd::xkk(z), ak = vd::alphak(z), xw = vd::xkxw(z), dt = vd::delta;
    const double an = vd::twc * st.vn * kx, ao = (1.0 - vd::twc) * st.vn * kx;
    for (int i = 1; i <= st.n; ++i) {
        const int ui = st.u(i);
        const double cim = vd::cimold(st.soff + ui);
        // Departure of the pool from equilibrium at the old time; it is zero where cim equals ak *
        // co. With ak = 0.9, co = 10 and cim = 8 it is 1: the pool gains and the mobile row loses
        // xw times as much.
        const double del = ak * st.co(i) - cim;
        atomic_add(vd::vaim(ui), an + st.vn / dt);
        atomic_add(vd::vbim(ui), -an * ak);
        atomic_add(vd::vcim(ui), -an * xw);
        atomic_add(vd::vfim(ui), cim * st.vn / dt + ao * del);
        b(i) -= ao * xw * del;
        a(i, i) += an * ak * xw;
    }
}

// The local row gives the new capacity as capo / (1 + f * redox_rate). The mobile row's sink uses
// the stored capacity instead, so it lags behind that solution.
void redox_capacity(TransElementState& st, Mat8& a, Vec8& b) {
    const int isp = st.isp, z = st.zone;
    const double kap = st.vn / vd::delta;
    const double r = vd::redox_rate(isp, z) * kap, nu = vd::redox_stochio(isp, z),
                 cl = vd::redox_limit(isp, z);
    for (int i = 1; i <= st.n; ++i) {
        const int ui = st.u(i), pos = st.soff + ui;
        const double c = st.c(i), cap = vd::redox_capacity_nodal(pos),
                     capo = vd::redox_capacity_nodal_old(pos);
        const double q = cap * nu * r;
        double f = 0.0;
        // Up to the limit the sink is proportional to c and goes to the diagonal; above it the
        // sink is constant and goes to the right side. With cl = 2, c = 1 gives f = 0.5 and a sink
        // of q / 2, while c = 3 gives the full q. Both forms meet at c = cl.
        if (cl > 0.0 && c <= cl) {
            f = c / cl;
            a(i, i) += q / cl;
        } else if (c > cl) {
            // A limit of 0 leaves the sink for positive concentrations only.
            f = 1.0;
            b(i) -= q;
        }
        // vbredox and vcredox stay as the matrix set-up cleared them.
        atomic_add(vd::varedox(ui), kap + f * r);
        atomic_add(vd::vfredox(ui), capo * kap);
    }
}

}  // namespace

void trans_element_dual_exchange(TransElementState& st, double fv, Mat8x2& x, Mat8x2& xa, Vec8& xd) {
    const int isp = st.isp, zd = vd::iprop_dual(st.e);
    const bool colloid = vd::is_colloid(isp) != 0;
    const double wa = colloid ? 0.0 : 1.0;
    const double ax = colloid ? vd::colloid_exch(isp, zd) : vd::trexch(zd);
    const double thd = static_cast<double>(vd::por(zd)) * vd::satpmd(st.e);
    const double md = (1.0 - fv) * thd, mp = fv * st.theta, m = md + mp;
    // Shares of the two continua in the element's water, adding up to 1. With fv = 0.9 and a water
    // content of 0.3 in both, mp = 0.27 and md = 0.03, so wp = 0.9 and wd = 0.1.
    const double wd = vd::gerke_correction ? md / m : 1.0, wp = vd::gerke_correction ? mp / m : 1.0;
    for (int i = 1; i <= st.n; ++i) {
        const int ui = st.u(i), ud = st.udual(i);
        // Positive when water flows from the dual continuum into the porous medium.
        double q = vd::flexch(zd) * vd::kkint(zd) * (vd::hnew(ud) - vd::hnew(ui));
        // The interface conductance scales with the inverse of the mean viscosity ratio, as in
        // the flow element.
        if (vd::density && !vd::const_visc) q *= vd::visc / (0.5 * (vd::viscf(ui) + vd::viscf(ud)));
        // The larger head belongs to the side the water comes from, so the interface takes its
        // permeability from upstream.
        const double kr = vd::saturated ? 1.0 : interface_kr(zd, std::max(vd::hnew(ui), vd::hnew(ud)));
        const double qr = q * kr;
        // The threshold keeps qr / |qr| from becoming 0 / 0 when there is no flow.
        if (std::fabs(qr) > 1e-20) {
            // Upstream switch: ma is 0 for inflow and 1 for outflow. With qr = 2 only column 2,
            // the dual concentration, gets a term (-2 * wd * vn for a solute); with qr = -2 only
            // column 1 does (2 * wp * vn).
            const double ma = 0.5 * (1.0 - qr / std::fabs(qr));
            xa(i, 1) = -qr * wa * wp * ma * st.vn;
            xa(i, 2) = -qr * wa * wd * (1.0 - ma) * st.vn;
        } else {
            xa(i, 1) = xa(i, 2) = 0.0;
        }
        xd(i) = fv * st.theta * ax * st.vn;
        x(i, 1) = xa(i, 1) + xd(i);
        x(i, 2) = xa(i, 2) - xd(i);
    }
}

void trans_element_local_unknowns(TransElementState& st, double fv, Mat8& a, Vec8& b) {
    // Restricted to pass 1, so that the dual continuum's pass does not add the same exchange
    // again.
    if (vd::dual_porosity && st.pass == 1) immobile_zone(st, a, b);
    if (vd::is_colloid(st.isp)) {
        if (st.pass == 1)
            colloid_pm(st, fv, a, b);
        else if (st.pass == 3)
            colloid_dual(st, a, b);
    }
    if (vd::isotope_fractionation) isotope_pool(st, a, b);
    if (vd::simulate_redox_capacity) redox_capacity(st, a, b);
}

}  // namespace tnw
