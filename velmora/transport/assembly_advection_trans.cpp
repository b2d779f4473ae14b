// Finite-element and control-volume advection of a 3-D transport element.
#include "velmora/transport/assembly_advection_trans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/control_volume_head_shift.h"
#include "velmora/transport/transport_coefficients.h"

namespace tnw {

namespace vd = vr_data;

namespace {

void finite_element_advection(int n, Mat8& a, Vec8& b, const TransElementFactors& f, const Vec8& cold,
                              double vx2, double vy2, double vz2, double vx, double vy, double vz,
                              const TransRefView& m, Mat8* pair) {
    const int nj = vd::nlnj;
    if (n <= 0 || nj <= 0) return;
    double ux = 0, uy = 0, uz = 0;
    if (vd::upstrvel) upsfac(vx, vy, vz, vd::almax, vd::betmax, vd::gammax, ux, uy, uz, vx2, vy2, vz2);
    // The upstream tables belong to the block; other shapes take the plain Galerkin form.
    const bool correct = n == 8 && std::fabs(ux + uy + uz) >= 0.01;
    const double twc = vd::twc, two = 1.0 - vd::twc;
    const auto m7 = m(7), m8 = m(8), m9 = m(9);
    const TransRefView::Table xu{correct ? vd::evxu.column(1) : nullptr},
        yu{correct ? vd::evyu.column(1) : nullptr}, zu{correct ? vd::evz.column(1) : nullptr};
    // Row i of b takes its terms in the order of the couplings k, as the element defines them.
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= nj; ++k) {
            const int j = vd::jloop(i, k);
            double t = 0;
            if (correct)
                t = f.fx * (xu(i, j) * ux + m7(i, j)) + f.fy * (yu(i, j) * uy + m8(i, j)) +
                    f.fz * (zu(i, j) * uz + m9(i, j));
            else
                t = f.fx * m7(i, j) + f.fy * m8(i, j) + f.fz * m9(i, j);
            a(i, j) += twc * t;
            b(i) -= two * t * cold(j);
            if (pair) (*pair)(i, j) += t;
        }
}

// Limiter correction of pair (i, j) with flux fl at the concentrations conc (cnew or cold), the
// element's flow along v. The ratio of gradients takes both steps, into the upstream node from the
// second upstream point and across the pair, over their lengths along the flow. That point is the
// highest-head neighbour of the upstream node and need not lie on the pair's line (in a column of
// bricks any node of the sheet below): over the plain distances it would scale the ratio by up to
// the element's aspect ratio, out of the limiter's monotone range, and the rounds would not
// settle. Where the three points lie on one line both forms agree; without a velocity the plain
// distances stand.
double limiter_correction(int soff, const IVec8& node, const IVec8& u, int i, int j, double fl,
                          const rt::Array<double>& conc, const double (&v)[3]) {
    const int lu = fl >= 0.0 ? i : j, ld = fl >= 0.0 ? j : i;
    const int uu_unk = u(lu), dd_unk = u(ld);
    const int uu2 = vd::iups2(uu_unk);
    const int nd2 = uu_unk <= vd::nn ? uu2 : vd::link_d2pm(uu2 - vd::nn);
    const double up = conc(soff + uu_unk) - conc(soff + uu2);
    const double down = conc(soff + dd_unk) - conc(soff + uu_unk);
    const int nu = node(lu), nd = node(ld);
    double ratio = 0.0;
    if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0) {
        const double su = (vd::x(nu) - vd::x(nd2)) * v[0] + (vd::y(nu) - vd::y(nd2)) * v[1] +
                          (vd::z(nu) - vd::z(nd2)) * v[2];
        const double sd =
            (vd::x(nd) - vd::x(nu)) * v[0] + (vd::y(nd) - vd::y(nu)) * v[1] + (vd::z(nd) - vd::z(nu)) * v[2];
        // A second point level with the upstream node across the flow gives no upstream gradient.
        const double reach = dlac(nu, nd2) * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (std::fabs(su) > 1e-10 * reach) ratio = sd * up / (su * down + 1e-20 * std::fabs(su));
    } else {
        ratio = dlac(nu, nd) * up / (dlac(nu, nd2) * down + 1e-20);
    }
    const double phi = ratio > 0.0 ? ratio / (1.0 + ratio) : 0.0;
    return fl * phi * down;
}

// The logarithmic mean of central_weighting with the node logarithms ln max(kr, 1e-20) formed
// once per node.
inline double log_mean(double a, double b, double la, double lb) {
    const double m = std::min(a, b);
    if (m < 1.0e-10) return m;
    if (std::fabs(la - lb) < 1.0e-10) return m;
    return (a - b) / (la - lb);
}

// Pair relative permeabilities w(i, j), i < j, of the coupled pairs: upstream by the total heads
// or the logarithmic mean, as the flow element weights its pairs. The nodal values come from
// cached (those of the flow state) or from the heads; kr receives them.
void pair_weights(int n, const IVec8& node, const IVec8& u, int zone, const Vec8* cached, Mat8& w, Vec8& kr) {
    Vec8 h, zt, lk;
    const bool upstream = vd::upstream;
    for (int k = 1; k <= n; ++k) {
        h(k) = vd::hnew(u(k));
        zt(k) = vd::elev(node(k));
        kr(k) = cached ? (*cached)(k) : kr_from_sw(zone, sw_from_pw(zone, h(k)));
        if (!upstream) lk(k) = std::log(std::max(kr(k), 1.0e-20));
    }
    const double uw = vd::upwfactor;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (i >= j) continue;
            if (upstream) {
                const bool down = h(j) + zt(j) > h(i) + zt(i);
                w(i, j) = down ? weighted_harmonic_mean(kr(j), kr(i), uw)
                               : weighted_harmonic_mean(kr(i), kr(j), uw);
            } else {
                w(i, j) = log_mean(kr(i), kr(j), lk(i), lk(j));
            }
        }
}

// Whether a pair of the element's own (Galerkin) couplings of the principal conductivities is
// positive beyond round-off of the largest.
bool own_coupling_positive(int n, const TransElementFactors& f, const TransRefView& m) {
    return couples_a_pair_positively(
        n, [&](int i, int j) { return f.fx * m(1)(i, j) + f.fy * m(2)(i, j) + f.fz * m(3)(i, j); });
}

}  // namespace

bool control_volume_two_point(int n, const TransElementFactors& f, const TransRefView& m) {
    if ((n != 8 && n != 6) || vd::finite_diff) return false;
    // The limiter forms its ratio of gradients along lines of nodes: a diagonal pair would set the
    // gradient along the pair against the one along the flow.
    if (vd::flux_limiter) return true;
    return own_coupling_positive(n, f, m);
}

double control_volume_pair_conductance(int n, int i, int j, const TransElementFactors& f,
                                       const TransRefView& m, const TetEdgeCoefficients* osc,
                                       bool two_point) {
    double t = 0;
    if (n == 4 && trans_osc_mode()) {
        t = osc->edxx[i - 1][j - 1] * f.fx + osc->edyy[i - 1][j - 1] * f.fy + osc->edzz[i - 1][j - 1] * f.fz;
    } else if (two_point && (n == 8 || n == 6)) {
        // The brick's edge couplings or the prism's lumped ones.
        t = two_point_pair_3d(n, i, j, f.fx, f.fy, f.fz, f.fx * m(1)(i, j) + f.fy * m(2)(i, j));
    } else {
        t = f.fx * m(1)(i, j) + f.fy * m(2)(i, j) + f.fz * m(3)(i, j);
    }
    if (vd::kxterms) t += f.fkxy * m(4)(i, j) + f.fkzx * m(5)(i, j) + f.fkyz * m(6)(i, j);
    return t;
}

namespace {

// The two-point pairs carry the flow element's nodal flows only where the heads are linear, while
// the flow element keeps its own couplings unless positive ones are removed (then it takes the
// same two-point pairs). Elsewhere, where the flow turns, the pairs would take other water than
// the flow solution brings to each node: a node's row would gain or lose water, and its
// concentration leave the range of those around it, at a held head above all. The pairs are then
// driven by heads shifted per node by dh, so that each node's net two-point flow is the flow
// element's: sum_j c_ij (dh_i - dh_j) = q_i - p_i, with c_ij = -w_ij t_ij the two-point pair
// conductances, q_i the node's net outflow over the element's own couplings and p_i over the
// two-point pairs (both sum to zero over the nodes). The shift is fixed up to a constant (taken
// with zero sum); without a connected set of pairs (dry nodes), or where the two forms agree to
// round-off (linear heads), the heads stay unshifted. False when there is nothing to shift;
// otherwise dh holds the shift. Bricks and prisms only.
// The element's node count n is a constant of each form (8 or 6), so that its loops are laid out
// once for it; the operations are those of any n.
// The kind of a brick's pair (i, j) as two_point_pair_3d takes it: 0 uncoupled, 1 along x, 2 along
// y, 3 along z.
struct BrickPairKinds {
    int kind[9][9] = {};
};
constexpr BrickPairKinds brick_pair_kinds() {
    BrickPairKinds k;
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) {
            const int lo = i < j ? i : j, hi = i < j ? j : i;
            const int a = (lo - 1) % 4 + 1, b = (hi - 1) % 4 + 1;
            if (lo == hi) continue;
            if (hi - lo == 4)
                k.kind[i][j] = 3;
            else if (lo <= 4 && hi >= 5)
                k.kind[i][j] = 0;
            else if ((a == 1 && b == 2) || (a == 3 && b == 4))
                k.kind[i][j] = 1;
            else if ((a == 1 && b == 4) || (a == 2 && b == 3))
                k.kind[i][j] = 2;
        }
    return k;
}
constexpr BrickPairKinds kBrickPairKinds = brick_pair_kinds();

template <int n>
bool own_flow_shift_of(const TransElementFactors& f, const TransRefView& m, const Mat8& w, double mr,
                       const Vec8& hh, Vec8& dh) {
    // A saturated brick on the block tables: the shift by their spectra, no pair formed.
    if constexpr (n == 8) {
        const head_shift::BrickSpectra* s = head_shift::brick_spectra();
        if (s && m.t[0] == s->table[0] && m.t[1] == s->table[1] && m.t[2] == s->table[2]) {
            const int shifted = head_shift::brick_shift_by_spectra(*s, f.fx, f.fy, f.fz, hh.v, dh.v);
            if (shifted >= 0) return shifted > 0;
        }
    }
    double c[9][9] = {}, d[9] = {};
    double scale = 0.0, flows = 0.0;
    const bool kx = vd::kxterms, drop_positive = vd::rem_neg_c && !vd::tracecontsource;
    // A brick's two-point conductances by the kind of pair, the values two_point_pair_3d gives.
    const double edge[4] = {0.0, -0.5 * f.fx, -0.5 * f.fy, -0.5 * f.fz};
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (i >= j || j > n) continue;
            const double weight = mr * w(i, j);
            // The pair's conductances as control_volume_pair_conductance forms them (the same
            // operations), its own and its two-point one.
            const double plan = f.fx * m(1)(i, j) + f.fy * m(2)(i, j);
            double own = plan + f.fz * m(3)(i, j);
            double two = 0.0;
            if constexpr (n == 8)
                two = edge[kBrickPairKinds.kind[i][j]];
            else
                two = two_point_pair_3d(n, i, j, f.fx, f.fy, f.fz, plan);
            if (kx) {
                const double cross = f.fkxy * m(4)(i, j) + f.fkzx * m(5)(i, j) + f.fkyz * m(6)(i, j);
                own += cross;
                two += cross;
            }
            if (drop_positive && own > 1e-20) own = 0.0;
            // Outflow of i towards j over each form, less the two-point one.
            const double diff = weight * (hh(j) - hh(i)) * (own - two);
            d[i] += diff;
            d[j] -= diff;
            flows = std::max(flows,
                             std::fabs(weight * (hh(j) - hh(i))) * std::max(std::fabs(own), std::fabs(two)));
            const double cij = -weight * two;
            c[i][j] = c[j][i] = cij;
            scale = std::max(scale, std::fabs(cij));
        }
    // Linear heads (and no flow) give the same nodal flows to round-off: nothing to shift.
    double defect = 0.0;
    for (int i = 1; i <= n; ++i) defect = std::max(defect, std::fabs(d[i]));
    if (!(scale > 0.0) || defect <= 1e-12 * flows) return false;
    double x[9] = {};
    if (!head_shift::solve_shift(n, c, d, scale, x)) return false;
    for (int i = 1; i <= n; ++i) dh(i) = x[i];
    return true;
}

bool own_flow_shift(int n, const TransElementFactors& f, const TransRefView& m, const Mat8& w, double mr,
                    const Vec8& hh, Vec8& dh) {
    return n == 8 ? own_flow_shift_of<8>(f, m, w, mr, hh, dh) : own_flow_shift_of<6>(f, m, w, mr, hh, dh);
}

// Shifts the heads hh of the pairs (see own_flow_shift), with the element's kept shift when its
// inputs are those it was formed from: the flow state of the scope (heads, elevations, fluid
// properties), the conductance factors, the density and viscosity factors rr and mr and the nodes'
// relative permeabilities kr (unsaturated).
// kept: the element's record, or nullptr (nothing kept).
void shift_heads(int n, const IVec8& node, const IVec8& u, const TransElementFactors& f,
                 const TransRefView& m, const Mat8& w, const Vec8& kr, double rr, double mr, Vec8& hh,
                 head_shift::Record* kept) {
    if (head_shift::use == head_shift::Use::skipped) return;
    std::uint64_t digest = 0;
    if (kept) {
        head_shift::Digest d;
        for (double v : {f.fx, f.fy, f.fz, f.fkxy, f.fkzx, f.fkyz, rr, mr}) d.add(v);
        // The unknowns whose heads the element reads.
        for (int k = 1; k <= n; ++k) d.add(u(k));
        if (!vd::saturated)
            for (int k = 1; k <= n; ++k) d.add(kr(k));
        // A prism's reference tables are its own, from its nodes.
        if (n == 6)
            for (int k = 1; k <= n; ++k) {
                d.add(vd::x(node(k)));
                d.add(vd::y(node(k)));
                d.add(vd::z(node(k)));
            }
        digest = d.value();
        if (kept->digest == digest) {
            if (kept->shifted)
                for (int k = 1; k <= n; ++k) hh(k) += kept->dh[k - 1];
            return;
        }
    }
    Vec8 dh;
    const bool shifted = own_flow_shift(n, f, m, w, mr, hh, dh);
    if (shifted)
        for (int k = 1; k <= n; ++k) hh(k) += dh(k);
    if (!kept) return;
    kept->digest = digest;
    kept->shifted = shifted;
    for (int k = 1; k <= n; ++k) kept->dh[k - 1] = shifted ? dh(k) : 0.0;
}

void control_volume_advection(int soff, int n, const IVec8& node, const IVec8& u, int zone, Mat8& a, Vec8& b,
                              const TransElementFactors& f, const Vec8& cold, Vec8& g, const TransRefView& m,
                              const TetEdgeCoefficients* osc, Mat8* pair, const Vec8* kr,
                              const double (&v)[3], head_shift::Record* kept) {
    Mat8 w;
    Vec8 krn;
    if (vd::saturated)
        w.fill(1.0);
    else
        pair_weights(n, node, u, zone, kr, w, krn);
    double rr = 1.0, mr = 1.0;
    if (vd::density) {
        double mean = 0.0;
        if (vd::irelconc == 0) {
            for (int k = 1; k <= n; ++k) mean += vd::rhof(u(k));
            rr = mean / n / vd::rho;
        } else {
            // The relative-concentration species sets the density.
            const int off = (vd::irelconc - 1) * vd::nunk;
            for (int k = 1; k <= n; ++k) mean += vd::cnew(off + u(k));
            rr = 1.0 + mean / n * vd::gamdens / vd::cmax;
        }
        if (!vd::const_visc) {
            double v = 0.0;
            for (int k = 1; k <= n; ++k) v += vd::viscf(u(k));
            mr = vd::visc / (v / n);
        }
    }
    Vec8 hh;
    for (int k = 1; k <= n; ++k) hh(k) = vd::hnew(u(k)) + (vd::saturated ? rr - 1.0 : rr) * vd::elev(node(k));
    const bool upwind = vd::upstrvel || vd::flux_limiter;
    const bool two_point = control_volume_two_point(n, f, m);
    if (two_point && !(vd::rem_neg_c && own_coupling_positive(n, f, m)))
        shift_heads(n, node, u, f, m, w, krn, rr, mr, hh, kept);
    const double twc = vd::twc, two = 1.0 - vd::twc;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (i >= j) continue;
            double t = control_volume_pair_conductance(n, i, j, f, m, osc, two_point);
            if (vd::rem_neg_c && !vd::tracecontsource && t > 1e-20) t = 0.0;
            const double fl = mr * w(i, j) * (hh(j) - hh(i)) * t;
            double r = 0;
            if (!upwind) {
                const double q = fl / 2.0;
                a(i, i) += twc * q;
                a(i, j) += twc * q;
                a(j, i) -= twc * q;
                a(j, j) -= twc * q;
                r = two * q * (cold(i) + cold(j));
                if (pair) {
                    (*pair)(i, i) += q;
                    (*pair)(i, j) += q;
                    (*pair)(j, i) -= q;
                    (*pair)(j, j) -= q;
                }
            } else if (fl >= 0.0) {
                a(i, i) += twc * fl;
                a(j, i) -= twc * fl;
                r = two * fl * cold(i);
                if (pair) {
                    (*pair)(i, i) += fl;
                    (*pair)(j, i) -= fl;
                }
            } else {
                a(i, j) += twc * fl;
                a(j, j) -= twc * fl;
                r = two * fl * cold(j);
                if (pair) {
                    (*pair)(i, j) += fl;
                    (*pair)(j, j) -= fl;
                }
            }
            b(i) -= r;
            b(j) += r;
            if (!vd::flux_limiter) continue;
            double corr = twc * limiter_correction(soff, node, u, i, j, fl, vd::cnew, v);
            if (two > 1e-5) corr += two * limiter_correction(soff, node, u, i, j, fl, vd::cold, v);
            g(i) += corr;
            g(j) -= corr;
        }
}

}  // namespace

void assembly_advection_trans(int soff, int n, const IVec8& node, const IVec8& u, int zone, Mat8& a, Vec8& b,
                              const TransElementFactors& f, const Vec8& cold, Vec8& g, double vx2, double vy2,
                              double vz2, double vx, double vy, double vz, const TransRefView& m,
                              const TetEdgeCoefficients* osc, Mat8* pair, const Vec8* kr, int kept) {
    if (vd::cvolume)
        control_volume_advection(soff, n, node, u, zone, a, b, f, cold, g, m, osc, pair, kr, {vx, vy, vz},
                                 kept > 0 ? head_shift::record(kept) : nullptr);
    else
        finite_element_advection(n, a, b, f, cold, vx2, vy2, vz2, vx, vy, vz, m, pair);
}

void assembly_advection_trans(int soff, int n, const IVec8& node, const IVec8& u, int zone, Mat8& a, Vec8& b,
                              const TransElementFactors& f, const Vec8& cold, Vec8& g, double vx2, double vy2,
                              double vz2, double vx, double vy, double vz, const TransRefMatrices& m,
                              const TetEdgeCoefficients& osc, Mat8* pair) {
    assembly_advection_trans(soff, n, node, u, zone, a, b, f, cold, g, vx2, vy2, vz2, vx, vy, vz,
                             trans_ref_view(m), &osc, pair);
}

}  // namespace tnw
