// Exchange terms of a 1-D node (well, tile drain, channel) with its porous-medium node and of a
// channel node with its overland node, the smooth switching functions of the exchange
// conductance, and the S-shaped well relative permeability.
#include "velmora/flow/coupling_1d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Between hmin and 0 the numerator is negative and the denominator positive, so the exponent runs
// from 0 at h = 0 down to minus infinity at hmin, and the curve meets both constant ends without a
// jump. The early returns also keep the division away from h = hmin. With hmin = -5 and lambda =
// 5, h = -1 gives exp(-1.25), about 0.287.
double exp_kr(double h, double hmin, double lambda) {
    if (h >= 0.0) return 1.0;
    if (h <= hmin) return 0.0;
    return std::exp(lambda * h / (h - hmin));
}

double sshape_func(double p, double pc, double p0, double n, double smin, double smax) {
    if (std::abs(pc - p0) < 1e-10)
        fatalerror("S-shape function critical value within minimum distance of input.");
    const double x = (p - p0) / (pc - p0);
    // Outside 0 < x < 1 the power is skipped, since a negative base with a fractional exponent has
    // no real value. As x nears 1 the exponent falls to 0, so e reaches 1 smoothly. With p0 = 0,
    // pc = 0.1 and n = 3, p = 0.05 gives x = 0.5 and e = 0.5^1.5, about 0.354.
    double e = 0.0;
    if (x >= 1.0) {
        e = 1.0;
    } else if (x > 0.0) {
        e = std::pow(x, (1.0 - x) * n);
    }
    return smin + e * (smax - smin);
}

// Any domain other than 5, 6 or 7 leaves every output as the caller passed it. The channel branch
// never writes kr or krp, so those keep the caller's values.
void get_13d_prop(int, int zone, const int* nodes, const int*, const double*, double length, const double* p,
                  const double* pp, double* kr, double* krp, int* pm_unknowns, double* pm_heads, double* kc,
                  double* kcp, double& k, double* a, double& b) {
    using namespace vr_data;
    const int domain = processing_1d;
    if (domain == 6 || domain == 7) {
        const bool well = domain == 6;
        const double r = well ? wellscreenradius(zone) : tilescreenradius(zone);
        const double c = 2.0 * std::numbers::pi * r;
        b = well ? wellcpllngth(zone) : tilecpllngth(zone);
        k = well ? wellcplcond(zone) : tilecplcond(zone);
        for (int i = 0; i < 2; ++i) {
            // Each of the two nodes takes half of the screen's lateral surface. With r = 0.1 and
            // length = 2, c is about 0.628 and so is each area.
            a[i] = c * 0.5 * length;
            pm_unknowns[i] = nodes[i];
            pm_heads[i] = hnew(nodes[i]);
        }
        if (!saturated) {
            for (int i = 0; i < 2; ++i) {
                // The area above is that of the full circumference, so the wetted share p / c
                // enters through kr instead: half the perimeter wet gives 0.5.
                kr[i] = p[i] / c;
                kc[i] = exp_kr(pm_heads[i], HEADMIN, HLAMBDA);
                // The perturbed values serve only the derivatives. In a mass balance run krp and
                // kcp are not written and must not be read.
                if (!do_mass_balance) {
                    krp[i] = pp[i] / c;
                    kcp[i] = exp_kr(pm_heads[i] + epsilon, HEADMIN, HLAMBDA);
                }
            }
        } else {
            // All eight slots are filled although only two nodes are used, so the caller's arrays
            // need room for eight values.
            std::fill(kr, kr + 8, 1.0);
            std::fill(krp, krp + 8, 1.0);
            std::fill(kc, kc + 8, 1.0);
            std::fill(kcp, kcp + 8, 1.0);
        }
    } else if (domain == 5) {
        b = chanstrmbedthick(zone);
        const auto& table = chanstrmbedktv(zone);
        // A table of conductivity against time takes precedence over the zone's constant value.
        k = !table.empty() ? table.queryvalue(sim_time, true) : chanstrmbedk(zone);
        for (int i = 0; i < 2; ++i) {
            pm_unknowns[i] = nodes[i];
            pm_heads[i] = hnew(nodes[i]);
            a[i] = p[i] * length;
        }
        if (saturated) {
            std::fill(kc, kc + 8, 1.0);
            std::fill(kcp, kcp + 8, 1.0);
        } else {
            for (int i = 0; i < 2; ++i) {
                // With impmat set the exchange is closed completely, whereas the switching
                // function alone never falls below SATMIN.
                kc[i] = impmat ? 0.0 : sshape_func(pm_heads[i], PCRITICPM, PZEROPM, 3.0, SATMIN, SATMAX);
                if (!do_mass_balance)
                    kcp[i] =
                        impmat ? 0.0
                               : sshape_func(pm_heads[i] + epsilon, PCRITICPM, PZEROPM, 3.0, SATMIN, SATMAX);
            }
        }
    }
}

void get_12d_prop(int, int zone, const int* nodes, const int*, const double* depths, double length,
                  int* olf_unknowns, double* olf_heads, double* factor1, double* factor2, double* velocity,
                  double* area, double& factor) {
    using namespace vr_data;
    if (processing_1d != 5) return;
    const double hb = chanbankheight(zone);
    const double g = grav;
    factor = 1.0;
    for (int i = 0; i < 2; ++i) {
        factor1[i] = 1.0;
        factor2[i] = 1.0;
        olf_unknowns[i] = link_pm2olf(nodes[i]);
        const double ho = hnew(olf_unknowns[i]);
        olf_heads[i] = ho;
        const double hc = depths[i];
        // The higher head decides the spill area. Velocity comes from the head difference when
        // both heads reach the bank, and is zero when neither does; the area then stays at its
        // floor of 1e-6. With hb = 1, ho = 1.5, hc = 1.2 and length = 10, the area is 5 and the
        // velocity sqrt(0.3 g).
        if (hc <= ho) {
            area[i] = std::max(1e-6, (ho - hb) * length);
            velocity[i] = ho >= hb ? (hc >= hb ? std::sqrt(g * (ho - hc)) : std::sqrt(g * ho)) : 0.0;
        } else {
            area[i] = std::max(1e-6, (hc - hb) * length);
            velocity[i] = hc >= hb ? (ho >= hb ? std::sqrt(g * (hc - ho)) : std::sqrt(g * hc)) : 0.0;
        }
    }
}

void chanolfexchange(double depth, double olf_head, double incision, double bank, double weir, double length,
                     double& q, double& q1, double& q2) {
    const double hc = depth - incision;
    const double ho = olf_head;
    const double hb = bank;
    const double g2 = 2.0 * vr_data::grav;
    const double eps = vr_data::epsilon;
    // The test is strict: a head exactly at the bank goes on to the formulas, where q is zero but
    // the raised head already yields a flux for the derivative.
    if (hc < hb && ho < hb) {
        q = q1 = q2 = 0.0;
        return;
    }
    double c = 4.0 / 3.0 * weir * length;
    double hi = 0.0;
    double lo = 0.0;
    const bool into_channel = hc <= ho;
    if (into_channel) {
        // The sign carries the direction, so the formulas below need only hi and lo. With weir =
        // 0.6 and length = 10, c is 4 into the channel and -4 out of it.
        c = 0.5 * c;
        hi = ho;
        lo = hc;
    } else {
        c = -0.5 * c;
        hi = hc;
        lo = ho;
    }
    if (hc <= hb || ho <= hb) {
        // Free overfall: only the high side counts.
        q = c * (hi - hb) * std::sqrt(std::max(1e-8, g2 * (hi - hb)));
        const double qh = c * (hi + eps - hb) * std::sqrt(std::max(1e-8, g2 * (hi + eps - hb)));
        // The low head does not enter the free overfall, so raising it leaves q unchanged. Which
        // of q1 and q2 gets the changed flux depends on which side is high.
        q1 = into_channel ? q : qh;
        q2 = into_channel ? qh : q;
    } else {
        // Submerged weir.
        const double c2 = c * (hi - hb);
        q = c2 * std::sqrt(std::max(1e-8, g2 * (hi - lo)));
        // Raising the low head by eps narrows the difference, which turns negative when the heads
        // are closer than eps; the 1e-8 floor keeps the root real. At lo = hb this branch gives
        // the same q as the free overfall.
        const double ql = c2 * std::sqrt(std::max(1e-8, g2 * (hi - eps - lo)));
        const double qh = c * (hi + eps - hb) * std::sqrt(std::max(1e-8, g2 * (hi + eps - lo)));
        q1 = into_channel ? ql : qh;
        q2 = into_channel ? qh : ql;
    }
}

void compute_nlterms_well(const double* h, const double* ho, const double* hp, const double* z, int& upstream,
                          double* s, double* s_old, double* s_pert, double* s2, double* s_pert2) {
    using namespace vr_data;
    // The ones are the final result for saturated wells, and for s_pert and s_pert2 in a mass
    // balance run.
    for (double* a : {s, s_old, s_pert, s2, s_pert2}) std::fill(a, a + 8, 1.0);
    if (!saturated_wells) {
        for (int i = 0; i < 2; ++i) {
            s[i] = sshape_func(h[i], PCRITIC, PZERO, PWER, SATMIN, SATMAX);
            s2[i] = s[i] * s[i];
            s_old[i] = sshape_func(ho[i], PCRITIC, PZERO, PWER, SATMIN, SATMAX);
            if (!do_mass_balance) {
                s_pert[i] = sshape_func(hp[i], PCRITIC, PZERO, PWER, SATMIN, SATMAX);
                s_pert2[i] = s_pert[i] * s_pert[i];
            }
        }
    }
    // The upstream node is numbered from 1 and chosen by pressure head plus elevation; equal sums
    // give node 1.
    upstream = h[1] + z[1] > h[0] + z[0] ? 2 : 1;
}

}  // namespace tnw
