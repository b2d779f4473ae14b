// Flow equations of one 3-D element of the porous medium or the dual continuum for one nonlinear
// iteration: conductances, right-hand side, storage, exchange terms and balance quantities.
#include "velmora/flow/assembly_element_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/dual_wall_exchange.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/flow/newton_terms_3d.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/flow/pair_weighting.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/analysis_switches.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

bool four_lanes() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !two_lanes_only;
#else
    return false;
#endif
}

namespace {

void copy_unit(Mat8& m, const rt::Array2<double>& t) {
    std::memcpy(m.v, t.data(), sizeof(m.v));
}

// Steps 2-4: properties of the parent element, scaled by the fluid properties.
void properties(Element3dState& e) {
    const int p = e.parent;
    const bool dualpass = e.pass == 3;
    e.zone = dualpass ? vd::iprop_dual(p) : vd::iprop(p);
    const int kidx = vd::k_variable ? p + (dualpass ? vd::ne : 0) : e.zone;
    e.kxx = vd::kxx(kidx);
    e.kyy = vd::kyy(kidx);
    e.kzz = vd::kzz(kidx);
    e.kxy = e.kyz = e.kzx = 0.0;
    if (!dualpass && vd::kxterms) {
        e.kxy = vd::kxy(kidx);
        e.kyz = vd::kyz(kidx);
        e.kzx = vd::kzx(kidx);
    }
    const int pidx = vd::por_variable ? p + (dualpass ? vd::ne : 0) : e.zone;
    e.por = vd::por(pidx);
    const int sidx = !dualpass && vd::stor_variable ? p : e.zone;
    if (vd::isilica >= 1) {
        // Per-element values of the parent (a split tetrahedron has none of its own).
        e.por = static_cast<float>(vd::el_por(p));
        e.kxx = vd::el_kxx(p);
        e.kyy = vd::el_kyy(p);
        e.kzz = vd::el_kzz(p);
    }
    const int n = e.n;
    double mu = vd::visc, rv = 1.0;
    e.rho_e = vd::rho;
    e.r = 1.0;
    e.cbar = 0.0;
    if (vd::density) {
        if (!vd::const_visc) {
            double sum = 0.0;
            for (int i = 1; i <= n; ++i) sum += vd::viscf(e.unk(i));
            mu = sum / n;
            rv = vd::visc / mu;
        }
        double sum = 0.0;
        if (vd::irelconc != 0) {
            for (int i = 1; i <= n; ++i) sum += vd::cnew(e.unk(i));
            e.cbar = sum / n;
            e.rho_e = vd::rho * (1.0 + vd::gamdens * e.cbar / vd::cmax);
        } else {
            for (int i = 1; i <= n; ++i) sum += vd::rhof(e.unk(i));
            e.rho_e = sum / n;
        }
        e.r = e.rho_e / vd::rho;
    }
    const double por = e.por;
    if (vd::fluid_pressure) {
        const double fk = e.rho_e / mu;
        e.kxx *= fk;
        e.kyy *= fk;
        e.kzz *= fk;
        e.ss = ((1.0 - por) * vd::mcomp + por * vd::wcomp) * e.rho_e;
    } else {
        e.kxx *= rv;
        e.kyy *= rv;
        e.kzz *= rv;
        e.ss = vd::stor(sidx);
        if (vd::density && !vd::saturated && vd::oberbeck_boussinesq != 1 && !vd::do_mass_balance) {
            e.kxx *= e.rho_e;
            e.kyy *= e.rho_e;
            e.kzz *= e.rho_e;
        }
    }
    // The switches the pair coefficients follow.
    e.relk = vd::relk_xy(e.zone) != 0;
    e.general = vd::kxterms || e.relk || vd::rem_neg_c || vd::useinflcoeffthreshold || vd::tetramesh;
}

// Step 7: geometry, local tables and coefficients by element kind; what depends on the
// coordinates alone from the kept values where the pass keeps them.
void geometry(Element3dState& e) {
    const int n = e.n;
    const double* kept = kept_geometry_3d(e.iel);
    if (n == 8) {
        if (!e.unit_tables) {
            copy_unit(e.xx, vd::edxx);
            copy_unit(e.yy, vd::edyy);
            copy_unit(e.zz, vd::edzz);
            if (vd::kxterms) {
                copy_unit(e.xy, vd::edxy);
                copy_unit(e.xz, vd::edxz);
                copy_unit(e.yz, vd::edyz);
            }
            e.unit_tables = true;
        }
        if (kept != nullptr) {
            e.dx = kept[0];
            e.dy = kept[1];
            e.dz = kept[2];
        } else {
            elemdim(e.parent, e.dx, e.dy, e.dz);
        }
        e.vol = e.dx * e.dy * e.dz;
        e.cx = 0.5 * e.kxx * e.dy * e.dz / e.dx;
        e.cy = 0.5 * e.kyy * e.dx * e.dz / e.dy;
        e.cz = 0.5 * e.kzz * e.dx * e.dy / e.dz;
        e.cxy = 0.5 * e.kxy * e.dz;
        e.czx = 0.5 * e.kzx * e.dy;
        e.cyz = 0.5 * e.kyz * e.dx;
        for (int i = 1; i <= 8; ++i) e.v(i) = vd::fdens(i);
        e.height = e.dz;
    } else if (n == 6) {
        double base[3], grad[3];
        const double *b = base, *c = grad;
        double hgt = 0.0;
        if (kept != nullptr) {
            e.area = kept[0];
            b = kept + 1;
            c = kept + 4;
            hgt = kept[7];
        } else {
            prism_base(e.parent, e.area, base, grad);
            hgt = prism_height(e.parent);
        }
        coefpr_tables(b, c, e.xx, e.yy, e.zz, e.xy, e.xz, e.yz);
        e.vol = e.area * hgt;
        e.cx = 0.5 * e.kxx * e.vol;
        e.cy = 0.5 * e.kyy * e.vol;
        e.cz = 2.0 * e.kzz * e.area / (3.0 * hgt);
        e.cxy = 0.5 * e.kxy * e.vol;
        e.czx = e.kzx * e.area;
        e.cyz = e.kyz * e.area;
        for (int i = 1; i <= 6; ++i) e.v(i) = vd::fdens(i);
        e.height = hgt;
    } else {
        const int nd[4] = {e.nodes(1), e.nodes(2), e.nodes(3), e.nodes(4)};
        double bx[4], by[4], bz[4], vol[3];
        if (kept != nullptr) {
            for (int q = 0; q < 3; ++q) {
                bx[q] = kept[q];
                by[q] = kept[3 + q];
                bz[q] = kept[6 + q];
            }
            bx[3] = -(bx[0] + bx[1] + bx[2]);
            by[3] = -(by[0] + by[1] + by[2]);
            bz[3] = -(bz[0] + bz[1] + bz[2]);
            vol[0] = kept[9];
        } else {
            coeftet(bx, by, bz, vol, nd);
        }
        e.vol = std::fabs(vol[0]);
        e.cxy = e.czx = e.cyz = 0.0;
        if (e.osc) {
            // Edge form: the tables carry the geometry, the coefficients are the conductivities.
            TetEdgeCoefficients t;
            if (kept != nullptr) {
                const float* s = kept_3d.edge_record(e.iel);
                int p = 0;
                for (int a = 0; a < 4; ++a)
                    for (int b = a + 1; b < 4; ++b, ++p) {
                        t.edxx[a][b] = t.edxx[b][a] = s[p];
                        t.edyy[a][b] = t.edyy[b][a] = s[6 + p];
                        t.edzz[a][b] = t.edzz[b][a] = s[12 + p];
                    }
                coeftet_osc_diagonals(t);
            } else {
                coeftet_osc(nd, t);
            }
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j) {
                    e.xx(i, j) = t.edxx[i - 1][j - 1];
                    e.yy(i, j) = t.edyy[i - 1][j - 1];
                    e.zz(i, j) = t.edzz[i - 1][j - 1];
                }
            e.cx = e.kxx;
            e.cy = e.kyy;
            e.cz = e.kzz;
        } else {
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j) {
                    e.xx(i, j) = bx[i - 1] * bx[j - 1];
                    e.yy(i, j) = by[i - 1] * by[j - 1];
                    e.zz(i, j) = bz[i - 1] * bz[j - 1];
                }
            e.cx = e.kxx * e.vol;
            e.cy = e.kyy * e.vol;
            e.cz = e.kzz * e.vol;
        }
        for (int i = 1; i <= 4; ++i) e.v(i) = bz[i - 1];
        // A tetrahedron has no layer height: compaction takes its vertical extent (nothing else
        // reads it, so kept geometry leaves the coordinates unread without compaction).
        e.height = 0.0;
        if (kept != nullptr && !vd::nodelay_compaction) return;
        double zmin = vd::z(e.nodes(1)), zmax = zmin;
        for (int i = 2; i <= 4; ++i) {
            zmin = std::min(zmin, vd::z(e.nodes(i)));
            zmax = std::max(zmax, vd::z(e.nodes(i)));
        }
        e.height = zmax - zmin;
    }
}

// With positive couplings removed: a brick or prism whose consistent form couples a pair of its
// nodes positively (beyond round-off of its largest coupling; a brick longer along an edge than
// across, a flat one, a tall prism) takes the two-point form of its principal conductivities
// instead (two_point_pairs.h), which has no positive pair. Dropping those pairs alone would leave
// the element's conductance along its long edges many times too large (some 45 times in a brick
// ten times longer than across) and with it every flux the heads drive through it. Each row of a
// table sums to zero. The transport's control-volume pairs of such elements are the same, so that
// the water they carry is the flow's, at held heads too.
void two_point_without_positive_pairs(Element3dState& e) {
    const int n = e.n;
    if (n != 8 && n != 6) return;
    if (!couples_a_pair_positively(n, [&e](int i, int j) { return element_3d_pair_sum(e, i, j); })) return;
    Mat8 xx, yy, zz;
    xx.fill(0.0);
    yy.fill(0.0);
    zz.fill(0.0);
    // The tables of unit factors, each direction's alone.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            if (i == j) continue;
            xx(i, j) = two_point_pair_3d(n, i, j, 1.0, 0.0, 0.0, e.xx(i, j));
            yy(i, j) = two_point_pair_3d(n, i, j, 0.0, 1.0, 0.0, e.yy(i, j));
            zz(i, j) = two_point_pair_3d(n, i, j, 0.0, 0.0, 1.0, 0.0);
        }
    for (Mat8* t : {&xx, &yy, &zz})
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int j = 1; j <= n; ++j)
                if (j != i) sum += (*t)(i, j);
            (*t)(i, i) = -sum;
        }
    e.xx = xx;
    e.yy = yy;
    e.zz = zz;
    // The next brick copies the unit tables afresh.
    e.unit_tables = false;
}

}  // namespace

double element_3d_pair_general(const Element3dState& e, int i, int j, double m) {
    const double tw = vd::tw;
    const double px = e.cx * e.xx(i, j), py = e.cy * e.yy(i, j), pz = e.cz * e.zz(i, j);
    if (!e.general) return tw * m * (px + py + pz);
    double p = 0.0, pxy = 0.0, pyz = 0.0, pzx = 0.0;
    if (e.osc) {
        p = tw * m * (px + py + pz);
    } else {
        p = tw * m * (px + py) + tw * pz * (e.relk ? 1.0 : m);
        if (vd::kxterms) {
            pxy = e.cxy * e.xy(i, j);
            pzx = e.czx * e.xz(i, j);
            pyz = e.cyz * e.yz(i, j);
            p += tw * m * (pxy + pzx + pyz);
        }
    }
    if (vd::rem_neg_c) {
        if (p > 1.0e-20) p = 0.0;
    } else if (vd::useinflcoeffthreshold && e.pass == 1) {
        p = tw * influencecoeffwiththreshold(p, e.parent, e.relk, m, px, py, pz, pxy, pyz, pzx);
    }
    return p;
}

void element_3d_storage_terms(const Element3dState& e, int i, double w, double s, double& d, double& bs) {
    const int u = e.unk(i);
    d = w * e.vdt * e.ss;
    bs = d * e.hold(i);
    if (e.compaction) {
        const double k = e.sf(i) * e.vdt * w;
        d += k;
        bs += e.elastic(i) ? k * e.hold(i) : e.of(i) * e.vdt * w;
    }
    if (vd::fluid_pressure && vd::density) {
        if (vd::irelconc != 0)
            bs += e.por * vd::rho * e.vdt * vd::gamdens * (vd::cnew(u) - vd::cold(u)) / vd::cmax;
        else
            bs += e.por * e.vdt * (vd::rhof(u) - vd::rhof_old(u));
    }
    if (!vd::saturated && !vd::steady_state) {
        bs -= (s - e.so(i)) * e.ai;
        if (vd::density && vd::oberbeck_boussinesq != 1 && vd::irelconc == 0)
            bs -= w * (e.ai / e.rho_e) * (vd::rhof(u) - vd::rhof_old(u));
    }
}

namespace {

// Step 16: the conductances, the pairs weighted by the relative permeabilities of the current state
// (none in saturated or quasi-steady runs): upstream-weighted (the node of the higher total head
// upstream, the first on a tie) or central. A positive pair carries flow from the lower head to
// the higher: a correction of the element's consistent form, not a connection with an upstream end.
// In an element without conductivity in one direction (a brick without kzz couples the nodes of
// its two sheets so, one without kxx or kyy those of a sheet) such pairs are as strong as the
// element's ordinary ones, and under upstream weighting they take the least relative
// permeability of the element's nodes. Weighted by the wetter node's value they draw a dry node
// ever drier as its head falls (a Jacobian without a positive diagonal, and steps cut to the
// smallest). The lesser value of their own two nodes is not enough either: in a brick across the
// water table the pairs of its wet sheet would keep their full weight while the pairs to the dry
// sheet, which hold them in check in the element's form, take the dry nodes' value, and the
// element's matrix is no longer positive semi-definite (the iterative solves of such a model
// fail). Below every weight of the element's other pairs, the positive pairs leave it so: the
// element's matrix is then the least value times its consistent form plus pairs of positive
// conductance.
// The positive pairs of flat or tall elements with every component positive keep the upstream
// choice, as do pairs positive only by round-off.
// The plain upstream form of a brick whose nodes all couple (see conductances below) by whole
// columns, in lanes of W rows: the pair sums of all 64 entries (the unit tables are symmetric, so
// both halves hold the same values, and the diagonal's, which the Newton columns read and drop),
// then the pairs' conductances, kept for the Newton columns as well, with each diagonal the
// negative sum of its row in the order of the couplings, the diagonal's own zero left in (x - 0
// is x). Whole lanes are stored and read back, never single entries under wider reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the four-lane form runs only inside its own function
template <int W>
[[gnu::always_inline]] inline void brick_conductances_in(Element3dState& e, Mat8& a, const double* t) {
    using L = Lanes<W>;
    const L cx = splat<W>(e.cx), cy = splat<W>(e.cy), cz = splat<W>(e.cz), tw = splat<W>(vd::tw), zero = {};
#pragma GCC unroll 32
    for (int q = 0; q < 64; q += W)
        store<W>(e.pairg + q, cx * load<W>(e.xx.v + q) + cy * load<W>(e.yy.v + q) + cz * load<W>(e.zz.v + q));
    // The pair weights tw m, m the upstream node's relative permeability, taken from tw kr.
    double twkr[8];
    for (int r = 0; r < 8; r += W) store<W>(twkr + r, tw * load<W>(e.kr.v + r));
    L d[8 / W] = {};
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        // Rows above the diagonal pair (row, c), those below it (c, row): the node of the higher
        // total head upstream, the first node on a tie.
        const L tc = splat<W>(t[c]), wc = splat<W>(twkr[c]);
#pragma GCC unroll 8
        for (int r = 0; r < 8; r += W) {
            const L tr = load<W>(t + r), wr = load<W>(twkr + r);
            const Mask<W> row = lane_index<W>(r);
            const L m = row < c ? (tc > tr ? wc : wr) : (tr > tc ? wr : wc);
            const L p = row == c ? zero : m * load<W>(e.pairg + 8 * c + r);
            store<W>(e.pairp + 8 * c + r, p);
            d[r / W] -= p;
        }
    }
    e.brick_form = true;
    if (e.newton_follows) {
        // The rows' sums of A t as the residual takes them, column by column.
        L sum[8 / W] = {};
#pragma GCC unroll 8
        for (int c = 0; c < 8; ++c) {
            const L tc = splat<W>(t[c]);
#pragma GCC unroll 8
            for (int r = 0; r < 8; r += W)
                sum[r / W] +=
                    (lane_index<W>(r) == c ? splat<W>(d[c / W][c % W]) : load<W>(e.pairp + 8 * c + r)) * tc;
        }
        for (int r = 0; r < 8; r += W) store<W>(e.cond_t + r, sum[r / W]);
        e.cond_t_known = true;
        return;
    }
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c)
#pragma GCC unroll 8
        for (int r = 0; r < 8; r += W)
            store<W>(a.v + 8 * c + r,
                     lane_index<W>(r) == c ? splat<W>(d[c / W][c % W]) : load<W>(e.pairp + 8 * c + r));
}
#pragma GCC diagnostic pop

#if defined(__x86_64__)
__attribute__((target("avx2"))) void brick_conductances_4(Element3dState& e, Mat8& a, const double* t) {
    brick_conductances_in<4>(e, a, t);
}
#endif

void brick_conductances(Element3dState& e, Mat8& a, const double* t) {
#if defined(__x86_64__)
    if (four_lanes()) {
        brick_conductances_4(e, a, t);
        return;
    }
#endif
    brick_conductances_in<2>(e, a, t);
}

// N = 8: every node couples with all 8 (jloop(i, k) = k), fixed at compile time (no table reads);
// N = 0: the coupling table as it stands. Plain: weighted upstream by the upstream node's value
// alone (the harmonic mean off), the plain pair form.
template <int N, bool Plain>
void conductances(Element3dState& e, Mat8& a) {
    const int n = N ? N : e.n;
    const int nlnj = N ? N : vd::nlnj;
    const int* jl = &vd::jloop(1, 1);  // 8 x 8, column k - 1 holds the k-th coupled nodes
    auto coupled = [jl](int i, int k) { return N ? k + 1 : jl[(i - 1) + 8 * k]; };
    const bool weighted = !vd::saturated && !vd::quasi_steady_gw, upstream = vd::upstream,
               harmonic = vd::uwharmonic;
    const double w = vd::upwfactor, tw = vd::tw;
    double t[8];
    for (int i = 1; i <= n; ++i) t[i - 1] = e.h(i) + e.zt(i);
    const bool weigh_positive = weighted && upstream && (e.kxx == 0.0 || e.kyy == 0.0 || e.kzz == 0.0);
    const double positive_floor = weigh_positive ? 1.0e-12 * std::fabs(element_3d_pair_sum(e, 1, 1)) : 0.0;
    e.positive_pairs = 0;
    e.brick_form = false;
    e.cond_t_known = false;
    if constexpr (N == 8 && Plain)
        if (!weigh_positive) {
            brick_conductances(e, a, t);  // sets every entry of A, or leaves it to the Newton form
            return;
        }
    a.fill(0.0);
    // The Newton columns read the pair sums a column at a time, the node's own slot included.
    if constexpr (Plain)
        for (int i = 0; i < 8; ++i) e.pairg[9 * i] = 0.0;
    double kr_least = 1.0;
    if (weigh_positive)
        for (int i = 1; i <= n; ++i) kr_least = std::min(kr_least, e.kr(i));
    for (int i = 1; i <= n; ++i)
        for (int k = 0; k < nlnj; ++k) {
            const int j = coupled(i, k);
            if (j <= i) continue;
            double g = element_3d_pair_sum(e, i, j);
            if (!Plain && e.general && vd::kxterms && !e.osc)
                g += e.cxy * e.xy(i, j) + e.czx * e.xz(i, j) + e.cyz * e.yz(i, j);
            double m = 1.0;
            if (weigh_positive && g > positive_floor) {
                m = kr_least;
                e.positive_pairs |= std::uint64_t{1} << ((i - 1) + 8 * (j - 1));
                e.positive_pairs |= std::uint64_t{1} << ((j - 1) + 8 * (i - 1));
            } else if constexpr (Plain) {
                m = t[j - 1] > t[i - 1] ? e.kr(j) : e.kr(i);
            } else if (weighted) {
                const double ki = e.kr(i), kj = e.kr(j);
                if (!upstream)
                    m = central_weighting(ki, kj);
                else if (t[j - 1] > t[i - 1])
                    m = weighted_harmonic_mean(kj, ki, w, harmonic);
                else
                    m = weighted_harmonic_mean(ki, kj, w, harmonic);
            }
            double p = 0.0;
            if (!Plain && e.general) {
                p = element_3d_pair_general(e, i, j, m);
            } else {
                e.pairg[(i - 1) + 8 * (j - 1)] = g;
                e.pairg[(j - 1) + 8 * (i - 1)] = g;
                p = tw * m * g;
            }
            a(i, j) = p;
            a(j, i) = p;
            a(i, i) -= p;
            a(j, j) -= p;
        }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The plain storage terms of the 8 nodes (element_3d_storage) in pairs of lanes: D, and the
// head-independent part added into b.
void plain_storage_rows(const Element3dState& e, Vec8& diag, Vec8& b) {
    double bs[8];
    element_3d_storage_lanes<2>(e, e.w.v, e.s.v, diag.v, bs);
    for (int q = 0; q < 8; q += 2) store<2>(b.v + q, load<2>(b.v + q) + load<2>(bs + q));
}
#pragma GCC diagnostic pop

// Step 1: element identity, the element's nodes and unknowns, and whether its couplings are the
// dense ones (entry k of row i couples with node k).
void set_identity(Element3dState& e, int iel, const IVec8& unk, const IVec8& dualunk, const IVec8& nodes) {
    e.iel = iel;
    e.pass = vd::processing_3d;
    if (vd::tetra && !vd::tetramesh) {
        e.parent = vd::nln == 8 ? (iel - 1) / 6 + 1 : (iel - 1) / 3 + 1;
        e.n = 4;
    } else {
        e.parent = iel;
        e.n = vd::nln;
    }
    const int n = e.n;
    e.tet = n == 4;
    e.osc = vd::tetramesh && !vd::gal_mode;
    e.unk = unk;
    e.nodes = nodes;
    e.dualunk = dualunk;
    if (!e.coupling_known) {
        e.dense_coupling = true;
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) e.dense_coupling = e.dense_coupling && vd::jloop(i, k) == k;
        e.dense_coupling = e.dense_coupling && vd::nlnj == n;
        e.coupling_known = true;
    }
}

// Step 5: clearing and start values (A where the conductances or a balance call without them set
// it).
void clear_and_start_values(Element3dState& e, Vec8& b, Vec8& diag, Vec8& dualc, Vec8& dualq) {
    b.fill(0.0);
    diag.fill(0.0);
    dualc.fill(0.0);
    dualq.fill(0.0);
    for (Vec8* x : {&e.s, &e.so, &e.kr, &e.w, &e.kri, &e.sp, &e.krp}) x->fill(1.0);
    for (Vec8* x : {&e.ice, &e.iceo, &e.sf, &e.of, &e.c}) x->fill(0.0);
}

// Step 6: nodal state: old and current heads (from the saturation where the primary variable has
// switched to it) and the elevations.
void gather_nodal_state(Element3dState& e, const IVec8& unk, const IVec8& nodes) {
    const int n = e.n;
    const bool pvs = vd::do_primary_variable_switching;
    for (int i = 1; i <= n; ++i) {
        const int u = unk(i);
        e.hold(i) = vd::hold(u);
        e.zt(i) = vd::temp_heat_flow ? 0.0 : e.r * vd::elev(nodes(i));
        if (pvs && vd::sat_solve(u)) {
            e.s(i) = std::max(vd::hnew(u), vd::swr(e.zone));
            e.h(i) = pw_from_sw(e.zone, e.s(i));
        } else {
            e.h(i) = vd::hnew(u);
        }
    }
}

// Step 11, taken before the volumes so that storage and pore volumes scale with the
// conductances: the ring factor of axisymmetric runs (1 otherwise), applied to the conductances.
double axisymmetric_ring_factor(Element3dState& e, const IVec8& nodes) {
    const int n = e.n;
    double g2 = 1.0;
    if (vd::axisym) {
        double rbar = 0.0;
        for (int i = 1; i <= n; ++i) rbar += vd::x(nodes(i));
        rbar /= n;
        g2 = 2.0 * (2.0 * std::numbers::pi * rbar);
        e.cx *= g2;
        e.cz *= g2;
        e.cy = 0.0;
    }
    return g2;
}

// Step 8: pore volumes of the nodal flow check.
void form_pore_volumes(const Element3dState& e, const IVec8& unk, double g2) {
    const int n = e.n;
    const double por = e.por;
    if (vd::n_flow_check) {
        const double add = e.vol / n * por * g2;
        for (int i = 1; i <= n; ++i) {
            double& nv = vd::n_vol(unk(i));
#pragma omp atomic
            nv += add;
        }
    }
}

// Step 9: time factors: time-volume, water-content storage and pore volume of one node.
void form_time_factors(Element3dState& e, double g2) {
    const int n = e.n;
    const double por = e.por;
    e.vdt = vd::steady_state ? 0.0 : e.vol / (n * vd::delta);
    e.ai = e.vdt * por;
    if (vd::density && !vd::saturated && vd::oberbeck_boussinesq != 1 && !vd::do_mass_balance) {
        e.vdt *= e.rho_e;
        e.ai *= e.rho_e;
    }
    e.pv = e.vol * por / n;
    e.vdt *= g2;
    e.ai *= g2;
    e.pv *= g2;
}

// Step 10: no-delay compaction, and which storage form the element takes.
void form_no_delay_compaction(Element3dState& e, const IVec8& unk) {
    const int n = e.n;
    e.compaction = false;
    if (e.pass == 1 && vd::nodelay_compaction) {
        const int bidx = vd::ibedfrac_variable ? e.parent : e.zone;
        e.f = vd::ibedfrac(bidx);
        e.ss *= 1.0 - e.f;
        if (e.f > 0.0) {
            e.compaction = true;
            const double ske = vd::sske(e.zone) * e.f, skv = vd::sskv(e.zone) * e.f, hh = 0.5 * e.height;
            for (int i = 1; i <= n; ++i) {
                const double pc = vd::preconhead(unk(i));
                e.elastic(i) = e.h(i) > pc;
                e.sf(i) = e.elastic(i) ? ske : skv;
                if (!e.elastic(i)) e.of(i) = (e.hold(i) - pc) * ske + pc * skv;
            }
            // The step's compaction terms come from the flow assembly; the balance passes that
            // re-assemble the converged state must not add them again.
            if (!vd::do_mass_balance) {
#pragma omp critical(no_delay_compaction)
                for (int i = 1; i <= n; ++i) {
                    const int u = unk(i);
                    vd::compdt(u) += hh * e.sf(i);
                    if (!e.elastic(i)) vd::compdt2(u) += hh * e.of(i);
                }
            }
        }
    }
    e.storage_plain = !e.compaction && !vd::density;
    e.storage_unsat = !vd::saturated && !vd::steady_state;
}

// Step 12: nonlinear terms: saturations and relative permeabilities at the old, current and
// perturbed heads.
void form_nonlinear_terms(Element3dState& e, int iel, const IVec8& unk, const IVec8& nodes) {
    const int n = e.n;
    const bool pvs = vd::do_primary_variable_switching;
    if (!vd::saturated) {
        for (int i = 1; i <= n; ++i) e.hp(i) = e.h(i) + vd::epsilon;
        if (!vd::quasi_steady_gw) {
            if (pvs)
                compute_nlterms_pvar(iel, e.h, unk, e.so, e.s, e.kr, e.parent, n, nodes);
            else if (unknown_terms_table != nullptr)
                compute_nlterms_from_table(*unknown_terms_table, e.h, e.so, e.s, e.kr, e.zone, n, nodes, unk,
                                           e.hold, e.hp, e.sp, e.krp, e.ice, e.iceo);
            else
                compute_nlterms(e.h, e.so, e.s, e.kr, e.zone, n, nodes, e.hold, e.hp, e.sp, e.krp, e.ice,
                                e.iceo);
        }
    }
}

// Step 13: storage weights.
void form_storage_weights(Element3dState& e, const IVec8& unk) {
    const int n = e.n;
    if (vd::temp_heat_flow) {
        Vec8 wo;
        wo.fill(1.0);
        compute_heat_capacity(e.h, unk, wo, e.w, e.parent, n);
    } else {
        e.w = e.s;
    }
}

// Step 14: dual-continuum exchange: conductances and, unsaturated, the exchange fluxes.
void form_dual_exchange(Element3dState& e, const IVec8& unk, const IVec8& dualunk, const IVec8& nodes,
                        Vec8& dualc, Vec8& dualq) {
    const int n = e.n;
    e.zd = vd::dual_continuum ? vd::iprop_dual(e.parent) : 0;
    e.dual = e.pass == 1 && vd::dual_continuum && e.zd != 0;
    if (e.dual) {
        const double c0 = e.vol / n * vd::flexch(e.zd) * vd::kkint(e.zd);
        for (int i = 1; i <= n; ++i) {
            const int u = unk(i), d = dualunk(i);
            double c = c0;
            if (vd::density && !vd::const_visc) c *= vd::visc / (0.5 * (vd::viscf(u) + vd::viscf(d)));
            e.c(i) = c;
            if (!vd::saturated) {
                e.kri(i) = dual_int_rk(e.zd, std::max(vd::hnew(u), vd::hnew(d)), e.ice(i), nodes(i));
                dualq(i) = c * e.kri(i) * (vd::hnew(d) - vd::hnew(u));
            }
            dualc(i) = c;
        }
    }
}

// The influence coefficients of the parent element's pairs, written in a balance pass.
void write_influence_coefficients(const Element3dState& e) {
    const int n = e.n;
    int p = 0;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (j <= i) continue;
            ++p;
            const int el = e.parent;
            const double vx = e.cx * e.xx(i, j), vy = e.cy * e.yy(i, j), vz = e.cz * e.zz(i, j);
            double tot = vx + vy + vz;
            vd::inflcoeffxxvals(el, p) = vx;
            vd::inflcoeffyyvals(el, p) = vy;
            vd::inflcoeffzzvals(el, p) = vz;
            if (vd::kxterms) {
                const double vxy = e.cxy * e.xy(i, j), vyz = e.cyz * e.yz(i, j), vzx = e.czx * e.xz(i, j);
                vd::inflcoeffxyvals(el, p) = vxy;
                vd::inflcoeffyzvals(el, p) = vyz;
                vd::inflcoeffzxvals(el, p) = vzx;
                tot += vxy + vyz + vzx;
            }
            vd::inflcoefftotvals(el, p) = tot;
        }
}

// Step 15, balance mode: storage changes and water volumes of the nodes, the influence
// coefficients, the dual exchange conductances and the cut-off walls' leakage.
void form_balance_quantities(Element3dState& e, const IVec8& unk, Vec8& storage, Vec8& volume, Vec8& dualc,
                             Vec8& wallc, Vec8& wallq, Mat8x2& walldq) {
    const int n = e.n;
    // Under freezing the balance counts ice and water together; the element system after this
    // step keeps the liquid values.
    const bool totals = vd::freezing_thawing && !vd::saturated;
    const Vec8 s_liq = e.s, so_liq = e.so, w_liq = e.w;
    if (totals)
        for (int i = 1; i <= n; ++i) {
            e.s(i) += e.ice(i);
            e.so(i) += e.iceo(i);
            e.w(i) += e.ice(i);
        }
    for (int i = 1; i <= n; ++i) {
        const double dh = e.h(i) - e.hold(i);
        storage(i) = e.w(i) * e.vdt * e.ss * dh;
        if (e.compaction) {
            if (e.elastic(i))
                storage(i) += e.sf(i) * e.vdt * e.w(i) * dh;
            else
                storage(i) += e.w(i) * e.vdt * (e.sf(i) * e.h(i) - e.of(i));
        }
    }
    if (e.pass == 1 && vd::writeinflcoeff) write_influence_coefficients(e);
    for (int i = 1; i <= n; ++i) {
        volume(i) = e.s(i) * e.pv;
        if (!vd::saturated) storage(i) += (e.s(i) - e.so(i)) * e.ai;
    }
    if (totals) {
        e.s = s_liq;
        e.so = so_liq;
        e.w = w_liq;
    }
    if (e.dual)
        for (int i = 1; i <= n; ++i) dualc(i) *= e.kri(i);
    if (e.pass == 1 && vd::usewallleakage) wallleakagepm(e.parent, n, unk, e.vol, wallc, wallq, walldq);
}

// Whether a balance pass goes on to the conductances: for the fluxes the balance books, not when
// it tracks fluid volumes.
bool balance_needs_conductances(const Element3dState& e, const IVec8& unk) {
    const int n = e.n;
    if (fluidvolumemod::dofluidvolume) return false;
    bool need = vd::hydrograph || vd::flux_volume_calc || vd::zoned_flow_mass_balance ||
                vd::gomassbalanceselectarea || polygontrackingmod::dopolygontracking ||
                flow_solution_interpreter_mod::flow_solution_interpreter_active;
    for (int i = 1; i <= n && !need; ++i) need = vd::ic(unk(i)) != 0;
    return need;
}

// Step 16: conductances, by the dense brick form where it applies.
void form_conductances(Element3dState& e, Mat8& a) {
    const int n = e.n;
    const bool plain =
        !vd::saturated && !vd::quasi_steady_gw && vd::upstream && !vd::uwharmonic && !e.general;
    if (n == 8 && vd::nlnj == 8 && e.dense_coupling && plain)
        conductances<8, true>(e, a);
    else
        conductances<0, false>(e, a);
}

// Steps 17-20: storage diagonal and the storage and source right-hand side.
void form_storage_rows(const Element3dState& e, Vec8& diag, Vec8& b) {
    const int n = e.n;
    if (n == 8 && e.storage_plain) {
        plain_storage_rows(e, diag, b);
        return;
    }
    for (int i = 1; i <= n; ++i) {
        double d = 0.0, bs = 0.0;
        element_3d_storage(e, i, e.w(i), e.s(i), d, bs);
        diag(i) = d;
        b(i) += bs;
    }
}
}  // namespace

bool element_3d_conductance_form(Element3dState& e, int iel, const IVec8& unk, const IVec8& dualunk,
                                 const IVec8& nodes, Mat8& a, Vec8& b, Vec8& storage, Vec8& volume,
                                 Vec8& diag, Vec8& dualc, Vec8& dualq, Vec8& wallc, Vec8& wallq,
                                 Mat8x2& walldq) {
    set_identity(e, iel, unk, dualunk, nodes);             // 1.
    properties(e);                                         // 2.-4.
    clear_and_start_values(e, b, diag, dualc, dualq);      // 5.
    gather_nodal_state(e, unk, nodes);                     // 6.
    geometry(e);                                           // 7.
    const double g2 = axisymmetric_ring_factor(e, nodes);  // 11.
    if (vd::rem_neg_c) two_point_without_positive_pairs(e);
    form_pore_volumes(e, unk, g2);                             // 8.
    form_time_factors(e, g2);                                  // 9.
    form_no_delay_compaction(e, unk);                          // 10.
    form_nonlinear_terms(e, iel, unk, nodes);                  // 12.
    form_storage_weights(e, unk);                              // 13.
    form_dual_exchange(e, unk, dualunk, nodes, dualc, dualq);  // 14.
    // 15. Balance mode; a balance pass that needs no fluxes ends here, without conductances.
    if (vd::do_mass_balance) {
        form_balance_quantities(e, unk, storage, volume, dualc, wallc, wallq, walldq);
        if (!balance_needs_conductances(e, unk)) {
            a.fill(0.0);
            return false;
        }
    }
    form_conductances(e, a);        // 16.
    form_storage_rows(e, diag, b);  // 17.-20.
    return true;
}

void assembly_element_3d(int iel, const IVec8& unk, Mat8& a, Vec8& b, Vec8& storage, Vec8& volume,
                         double& vdt, Vec8& diag, Vec8& dualc, Vec8& dualq, const IVec8& dualunk,
                         Mat8x2& dualdq, const IVec8& nodes, Vec8& wallc, Vec8& wallq, Mat8x2& walldq) {
    Element3dState e;
    assembly_element_3d_kept(e, iel, unk, a, b, storage, volume, vdt, diag, dualc, dualq, dualunk, dualdq,
                             nodes, wallc, wallq, walldq);
}

void assembly_element_3d_kept(Element3dState& e, int iel, const IVec8& unk, Mat8& a, Vec8& b, Vec8& storage,
                              Vec8& volume, double& vdt, Vec8& diag, Vec8& dualc, Vec8& dualq,
                              const IVec8& dualunk, Mat8x2& dualdq, const IVec8& nodes, Vec8& wallc,
                              Vec8& wallq, Mat8x2& walldq) {
    const bool newton = !vd::saturated && !vd::do_mass_balance;
    e.newton_follows = newton;
    const bool full = element_3d_conductance_form(e, iel, unk, dualunk, nodes, a, b, storage, volume, diag,
                                                  dualc, dualq, wallc, wallq, walldq);
    e.newton_follows = false;
    vdt = e.vdt;
    if (!full) return;
    const int n = e.n;
    // 21. Newton form.
    if (newton) compute_jacobian_3d(e, a, b, diag, dualq, dualdq);
    // 22. Cut-off walls.
    if (e.pass == 1 && vd::usewallleakage && !vd::do_mass_balance)
        wallleakagepm(e.parent, n, unk, e.vol, wallc, wallq, walldq);
    // 23. Gravity.
    double g = 0.0;
    bool buoyancy = false;
    if (vd::density && vd::saturated) {
        if (vd::fluid_pressure && !e.tet) {
            g = n == 8 ? 0.25 * e.rho_e * vd::grav * e.dx * e.dy * e.kzz
                       : e.rho_e * vd::grav * e.area * e.kzz / 3.0;
        } else if (vd::irelconc == 0) {
            g = (e.r - 1.0) * (n == 8   ? 0.25 * e.dx * e.dy * e.kzz
                               : n == 6 ? e.area * e.kzz / 3.0
                                        : e.vol * e.kzz);
        } else if (e.tet) {
            g = vd::gamdens * e.vol * (e.cbar / vd::cmax) * e.kzz;
        } else {
            buoyancy = true;
        }
    } else if (!vd::density && vd::fluid_pressure) {
        g = e.rho_e * vd::grav * e.kzz * (n == 8 ? 0.25 * e.dx * e.dy : n == 6 ? e.area / 3.0 : e.vol);
    }
    if (g != 0.0)
        for (int i = 1; i <= n; ++i) b(i) -= g * e.v(i);
    if (buoyancy) {
        const double fc = vd::gamdens * e.cbar / vd::cmax;
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= vd::nlnj; ++k) {
                const int j = vd::jloop(i, k);
                b(i) -= (e.cx * e.xx(i, j) + e.cy * e.yy(i, j) + e.cz * e.zz(i, j)) * fc * vd::elev(nodes(j));
            }
    }
    // 24-25. Surface loading and stress rate, by the parent's zone and stress.
    const double lstore = e.vdt * vd::delta * e.ss;
    if (vd::loading) {
        const int ncol = vd::nn / vd::nz;
        const double le = vd::load_eff(vd::iprop(e.parent));
        for (int i = 1; i <= n; ++i) {
            int c = nodes(i) % ncol;
            if (c == 0) c = ncol;
            if (!vd::loaded(c)) continue;
            const int k = vd::lookup_jssv(c);
            for (int t = 1; t <= vd::nintssv(k); ++t)
                if (vd::tonssv(k, t) <= vd::sim_time && vd::sim_time <= vd::toffssv(k, t)) {
                    b(i) += lstore * le * e.w(i) * vd::ssv(k, t);
                    break;
                }
        }
    }
    if (vd::hydromechs) {
        const double add = lstore * vd::load_eff(vd::iprop(e.parent)) * vd::stressrateval(e.parent);
        for (int i = 1; i <= n; ++i) b(i) += add * e.w(i);
    }
    // 26. Freezing.
    if (vd::freezing_thawing)
        for (int i = 1; i <= n; ++i) b(i) -= (e.ice(i) - e.iceo(i)) * e.ai;
}

}  // namespace tnw
