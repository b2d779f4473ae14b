// Flow equations of one fracture element (vr_data::processing_2d 2) or overland element (4) for
// one nonlinear iteration, and the Newton Jacobian of such an element.
#include "velmora/flow/assembly_element_2d.h"

#include <algorithm>
#include <cmath>

#include "rt/atomic.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/fracture_matrix_exchange.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/surface_subsurface_exchange.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/analysis_switches.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// With positive couplings removed: a rectangle whose own couplings pair two nodes positively (one
// longer along a side than 1.41 times across) takes the two-point form instead, each side
// carrying half the element's width across it, with no positive pair. Dropping the positive pair
// alone would leave the conductance along the long sides too large, and with it the flows the
// heads drive (the transport's control-volume pairs of such a rectangle are the same two-point
// ones, and carry the water the flow element brings to held heads).
void two_point_rectangle(double tx, double ty, Mat8& dll, Mat8& dtt) {
    if (!couples_a_pair_positively(4, [&](int i, int j) { return tx * dll(i, j) + ty * dtt(i, j); })) return;
    dll.fill(0.0);
    dtt.fill(0.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            if (i == j) continue;
            dll(i, j) = two_point_pair_rectangle(i, j, 1.0, 0.0);
            dtt(i, j) = two_point_pair_rectangle(i, j, 0.0, 1.0);
        }
    for (int i = 1; i <= 4; ++i) dll(i, i) = dtt(i, i) = 0.5;
}

using rt::atomic_add;

// Element fluid properties of variable-density runs; the defaults hold otherwise.
struct Fluid {
    double mu = 0.0;        // element viscosity
    double mobility = 1.0;  // reference over element viscosity
    double rho = 0.0;       // element density
    double c_mean = 0.0;    // mean concentration of the first species
    double ratio = 1.0;     // element over reference density
};

Fluid element_fluid(const IVec8& unk, int n) {
    Fluid f;
    f.mu = vd::visc;
    f.rho = vd::rho;
    if (!vd::density) return f;
    if (!vd::const_visc) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s += vd::viscf(unk(k));
        f.mu = s / n;
        f.mobility = vd::visc / f.mu;
    }
    if (vd::irelconc == 0) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s += vd::rhof(unk(k));
        f.rho = s / n;
    } else {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s += vd::cnew(unk(k));
        f.c_mean = s / n;
        f.rho = (vd::gamdens * f.c_mean / vd::cmax + 1.0) * vd::rho;
    }
    f.ratio = f.rho / vd::rho;
    return f;
}

// Smallest principal conductivity of 3-D element m, read at the element or at its zone as the
// conductivities are held.
inline double smallest_k(int m) {
    const int i = vd::k_variable ? m : vd::iprop(m);
    return std::min({vd::kxx(i), vd::kyy(i), vd::kzz(i)});
}

// Fracture conductivity K (before the transmissivity) and storage S of fracture element e.
void fracture_terms(int e, int iz, const IVec8& nodes, int n, double ap, const Fluid& fl, double& k,
                    double& s) {
    k = vd::frack(iz);
    if (vd::fracyes(iz)) k *= ap * ap;
    if (vd::frack_depth_table || vd::frack_depth_table_perc) {
        double dm = 0.0;
        for (int j = 1; j <= n; ++j) dm += vd::nodal_depth(nodes(j));
        dm /= n;
        if (vd::frack_depth_table) k = frack_depth_from_table(dm);
        if (vd::frack_depth_table_perc) k = frack_depth_from_table_perc(vd::fzone_perc(iz), dm);
    }
    if (vd::num_perm_elems > 0) {
        const int e1 = vd::ifrac_3d_elem_map(e, 1), e2 = vd::ifrac_3d_elem_map(e, 2);
        if (e1 <= 0) {
            if (e2 > 0 && vd::permafrost_3d_element(e2)) {
                k = smallest_k(e2);
                vd::permafrost_frac_element(e) = true;
            }
        } else if (e2 <= 0) {
            if (vd::permafrost_3d_element(e1)) {
                k = smallest_k(e1);
                vd::permafrost_frac_element(e) = true;
            }
        } else if (vd::permafrost_3d_element(e1) && vd::permafrost_3d_element(e2)) {
            k = std::min(smallest_k(e1), smallest_k(e2));
            vd::permafrost_frac_element(e) = true;
        }
    }
    if (vd::fluid_pressure) {
        s = vd::wcomp * fl.rho;
        k = ap * ap * fl.rho / (12.0 * fl.mu);
    } else {
        k = fl.mobility * k;
        s = vd::stfrac(iz);
    }
}

// Conductance factor 1 / sqrt(slope) of overland element e from the slope of the water surface
// (or of the ground).
double overland_slope_factor(int n, const Vec8& D, const Vec8& Z, const Vec8& bx, const Vec8& by, double xl,
                             double yl) {
    Vec8 E;
    const bool ground = vd::quasi_steady_gw || vd::linear_sw_slope;
    for (int k = 1; k <= n; ++k) E(k) = ground ? Z(k) : D(k) + Z(k);
    double sx = 0.0, sy = 0.0;
    if (n == 3) {
        for (int k = 1; k <= 3; ++k) {
            sx += bx(k) * E(k);
            sy += by(k) * E(k);
        }
    } else {
        sx = (E(1) - E(2) - E(3) + E(4)) / (2.0 * xl);
        sy = (E(1) + E(2) - E(3) - E(4)) / (2.0 * yl);
    }
    const double s = std::max(vd::min_elem_eslope, std::sqrt(sx * sx + sy * sy));
    return 1.0 / std::sqrt(s);
}

// Overland conveyance of a flowing depth a above the rill storage.
inline double conveyance(double a, double p) {
    return std::pow(std::min(a, vd::max_flow_depth), p) * a;
}

}  // namespace

void compute_jacobian_2d(int e, int z, int n, double tx, double ty, double vdt, double st, const Vec8& VO,
                         Vec8& C, Vec8& H, const Vec8& HO, Mat8& A, Vec8& b, const Vec8& Ds, const Vec8& HP,
                         const Vec8& VP, const Vec8& CP, const Mat8& DLL, const Mat8& DTT, double S,
                         const IMat8& U, const Vec8& Z, const Vec8* slope_ratio) {
    const bool overland = vd::processing_2d == 4;
    Vec8 F, H0, flow;
    Mat8 J;
    J.fill(0.0);
    for (int i = 1; i <= n; ++i) {
        double f = 0.0;
        for (int j = 1; j <= n; ++j) f += A(i, j) * (H(j) + Z(j));
        flow(i) = f;
        F(i) = f + Ds(i) * H(i) - b(i);
        H0(i) = H(i);
    }
    const double p = overland ? roughp(0.0) : 0.0;
    const double obst = overland ? vd::obstsh(z) : 0.0;
    const double rill = overland ? vd::getrillstorage(e) : 0.0;
    for (int j = 1; j <= n; ++j) {
        const double hsave = H(j), csave = C(j);
        H(j) = HP(j);
        C(j) = CP(j);
        // Raising node j changes the slope of the water surface, and with it the friction factor
        // of every pair of the element: the pairs of the other nodes scale by r.
        const double r = slope_ratio ? (*slope_ratio)(j) : 1.0;
        double q = 0.0;
        for (int i = 1; i <= n; ++i) {
            if (i == j) continue;
            const double geo = (tx * DLL(j, i) + ty * DTT(j, i)) * vd::tw;
            double pp = 0.0;
            if (!overland) {
                double w = 0.0;
                if (vd::upstream)
                    w = U(j, i) == j ? weighted_harmonic_mean(C(j), C(i), vd::upwfactor)
                                     : weighted_harmonic_mean(C(i), C(j), vd::upwfactor);
                else
                    w = central_weighting(C(j), C(i));
                pp = geo * w;
            } else {
                if (vd::upstream && U(j, i) != j) {
                    // The other node is upstream: its depth is not perturbed, so the pair keeps the
                    // coefficient of the conductance matrix (the same depth on a tie of levels).
                    pp = r * A(j, i);
                } else {
                    double w = 0.0, depth = 0.0;
                    if (vd::upstream) {
                        depth = H(j) + Z(j) - std::max(Z(j), Z(i)) - rill;
                        w = depth < 0.0 ? 0.0 : conveyance(depth, p);
                    } else {
                        w = central_weighting(C(j), C(i));
                        depth = std::max(0.0, ((H(j) + H(i)) - rill - rill) * 0.5);
                    }
                    pp = r * relative_k_olf(depth, obst) * geo * w;
                }
            }
            if (vd::rem_neg_c && pp > 1e-20) pp = 0.0;
            const double qp = ((H(i) + Z(i)) - (H(j) + Z(j))) * pp;
            q += qp;
            const double pair0 = ((H0(i) + Z(i)) - (H0(j) + Z(j))) * A(j, i);
            J(i, j) = -vd::epsinv * (qp - pair0);
            if (r != 1.0) J(i, j) += vd::epsinv * (r - 1.0) * (flow(i) + pair0);
        }
        const double sp =
            overland ? (VP(j) - VO(j)) * st : vdt * S * VP(j) * (H(j) - HO(j)) + (VP(j) - VO(j)) * st;
        J(j, j) = vd::epsinv * (q - F(j) + sp);
        H(j) = hsave;
        C(j) = csave;
    }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) A(i, j) = J(i, j);
    for (int i = 1; i <= n; ++i) b(i) = -F(i);
}

namespace {

// The working state of one element call: the element, its nodes and unknowns, and what each
// numbered step of assembly_element_2d forms for the later ones. It lives on the caller's stack;
// the steps take the outputs they write as arguments and run in the order of the steps, so that
// every value is formed by the same operations in the same order as in one straight function.
struct Flow2dElementWork {
    Flow2dElementWork(int e_, const IVec8& nodes_, const IVec8& unk_, int n_)
        : e(e_), nodes(nodes_), unk(unk_), n(n_) {
        V.fill(1.0);
        VO.fill(1.0);
        VP.fill(1.0);
        C.fill(1.0);
        CP.fill(1.0);
        W.fill(1.0);
        U.fill(0);
    }

    const int e;
    const IVec8& nodes;
    const IVec8& unk;
    const int n;

    // 1. Unit storage and conductance functions (the saturated values) and the switches of the
    // pass.
    Vec8 V, VO, VP, C, CP;
    Mat8 W, X;
    IMat8 U;
    const bool overland = vd::processing_2d == 4;
    const bool saturated = vd::saturated;
    const bool balance = vd::do_mass_balance;
    const double ap = overland ? 1.0 : vd::ap(e);
    // 2. Element fluid properties.
    Fluid fl;
    // 3. Elevations (scaled by the density ratio), heads new, old and perturbed, and the
    // overland depths of each.
    Vec8 Z, HNEW, HOLD, HP, D, DO, DP;
    // 4. Lengths, area, shape-function gradients, dip and the edge factors of triangles. The
    // local arrays here and below start at zero with the state: the steps that form them add or
    // set only the entries they use, and clearing them again in the step would cost a pass over
    // them in every call (the compiler cannot drop the first clearing once the state has been
    // handed to other routines).
    double xl = 0.0, yl = 0.0, area = 0.0, angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, f = 0.0, g = 0.0;
    Vec8 bx, by;
    // 5. Influence coefficients along and across.
    Mat8 DLL, DTT;
    // 6. In-plane conductances, compressive storage, porosity, transmissivity and zone.
    double kx = 0.0, ky = 0.0, S = 0.0, phi = 1.0, T = 0.0;
    int iz = 0;
    // 7.-10. Directional conductances and time-volume factors.
    double tx = 0.0, ty = 0.0, vdt = 0.0, st = 0.0;

    // 2. Element fluid properties.
    void form_fluid_properties() { fl = element_fluid(unk, n); }

    // 3. Local values; overland elements work on depths bounded below.
    void gather_local_values() {
        for (int k = 1; k <= n; ++k) {
            Z(k) = fl.ratio * vd::elev(nodes(k));
            HNEW(k) = vd::hnew(unk(k));
            HOLD(k) = vd::hold(unk(k));
            HP(k) = saturated ? 0.0 : HNEW(k) + vd::epsilon;
            if (overland) {
                D(k) = comp_min_depth(HNEW(k));
                DO(k) = comp_min_depth(HOLD(k));
                DP(k) = saturated ? 0.0 : comp_min_depth(HP(k));
            }
        }
    }

    // 4. Geometry.
    void form_geometry() {
        if (const double* kept = kept_geometry_2d(e, overland))
            freldim_kept(kept, n, xl, yl, area, bx, by, angle, d1, d2, d3, e, f, g, overland);
        else
            freldim(n, nodes, xl, yl, area, bx, by, angle, d1, d2, d3, e, f, g, overland);
        if (!(area >= 1e-10))
            fatalerror(std::string(overland ? "Overland element " : "Fracture element ") +
                       stringhelpersmod::tostring_i4(e) +
                       " has zero area: " + stringhelpersmod::tostring_r8(area));
    }

    // 5. Influence coefficients.
    void form_influence_coefficients() {
        if (n == 4) {
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 4; ++i) {
                    DLL(i, j) = vd::edll(i, j);
                    DTT(i, j) = vd::edtt(i, j);
                }
        } else if (overland && vd::ifdm_olf) {
            double L[4][4] = {};
            for (int i = 1; i <= 3; ++i)
                for (int j = i + 1; j <= 3; ++j) L[i][j] = dlac_xy(nodes(i), nodes(j));
            const double w = 2.0 / (L[1][2] + L[1][3] + L[2][3]);
            for (int i = 1; i <= 3; ++i)
                for (int j = i + 1; j <= 3; ++j) {
                    const double c = std::abs(vd::x(nodes(i)) - vd::x(nodes(j))) / L[i][j];
                    const double cx2 = c * c;
                    DLL(i, j) = DLL(j, i) = -cx2 * w / L[i][j];
                    DTT(i, j) = DTT(j, i) = (cx2 - 1.0) * w / L[i][j];
                }
        } else {
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    DLL(i, j) = bx(i) * bx(j);
                    DTT(i, j) = by(i) * by(j);
                }
        }
    }

    // 6. Domain terms: in-plane conductances, compressive storage, water-content storage.
    void form_domain_terms() {
        if (overland) {
            iz = vd::iolf_id_elem(e);
            const double q = overland_slope_factor(n, D, Z, bx, by, xl, yl);
            double nx = 0.0, ny = 0.0;
            get_friction(e, nx, ny);
            kx = q / nx;
            ky = q / ny;
        } else {
            iz = vd::ifrac_id_elem(e);
            double k = 0.0;
            fracture_terms(e, iz, nodes, n, ap, fl, k, S);
            T = k * ap;
            phi = fracture_porosity(iz, T);
            kx = ky = T;
        }
    }

    // 7.-10. Directional conductances and time-volume factors; axisymmetric runs scale the
    // conductances and both storage factors by the ring circumference.
    void form_conductances_and_time_factors() {
        tx = n == 4 ? kx * yl / xl : kx * area;
        ty = n == 4 ? ky * xl / yl : ky * area;
        if (!vd::steady_state) {
            vdt = ap * area / (n * vd::delta);
            st = phi * vdt;
        }
        if (vd::axisym) {
            double r = 0.0;
            for (int k = 1; k <= n; ++k) r += vd::x(nodes(k));
            r /= n;
            const double ring = 2.0 * 6.283185307179586 * r;
            tx *= ring;
            ty = 0.0;
            vdt *= ring;
            st *= ring;
        }
    }

    // With positive couplings removed, the two-point form of a rectangle that pairs two nodes
    // positively.
    void form_two_point_rectangle() {
        if (vd::rem_neg_c && n == 4 && !vd::finite_diff) two_point_rectangle(tx, ty, DLL, DTT);
    }

    // 11. Nonlinear functions.
    void form_nonlinear_terms() {
        if (!saturated) {
            if (overland) {
                compute_nlterms_olf(e, iz, D, n, VO, V, C, DO, DP, VP, CP);
                weighting_krw_olf(e, D, Z, n, U, W, C, X);
            } else {
                compute_nlterms_frac(e, iz, HNEW, n, VO, V, C, HOLD, HP, VP, CP);
                weighting_krw_frac(HNEW, Z, n, U, W, C);
            }
        }
    }

    // 12. Balance passes: water volumes and storage changes.
    void form_balance_volumes(Vec8& rate, Vec8& vol) const {
        for (int k = 1; k <= n; ++k) {
            if (overland) {
                vol(k) = (area / n) * V(k);
                if (!saturated) rate(k) = (V(k) - VO(k)) * st;
            } else {
                vol(k) = vdt * S * vd::delta * V(k) * HNEW(k);
                rate(k) = V(k) * S * vdt * (HNEW(k) - HOLD(k));
                if (!saturated) {
                    vol(k) += V(k) * vd::delta * st;
                    rate(k) += (V(k) - VO(k)) * st;
                }
            }
        }
    }

    // Whether a balance pass goes on past its volumes: for the exchanges and fluxes the balance
    // books, not when it tracks fluid volumes.
    bool balance_needs_matrix() const {
        if (fluidvolumemod::dofluidvolume) return false;
        // Fracture nodes of their own exchange with the porous medium at every node, which the
        // balance books.
        bool needed = overland || vd::frac_scheme == 1;
        for (int k = 1; k <= n && !needed; ++k) {
            if (vd::ic(unk(k))) needed = true;
            if (vd::frac_scheme == 1 && vd::ic(nodes(k))) needed = true;
        }
        needed = needed || vd::hydrograph || vd::flux_volume_calc || vd::zoned_flow_mass_balance ||
                 vd::gomassbalanceselectarea || vd::exchange_for_olf_zones ||
                 flow_solution_interpreter_mod::flow_solution_interpreter_active ||
                 polygontrackingmod::dopolygontracking;
        return needed;
    }

    // 13. Conductance matrix with zero row sums.
    void form_conductance_matrix(Mat8& A) const {
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) {
                double p = vd::tw * W(i, j) * (tx * DLL(i, j) + ty * DTT(i, j));
                if (vd::rem_neg_c && p > 1e-20) p = 0.0;
                A(i, j) = p;
                A(j, i) = p;
                A(i, i) -= p;
                A(j, j) -= p;
            }
    }

    // 14. Inflow into hydrograph groups from higher wet neighbours outside the group.
    void add_hydrograph_inflow(const Mat8& A) const {
        if (overland && !balance && vd::existbc_reservoirspillway) {
            for (int k = 1; k <= n; ++k) {
                const int grp = vd::hydgrf_node_is(unk(k));
                if (grp == 0) continue;
                const double hk = saturated ? HNEW(k) : HNEW(k) + Z(k);
                double q = 0.0;
                for (int m = 1; m <= n; ++m) {
                    if (vd::hydgrf_node_is(unk(m)) == grp) continue;
                    const double hm = saturated ? HNEW(m) : HNEW(m) + Z(m);
                    if (hm > hk && D(m) > 0.0) q += (hk - hm) * A(k, m);
                }
                atomic_add(vd::a_olf_flux(unk(k)), q);
            }
        }
    }

    // 15. Storage right-hand side of fractures. The stored water of the current step is taken at
    // the current saturation for both times, as in the storage change of the balances and in the
    // Jacobian.
    void form_fracture_storage(Vec8& ds, Vec8& b) const {
        if (!overland) {
            for (int k = 1; k <= n; ++k) {
                ds(k) = V(k) * S * vdt;
                b(k) += ds(k) * HOLD(k);
                if (vd::fluid_pressure && vd::density) {
                    if (vd::irelconc < 1)
                        b(k) += (vd::rhof(unk(k)) - vd::rhof_old(unk(k))) * vdt;
                    else
                        b(k) +=
                            (vd::cnew(unk(k)) - vd::cold(unk(k))) * vd::gamdens * vd::rho * vdt / vd::cmax;
                }
            }
        }
    }

    // 16. Change of the water-content storage.
    void form_water_content_storage(Vec8& b) const {
        if (!saturated && !vd::steady_state)
            for (int k = 1; k <= n; ++k) b(k) -= (V(k) - VO(k)) * st;
    }

    // 17. Exchange coefficients and leakage areas.
    void form_exchange_coefficients(Vec8& cx, Vec8& cf) const {
        const double share = area / n;
        if (overland && vd::olf_scheme == 1) {
            if (!balance)
                for (int k = 1; k <= n; ++k) atomic_add(vd::bottom_leakage_area(unk(k)), share);
            if (!vd::impmat && !vd::impsurfmask.isactive(e)) {
                const bool cut = vd::inactive(vd::iolf_3d_elem_map(e));
                for (int k = 1; k <= n; ++k) cx(k) = cut ? 0.0 : share / vd::olf_couple_length(iz);
            }
        } else if (!overland && vd::frac_scheme == 1 && !vd::impmat) {
            if (!balance)
                for (int k = 1; k <= n; ++k) atomic_add(vd::frac_leakage_area(unk(k)), share);
            for (int k = 1; k <= n; ++k) cf(k) = vd::frac_couple_k(iz) * share / vd::frac_couple_length(iz);
        }
    }

    // 18. Newton form. The friction factor of an overland element follows the slope of its water
    // surface: each node's raised depth gives the element another factor.
    void form_newton_jacobian(Mat8& A, Vec8& b, const Vec8& ds) {
        if (!saturated && !balance) {
            if (overland) {
                const double q = overland_slope_factor(n, D, Z, bx, by, xl, yl);
                Vec8 ratio;
                ratio.fill(1.0);
                for (int j = 1; j <= n; ++j) {
                    Vec8 Dj = D;
                    Dj(j) = DP(j);
                    ratio(j) = overland_slope_factor(n, Dj, Z, bx, by, xl, yl) / q;
                }
                compute_jacobian_2d(e, iz, n, tx, ty, vdt, st, VO, C, D, DO, A, b, ds, DP, VP, CP, DLL, DTT,
                                    S, U, Z, &ratio);
            } else {
                compute_jacobian_2d(e, iz, n, tx, ty, vdt, st, VO, C, HNEW, HOLD, A, b, ds, HP, VP, CP, DLL,
                                    DTT, S, U, Z);
            }
        }
    }

    // 19. Exchanges with the subsurface.
    void form_subsurface_exchanges(Mat8x2& jx, Vec8& cx, Vec8& qx, Mat8x2& jf, Vec8& cf, Vec8& qf,
                                   IVec8& dual, Mat8x2& jd, Vec8& cd, Vec8& qd) {
        if (!saturated) {
            if (overland && vd::olf_scheme == 1) {
                const Vec8 G = cx;
                compute_swgw_exchange(e, iz, unk, n, HNEW, nodes, cx, qx, jx);
                if (vd::dual_continuum) {
                    double wd = 0.0;
                    compute_swgw_exchange_dual(e, iz, unk, n, HNEW, nodes, G, dual, cd, qd, jd, wd);
                    const double keep = 1.0 - wd;
                    for (int k = 1; k <= 8; ++k) {
                        cx(k) *= keep;
                        qx(k) *= keep;
                        jx(k, 1) *= keep;
                        jx(k, 2) *= keep;
                    }
                }
            } else if (!overland && vd::frac_scheme == 1) {
                compute_fracgw_exchange(e, unk, n, HNEW, nodes, cf, qf, jf);
            }
        }
    }

    // 20. Buoyancy and gravity along the dip of fractures.
    void form_dip_gravity(Vec8& b) const {
        if (overland) return;
        const double sina = std::sin(angle);
        if (vd::density) {
            if (!saturated) return;
            if (n == 4) {
                double zl = 0.0;
                Vec8 sign;
                sign.fill(0.0);
                freldim_df(n, nodes, zl, sign);
                double B = 0.0;
                if (vd::fluid_pressure)
                    B = 0.5 * T * vd::grav * zl * fl.rho * sina;
                else if (vd::irelconc == 0)
                    B = 0.5 * T * zl * (fl.rho / vd::rho - 1.0) * sina;
                else
                    B = 0.5 * T * vd::gamdens * zl * fl.c_mean * sina / vd::cmax;
                for (int k = 1; k <= 4; ++k) b(k) -= sign(k) * B;
            } else if (!vd::fluid_pressure) {
                if (vd::irelconc == 0) {
                    const double B = 0.5 * T * (fl.rho / vd::rho - 1.0) * sina;
                    b(1) -= d1 * B;
                    b(2) -= d2 * B;
                    b(3) -= d3 * B;
                } else {
                    const double B = T * vd::gamdens * area * fl.c_mean / vd::cmax;
                    for (int k = 1; k <= 3; ++k) b(k) -= (bx(k) * f + by(k) * g) * B;
                }
            }
        } else if (n == 4 && vd::fluid_pressure) {
            double zl = 0.0;
            Vec8 sign;
            sign.fill(0.0);
            freldim_df(n, nodes, zl, sign);
            const double B = 0.5 * T * vd::rho * vd::grav * zl * sina;
            for (int k = 1; k <= 4; ++k) b(k) -= sign(k) * B;
        }
    }
};

}  // namespace

void assembly_element_2d(int e, const IVec8& nodes, const IVec8& unk, int n, Mat8& A, Vec8& b, Vec8& rate,
                         Vec8& vol, double& vdt_out, Vec8& ds, Mat8x2& jx, Vec8& cx, Vec8& qx, Mat8x2& jf,
                         Vec8& cf, Vec8& qf, IVec8& dual, Mat8x2& jd, Vec8& cd, Vec8& qd) {
    // 1. Outputs cleared, unit storage and conductance functions.
    A.fill(0.0);
    b.fill(0.0);
    rate.fill(0.0);
    vol.fill(0.0);
    ds.fill(0.0);
    jx.fill(0.0);
    cx.fill(0.0);
    qx.fill(0.0);
    jf.fill(0.0);
    cf.fill(0.0);
    qf.fill(0.0);
    jd.fill(0.0);
    cd.fill(0.0);
    qd.fill(0.0);
    Flow2dElementWork w(e, nodes, unk, n);

    w.form_fluid_properties();               // 2.
    w.gather_local_values();                 // 3.
    w.form_geometry();                       // 4.
    w.form_influence_coefficients();         // 5.
    w.form_domain_terms();                   // 6.
    w.form_conductances_and_time_factors();  // 7.-10.
    vdt_out = w.vdt;
    w.form_two_point_rectangle();
    w.form_nonlinear_terms();  // 11.

    // 12. Balance passes: water volumes and storage changes, and the early returns.
    if (w.balance) {
        w.form_balance_volumes(rate, vol);
        if (!w.balance_needs_matrix()) return;
    }

    w.form_conductance_matrix(A);                                           // 13.
    w.add_hydrograph_inflow(A);                                             // 14.
    w.form_fracture_storage(ds, b);                                         // 15.
    w.form_water_content_storage(b);                                        // 16.
    w.form_exchange_coefficients(cx, cf);                                   // 17.
    w.form_newton_jacobian(A, b, ds);                                       // 18.
    w.form_subsurface_exchanges(jx, cx, qx, jf, cf, qf, dual, jd, cd, qd);  // 19.
    w.form_dip_gravity(b);                                                  // 20.
}

}  // namespace tnw
