// The 3-D transport element: its steps from the node values to the packed balance record, with
// the heat and quartz terms.
#include "velmora/transport/assembly_element_trans.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velmora/balance/saturations.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/chemistry/quartz_material.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_trans.h"
#include "velmora/transport/assembly_element_trans_state.h"
#include "velmora/transport/courant_peclet.h"
#include "velmora/transport/kd_scaling.h"
#include "velmora/transport/species_matrix_reuse.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/transport/transport_coefficient_functions.h"

namespace tnw {

namespace vd = vr_data;

double trans_element_decay(const TransElementState& st, int isp) {
    double lambda = 0.0;
    if (!vd::clambda_variable) {
        getdecaycoefficient(isp, st.zone, st.s, st.temp, lambda);
        return lambda;
    }
    // Element-wise first-order constants; the saturation and temperature laws are per zone.
    double ks = 0.0, kt = 0.0;
    decaywithsaturation(isp, st.zone, st.s, ks);
    decaywithtemperature(isp, st.zone, st.temp, kt);
    if (ks > 0.0 && kt > 0.0) return ks * kt / vd::nonlin_decay_coeff(isp, st.zone);
    if (ks > 0.0) return ks;
    if (kt > 0.0) return kt;
    return vd::clambda(isp, st.kdecay);
}

void trans_element_heat(TransElementState& st) {
    compute_thermal_prop(st.zone, 1.0 - vd::twc, st.cobar, st.cbar, st.kl, st.cl, st.ksol);
    st.rhow = vd::rho;
    if (vd::density) {
        if (vd::irelconc != 0) {
            // The density follows the relative-concentration species, not the one assembled.
            const int off = (vd::irelconc - 1) * vd::nunk;
            double m = 0.0;
            for (int i = 1; i <= st.n; ++i) m += vd::cnew(off + st.u(i));
            st.rhow = vd::rho * (1.0 + vd::gamdens * (m / st.n) / vd::cmax);
        } else {
            double m = 0.0;
            for (int i = 1; i <= st.n; ++i) m += vd::rhof(st.u(i));
            st.rhow = m / st.n;
        }
    }
    const double phi = st.phi, s = st.s;
    switch (vd::kb_relation(st.zone)) {
        case 0:
            st.kb = phi * (s * st.kl + (1.0 - s) * vd::k_air) + (1.0 - phi) * st.ksol;
            break;
        case 1:
            st.kb = std::pow(st.ksol, 1.0 - phi) *
                    (s * std::pow(st.kl, phi) + (1.0 - s) * std::pow(vd::k_air, phi));
            break;
        case 2:
            st.kb = (s * vd::k_c_fit(st.zone) / (s * vd::k_c_fit_min1(st.zone) + 1.0)) *
                        vd::k_sat_min_dry(st.zone) +
                    vd::k_dry(st.zone);
            break;
        default:
            st.kb = 0.0;
    }
    if (vd::constant_rhoc_b)
        st.rhocb = vd::rhoc_b(st.zone);
    else
        st.rhocb = phi * (s * st.rhow * st.cl + (1.0 - s) * vd::rho_air * vd::c_air) +
                   vd::bdens(st.zone) * vd::c_s(st.zone);
    const double rc = st.rhow * st.cl;
    if (vd::mech_heat_dispersion) {
        st.d.xx = rc * st.d.xx + st.kb;
        st.d.yy = rc * st.d.yy + st.kb;
        st.d.zz = rc * st.d.zz + st.kb;
    } else {
        st.d.xx = st.d.yy = st.d.zz = st.kb;
    }
    st.d.xy = st.d.xz = st.d.yz = 0.0;
}

void trans_element_quartz_means(TransElementState& st) {
    // The quartz state is held per porous-medium node, also in the dual-continuum pass.
    for (int i = 1; i <= st.n; ++i) {
        const int p = st.node(i);
        st.qa += vd::nodal_surfarea(p);
        st.qk += k_plus_corrected("new", p);
        st.qg += activity_coeff_silica("new", p);
        st.qs += qz_solubility("new", p);
        st.qx += vd::qz_fraction(p);
    }
    for (int i = 1; i <= st.n; ++i) {
        const int p = st.node(i);
        st.qao += vd::nodal_surfarea_old(p);
        st.qko += k_plus_corrected("old", p);
        st.qgo += activity_coeff_silica("old", p);
        st.qso += qz_solubility("old", p);
        st.qxo += vd::qz_fraction_old(p);
    }
    const double r = 1.0 / st.n;
    for (double* q : {&st.qa, &st.qk, &st.qg, &st.qs, &st.qx, &st.qao, &st.qko, &st.qgo, &st.qso, &st.qxo})
        *q *= r;
}

namespace {

// The steps that add to the right-hand side are kept out of line, so that the full pass and the
// pass on recorded coefficients run the very same instructions and agree bit for bit.

void node_values(TransElementState& st) {
    double s = 0.0, so = 0.0;
    for (int i = 1; i <= st.n; ++i) {
        st.c(i) = vd::cnew(st.soff + st.u(i));
        st.co(i) = vd::cold(st.soff + st.u(i));
        s += st.c(i);
        so += st.co(i);
    }
    st.cbar = s / st.n;
    st.cobar = so / st.n;
}

void element_indices(TransElementState& st) {
    const int e = st.e;
    const bool dual = st.pass == 3;
    st.zone = dual ? vd::iprop_dual(e) : vd::iprop(e);
    if (st.silica)
        st.phi = vd::el_por(e);
    else if (vd::por_variable)
        st.phi = static_cast<double>(vd::por(dual ? e + vd::ne : e));
    else
        st.phi = static_cast<double>(vd::por(st.zone));
    st.itort = !dual && vd::tort_variable ? e : st.zone;
    st.ksorb = vd::kd_rand ? e : st.zone;
    st.kdecay = vd::clambda_variable ? (dual ? e + vd::ne : e) : st.zone;
    if (dual) {
        st.vx = vd::vxd(e);
        st.vy = vd::vyd(e);
        st.vz = vd::vzd(e);
        st.s = vd::satpmd(e);
        st.so = vd::satpmd_old(e);
    } else {
        if (vd::tetramesh) {
            st.vx = vd::vxtet(st.iel);
            st.vy = vd::vytet(st.iel);
            st.vz = vd::vztet(st.iel);
        } else {
            st.vx = vd::vx(e);
            st.vy = vd::vy(e);
            st.vz = vd::vz(e);
        }
        st.s = vd::satpm(e);
        st.so = vd::satpm_old(e);
    }
}

// The relative permeabilities of the element's local nodes as the saturation pass left them for
// the current heads; false when they are not at hand. A tetrahedron of a split element finds its
// nodes among the parent's.
bool cached_node_kr(const TransElementState& st, Vec8& kr) {
    const bool dual = st.pass == 3;
    if (!(dual ? krw_elem_nod_dual_current : krw_elem_nod_current)) return false;
    const rt::Array2<double>& c = dual ? krw_elem_nod_dual : krw_elem_nod;
    const int m = vd::nln;
    if (c.size(1) != m || st.e < 1 || st.e > c.size(2)) return false;
    const double* k = &c(1, st.e);
    if (st.n == m) {
        for (int i = 1; i <= m; ++i) kr(i) = k[i - 1];
        return true;
    }
    for (int i = 1; i <= st.n; ++i) {
        int l = 1;
        while (l <= m && vd::in(l, st.e) != st.node(i)) ++l;
        if (l > m) return false;
        kr(i) = k[l - 1];
    }
    return true;
}

void decay_temperature(TransElementState& st) {
    st.temp = 0.0;
    const auto& p = st.pass == 3 ? solute_temp_profile_dual : solute_temp_profile;
    if (!p.enabled) return;
    double dmax = vd::nodal_depth(st.node(1));
    for (int i = 2; i <= st.n; ++i) dmax = std::max(dmax, vd::nodal_depth(st.node(i)));
    st.temp = temperatureprofile1dmod::gettemperature(dmax, p);
}

// The retardation of the mass of species isp that decays, at the element mean c with Kd scale s
// and water content theta, r the retardation of its storage there. Both phases decay at the
// species' rate, so the sorbed phase loses lambda rho_b s S(c): under a nonlinear isotherm the
// secant S(c) / c takes the place of the slope (which would decay the sorbed mass at lambda
// d ln S / d ln c); a linear isotherm keeps r.
double decay_retardation(const TransElementState& st, int isp, double s, double c, double theta, double r) {
    if (!nonlinearsorption(isp)) return r;
    double k = 0.0;
    getsorptionsecant(isp, st.ksorb, std::max(c, 0.0), k);
    return s * k * st.rhob / theta + 1.0;
}

void sorption(TransElementState& st) {
    st.rhob = vd::bdens(st.zone);
    kd_scaling_by_c(st.isp, st.n, st.u.v, st.ks, st.kso);
    // A negative mean (an undershoot of the solution) sorbs as zero concentration.
    getdistributioncoefficient(st.isp, st.ksorb, std::max(st.cbar, 0.0), st.kd);
    getdistributioncoefficient(st.isp, st.ksorb, std::max(st.cobar, 0.0), st.kdo);
    st.r = st.ks * st.kd * st.rhob / st.theta + 1.0;
    st.ro = st.kso * st.kdo * st.rhob / st.thetao + 1.0;
    st.rd = decay_retardation(st, st.isp, st.ks, st.cbar, st.theta, st.r);
    st.rdo = decay_retardation(st, st.isp, st.kso, st.cobar, st.thetao, st.ro);
}

void dispersion_tensor(TransElementState& st) {
    const int isp = st.isp, z = st.zone;
    if (vd::do_dstar(isp) && st.pass == 1) {
        st.dsx = st.theta * vd::dstarx(isp, z);
        st.dsy = st.theta * vd::dstary(isp, z);
        st.dsz = st.theta * vd::dstarz(isp, z);
    } else {
        st.dsx = vd::tort(st.itort) * st.theta * vd::diffrac(isp);
        st.dsy = st.dsx * vd::tortratio(z, 1);
        st.dsz = st.dsx * vd::tortratio(z, 2);
    }
    const double vx = st.vx, vy = st.vy, vz = st.vz;
    const double sp = std::sqrt(vx * vx + vy * vy + vz * vz);
    DispersionTensor& d = st.d;
    if (sp > 1e-25) {
        const double al = vd::al(z), at = vd::at(z), av = vd::atv(z);
        d.xx = al * vx * vx / sp + at * vy * vy / sp + av * vz * vz / sp + st.dsx;
        d.yy = at * vx * vx / sp + al * vy * vy / sp + av * vz * vz / sp + st.dsy;
        d.zz = av * (vx * vx + vy * vy) / sp + al * vz * vz / sp + st.dsz;
        d.xy = (al - at) * vx * vy / sp;
        d.xz = (al - av) * vx * vz / sp;
        d.yz = (al - av) * vy * vz / sp;
    } else {
        d = DispersionTensor{st.dsx, st.dsy, st.dsz, 0.0, 0.0, 0.0};
    }
}

void storage_and_decay(TransElementState& st) {
    st.lambda = trans_element_decay(st, st.isp);
    st.v = st.f.v;
    st.vn = st.v / st.n;
    const double dt = vd::delta;
    st.l = st.lambda * st.rd * st.vn * st.theta;
    st.lo = st.lambda * st.rdo * st.vn * st.thetao;
    if (st.heat) {
        st.sc = st.rhocb * st.r * st.vn / dt;
        st.sco = st.rhocb * st.ro * st.vn / dt;
        const double rc = st.rhow * st.cl;
        st.f.fx *= rc;
        st.f.fy *= rc;
        st.f.fz *= rc;
        st.evap = 0.0;
    } else {
        st.sc = st.r * st.vn * st.theta / dt;
        st.sco = st.ro * st.vn * st.thetao / dt;
        // The solute left behind by the water the step removed, V_n phi (S_old - S) c_old / dt
        // (the same as (V_n theta / dt)(S_old / S - 1) c_old, and finite in a dry element).
        if (vd::evapotranspiration && !vd::cvolume) st.evap = st.vn * st.phi * (st.so - st.s) * st.cobar / dt;
    }
    if (st.silica) {
        st.q = st.vn * st.qa * st.qk * st.qx;
        st.qo = st.vn * st.qao * st.qko * st.qxo;
    }
}

void axisymmetric(TransElementState& st) {
    double rbar = 0.0;
    for (int i = 1; i <= st.n; ++i) rbar += vd::x(st.node(i));
    rbar /= st.n;
    const double f = 12.566370614359172 * rbar;
    for (double* p : {&st.sc, &st.sco, &st.l, &st.lo, &st.f.fdxx, &st.f.fdzz, &st.f.fdxz, &st.f.fx, &st.f.fz})
        *p *= f;
    st.f.fdyy = st.f.fdxy = st.f.fdyz = st.f.fy = 0.0;
}

void source_strengths(TransElementState& st) {
    st.g0 = 0.0;
    st.kappa = -1.0;
    if (vd::zoned_zero_source(st.zone)) compute_gterm(st.isp, st.zone, st.g0, st.kappa);
    st.gsrc = st.g0 * st.vn;
    if (vd::mean_age && st.isp == vd::age_isp) st.gsrc = st.vn * st.theta;
    st.f1.fill(0.0);
    st.k1.fill(0.0);
    if (vd::zoned_first_source(st.zone))
        for (int i = 1; i <= st.n; ++i) {
            double g1 = 0.0, k1 = 0.0;
            compute_g1term(st.isp, st.zone, g1, k1);
            st.f1(i) = g1 * st.vn;
            st.k1(i) = k1 * st.vn;
        }
}

[[gnu::noinline]] void ingrowth(TransElementState& st, Vec8& b) {
    const int isp = st.isp;
    const double twc = vd::twc;
    const bool skip_rhs = vd::do_mass_balance && vd::dissolve && vd::dissolution_phase == -1;
    double sum = 0.0;
    Vec8 gi;
    for (int k = 1; k <= vd::npa(isp); ++k) {
        const int p = vd::kparen(isp, k);
        const int off = (p - 1) * vd::nunk;
        // The parent sorbs at its own element means.
        double pbar = 0.0, pobar = 0.0;
        for (int i = 1; i <= st.n; ++i) {
            pbar += vd::cnew(off + st.u(i));
            pobar += vd::cold(off + st.u(i));
        }
        pbar /= st.n;
        pobar /= st.n;
        double sp = 1.0, spo = 1.0, kdp = 0.0, kdpo = 0.0;
        kd_scaling_by_c(p, st.n, st.u.v, sp, spo);
        const double lp = trans_element_decay(st, p);
        getdistributioncoefficient(p, st.ksorb, std::max(pbar, 0.0), kdp);
        getdistributioncoefficient(p, st.ksorb, std::max(pobar, 0.0), kdpo);
        // What the parent's own element decays (decay_retardation).
        const double rp = decay_retardation(st, p, sp, pbar, st.theta, sp * kdp * st.rhob / st.theta + 1.0);
        const double rpo =
            decay_retardation(st, p, spo, pobar, st.thetao, spo * kdpo * st.rhob / st.thetao + 1.0);
        for (int i = 1; i <= st.n; ++i) {
            const double cp = vd::cnew(off + st.u(i)), cpo = vd::cold(off + st.u(i));
            gi(i) += vd::aparen(isp, k) * lp *
                     ((1.0 - twc) * st.vn * st.thetao * rpo * cpo + twc * st.vn * st.theta * rp * cp);
        }
    }
    for (int i = 1; i <= st.n; ++i) {
        if (!skip_rhs) b(i) += gi(i);
        sum += gi(i);
    }
    st.acc[24] += sum;
}

// The element's own dispersive coupling of the pair (i, j): its principal factors' and the cross
// terms'.
double dispersion_coupling(const TransElementState& st, int i, int j) {
    const TransElementFactors& f = st.f;
    return f.fdxx * st.m(1)(i, j) + f.fdyy * st.m(2)(i, j) + f.fdzz * st.m(3)(i, j) + f.fdxy * st.m(4)(i, j) +
           f.fdxz * st.m(5)(i, j) + f.fdyz * st.m(6)(i, j);
}

// With positive couplings removed: a brick or prism whose own dispersion couples a pair of its
// nodes positively (a brick longer along an edge than across, a thin one, or one whose tensor is
// far from isotropic) takes the two-point form of its principal factors (two_point_pairs.h) and
// keeps the cross terms; a pair left positive (by the cross terms, or an obtuse prism) is dropped
// then. Dropping the positive pairs of its own form alone would leave the dispersion between the
// ends of its long edges many times too large, and the element would disperse along them so.
bool dispersion_two_point(const TransElementState& st) {
    if (!vd::rem_neg_c || (st.n != 8 && st.n != 6) || vd::finite_diff) return false;
    return couples_a_pair_positively(st.n, [&st](int i, int j) { return dispersion_coupling(st, i, j); });
}

[[gnu::noinline]] void dispersion_pairs(TransElementState& st, Mat8& a, Vec8& b, int i, bool two_point) {
    const double twc = vd::twc, two = 1.0 - vd::twc;
    const bool osc = st.n == 4 && trans_osc_mode();
    const TransElementFactors& f = st.f;
    for (int k = 1; k <= vd::nlnj; ++k) {
        const int j = vd::jloop(i, k);
        if (i >= j) continue;
        double w = 0;
        if (osc)
            w = st.d.xx * st.osc->edxx[i - 1][j - 1] + st.d.yy * st.osc->edyy[i - 1][j - 1] +
                st.d.zz * st.osc->edzz[i - 1][j - 1];
        else if (two_point)
            w = two_point_pair_3d(st.n, i, j, f.fdxx, f.fdyy, f.fdzz,
                                  f.fdxx * st.m(1)(i, j) + f.fdyy * st.m(2)(i, j)) +
                f.fdxy * st.m(4)(i, j) + f.fdxz * st.m(5)(i, j) + f.fdyz * st.m(6)(i, j);
        else
            w = dispersion_coupling(st, i, j);
        if (vd::rem_neg_c && w > 1e-20) w = 0.0;
        if (st.w) (*st.w)(i, j) = (*st.w)(j, i) = w;
        a(i, j) += twc * w;
        a(j, i) += twc * w;
        a(i, i) -= twc * w;
        a(j, j) -= twc * w;
        const double r = two * w * (st.co(i) - st.co(j));
        b(i) += r;
        b(j) -= r;
    }
}

[[gnu::noinline]] void node_loop(TransElementState& st, Mat8& a, Vec8& b) {
    const double twc = vd::twc, two = 1.0 - vd::twc;
    const bool two_point = dispersion_two_point(st);
    for (int i = 1; i <= st.n; ++i) {
        dispersion_pairs(st, a, b, i, two_point);
        a(i, i) += st.sc + twc * st.l;
        if (vd::cvolume && !vd::steady_state)
            b(i) += st.co(i) * (st.sco - two * st.lo);
        else
            b(i) += st.co(i) * (st.sc - two * st.l);
        if (st.silica) {
            a(i, i) += twc * (st.qg / st.qs) * st.q;
            b(i) += st.q - two * (st.qgo / st.qso) * st.qo * st.co(i);
        }
        if (vd::evapotranspiration && !st.heat && !vd::cvolume) b(i) += st.evap;
    }
}

[[gnu::noinline]] void cross_dispersion(const TransElementState& st, Vec8& b) {
    // The partner tables hold three partners per local node.
    const int kmax = std::min(vd::nlnj - 1, static_cast<int>(vd::iconxy.size(2)));
    const TransElementFactors& f = st.f;
    for (int i = 1; i <= st.n; ++i) {
        double s = 0.0;
        for (int k = 1; k <= kmax; ++k) {
            const int jxy = vd::iconxy(i, k), jxz = vd::iconxz(i, k), jyz = vd::iconyz(i, k);
            s += st.m(4)(i, jxy) * f.fdxy * st.co(jxy) + st.m(5)(i, jxz) * f.fdxz * st.co(jxz) +
                 st.m(6)(i, jyz) * f.fdyz * st.co(jyz);
        }
        b(i) -= s;
        b(i) -= (st.m(4)(i, i) * f.fdxy + st.m(5)(i, i) * f.fdxz + st.m(6)(i, i) * f.fdyz) * st.co(i);
    }
}

void sources(const TransElementState& st, Mat8& a, Vec8& b) {
    if (vd::zoned_zero_source(st.zone)) {
        const bool by_sat = trans_element_zero_source_by_saturation(st);
        for (int i = 1; i <= st.n; ++i) b(i) += by_sat ? trans_element_zero_source(st, i) : st.gsrc;
    }
    if (vd::mean_age && st.isp == vd::age_isp)
        for (int i = 1; i <= st.n; ++i) b(i) += st.gsrc;
    if (vd::zoned_first_source(st.zone))
        for (int i = 1; i <= st.n; ++i) {
            b(i) += st.f1(i);
            a(i, i) += st.k1(i);
        }
}

void packmbalparams(const TransElementState& st, vd::transportelemparams& rec) {
    for (int k = 1; k <= 35; ++k) rec(k) = st.acc[static_cast<std::size_t>(k - 1)];
}

bool needs_matrix_in_balance(const TransElementState& st) {
    if (vd::flux_volume_calc) return true;
    for (int i = 1; i <= st.n; ++i)
        if (vd::nodtyp_t(st.u(i)) == 1) return true;
    return false;
}

struct VolumePairs {
    Mat8 w, a;
};

// Steps 12 to 30, after the element integral.
void element_terms(TransElementState& st, Mat8& a, Vec8& b, double& sc, double* pe, double* cr, Vec8& g,
                   Mat8x2& x, Mat8x2& xa, Vec8& xd, double fv, vr_data::transportelemparams& rec) {
    const int isp = st.isp, iel = st.iel, n = st.n, e = st.e;
    const IVec8& u = st.u;
    // 12. Flow reversal.
    if ((vd::backward && isp == vd::age_isp) || vd::tracecontsource) {
        st.f.fx = -st.f.fx;
        st.f.fy = -st.f.fy;
        st.f.fz = -st.f.fz;
        if (vd::kxterms) {
            st.f.fkxy = -st.f.fkxy;
            st.f.fkzx = -st.f.fkzx;
            st.f.fkyz = -st.f.fkyz;
        }
    }
    // 13.-14. Decay, storage, evapo-concentration, axisymmetric scaling.
    storage_and_decay(st);
    if (vd::axisym) axisymmetric(st);
    sc = st.sc;
    // 15. Advection; the pair terms are kept for the entering-volume sums.
    const bool volumes = vd::do_flux_volume_calc && vd::fvolelems(iel);
    std::optional<VolumePairs> pairs;
    if (volumes) {
        pairs.emplace();
        st.w = &pairs->w;
        st.apair = &pairs->a;
    }
    Vec8 kr;
    const bool cached = vd::cvolume && !vd::saturated && cached_node_kr(st, kr);
    assembly_advection_trans(st.soff, n, st.node, u, st.zone, a, b, st.f, st.co, g, st.vx * st.vx,
                             st.vy * st.vy, st.vz * st.vz, st.vx, st.vy, st.vz, st.m, st.osc, st.apair,
                             cached ? &kr : nullptr, iel);
    // 16. Exchange with the dual continuum.
    if (st.pass == 1 && vd::dual_continuum && vd::iprop_dual(e) != 0)
        trans_element_dual_exchange(st, fv, x, xa, xd);
    // 17. Source strengths.
    source_strengths(st);
    // 18. Initial masses.
    if (vd::first_timestep && !vd::do_mass_balance) trans_element_initial_masses(st, fv);
    // 19. Peclet and Courant numbers.
    if (st.pass == 1 && n != 4) {
        updatepecletnum(e, st.f.lx, st.f.ly, st.f.lz, st.d.xx, st.d.yy, st.d.zz, st.dsx, st.dsy, st.dsz, pe);
        updatecourantnum(e, st.f.lx, st.f.ly, st.f.lz, st.theta, st.r, cr);
    }
    // 20. Decay-chain ingrowth.
    if (isp >= 2 && vd::npa(isp) >= 1) ingrowth(st, b);
    // 21. Chemistry exchange.
    if (vd::biogeo_module || vd::chem_equil_module) {
        double sum = 0.0;
        for (int i = 1; i <= n; ++i) {
            const double xi = vd::cexch(st.soff + u(i));
            b(i) += st.sc * xi;
            sum += xi;
        }
        st.acc[25] += st.sc * sum;
    }
    // 22. Balance items; most elements need no matrix in a balance pass.
    if (vd::do_mass_balance) {
        trans_element_balance_items(st, fv);
        if (!needs_matrix_in_balance(st)) {
            packmbalparams(st, rec);
            return;
        }
    }
    // 23. Dispersion, storage and decay, quartz, evapo-concentration.
    node_loop(st, a, b);
    // 24. Entering-volume sums.
    if (volumes) trans_element_flux_volumes(st, fv);
    // 25. Explicit cross-dispersion.
    if (vd::xterms && vd::nln == 8) cross_dispersion(st, b);
    // 26. Local unknowns.
    trans_element_local_unknowns(st, fv, a, b);
    // 27.-29. Zero-order, age and first-order sources.
    sources(st, a, b);
    // 30. The balance record.
    packmbalparams(st, rec);
}

}  // namespace

bool trans_element_zero_source_by_saturation(const TransElementState& st) {
    return st.pass == 1 && !st.heat && !vd::exponential_q;
}

double trans_element_zero_source(const TransElementState& st, int i) {
    const double s = vd::satpm_nod(st.u(i));
    if (s < vd::sat_thresh_bc0(st.isp)) return 0.0;
    const double k = st.kappa, g = st.gsrc;
    if (k < 0.0 || s >= 1.0) return g;
    if (k == 1.0) return s * g;
    return k * s * g / (1.0 + (k - 1.0) * s);
}

void assembly_element_trans(int isp, int iel, int n, const IVec8& u, Mat8& a, Vec8& b, double& sc, double* pe,
                            double* cr, Vec8& g, int e, const IVec8& node, const IVec8& udual, Mat8x2& x,
                            Mat8x2& xa, Vec8& xd, double fv, vr_data::transportelemparams& rec) {
    // 1. Reset.
    vd::cleartransportelemparams(rec);
    a.fill(0.0);
    b.fill(0.0);
    g.fill(0.0);
    TransElementState st;
    st.isp = isp;
    st.iel = iel;
    st.n = n;
    st.e = e;
    st.pass = vd::processing_3d;
    st.soff = (isp - 1) * vd::nunk;
    st.u = u;
    st.node = node;
    st.udual = udual;
    st.heat = vd::is_temperature(isp) != 0;
    st.silica = vd::is_reactive_silica(isp) != 0;

    // 2.-5. Node values, element indices, decay temperature, water content.
    node_values(st);
    element_indices(st);
    decay_temperature(st);
    st.theta = std::max(st.phi * st.s, 1e-20);
    st.thetao = std::max(st.phi * st.so, 1e-20);
    // 6. Immobile zone and sorption.
    st.phiim = getimmobileporosity(st.pass, e);
    st.alpha = getmasstransfercoeff(st.pass, e);
    sorption(st);
    // 7.-10. Diffusion, dispersion, quartz means, heat.
    dispersion_tensor(st);
    if (st.silica) trans_element_quartz_means(st);
    if (st.heat) trans_element_heat(st);
    // 11. Element integral: blocks read the model's fixed tables, prisms and tetrahedra fill
    // their own.
    if (n == 8) {
        element_trans_block(e, st.f, st.d, st.zone, st.vx, st.vy, st.vz);
        st.m = trans_block_ref_view();
        element_terms(st, a, b, sc, pe, cr, g, x, xa, xd, fv, rec);
        species_matrix_reuse::ElementCoefficients* k = species_matrix_reuse::record;
        if (k && iel >= 1 && iel <= vd::ne) {
            const TransElementFactors& f = st.f;
            k[iel - 1] = {f.v, f.fdxx, f.fdyy, f.fdzz, f.fdxy, f.fdxz, f.fdyz, f.fx, f.fy, f.fz, st.sc, st.l};
        }
        return;
    }
    TransRefMatrices m;
    if (n == 6) {
        element_trans_prism(e, st.f, st.d, st.node, st.zone, st.vx, st.vy, st.vz, m);
        st.m = trans_ref_view(m);
        element_terms(st, a, b, sc, pe, cr, g, x, xa, xd, fv, rec);
        return;
    }
    TetEdgeCoefficients osc;
    // The conductivities of a tetrahedron of the split are its parent element's.
    element_trans_tetra(e, st.f, st.d, st.node, st.zone, st.vx, st.vy, st.vz, m, osc);
    st.m = trans_ref_view(m);
    st.osc = &osc;
    element_terms(st, a, b, sc, pe, cr, g, x, xa, xd, fv, rec);
}

void assembly_element_trans_rhs(int isp, int iel, const IVec8& u, int e, const IVec8& node,
                                const species_matrix_reuse::ElementCoefficients& k, Vec8& b) {
    b.fill(0.0);
    TransElementState st;
    st.isp = isp;
    st.iel = iel;
    st.n = 8;
    st.e = e;
    st.pass = vd::processing_3d;
    st.soff = (isp - 1) * vd::nunk;
    st.u = u;
    st.node = node;
    node_values(st);
    element_indices(st);
    decay_temperature(st);
    st.theta = std::max(st.phi * st.s, 1e-20);
    st.thetao = std::max(st.phi * st.so, 1e-20);
    st.rhob = vd::bdens(st.zone);
    st.f.v = k.v;
    st.f.fdxx = k.fdxx;
    st.f.fdyy = k.fdyy;
    st.f.fdzz = k.fdzz;
    st.f.fdxy = k.fdxy;
    st.f.fdxz = k.fdxz;
    st.f.fdyz = k.fdyz;
    st.f.fx = k.fx;
    st.f.fy = k.fy;
    st.f.fz = k.fz;
    st.sc = k.sc;
    st.l = k.l;
    st.v = st.f.v;
    st.vn = st.v / st.n;
    st.m = trans_block_ref_view();
    // The matrix terms go to a local matrix that nothing reads.
    Mat8 a;
    a.fill(0.0);
    Vec8 g;
    assembly_advection_trans(st.soff, 8, st.node, u, st.zone, a, b, st.f, st.co, g, st.vx * st.vx,
                             st.vy * st.vy, st.vz * st.vz, st.vx, st.vy, st.vz, st.m, nullptr, nullptr,
                             nullptr);
    if (isp >= 2 && vd::npa(isp) >= 1) ingrowth(st, b);
    node_loop(st, a, b);
    if (vd::xterms && vd::nln == 8) cross_dispersion(st, b);
}

}  // namespace tnw
