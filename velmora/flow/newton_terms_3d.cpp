// Newton terms of 3-D elements: nodal relations under primary-variable switching and the
// numerical element Jacobian.
#include "velmora/flow/newton_terms_3d.h"

#include <algorithm>
#include <span>

#include "rt/listio.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/dual_wall_exchange.h"
#include "velmora/flow/pair_weighting.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

void compute_nlterms_pvar(int iel, Vec8& h, const IVec8& u, Vec8& so, Vec8& s, Vec8& kr, int parent, int n,
                          const IVec8& /*nodes*/) {
    const int z = vd::processing_3d == 3 ? vd::iprop_dual(parent) : vd::iprop(parent);
    switch (vd::mprops_unsat_type(z)) {
        case unsat::pseudo_soil: {
            const double tp = vd::trans_press(z);
            for (int i = 1; i <= n; ++i) {
                so(i) = pseudo_soil(vd::hold(u(i)), tp);
                if (vd::sat_solve(u(i)))
                    h(i) = (1.0 - s(i)) * tp;
                else
                    s(i) = pseudo_soil(h(i), tp);
                kr(i) = s(i);
            }
            break;
        }
        case unsat::tables: {
            const int np = vd::npstab_size(z), nk = vd::nsktab_size(z);
            for (int i = 1; i <= n; ++i) {
                so(i) = zone_table(np, vd::pstab_pw, vd::pstab_sw, z, vd::hold(u(i)));
                if (vd::sat_solve(u(i)))
                    h(i) = zone_table(np, vd::pstab_sw, vd::pstab_pw, z, s(i));
                else
                    s(i) = zone_table(np, vd::pstab_pw, vd::pstab_sw, z, h(i));
                kr(i) = zone_table(nk, vd::sktab_sw, vd::sktab_krw, z, s(i));
            }
            break;
        }
        case unsat::functions: {
            const double ae = vd::aentry(z), swr = vd::swr(z), swrmin = vd::swrmin(z), al = vd::alpha(z),
                         be = vd::beta(z), ga = vd::gamma(z), ex = vd::expn(z), pc = vd::pore_connect(z),
                         krmin = vd::krwmin(z);
            const int ft = vd::unsat_functype(z);
            for (int i = 1; i <= n; ++i) {
                so(i) = saturation(vd::hold(u(i)), ae, swr, swrmin, al, be, ga, ft);
                if (vd::sat_solve(u(i))) {
                    if (s(i) < swr) {
#pragma omp critical(debug_output)
                        rt::write_list(vd::idbg, " Element ", iel, " node ", i, "sat=", s(i), " swr=", swr);
                    }
                    h(i) = pw_from_sw(z, s(i));
                    kr(i) = h(i) >= ae ? 1.0 : relative_perm(s(i), swr, swrmin, ga, ex, pc, ft, krmin);
                } else {
                    unsat_function(h(i), s(i), kr(i), ae, swr, swrmin, al, be, ga, ex, pc, ft, krmin);
                }
            }
            break;
        }
        default:
            break;
    }
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the four-lane form runs only inside its own function
// The unperturbed residual r0 + A t of an element whose nodes all couple, down the columns of a in
// lanes of W rows, each row's sum still in the order of its couplings.
template <int W>
[[gnu::always_inline]] inline void residual_rows(const Mat8& a, const double* r0, const double* t,
                                                 double* res) {
    using L = Lanes<W>;
    L sum[8 / W] = {};
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const L tj = splat<W>(t[j]);
        for (int q = 0; q < 8 / W; ++q) sum[q] += load<W>(a.v + W * q + 8 * j) * tj;
    }
    for (int q = 0; q < 8 / W; ++q) store<W>(res + W * q, load<W>(r0 + W * q) + sum[q]);
}

// The Newton columns of a brick whose nodes all couple, in the plain upstream form without
// positive pairs (see residual_columns), W columns side by side: column i's terms are those of
// row i of the unperturbed pair conductances and pair sums (both symmetric, kept by the brick form
// of the conductances), and each column's sum adds its terms in the order of the couplings, a zero
// in the node's own slot (x + 0 is x: a sum begun at +0 is never -0). The unperturbed residual
// takes A t as the conductances kept it where they left A to the columns, otherwise from A.
template <int W>
[[gnu::always_inline]] inline void brick_column_terms(const Element3dState& e, Mat8& a, const double* t,
                                                      const double* r0, const Vec8& hp, const Vec8& krp,
                                                      double* res, double* colsum) {
    using L = Lanes<W>;
    if (e.cond_t_known) {
        for (int q = 0; q < 8; q += W) store<W>(res + q, load<W>(r0 + q) + load<W>(e.cond_t + q));
    } else {
        residual_rows<W>(a, r0, t, res);
    }
    const double einv = vd::epsinv;
    const L tw = splat<W>(vd::tw), ne = splat<W>(-einv), zero = {};
#pragma GCC unroll 4
    for (int c = 0; c < 8; c += W) {
        L ti, kri;
        for (int l = 0; l < W; ++l) {
            ti[l] = hp.v[c + l] + e.zt.v[c + l];
            kri[l] = krp.v[c + l];
        }
        const L ti0 = load<W>(t + c), twkri = tw * kri;
        const Mask<W> col = lane_index<W>(c);
        L sum = {};
#pragma GCC unroll 8
        for (int j0 = 0; j0 < 8; j0 += W) {
            // W rows of the W columns, then turned into the columns' lanes for the stores.
            L v[W];
#pragma GCC unroll 4
            for (int k = 0; k < W; ++k) {
                const int j = j0 + k;
                const L tj = splat<W>(t[j]), p0 = load<W>(e.pairp + 8 * j + c);
                // Node j upstream: the pair keeps its unperturbed conductance, which took j's value.
                const L pp = tj > ti0 ? p0 : twkri * load<W>(e.pairg + 8 * j + c);
                v[k] = ne * ((tj - ti) * pp - (tj - ti0) * p0);
                sum += col == j ? zero : v[k];
            }
            transpose(v);
            for (int l = 0; l < W; ++l) store<W>(a.v + 8 * (c + l) + j0, v[l]);
        }
        store<W>(colsum + c, sum);
    }
}

// The negative residual and the Newton columns of such a brick (see residual_columns), in lanes of
// W nodes: the total heads, the unperturbed residual r0 + A t, the columns with their sums, and
// with plain storage terms the diagonal, the node's whole storage residual at the perturbed state
// minus at the current one (true; otherwise r0 and the columns' sums are left for the caller).
template <int W>
[[gnu::always_inline]] inline bool brick_newton(const Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag,
                                                const Vec8& hp, const Vec8& sp, const Vec8& krp,
                                                const Vec8& wp, double* r0, double* colsum) {
    using L = Lanes<W>;
    double t[8], res[8];
    for (int q = 0; q < 8; q += W) {
        const L h = load<W>(e.h.v + q);
        store<W>(t + q, h + load<W>(e.zt.v + q));
        store<W>(r0 + q, load<W>(diag.v + q) * h - load<W>(b.v + q));
    }
    brick_column_terms<W>(e, a, t, r0, hp, krp, res, colsum);
    for (int q = 0; q < 8; q += W) store<W>(b.v + q, -load<W>(res + q));
    if (!e.storage_plain) return false;
    const L ei = splat<W>(vd::epsinv);
    double dp[8], bp[8], dg[8];
    element_3d_storage_lanes<W>(e, wp.v, sp.v, dp, bp);
    for (int q = 0; q < 8; q += W)
        store<W>(dg + q, ei * ((load<W>(dp + q) * load<W>(hp.v + q) - load<W>(bp + q)) - load<W>(r0 + q)) -
                             load<W>(colsum + q));
    for (int i = 0; i < 8; ++i) a.v[9 * i] = dg[i];
    return true;
}
#pragma GCC diagnostic pop

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool brick_newton_4(const Element3dState& e, Mat8& a, Vec8& b,
                                                    const Vec8& diag, const Vec8& hp, const Vec8& sp,
                                                    const Vec8& krp, const Vec8& wp, double* r0,
                                                    double* colsum) {
    return brick_newton<4>(e, a, b, diag, hp, sp, krp, wp, r0, colsum);
}
#endif

void brick_columns(const Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag, const Vec8& hp,
                   const Vec8& sp, const Vec8& krp, const Vec8& wp) {
    double r0[8], colsum[8];
    bool done = false;
#if defined(__x86_64__)
    if (four_lanes())
        done = brick_newton_4(e, a, b, diag, hp, sp, krp, wp, r0, colsum);
    else
#endif
        done = brick_newton<2>(e, a, b, diag, hp, sp, krp, wp, r0, colsum);
    if (done) return;
    const double einv = vd::epsinv;
    for (int i = 1; i <= 8; ++i) {
        double dp = 0.0, bp = 0.0;
        element_3d_storage_terms(e, i, wp(i), sp(i), dp, bp);
        a(i, i) = einv * ((dp * hp(i) - bp) - r0[i - 1]) - colsum[i - 1];
    }
}

// The negative residual and the Newton columns of the element, written over the conductances in
// place: column i of a still holds them when its turn comes (a is symmetric, so a(j, i) is the
// conductance a(i, j) of the residual), and the diagonal is no longer needed once the residual
// stands. N = 8: every node couples with all 8 (jloop(i, k) = k), fixed at compile time (no table
// reads); N = 0: the coupling table as it stands. Plain: upstream weighting of the upstream node's
// value alone (the harmonic mean off) with the plain pair form; otherwise each pair is weighted and
// formed as the options say. The quasi-steady state keeps no upstream choice: its pairs take the
// neighbour's value first.
template <int N, bool Plain>
void residual_columns(const Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag, const Vec8& hp,
                      const Vec8& sp, const Vec8& krp, const Vec8& wp) {
    const int n = N ? N : e.n;
    const int nlnj = N ? N : vd::nlnj;
    const int* jl = &vd::jloop(1, 1);  // 8 x 8, column k - 1 holds the k-th coupled nodes
    auto coupled = [jl](int i, int k) { return N ? k + 1 : jl[(i - 1) + 8 * k]; };
    const double einv = vd::epsinv;
    if constexpr (Plain)
        if (e.brick_form) {
            brick_columns(e, a, b, diag, hp, sp, krp, wp);
            return;
        }
    // 1. Unperturbed residual.
    double t[8], r0[8], res[8];
    for (int i = 1; i <= n; ++i) t[i - 1] = e.h(i) + e.zt(i);
    for (int i = 1; i <= n; ++i) r0[i - 1] = diag(i) * e.h(i) - b(i);
    if constexpr (N == 8) {
        residual_rows<2>(a, r0, t, res);
    } else {
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int k = 0; k < nlnj; ++k) {
                const int j = coupled(i, k);
                sum += a(i, j) * t[j - 1];
            }
            res[i - 1] = r0[i - 1] + sum;
        }
    }
    // 2. Columns.
    const bool weigh_up = !vd::quasi_steady_gw, upstream = vd::upstream, harmonic = vd::uwharmonic;
    const double w = vd::upwfactor, tw = vd::tw;
    double kr[8];
    for (int i = 1; i <= n; ++i) kr[i - 1] = e.kr(i);
    double kr_held = 1.0, least_top = 0.0;
    int least_ties = 0;
    if (e.positive_pairs) {
        for (int i = 1; i <= n; ++i) kr_held = std::min(kr_held, kr[i - 1]);
        least_top = kr_held + 1.0e-12 * kr_held;
        for (int i = 1; i <= n; ++i) least_ties += kr[i - 1] <= least_top;
    }
    for (int i = 1; i <= n; ++i) {
        const double kri = krp(i), hi = hp(i);
        // The positive pairs' weight, the least relative permeability of the element's nodes (see
        // the conductances), as it stands and with this node perturbed. Nodes that share the least
        // value (to round-off: the same state, as along a uniform axis) share its change, so that
        // their columns together move it as a common change of their heads does.
        double kr_least = kr_held;
        if (least_ties > 0 && kr[i - 1] <= least_top) kr_least = kr_held + (kri - kr[i - 1]) / least_ties;
        const double ti0 = t[i - 1], ti = hi + e.zt(i);
        double colsum = 0.0;
        if constexpr (Plain) {
            // Every node couples with every other: the column's terms side by side (the pair sums are
            // symmetric, so column i of them is row i), then added in the order of the couplings.
            double* col = &a(1, i);
            const double* g = e.pairg + 8 * (i - 1);
            double v[8];
            // An element with a zero conductivity component: its positive pairs take the
            // element's least relative permeability (see above and the loop below).
            for (int j = 0; j < 8; ++j) {
                const double krj = kr[j], tj = t[j];
                const bool positive = (e.positive_pairs >> ((i - 1) + 8 * j)) & 1;
                const double m = positive ? kr_least : tj > ti0 ? krj : kri;
                v[j] = -einv * ((tj - ti) * (tw * m * g[j]) - (tj - ti0) * col[j]);
            }
            for (int j = 0; j < 8; ++j) {
                if (j == i - 1) continue;
                col[j] = v[j];
                colsum += v[j];
            }
        }
        for (int k = 0; k < nlnj && !Plain; ++k) {
            const int j = coupled(i, k);
            if (j == i) continue;
            const double krj = kr[j - 1];
            // A positive pair takes the element's least relative permeability.
            const bool positive = (e.positive_pairs >> ((i - 1) + 8 * (j - 1))) & 1;
            double pp = 0.0;
            {
                const int lo = i < j ? i : j, up = i < j ? j : i;
                double m = 0.0;
                if (positive) {
                    m = kr_least;
                } else if (upstream) {
                    const bool self = weigh_up && !(t[j - 1] > ti0);
                    m = self ? weighted_harmonic_mean(kri, krj, w, harmonic)
                             : weighted_harmonic_mean(krj, kri, w, harmonic);
                } else {
                    m = central_weighting(kri, krj);
                }
                pp = e.general ? element_3d_pair_general(e, lo, up, m)
                               : tw * m * e.pairg[(lo - 1) + 8 * (up - 1)];
            }
            const double tj = t[j - 1];
            const double v = -einv * ((tj - ti) * pp - (tj - ti0) * a(j, i));
            a(j, i) = v;
            colsum += v;
        }
        // The element's least relative permeability weights every positive pair: when this node
        // holds it, its change moves the pairs without the node too (their two rows, opposite).
        if (e.positive_pairs && kr_least != kr_held) {
            for (int j = 1; j <= n; ++j)
                for (int l = j + 1; l <= n; ++l) {
                    if (j == i || l == i || !((e.positive_pairs >> ((j - 1) + 8 * (l - 1))) & 1)) continue;
                    double dp = 0.0;
                    if (!Plain && e.general)
                        dp = element_3d_pair_general(e, j, l, kr_least) -
                             element_3d_pair_general(e, j, l, kr_held);
                    else
                        dp = tw * (kr_least - kr_held) * e.pairg[(j - 1) + 8 * (l - 1)];
                    const double v = einv * dp * (t[l - 1] - t[j - 1]);
                    a(j, i) += v;
                    a(l, i) -= v;
                }
        }
        // The node's whole storage residual at the perturbed state minus at the current one.
        double dp = 0.0, bp = 0.0;
        element_3d_storage(e, i, wp(i), sp(i), dp, bp);
        a(i, i) = einv * ((dp * hi - bp) - r0[i - 1]) - colsum;
    }
    // 3. Negative residual.
    for (int i = 1; i <= n; ++i) b(i) = -res[i - 1];
}

// compute_jacobian_3d for every other element.
[[gnu::noinline]] void jacobian_terms(Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag, Vec8& dualq,
                                      Mat8x2& dualdq) {
    const int n = e.n;
    const double eps = vd::epsilon, einv = vd::epsinv;
    // Perturbed state, once for all nodes.
    Vec8& hp = e.hp;
    Vec8& sp = e.sp;
    Vec8& krp = e.krp;
    if (vd::do_primary_variable_switching) {
        for (int i = 1; i <= n; ++i) {
            hp(i) = e.h(i);
            sp(i) = e.s(i);
            if (vd::sat_solve(e.unk(i)))
                sp(i) = e.s(i) + eps;
            else
                hp(i) = e.h(i) + eps;
        }
        Vec8 so_scratch;
        compute_nlterms_pvar(e.iel, hp, e.unk, so_scratch, sp, krp, e.parent, n, e.nodes);
    }
    Vec8 wheat;
    const Vec8* wp = &sp;
    if (vd::temp_heat_flow) {
        Vec8 wo;
        wo.fill(1.0);
        wheat.fill(1.0);
        compute_heat_capacity(hp, e.unk, wo, wheat, e.parent, n);
        wp = &wheat;
    }
    // Residual and columns.
    const bool dense = n == 8 && vd::nlnj == 8 && e.dense_coupling;
    const bool plain = vd::upstream && !vd::quasi_steady_gw && !vd::uwharmonic && !e.general;
    if (dense && plain)
        residual_columns<8, true>(e, a, b, diag, hp, sp, krp, *wp);
    else
        residual_columns<0, false>(e, a, b, diag, hp, sp, krp, *wp);
    // Dual-continuum exchange.
    if (e.dual) {
        for (int j = 1; j <= n; ++j) {
            const double hpm = vd::hnew(e.unk(j)), hd = vd::hnew(e.dualunk(j));
            const double c = e.c(j), q = c * e.kri(j) * (hd - hpm);
            double k1 = e.kri(j), k2 = e.kri(j);
            if (hpm > hd)
                k1 = dual_int_rk(e.zd, hpm + eps, e.ice(j), e.nodes(j));
            else
                k2 = dual_int_rk(e.zd, hd + eps, e.ice(j), e.nodes(j));
            dualq(j) = q;
            dualdq(j, 1) = -einv * (c * k1 * (hd - hpm - eps) - q);
            dualdq(j, 2) = -einv * (c * k2 * (hd - hpm + eps) - q);
        }
    }
}

}  // namespace

void compute_jacobian_3d(Element3dState& e, Mat8& a, Vec8& b, const Vec8& diag, Vec8& dualq, Mat8x2& dualdq) {
    // The plain brick (its conductances chose the form, so its nodes all couple and its pairs take
    // the upstream value) takes its perturbed state as it stands.
    if (e.brick_form && !vd::do_primary_variable_switching && !vd::temp_heat_flow && !e.dual) {
        brick_columns(e, a, b, diag, e.hp, e.sp, e.krp, e.sp);
        return;
    }
    jacobian_terms(e, a, b, diag, dualq, dualdq);
}

}  // namespace tnw
