// Mass-balance items of a 3-D transport element: initial masses, the balance-pass items with the
// nodal mass storage report and the fluid and mass entering the selected volumes.
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/flow/balance_accumulations.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_element_trans_state.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/transport_coefficient_functions.h"

namespace tnw {

namespace vd = vr_data;

namespace {

double immobile_sum(const TransElementState& st, const rt::Array<double>& cim) {
    double s = 0.0;
    if (vd::dual_porosity || vd::isotope_fractionation)
        for (int i = 1; i <= st.n; ++i) s += cim(st.soff + st.u(i));
    return s;
}

// Advective and dispersive flux of pair (i, j): the unweighted advection terms times the
// concentrations, and the dispersion conductance times the concentration difference.
double pair_adv(const TransElementState& st, int i, int j) {
    const double a = (*st.apair)(i, j);
    return vd::upstrvel ? a * st.c(j) : a * (st.c(i) + st.c(j));
}

double pair_dis(const TransElementState& st, int i, int j) {
    return (st.c(j) - st.c(i)) * (*st.w)(i, j);
}

// Sums over the nodes first..last whose test position is active in volume v against the nodes
// that are not active but contributing.
template <class Pos>
void sweep(const TransElementState& st, double fv, int v, int first, int last, Pos pos, double& fa,
           double& fd) {
    const auto words = vd::fluid_slice_active.size(1);
    const bitarraymod::ConstBitWords act(vd::fluid_slice_active.column(v), words);
    const bitarraymod::ConstBitWords con(vd::fluid_slice_contributing.column(v), words);
    fa = fd = 0.0;
    for (int i = first; i <= last; ++i) {
        if (!bitarraymod::bitarraytest(act, pos(i))) continue;
        for (int j = 1; j <= st.n; ++j) {
            if (j == i) continue;
            const int pj = pos(j);
            if (bitarraymod::bitarraytest(act, pj) || !bitarraymod::bitarraytest(con, pj)) continue;
            fa += fv * pair_adv(st, i, j);
            fd += fv * pair_dis(st, i, j);
        }
    }
}

// The sorbed mass of a node's share of the element under a nonlinear isotherm, rho_b s S(c) V_n
// at the node's concentration c, s the Kd scale factor. (Under a linear isotherm the items keep
// the retardation's form, (R - 1) theta V_n c.)
double nonlinear_sorbed(const TransElementState& st, double fv, double s, double c) {
    double sorbed = 0.0;
    getsorbedconcentration(st.isp, st.ksorb, c, sorbed);
    return fv * s * st.rhob * sorbed * st.vn;
}

}  // namespace

void trans_element_initial_masses(TransElementState& st, double fv) {
    double so = 0.0;
    for (int i = 1; i <= st.n; ++i) so += st.co(i);
    if (st.heat && st.pass == 1)
        st.acc[16] += fv * so * st.rhocb * st.vn;
    else
        st.acc[16] += fv * so * st.vn * st.theta;
    if (nonlinearsorption(st.isp)) {
        for (int i = 1; i <= st.n; ++i) st.acc[17] += nonlinear_sorbed(st, fv, st.kso, st.co(i));
    } else {
        st.acc[17] += fv * so * (st.ro - 1.0) * st.vn * st.theta;
    }
    if (vd::dual_porosity || vd::isotope_fractionation)
        st.acc[18] += st.vn * st.phiim * immobile_sum(st, vd::cimold);
    if (vd::is_colloid(st.isp)) getelemcolloidsolid(st.isp, st.n, st.node.v, st.zone, st.vn, true);
}

void trans_element_balance_items(TransElementState& st, double fv) {
    const double twc = vd::twc;
    double s = 0.0, so = 0.0;
    for (int i = 1; i <= st.n; ++i) {
        s += st.c(i);
        so += st.co(i);
    }
    const double m = fv * s, mo = fv * so;
    const double w = m * st.vn * st.theta;
    st.acc[19] += st.heat && st.pass == 1 ? m * st.rhocb * st.vn : w;
    const double lam = trans_element_decay(st, st.isp);
    const double dec = (mo * st.vn * st.thetao * (1.0 - twc) + w * twc) * lam;
    st.acc[20] += dec;
    // The sorbed mass as the isotherm holds it; its decay as the solve takes it, through the
    // retardation of the decaying mass (the isotherm's secant under a nonlinear isotherm, new and
    // old level each at its own).
    const bool nonlinear = nonlinearsorption(st.isp);
    const double dnew = twc * (st.rd - 1.0) * st.vn * st.theta * lam,
                 dold = (1.0 - twc) * (st.rdo - 1.0) * st.vn * st.thetao * lam;
    auto sorbed_decay = [&](double cn, double co) { return fv * (dnew * cn + dold * co); };
    Vec8 sorbed;
    for (int i = 1; i <= st.n; ++i)
        sorbed(i) = nonlinear ? nonlinear_sorbed(st, fv, st.ks, st.c(i))
                              : fv * (st.r - 1.0) * st.vn * st.theta * st.c(i);
    if (nonlinear) {
        for (int i = 1; i <= st.n; ++i) st.acc[21] += sorbed(i);
    } else {
        st.acc[21] += w * (st.r - 1.0);
    }
    st.acc[22] += nonlinear ? sorbed_decay(s, so) : (st.r - 1.0) * dec;
    st.acc[23] += st.vn * immobile_sum(st, vd::cimnew) * st.phiim;
    if (vd::is_colloid(st.isp)) getelemcolloidsolid(st.isp, st.n, st.node.v, st.zone, st.vn, false);
    for (int i = 1; i <= st.n; ++i) st.acc[static_cast<std::size_t>(26 + i)] = sorbed(i);
    for (int o = 1; o <= nodalmassstoragemod::nodalmsobscount; ++o) {
        auto& set = nodalmassstoragemod::nodalms(o);
        for (int i = 1; i <= st.n; ++i) {
            if (!set.chosen(st.node(i))) continue;
            const double mi =
                st.heat && st.pass == 1 ? fv * st.c(i) * st.rhocb * st.vn : fv * st.c(i) * st.vn * st.theta;
            const double di =
                fv * (st.c(i) * twc * st.vn * st.theta + (1.0 - twc) * st.vn * st.thetao * st.co(i)) * lam;
            const double si = nonlinear ? sorbed(i) : fv * st.c(i) * st.vn * st.theta * (st.r - 1.0);
            set.accumulate(st.pass, mi, di, si,
                           nonlinear ? sorbed_decay(st.c(i), st.co(i)) : di * (st.r - 1.0));
        }
    }
    if (vd::zoned_zero_source(st.zone)) {
        if (trans_element_zero_source_by_saturation(st))
            for (int i = 1; i <= st.n; ++i) st.acc[26] += trans_element_zero_source(st, i);
        else
            st.acc[26] += st.n * st.gsrc;
    } else if (vd::mean_age && st.isp == vd::age_isp) {
        st.acc[26] += st.n * st.gsrc;
    }
}

void trans_element_flux_volumes(const TransElementState& st, double fv) {
    const int n = st.n;
    if (st.pass == 1) {
        const int layer = (st.iel - 1) / vd::ne2d;
        auto pos = [&st](int i) { return st.u(i); };
        for (int v = 1; v <= vd::n_fvol; ++v)
            for (int half = 0; half < 2; ++half) {
                double fa = 0, fd = 0;
                sweep(st, fv, v, half == 0 ? 1 : n / 2 + 1, half == 0 ? n / 2 : n, pos, fa, fd);
                atomicupdate(-fa, vd::fluid_slice_mat_a(v, 1), vd::fluid_slice_mat_a_neg(v, 1));
                atomicupdate(-fd, vd::fluid_slice_mat_d(v, 1), vd::fluid_slice_mat_d_neg(v, 1));
                int col = 0;
                if (half == 0 && (vd::fvolbylayer(v) || vd::fvolbysheet(v)))
                    col = layer + 1;
                else if (half == 1)
                    col = vd::fvolbylayer(v) ? layer + 1 : vd::fvolbysheet(v) ? layer + 2 : 0;
                if (col == 0) continue;
                atomicupdate(-fa, vd::fluid_slice_layer_pm_a(v, col), vd::fluid_slice_layer_pm_a_neg(v, col));
                atomicupdate(-fd, vd::fluid_slice_layer_pm_d(v, col), vd::fluid_slice_layer_pm_d_neg(v, col));
            }
        return;
    }
    auto pos = [&st](int i) { return vd::link_d2pm(st.u(i) - vd::nn); };
    for (int v = 1; v <= vd::n_fvol; ++v) {
        double fa = 0, fd = 0;
        sweep(st, fv, v, 1, n, pos, fa, fd);
        atomicupdate(-fa, vd::fluid_slice_mat_a(v, 3), vd::fluid_slice_mat_a_neg(v, 3));
        atomicupdate(-fd, vd::fluid_slice_mat_d(v, 3), vd::fluid_slice_mat_d_neg(v, 3));
    }
}

}  // namespace tnw
