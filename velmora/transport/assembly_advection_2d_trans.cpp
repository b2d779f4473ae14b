// Advection of one species in one fracture or overland element (Galerkin or control volume).
#include "velmora/transport/assembly_advection_2d_trans.h"

#include <algorithm>
#include <cmath>

#include "velmora/flow/element_geometry.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Porous-medium node of unknown k of the element's domain, for distances.
inline int node_of_unknown(int k) {
    if (vd::processing_2d == 2 && vd::frac_scheme == 1) return vd::link_frac2pm(k - vd::frac_s + 1);
    if (vd::processing_2d == 4 && vd::olf_scheme == 1) return vd::link_olf2pm(k - vd::olf_s + 1);
    return k;
}

// Limited correction of the flux q from upstream node iu to downstream node id (local numbers) at
// the concentrations c (cnew or cold at offset off).
inline double limited(const rt::Array<double>& c, int off, const IVec8& node, const IVec8& u, int iu, int id,
                      double q) {
    const int uu = vd::iups2(u(iu));
    const double cu = c(off + u(iu)), cd = c(off + u(id)), cuu = c(off + uu);
    const double r =
        (cu - cuu) * dlac(node(iu), node(id)) / ((cd - cu) * dlac(node(iu), node_of_unknown(uu)) + 1e-20);
    return (cd - cu) * q * limiter_psi(r);
}

// The advection terms with the new level weighted by th; the old level, the right-hand side and the
// limiter only when rhs is set.
void advection_terms(double th, bool rhs, int off, int n, const IVec8& node, const IVec8& u, int iel,
                     int zone, Mat8& a, Vec8& b, double ql, double qt, const Vec8& co, Vec8& v,
                     const Mat8& edll, const Mat8& edtt, const Mat8& evlf, const Mat8& evtf);

}  // namespace

double element_density_ratio(int n, const IVec8& u) {
    if (!vd::density) return 1.0;
    double s = 0.0;
    if (vd::irelconc == 0) {
        for (int k = 1; k <= n; ++k) s += vd::rhof(u(k));
        return s / n / vd::rho;
    }
    for (int k = 1; k <= n; ++k) s += vd::cnew(u(k));
    return 1.0 + s / n * vd::gamdens / vd::cmax;
}

void assembly_advection_2d_trans(int off, int n, const IVec8& node, const IVec8& u, int iel, int zone,
                                 Mat8& a, Vec8& b, double ql, double qt, const Vec8& co, Vec8& v,
                                 const Mat8& edll, const Mat8& edtt, const Mat8& evlf, const Mat8& evtf) {
    advection_terms(vd::twc, true, off, n, node, u, iel, zone, a, b, ql, qt, co, v, edll, edtt, evlf, evtf);
}

void advection_2d_flux_matrix(int n, const IVec8& node, const IVec8& u, int iel, int zone, Mat8& a, double ql,
                              double qt, const Mat8& edll, const Mat8& edtt, const Mat8& evlf,
                              const Mat8& evtf) {
    Vec8 b, co, v;
    advection_terms(1.0, false, 0, n, node, u, iel, zone, a, b, ql, qt, co, v, edll, edtt, evlf, evtf);
}

namespace {

void advection_terms(double th, bool rhs, int off, int n, const IVec8& node, const IVec8& u, int iel,
                     int zone, Mat8& a, Vec8& b, double ql, double qt, const Vec8& co, Vec8& v,
                     const Mat8& edll, const Mat8& edtt, const Mat8& evlf, const Mat8& evtf) {
    const double th1 = rhs ? 1.0 - th : 0.0;
    if (!vd::cvolume) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const double g = ql * evlf(j, i) + qt * evtf(j, i);
                a(j, i) += th * g;
                b(j) -= th1 * g * co(i);
            }
        return;
    }

    // Heads and pair weights of the flow solution.
    Vec8 psi, z, H;
    Mat8 W;
    W.fill(1.0);
    if (vd::saturated) {
        for (int k = 1; k <= n; ++k) H(k) = vd::hnew(u(k));
    } else {
        for (int k = 1; k <= n; ++k) {
            psi(k) = vd::hnew(u(k));
            z(k) = vd::elev(node(k));
            H(k) = psi(k) + z(k);
        }
        IMat8 U;
        if (vd::processing_2d == 4) {
            Vec8 vo, vn, cn, vp, cp;
            Mat8 X;
            compute_nlterms_olf(iel, zone, psi, n, vo, vn, cn, psi, psi, vp, cp);
            weighting_krw_olf(iel, psi, z, n, U, W, cn, X);
        } else {
            Vec8 kr;
            for (int k = 1; k <= n; ++k) {
                double sw = 0.0;
                compfunc_frac(iel, zone, psi(k), sw, kr(k));
            }
            weighting_krw_frac(psi, z, n, U, W, kr);
        }
    }
    // Equivalent freshwater heads of a variable-density fluid.
    if (vd::density) {
        const double rr = element_density_ratio(n, u) - 1.0;
        for (int k = 1; k <= n; ++k) H(k) += rr * vd::elev(node(k));
    }

    const bool upstream = vd::upstrvel || vd::flux_limiter;
    const bool cut = vd::rem_neg_c && !vd::tracecontsource;
    // A rectangle takes its two-point pairs (outside the finite-difference mode) with the flux
    // limiter, whose ratio of gradients runs along lines of nodes, and where a pair of its own
    // couplings is positive, as on a rectangle longer along a side than 1.41 times across,
    // where that pair's flux would run against the head gradient. Otherwise its own couplings
    // carry the flow element's nodal flows in any head field.
    bool two_point = false;
    if (n == 4 && !vd::finite_diff)
        two_point = vd::flux_limiter || couples_a_pair_positively(n, [&](int i, int j) {
                        return ql * edll(i, j) + qt * edtt(i, j);
                    });
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            double k = 0.0;
            if (two_point) {
                // The two-point form of the rectangle: each side carries half the element's width
                // across it.
                k = two_point_pair_rectangle(i, j, ql, qt);
            } else {
                k = ql * edll(i, j) + qt * edtt(i, j);
            }
            if (cut && k > 1e-20) k = 0.0;
            // q > 0 flows from i to j.
            const double q = (H(j) - H(i)) * W(i, j) * k;
            if (upstream) {
                const int up = q < 0.0 ? j : i;
                a(i, up) += th * q;
                a(j, up) -= th * q;
                const double t = th1 * q * co(up);
                b(i) -= t;
                b(j) += t;
            } else {
                const double h = 0.5 * th * q;
                a(i, j) += h;
                a(i, i) += h;
                a(j, i) -= h;
                a(j, j) -= h;
                const double t = 0.5 * th1 * q * (co(i) + co(j));
                b(i) -= t;
                b(j) += t;
            }
            if (!vd::flux_limiter || !rhs) continue;
            const int iu = q < 0.0 ? j : i, id = q < 0.0 ? i : j;
            double corr = th * limited(vd::cnew, off, node, u, iu, id, q);
            if (th1 > 1e-5) corr += th1 * limited(vd::cold, off, node, u, iu, id, q);
            v(i) += corr;
            v(j) -= corr;
        }
}

}  // namespace

}  // namespace tnw
