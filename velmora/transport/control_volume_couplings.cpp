// The set-up check of the control-volume pair couplings: prisms over obtuse plan triangles,
// tetrahedra with obtuse dihedral angles and obtuse fracture and overland triangles have no
// positive form; nor, unless positive couplings are removed, has the dispersion of bricks and
// prisms whose own form couples a pair positively.
#include "velmora/transport/control_volume_couplings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_trans.h"
#include "velmora/transport/element_trans_integrals.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// True when a pair of the element's coupled nodes has a positive conductance beyond round-off of
// its largest one (the single-precision coefficients of tetrahedra in their own mode included).
bool has_wrong_sign(int n, const TransElementFactors& f, const TransRefView& m,
                    const TetEdgeCoefficients* osc) {
    const bool two_point = control_volume_two_point(n, f, m);
    double largest = 0.0, positive = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (j <= i || j > n) continue;
            const double t = control_volume_pair_conductance(n, i, j, f, m, osc, two_point);
            largest = std::max(largest, std::fabs(t));
            positive = std::max(positive, t);
        }
    return positive > 1.0e-6 * largest;
}

double aspect_ratio(int n, const IVec8& nodes) {
    double lo = 0.0, hi = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const double d = dlac(nodes(i), nodes(j));
            if (d <= 0.0) continue;
            lo = lo > 0.0 ? std::min(lo, d) : d;
            hi = std::max(hi, d);
        }
    return lo > 0.0 ? hi / lo : 0.0;
}

// True when the brick's or prism's own dispersion form couples a pair of its nodes positively
// (as the assembly finds it before it takes the two-point form with positive couplings removed)
// for one of the zone's tensors: its dispersivities for a flow along each of the axes, its
// diffusion (and heat conduction) without flow. unit: the element's factors of a unit diagonal
// tensor.
bool dispersion_couples_positively(int n, const TransElementFactors& unit, const TransRefView& m, int zone) {
    struct Diagonal {
        double x, y, z;
    };
    Diagonal tensors[8];
    int count = 0;
    const auto at_zone = [zone](const rt::Array<double>& a) {
        return a.allocated() && zone >= 1 && zone <= a.size() ? a(zone) : 0.0;
    };
    const double al = at_zone(vd::al), at = at_zone(vd::at), av = at_zone(vd::atv);
    if (al > 0.0 || at > 0.0 || av > 0.0) {
        tensors[count++] = {al, at, av};
        tensors[count++] = {at, al, av};
        tensors[count++] = {av, av, al};
    }
    const bool ratios =
        vd::tortratio.allocated() && zone <= vd::tortratio.size(1) && vd::tortratio.size(2) >= 2;
    bool diffusion = false;
    for (int isp = 1; isp <= vd::diffrac.size(); ++isp) {
        diffusion = diffusion || vd::diffrac(isp) > 0.0;
        if (vd::do_dstar.allocated() && isp <= vd::do_dstar.size() && vd::do_dstar(isp) != 0 && count < 6 &&
            vd::dstarx.allocated() && isp <= vd::dstarx.size(1) && zone <= vd::dstarx.size(2)) {
            tensors[count++] = {vd::dstarx(isp, zone), vd::dstary(isp, zone), vd::dstarz(isp, zone)};
        }
    }
    if (diffusion && ratios) tensors[count++] = {1.0, vd::tortratio(zone, 1), vd::tortratio(zone, 2)};
    if (vd::itemperature != 0) tensors[count++] = {1.0, 1.0, 1.0};
    for (int k = 0; k < count; ++k) {
        const Diagonal d = tensors[k];
        const auto pair = [&](int i, int j) {
            return d.x * unit.fdxx * m(1)(i, j) + d.y * unit.fdyy * m(2)(i, j) + d.z * unit.fdzz * m(3)(i, j);
        };
        if (couples_a_pair_positively(n, pair)) return true;
    }
    return false;
}

// Fracture and overland triangles: their linear element couples the two nodes facing an angle
// above 90 degrees with a positive conductance (equal conductivities along and across); the
// lumped overland triangles couple by their edges' directions and never so.
void wrong_sign_triangles(const rt::Array2<int>& in, int count, bool tetramesh_triangles,
                          WrongSignCouplings& w) {
    if (count <= 0 || !in.allocated()) return;
    for (int e = 1; e <= count; ++e) {
        if (!tetramesh_triangles && in.size(1) >= 4 && in(4, e) != 0) continue;
        IVec8 nodes{};
        for (int k = 1; k <= 3; ++k) nodes(k) = in(k, e);
        const double a = dlac(nodes(2), nodes(3)), b = dlac(nodes(1), nodes(3)), c = dlac(nodes(1), nodes(2));
        // An angle above 90 degrees faces the side whose square exceeds the sum of the others'.
        const double big = std::max({a, b, c});
        if (!(2.0 * big * big > a * a + b * b + c * c + 1.0e-12 * big * big)) continue;
        ++w.count;
        ++w.conductance;
        w.aspect = std::max(w.aspect, aspect_ratio(3, nodes));
    }
}

}  // namespace

WrongSignCouplings wrong_sign_control_volume_couplings() {
    WrongSignCouplings w;
    if (vd::fractures) wrong_sign_triangles(vd::inf, vd::nfe, vd::tetramesh, w);
    if (vd::overland_flow && !vd::ifdm_olf) wrong_sign_triangles(vd::inolf, vd::nolfe, false, w);
    const bool split = vd::tetra && !vd::tetramesh;
    const int n = split ? 4 : vd::nln;
    // Bricks keep their own control-volume couplings only where none is positive and take the
    // two-point ones otherwise: never positive (off-diagonal conductivities aside). Their
    // dispersion, and a prism's, keeps its own form unless positive couplings are removed.
    const bool dispersion = !vd::rem_neg_c && !vd::finite_diff && (n == 8 || n == 6);
    if (n != 6 && n != 4 && !dispersion) return w;
    const int count = split ? vd::netet : vd::ne;
    const int pass = vd::processing_3d;
    vd::processing_3d = 1;
    const DispersionTensor d, unit{1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    for (int e = 1; e <= count; ++e) {
        const int parent = split ? (e - 1) / (vd::nln == 8 ? 6 : 3) + 1 : e;
        if (vd::inactive.allocated() && parent <= vd::inactive.size() && vd::inactive(parent) != 0) continue;
        IVec8 nodes{};
        for (int k = 1; k <= n; ++k) nodes(k) = split ? vd::intet(k, e) : vd::in(k, e);
        const int zone = vd::iprop(parent);
        TransElementFactors f, fd;
        TransRefMatrices m;
        TetEdgeCoefficients osc;
        bool wrong = false, disperses = false;
        if (n == 8) {
            element_trans_block(parent, fd, unit, zone, 0.0, 0.0, 0.0);
            disperses = dispersion_couples_positively(n, fd, trans_block_ref_view(), zone);
        } else if (n == 6) {
            element_trans_prism(parent, f, d, nodes, zone, 0.0, 0.0, 0.0, m);
            wrong = has_wrong_sign(n, f, trans_ref_view(m), &osc);
            if (dispersion) {
                element_trans_prism(parent, fd, unit, nodes, zone, 0.0, 0.0, 0.0, m);
                disperses = dispersion_couples_positively(n, fd, trans_ref_view(m), zone);
            }
        } else {
            element_trans_tetra(parent, f, d, nodes, zone, 0.0, 0.0, 0.0, m, osc);
            wrong = has_wrong_sign(n, f, trans_ref_view(m), &osc);
        }
        if (!wrong && !disperses) continue;
        ++w.count;
        if (wrong) ++w.conductance;
        if (disperses) ++w.dispersion;
        w.aspect = std::max(w.aspect, aspect_ratio(n, nodes));
    }
    vd::processing_3d = pass;
    return w;
}

void warn_control_volume_couplings() {
    if (!vd::transport || !vd::cvolume || !(vd::upstrvel || vd::flux_limiter)) return;
    const WrongSignCouplings w = wrong_sign_control_volume_couplings();
    if (w.count == 0) return;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.4g", w.aspect);
    if (w.dispersion == 0) {
        warningmsg(
            std::to_string(w.count) +
            " elements couple a pair of their nodes with a positive control-volume " +
            "conductance (largest aspect ratio " + ratio +
            "). Upstream weighting carries the downstream concentration along such a pair, against the "
            "flow. Plan triangles without obtuse angles, and tetrahedra without obtuse dihedral angles, "
            "avoid this.");
        return;
    }
    std::string text =
        std::to_string(w.count) + " elements have no monotone form (largest aspect ratio " + ratio + "). ";
    if (w.conductance > 0)
        text +=
            std::to_string(w.conductance) +
            " of them couple a pair of their nodes with a positive control-volume conductance, along which "
            "upstream weighting carries the downstream concentration against the flow; plan triangles "
            "without obtuse angles, and tetrahedra without obtuse dihedral angles, avoid this. ";
    text +=
        std::to_string(w.dispersion) +
        " bricks or prisms couple a pair of their nodes positively by their dispersion (for a flow along one "
        "of the axes, or by diffusion), which draws a node's concentration below its neighbours' (negative "
        "values beside a source); removing positive couplings (rem_neg_c) gives them the two-point form "
        "of their dispersion, which couples no pair positively.";
    warningmsg(text);
}

}  // namespace tnw
