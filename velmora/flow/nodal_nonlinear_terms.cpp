// Saturations and relative permeabilities of the nodes of one 3-D element (porous medium or dual
// continuum) at the old time, the current iterate and the Newton-perturbed iterate.
#include "velmora/flow/nodal_nonlinear_terms.h"

#include <algorithm>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Removes the ice from the saturations of a node (global node g).
void ice_step(int g, double& so, double& s, double& ice, double& iceo) {
    if (vd::dual_continuum && vd::processing_3d == 3 && vd::dual_freezing_by_pm_temperature) {
        const int d = vd::link_pm2d(g) - vd::nn;
        const double old = vd::nodal_ice_sat_dual_old(d);
        // The old ice grows below zero temperature and melts above it, held between 0 and the
        // smaller of 0.95 and s, so the subtraction below cannot make s negative. With old ice
        // 0.3, ctrans_freeze times delta 0.02 and temperature -10, the formula gives 0.5; s = 0.4
        // cuts it to 0.4. At +20 it gives 0.
        const double fresh =
            std::min({s, 0.95, std::max(0.0, old - vd::ctrans_freeze * vd::delta * vd::temperature_pm(g))});
        iceo = old;
        ice = fresh;
    } else {
        // Here the nodal value is a fraction of the saturation: 0.25 at s = 0.8 makes 0.2 of ice
        // and leaves 0.6. Both products need s and so before the subtraction below.
        ice = vd::nodal_ice_sat(g) * s;
        iceo = vd::nodal_ice_sat_old(g) * so;
    }
    s -= ice;
    so -= iceo;
}

// The law of one zone with its parameters, read once for the nodes of an element.
struct ZoneLaw {
    // Only the fields that the zone's type uses are filled by zone_law; the rest stay zero. The
    // zone number is kept because the table lookups need it.
    int zone = 0, type = 0;
    double tp = 0.0;
    int np = 0, nk = 0;
    double ae = 0.0, swr = 0.0, swrmin = 0.0, al = 0.0, be = 0.0, ga = 0.0, ex = 0.0, pc = 0.0, krmin = 0.0;
    int ft = 0;
};

ZoneLaw zone_law(int zone) {
    ZoneLaw z;
    z.zone = zone;
    z.type = vd::mprops_unsat_type(zone);
    switch (z.type) {
        case unsat::pseudo_soil:
            z.tp = vd::trans_press(zone);
            break;
        case unsat::tables:
            z.np = vd::npstab_size(zone);
            z.nk = vd::nsktab_size(zone);
            break;
        case unsat::functions:
            z.ae = vd::aentry(zone);
            z.swr = vd::swr(zone);
            z.swrmin = vd::swrmin(zone);
            z.al = vd::alpha(zone);
            z.be = vd::beta(zone);
            z.ga = vd::gamma(zone);
            z.ex = vd::expn(zone);
            z.pc = vd::pore_connect(zone);
            z.krmin = vd::krwmin(zone);
            z.ft = vd::unsat_functype(zone);
            break;
        default:
            break;
    }
    return z;
}

// Whether the functional law gives full saturation at head h and at every higher head (the
// thresholds of saturation()).
bool saturated_from(const ZoneLaw& z, double h) {
    // Any other ft answers false, which only costs node_terms a full evaluation at the perturbed
    // head.
    return (z.ft == 0 && h >= 0.0) || (z.ft == 1 && h >= z.ae);
}

// The terms of one node (global node g) at heads h, hold and hp; what is not computed is left alone.
void node_terms(const ZoneLaw& z, double h, double hold, double hp, int g, bool freeze, bool perturbed,
                double& so, double& s, double& kr, double& sp, double& krp, double& ice, double& iceo) {
    // Within each law the order matters: ice_step changes so and s in place, so the relative
    // permeability must be taken after it to belong to the liquid saturation alone. A type outside
    // the three laws writes nothing.
    switch (z.type) {
        case unsat::pseudo_soil:
            so = pseudo_soil_bounded(hold, z.tp);
            s = pseudo_soil_bounded(h, z.tp);
            if (freeze) ice_step(g, so, s, ice, iceo);
            kr = s;
            if (perturbed) {
                sp = pseudo_soil_bounded(hp, z.tp);
                // The perturbed state loses the same ice as the current one, so sp and s differ
                // only through the change of head.
                if (freeze) sp -= ice;
                krp = sp;
            }
            break;
        case unsat::tables:
            so = zone_table(z.np, vd::pstab_pw, vd::pstab_sw, z.zone, hold);
            s = zone_table(z.np, vd::pstab_pw, vd::pstab_sw, z.zone, h);
            if (freeze) ice_step(g, so, s, ice, iceo);
            kr = zone_table(z.nk, vd::sktab_sw, vd::sktab_krw, z.zone, s);
            if (perturbed) {
                sp = zone_table(z.np, vd::pstab_pw, vd::pstab_sw, z.zone, hp);
                if (freeze) sp -= ice;
                krp = zone_table(z.nk, vd::sktab_sw, vd::sktab_krw, z.zone, sp);
            }
            break;
        case unsat::functions:
            so = saturation(hold, z.ae, z.swr, z.swrmin, z.al, z.be, z.ga, z.ft);
            unsat_function(h, s, kr, z.ae, z.swr, z.swrmin, z.al, z.be, z.ga, z.ex, z.pc, z.ft, z.krmin);
            if (freeze) {
                ice_step(g, so, s, ice, iceo);
                // The value from unsat_function belongs to the saturation with its ice, so it is
                // replaced by one at the reduced s.
                kr = relative_perm(s, z.swr, z.swrmin, z.ga, z.ex, z.pc, z.ft, z.krmin);
            }
            // The shortcut needs hp at or above h, since saturated_from speaks only for higher
            // heads. With ft = 0, h = 0.2 and hp = 0.3 reuse s and kr, while h = -0.1 and hp = 0.1
            // go through the law again.
            if (perturbed && !freeze && hp >= h && saturated_from(z, h)) {
                // Full saturation at h holds at the higher head too: the same law at the same
                // saturation gives the same values.
                sp = s;
                krp = kr;
            } else if (perturbed) {
                unsat_function(hp, sp, krp, z.ae, z.swr, z.swrmin, z.al, z.be, z.ga, z.ex, z.pc, z.ft,
                               z.krmin);
                if (freeze) {
                    sp -= ice;
                    krp = relative_perm(sp, z.swr, z.swrmin, z.ga, z.ex, z.pc, z.ft, z.krmin);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace

void compute_nlterms(const Vec8& h, Vec8& so, Vec8& s, Vec8& kr, int zone, int n, const IVec8& nodes,
                     const Vec8& hold, const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo) {
    const bool freeze = vd::freezing_thawing;
    // In a mass-balance pass no Jacobian terms are wanted: sp and krp keep whatever the caller had
    // in them.
    const bool perturbed = !vd::do_mass_balance;
    // One law serves all n nodes, so they must share the zone.
    const ZoneLaw z = zone_law(zone);
    for (int k = 1; k <= n; ++k)
        node_terms(z, h(k), hold(k), hp(k), nodes(k), freeze, perturbed, so(k), s(k), kr(k), sp(k), krp(k),
                   ice(k), iceo(k));
}

bool has_nlterms(int zone) {
    // These are the types node_terms handles; for any other its outputs would stay unset.
    const int t = vd::mprops_unsat_type(zone);
    return t == unsat::pseudo_soil || t == unsat::tables || t == unsat::functions;
}

void unknown_nlterms(int zone, int u, UnknownTerms& t) {
    const ZoneLaw z = zone_law(zone);
    const double h = vd::hnew(u);
    const double hp = h + vd::epsilon;
    double ice = 0.0, iceo = 0.0;
    // Resetting t first gives sp and krp a defined value when the balance pass skips them.
    t = UnknownTerms{};
    // Freezing is switched off here, so the node number 0 is never used as an index and the ice
    // arguments are only placeholders.
    node_terms(z, h, vd::hold(u), hp, 0, false, !vd::do_mass_balance, t.so, t.s, t.kr, t.sp, t.krp, ice,
               iceo);
}

// Copies the stored terms of each unknown whose table entry was made for this zone and computes
// the others directly, as compute_nlterms does. Copied nodes leave ice and iceo untouched.
void compute_nlterms_from_table(const UnknownTermsTable& table, const Vec8& h, Vec8& so, Vec8& s, Vec8& kr,
                                int zone, int n, const IVec8& nodes, const IVec8& unk, const Vec8& hold,
                                const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo) {
    const bool freeze = vd::freezing_thawing;
    const bool perturbed = !vd::do_mass_balance;
    ZoneLaw z;
    bool law = false;
    for (int k = 1; k <= n; ++k) {
        const int u = unk(k);
        // The balance table, when present, takes precedence and supplies no perturbed values. An
        // entry of another zone falls through to the direct computation, without trying the other
        // table.
        if (table.balance) {
            const BalanceTerms& t = table.balance[u];
            // Saturation depends on the zone's law as well as the head, so an unknown shared by
            // elements of different zones can use the entry only where the zones match.
            if (t.zone == zone) {
                so(k) = t.so;
                s(k) = t.s;
                kr(k) = t.kr;
                continue;
            }
        } else if (table.zone[u] == zone) {
            const UnknownTerms& t = table.terms[u];
            so(k) = t.so;
            s(k) = t.s;
            kr(k) = t.kr;
            if (perturbed) {
                sp(k) = t.sp;
                krp(k) = t.krp;
            }
            continue;
        }
        // The zone's parameters are read at the first node the table cannot serve, then kept; an
        // element served wholly by the table never reads them.
        if (!law) {
            z = zone_law(zone);
            law = true;
        }
        node_terms(z, h(k), hold(k), hp(k), nodes(k), freeze, perturbed, so(k), s(k), kr(k), sp(k), krp(k),
                   ice(k), iceo(k));
    }
}

}  // namespace tnw
