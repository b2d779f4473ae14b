// Flow equations of one two-node element of a well, tile drain or channel: upstream conductances
// with storage (Newton Jacobian and residual when variably saturated) and the exchange terms.
#include "velmora/flow/assembly_element_1d.h"

#include <algorithm>
#include <cmath>

#include "velmora/flow/channel_sections.h"
#include "velmora/flow/coupling_1d.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

// Friction factor of a line element with one node raised, over the factor of the current heads:
// the friction laws of channels (Manning), and of pipes by Manning or Hazen-Williams, divide by a
// power of the element's head gradient, which the raised head changes. Laminar pipes have none.
double friction_slope_ratio(int element, const double* h, const double* hp, const double* z, int i) {
    using namespace vr_data;
    const int domain = processing_1d;
    const bool channel = domain == 5;
    double power = 0.5, floor = 0.0;
    int n1 = 0, n2 = 0;
    if (channel) {
        n1 = chanin(1, element), n2 = chanin(2, element);
    } else {
        const bool well = domain == 6;
        const int law = well ? welltype(wellzonenum(element)) : tiletype(tilezonenum(element));
        if (law != 2 && law != 3) return 1.0;
        power = law == 2 ? 0.46 : 0.5;
        floor = 1e-4;
        const auto& in1d = well ? wellin : tilein;
        n1 = in1d(1, element), n2 = in1d(2, element);
    }
    const double length = dlac(n1, n2);
    const int o = 1 - i;
    const double s =
        std::max(min_elem_eslope, std::max(floor, std::abs((h[i] + z[i]) - (h[o] + z[o])) / length));
    const double sp =
        std::max(min_elem_eslope, std::max(floor, std::abs((hp[i] + z[i]) - (h[o] + z[o])) / length));
    return std::pow(s / sp, power);
}

}  // namespace

void compute_jacobian_1d(int element, const double* h, const double* ho, const double* hp, const double* z,
                         const int (&)[8][8], double (&a)[8][8], double (&b)[8], const double* cp, double f,
                         const double*, const double* xp, const double* d, const double* so, const double* sp,
                         const double* c, double phi) {
    using namespace vr_data;
    const bool channel = processing_1d == 5;
    const double hh[2] = {h[0] + z[0], h[1] + z[1]};
    const double flux[2] = {a[0][0] * hh[0] + a[0][1] * hh[1], a[1][0] * hh[0] + a[1][1] * hh[1]};
    double res[2];
    for (int i = 0; i < 2; ++i)
        res[i] = channel ? flux[i] + chanflowarea(element, h[i]) * f - b[i] : flux[i] + d[i] * h[i] - b[i];

    // Residual of row i with its own head raised to hp(i), the flux taken from the perturbed
    // upstream conductance at the raised head's gradient (a pipe's perturbed conductance holds
    // that gradient already, a channel's does not).
    double jdiag[2], joff[2];
    for (int i = 0; i < 2; ++i) {
        const int o = 1 - i;
        const double hpi = hp[i] + z[i];
        const double r = friction_slope_ratio(element, h, hp, z, i);
        const double cond = hh[o] > hpi ? r * c[o] : (channel ? r : 1.0) * cp[i];
        const double fp = cond * (hpi - hh[o]);
        const double stor = channel ? (chanflowarea(element, hp[i]) - chanflowarea(element, ho[i])) * f
                                    : (phi * (sp[i] - so[i]) + sp[i] * xp[i] * (hp[i] - ho[i])) * f;
        jdiag[i] = (fp + stor - res[i]) * epsinv;
        joff[i] = -(fp - a[i][o] * (hh[o] - hh[i])) * epsinv;  // row o, column i
    }
    a[0][0] = jdiag[0];
    a[1][1] = jdiag[1];
    a[1][0] = joff[0];
    a[0][1] = joff[1];
    b[0] = -res[0];
    b[1] = -res[1];
}

void assembly_element_1d(int element, int (&nodes)[8], int (&unknowns)[8], double (&h)[8], double (&ho)[8],
                         double (&a)[8][8], double (&b)[8], double (&d)[8], bool couple_pm,
                         int (&pm_unknowns)[2], double (&pm_heads)[2], double (&gpm)[8], double (&qpm)[8],
                         double (&jpm)[8][2], bool couple_olf, int (&olf_unknowns)[2], double (&olf_heads)[2],
                         double (&)[8], double (&qolf)[8], double (&jolf)[8][2], double& length,
                         double (&g)[8], double (&hh)[8]) {
    using namespace vr_data;
    for (auto& row : a) std::fill(row, row + 8, 0.0);
    std::fill(b, b + 8, 0.0);
    std::fill(g, g + 8, 0.0);

    int zone = 0;
    double volume = 0.0;
    float phi = 1.0f;
    double hp[8] = {}, z[8] = {}, kr[8] = {}, k[8] = {}, ar[8] = {}, krp[8] = {}, kp[8] = {}, ap[8] = {};
    double s[8] = {}, so[8] = {}, sp[8] = {}, p[8] = {}, pp[8] = {}, x[8] = {}, xp[8] = {};
    int up[8][8] = {};
    double f = 0.0;
    get_1d_prop(element, zone, nodes, unknowns, volume, phi, h, ho, hp, z, kr, k, ar, length, krp, kp, ap, s,
                so, sp, up, p, pp, f, x, xp);
    const bool channel = processing_1d == 5;

    for (int i = 0; i < 2; ++i) olf_unknowns[i] = olf_scheme == 1 ? link_pm2olf(nodes[i]) : nodes[i];

    double c[2], cp[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        c[i] = kr[i] * k[i] * ar[i] / length;
        if (!do_mass_balance && !saturated) cp[i] = krp[i] * kp[i] * ap[i] / length;
    }
    const double cu = c[up[0][1] - 1];
    a[0][0] = a[1][1] = cu;
    a[0][1] = a[1][0] = -cu;

    if (steady_state) {
        b[0] = b[1] = 0.0;
        d[0] = d[1] = 0.0;
    } else {
        for (int i = 0; i < 2; ++i) {
            d[i] = x[i] * s[i] * f;
            // A pipe filled with porous material holds water in its pores alone: phi times its fill.
            b[i] = channel ? chanflowarea(element, ho[i]) * f : d[i] * ho[i] - phi * (s[i] - so[i]) * f;
        }
    }

    // Hydraulic heads of the two nodes (pressure head plus elevation, the head itself when saturated).
    for (int i = 0; i < 8; ++i) hh[i] = saturated ? h[i] : h[i] + z[i];

    if (!do_mass_balance) {
        if (channel && existbc_reservoirspillway) {
            int n[2];
            for (int i = 0; i < 2; ++i) n[i] = hydgrf_node_is(olf_unknowns[i]);
            if (n[0] != 0 && n[1] != n[0] && hh[0] < hh[1] && hnew(unknowns[0]) > 0.0)
                a_chan_flux(unknowns[0]) += cu * (hh[1] - hh[0]);
            if (n[1] != 0 && n[1] != n[0] && hh[1] < hh[0] && hnew(unknowns[1]) > 0.0)
                a_chan_flux(unknowns[1]) += cu * (hh[0] - hh[1]);
        }
        // In steady state the residual holds the flux alone.
        if (!saturated)
            compute_jacobian_1d(element, h, ho, hp, z, up, a, b, cp, steady_state ? 0.0 : f, x, xp, d, so, sp,
                                c, phi);
    }

    if (couple_pm) {
        double kc[8] = {}, kcp[8] = {}, ac[2] = {}, kcond = 0.0, bc = 0.0;
        get_13d_prop(element, zone, nodes, unknowns, h, length, p, pp, kr, krp, pm_unknowns, pm_heads, kc,
                     kcp, kcond, ac, bc);
        const double dinc = channel ? chanincisiondepth(zone) : 0.0;
        for (int i = 0; i < 2; ++i) {
            double kk = 1.0, k1 = 1.0, k2 = 1.0;
            if (!saturated) {
                if (pm_heads[i] < h[i] - dinc) {
                    // The 1-D water level stands above the porous medium: water leaves the 1-D node.
                    kk = kr[i];
                    k1 = krp[i];
                    k2 = kr[i];
                } else {
                    kk = kc[i];
                    k1 = kc[i];
                    k2 = kcp[i];
                }
            }
            const double cond = ac[i] * kcond / bc;
            gpm[i] = kk * cond;
            const double dh = pm_heads[i] - (h[i] - dinc);
            qpm[i] = gpm[i] * dh;
            if (!saturated) {
                jpm[i][0] = -((dh - epsilon) * k1 * cond - qpm[i]) * epsinv;
                jpm[i][1] = -((dh + epsilon) * k2 * cond - qpm[i]) * epsinv;
            }
        }
    }

    if (couple_olf) {
        double f1[2], f2[2], vel[2], area[2], fac = 0.0;
        get_12d_prop(element, zone, nodes, unknowns, h, length, olf_unknowns, olf_heads, f1, f2, vel, area,
                     fac);
        for (int i = 0; i < 2; ++i) {
            double q1 = 0.0, q2 = 0.0;
            chanolfexchange(h[i], olf_heads[i], chanincisiondepth(zone), chanbankheight(zone),
                            chanweirconstant(zone), length, qolf[i], q1, q2);
            jolf[i][0] = -(q1 - qolf[i]) * epsinv;
            jolf[i][1] = -(q2 - qolf[i]) * epsinv;
        }
    }

    if (density) {
        double gd = ((k[0] + k[1]) / 2.0 * (ar[0] + ar[1]) / 2.0) / length;
        if (irelconc == 0) {
            gd *= (rhof(unknowns[0]) + rhof(unknowns[1])) / 2.0 / rho - 1.0;
        } else {
            gd = gamdens * 0.5 * gd * (cnew(unknowns[0]) + cnew(unknowns[1])) / cmax;
        }
        if (z[0] > z[1]) {
            b[0] += gd;
            b[1] -= gd;
        } else if (z[0] < z[1]) {
            b[0] -= gd;
            b[1] += gd;
        }
    }

    if (do_mass_balance) {
        for (int i = 0; i < 2; ++i) {
            if (channel) {
                g[i] = (chanflowarea(element, h[i]) - chanflowarea(element, ho[i])) * f;
            } else {
                g[i] = d[i] * (h[i] - ho[i]);
                if (!saturated) g[i] += phi * (s[i] - so[i]) * f;
            }
        }
    }
}

}  // namespace tnw
