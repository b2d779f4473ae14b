// Line-element transport: element terms, along-line advection and the assembly of one line domain
// with its exchange to the porous medium and overland flow.
#include "velmora/transport/global_assembly_1d_trans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "rt/clock.h"
#include "tnwcommon/error/error.h"
#include "velmora/flow/coupling_1d.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

inline bool is_heat(int s) {
    return vd::is_temperature.allocated() && vd::is_temperature(s) != 0;
}

inline long long conc_offset(int s) {
    return static_cast<long long>(s - 1) * vd::nunk;
}

const char* domain_name() {
    switch (vd::processing_1d) {
        case 5:
            return "Channel";
        case 6:
            return "Well";
        default:
            return "Tile";
    }
}

// A coupling length divides the exchange: it must be a positive number.
void check_coupling_length(int zone, double length) {
    if (!(length > 0.0))
        input_error(std::string(domain_name()) + " zone " + std::to_string(zone) + ": coupling length " +
                    std::to_string(length) + " must be greater than 0 for solute exchange.");
}

// Element dispersion coefficient along the line (before the heat terms). The flux fields store an
// element's discharge along it (the head difference times the element's conductance, which holds
// the flow area); the dispersion takes the mean velocity, the discharge over the element's mean
// section V / L.
double line_dispersion(int s, int e, int zone, float theta, double sm, double volume, double length) {
    const int domain = vd::processing_1d;
    const double d0 = vd::diffrac(s);
    const double section = length > 0.0 ? volume / length : 0.0;
    auto velocity = [section](double q) { return section > 0.0 ? static_cast<float>(q) / section : 0.0; };
    if (domain == 5) {
        const double v = velocity(vd::chanvlong(e));
        // Without molecular diffusion the shear term has no finite value; it is left out.
        const double shear = d0 > 0.0 ? volume / length / std::numbers::pi * v * v / (48.0 * d0) : 0.0;
        return shear + d0;
    }
    const bool well = domain == 6;
    const double v = velocity(well ? vd::wellvlong(e) : vd::tilevlong(e));
    const bool filled = (well ? vd::wellinfilled(zone) : vd::tileinfilled(zone)) != 0;
    if (filled) {
        const int z2 = well ? vd::wellinfilledzone(zone) : vd::tileinfilledzone(zone);
        const double diff =
            vd::do_dstar.allocated() && vd::do_dstar(s) != 0 ? vd::dstarx(s, z2) : vd::tort(z2) * d0;
        return std::abs(v) * vd::al(z2) + theta * sm * diff;
    }
    const double r = well ? vd::wellscreenradius(zone) : vd::tilescreenradius(zone);
    const double shear = d0 > 0.0 ? r * r * v * v / (48.0 * d0) : 0.0;
    return sm * (shear + d0);
}

// Entry (i, j) of the global matrix: the diagonal through iadpiv, an off-diagonal entry only where
// the pattern holds it (0 otherwise).
inline int position(int i, int j) {
    return i == j ? vd::iadpiv(i) : precondmod::getmatrixindex(i, j);
}

// Adds the exchange of line unknown u with partner p: flux q into u, dispersive coefficient d. In
// residual form (flux limiter) each entry also leaves its product with the current concentrations
// on the right-hand side, and the matrix is kept when only advection is assembled.
void add_exchange(int u, int p, double q, double d, bool residual, long long off) {
    auto add = [&](int row, int col, double v) {
        const int x = position(row, col);
        if (x <= 0) return;
        if (residual) {
            if (!vd::assemble_advection_only) vd::r(x) += v;
            vd::gb(row) -= v * vd::cnew(off + col);
        } else {
            vd::r(x) += v;
        }
    };
    if (q > 0.0) {
        add(u, p, -q);
        if (vd::cvolume)
            add(p, p, q);
        else
            add(u, u, q);
    } else if (q < 0.0) {
        if (vd::cvolume) {
            add(u, u, -q);
            add(p, u, q);
        } else {
            add(p, u, q);
            add(p, p, -q);
        }
    }
    add(u, u, d);
    add(p, p, d);
    add(u, p, -d);
    add(p, u, -d);
}

void clear_column(rt::Array2<double>& a, int s) {
    if (!a.allocated()) return;
    for (std::int64_t u = a.lbound(1); u <= a.ubound(1); ++u) a(u, s) = 0.0;
}

}  // namespace

void assembly_advection_1d_trans(int, long long, int, const int*, const int*, const double* a,
                                 const double* f, const double* k, double length, const int (&up)[8][8],
                                 const double* h, const double* co, double capacity, bool reverse,
                                 double (&em)[8][8], double (&b)[8]) {
    const int m = up[0][1] - 1;
    const double tw = vd::twc;
    // Equal driving heads move nothing, also where a level channel's conductance is unbounded.
    const double dh = h[1] - h[0];
    const double q = dh == 0.0 ? 0.0 : capacity * dh * a[m] * f[m] * k[m] / length;
    const double g = reverse ? q : -q;
    if (g > 0.0) {
        em[0][0] += tw * g;
        em[1][0] -= tw * g;
        b[0] -= (1.0 - tw) * g * co[0];
        b[1] += (1.0 - tw) * g * co[0];
    } else {
        em[0][1] += tw * g;
        em[1][1] -= tw * g;
        b[0] -= (1.0 - tw) * g * co[1];
        b[1] += (1.0 - tw) * g * co[1];
    }
}

void assembly_element_1d_trans(int s, int e, int (&nodes)[2], int (&unknowns)[2], double (&em)[8][8],
                               double (&b)[8], double (&c)[2], bool couple_pm, int (&p)[2], double (&q)[2],
                               double (&d)[2], double (&cp)[2], bool couple_olf, int (&o)[2], double (&qo)[2],
                               double (&dolf)[2], double (&cw)[2]) {
    using namespace vr_data;
    for (auto& row : em) std::fill(row, row + 8, 0.0);
    std::fill(b, b + 8, 0.0);

    int zone = 0, nd[8] = {}, un[8] = {}, up[8][8] = {};
    double volume = 0.0, length = 0.0, fs = 0.0;
    float theta = 1.0f;
    double h[8] = {}, ho[8] = {}, hp[8] = {}, z[8] = {}, kr[8] = {}, k[8] = {}, a[8] = {}, krp[8] = {},
           kp[8] = {}, ap[8] = {}, sat[8] = {}, sato[8] = {}, satp[8] = {}, per[8] = {}, perp[8] = {},
           x[8] = {}, xp[8] = {};
    get_1d_prop(e, zone, nd, un, volume, theta, h, ho, hp, z, kr, k, a, length, krp, kp, ap, sat, sato, satp,
                up, per, perp, fs, x, xp);
    const long long off = conc_offset(s);
    double co[2];
    for (int i = 0; i < 2; ++i) {
        nodes[i] = nd[i];
        unknowns[i] = un[i];
        c[i] = cnew(off + un[i]);
        co[i] = cold(off + un[i]);
    }

    // Capacity of the fluid (heat: per volume, at the new and old density).
    const bool heat = is_heat(s);
    double cap = 1.0, rho_old = rho;
    if (heat) {
        double rho_new = rho;
        if (density) {
            if (irelconc != 0) {
                const long long ro = conc_offset(irelconc);
                rho_new = rho * (1.0 + gamdens * 0.5 * (cnew(ro + un[0]) + cnew(ro + un[1])) / cmax);
                rho_old = rho * (1.0 + gamdens * 0.5 * (cold(ro + un[0]) + cold(ro + un[1])) / cmax);
            } else {
                rho_new = 0.5 * (rhof(un[0]) + rhof(un[1]));
                rho_old = 0.5 * (rhof_old(un[0]) + rhof_old(un[1]));
            }
        }
        cap = c_l * rho_new;
    }

    // Storage of the two nodes' halves. A filled pipe's infill is porous medium: water and air
    // share its pores, and its grains store heat as the porous medium's do (or the zone's bulk
    // heat capacity holds the whole when that is given).
    const double dt = delta;
    double st[2], sto[2];
    const bool well = processing_1d == 6, tile = processing_1d == 7;
    const bool filled = (well && wellinfilled(zone) != 0) || (tile && tileinfilled(zone) != 0);
    const int infill = !filled ? 0 : well ? wellinfilledzone(zone) : tileinfilledzone(zone);
    const bool bulk = heat && filled && constant_rhoc_b;
    const double grains = heat && filled && !bulk ? bdens(infill) * c_s(infill) : 0.0;
    for (int i = 0; i < 2; ++i) {
        const double ai = 0.5 * length * a[i];
        if (bulk) {
            st[i] = sto[i] = ai * rhoc_b(infill) / dt;
        } else if (heat) {
            st[i] = ai * (theta * (cap * sat[i] + rho_air * c_air * (1.0 - sat[i])) + grains) / dt;
            sto[i] =
                ai * (theta * (c_l * rho_old * sato[i] + rho_air * c_air * (1.0 - sato[i])) + grains) / dt;
        } else {
            // The water of a filled pipe lies in its infill's pores (theta is 1 for an open pipe).
            st[i] = ai * theta * sat[i] / dt;
            sto[i] = ai * theta * sato[i] / dt;
        }
    }

    // Dispersion along the line and the coupling dispersivity.
    const double sm = 0.5 * (sat[0] + sat[1]);
    double disp = line_dispersion(s, e, zone, theta, sm, volume, length);
    if (heat) {
        const double m = processing_1d == 5 ? 1.0 : sm;
        disp = disp * cap + (1.0 - m) * k_air + m * k_l;
    }
    double alpha = 0.0;
    if (processing_1d == 6 && !impmat) {
        alpha = wellcpldispersivity(zone);
        if (!(alpha >= 0.0))
            input_error("Well zone " + std::to_string(zone) + ": coupling dispersivity " +
                        std::to_string(alpha) + " must not be negative.");
    }

    // Element masses: each node's storage term times its concentration and the step, the mass
    // the lumped storage of the rows holds (the mean concentration over the mean storage would
    // differ from it where both vary along the element, as at a channel's outlet drawdown).
    if (do_mass_balance) {
        const double mass = dt * (st[0] * c[0] + st[1] * c[1]);
        if (processing_1d == 6)
            mtwell += mass;
        else if (processing_1d == 7)
            mtdrain += mass;
        else
            mtchan += mass;
    } else if (first_timestep && !reactive_transport) {
        const double mass = dt * (sto[0] * co[0] + sto[1] * co[1]);
        if (processing_1d == 6)
            mitwell(s) += mass;
        else if (processing_1d == 7)
            mitile(s) += mass;
        else
            mitchan(s) += mass;
    }

    // Along-line advection on the driving heads.
    double hh[2];
    for (int i = 0; i < 2; ++i) hh[i] = saturated ? h[i] : h[i] + z[i];
    const bool reverse = backward && s == age_isp;
    assembly_advection_1d_trans(e, off, zone, nd, un, a, kr, k, length, up, hh, co, cap, reverse, em, b);

    // Dispersion between the nodes and storage.
    const double tw = twc;
    const double dc = disp * (a[0] + a[1]) / (2.0 * length);
    em[0][0] += tw * dc + st[0];
    em[1][1] += tw * dc + st[1];
    em[0][1] -= tw * dc;
    em[1][0] -= tw * dc;
    b[0] += (1.0 - tw) * dc * (co[1] - co[0]) + sto[0] * co[0];
    b[1] += -(1.0 - tw) * dc * (co[1] - co[0]) + sto[1] * co[1];

    const double d0 = diffrac(s);
    if (couple_pm) {
        double kc[8] = {}, kcp[8] = {}, ac[2] = {}, kcond = 0.0, lc = 0.0, hpm[2] = {};
        get_13d_prop(e, zone, nd, un, h, length, per, perp, kr, krp, p, hpm, kc, kcp, kcond, ac, lc);
        check_coupling_length(zone, lc);
        for (int i = 0; i < 2; ++i) {
            cp[i] = cnew(off + p[i]);
            const double g = saturated ? 1.0 : (hpm[i] < h[i] ? kr[i] : kc[i]);
            q[i] = g * kcond * cap * ac[i] * (hpm[i] - h[i]) / lc;
            d[i] = (alpha * std::abs(q[i]) + cap * d0 * ac[i]) / lc;
        }
    }
    if (couple_olf) {
        double fo[2] = {}, f2[2] = {}, vo[2] = {}, ao[2] = {}, lo = 0.0, holf[2] = {};
        get_12d_prop(e, zone, nd, un, h, length, o, holf, fo, f2, vo, ao, lo);
        check_coupling_length(zone, lo);
        for (int i = 0; i < 2; ++i) {
            cw[i] = cnew(off + o[i]);
            double g = 1.0;
            if (!saturated) g = holf[i] < h[i] ? (nochan2olf ? 0.0 : kr[i]) : fo[i];
            qo[i] = g * cap * vo[i] * ao[i] * (holf[i] - h[i]) / lo;
            dolf[i] = (alpha * std::abs(qo[i]) + cap * d0 * ao[i]) / lo;
        }
    }
}

void global_assembly_1d_trans(int s) {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    bool couple_pm = false, couple_olf = false;
    int count = 0;
    rt::Array2<double>*adv = nullptr, *disp = nullptr;
    switch (processing_1d) {
        case 6:
            couple_pm = wellcplscheme == 1 && !impmat;
            count = wellne;
            adv = &welladvtrans;
            disp = &welldisptrans;
            break;
        case 7:
            couple_pm = tilecplscheme == 1 && !impmat;
            count = tilene;
            adv = &tileadvtrans;
            disp = &tiledisptrans;
            break;
        case 5:
            couple_pm = chancplscheme == 1 && !impmat;
            couple_olf = chancplscheme == 1 && overland_flow;
            count = channe;
            adv = &chanadvtrans;
            disp = &chandisptrans;
            break;
        default:
            wctime_assembly += rt::wall_time() - t0;
            return;
    }
    if (do_mass_balance) {
        if (couple_pm) {
            clear_column(*adv, s);
            clear_column(*disp, s);
        }
        if (couple_olf) {
            clear_column(chanolfadvtrans, s);
            clear_column(chanolfdisptrans, s);
        }
    }

    const long long off = conc_offset(s);
    int nodes[2], unk[2], p[2] = {}, o[2] = {};
    double em[8][8], b[8], c[2], q[2] = {}, d[2] = {}, cp[2] = {}, qo[2] = {}, dol[2] = {}, cw[2] = {};
    for (int e = 1; e <= count; ++e) {
        assembly_element_1d_trans(s, e, nodes, unk, em, b, c, couple_pm, p, q, d, cp, couple_olf, o, qo, dol,
                                  cw);
        if (do_mass_balance) {
            for (int k = 0; k < 2; ++k) {
                if (couple_pm) {
                    (*adv)(unk[k], s) += q[k] >= 0.0 ? q[k] * cp[k] : q[k] * c[k];
                    (*disp)(unk[k], s) += d[k] * (cp[k] - c[k]);
                }
                if (couple_olf) {
                    chanolfadvtrans(unk[k], s) += qo[k] >= 0.0 ? qo[k] * cw[k] : qo[k] * c[k];
                    chanolfdisptrans(unk[k], s) += dol[k] * (cw[k] - c[k]);
                }
            }
            for (int i = 0; i < 2; ++i) {
                if (nodtyp_t(unk[i]) != 1) continue;
                double sum = 0.0;
                for (int j = 0; j < 2; ++j)
                    if (position(unk[i], unk[j]) > 0) sum += em[i][j] * c[j];
                gb(unk[i]) += sum - b[i];
            }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const int x = position(unk[i], unk[j]);
                if (x <= 0) continue;
                if (!flux_limiter || !assemble_advection_only) r(x) += em[i][j];
                if (flux_limiter) gb(unk[i]) -= em[i][j] * c[j];
            }
            gb(unk[i]) += b[i];
        }
        for (int k = 0; k < 2; ++k) {
            if (couple_pm) add_exchange(unk[k], p[k], q[k], d[k], flux_limiter, off);
            if (couple_olf) add_exchange(unk[k], o[k], qo[k], dol[k], flux_limiter, off);
        }
    }
    wctime_assembly += rt::wall_time() - t0;
}

}  // namespace tnw
