// The set-up check of the control-volume pair couplings: prisms over obtuse plan triangles,
// tetrahedra with obtuse dihedral angles and obtuse fracture and overland triangles have no
// positive form.
#include "velmora/transport/control_volume_couplings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_trans.h"
#include "velmora/transport/element_trans_integrals.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// True when a pair of the element's coupled nodes has a positive conductance beyond round-off of
// its largest one (the single-precision coefficients of tetrahedra in their own mode included).
bool has_wrong_sign(int n, const TransElementFactors& f, const TransRefView& m, const TetEdgeCoefficients* osc) {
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

// Fracture and overland triangles: their linear element couples the two nodes facing an angle
// above 90 degrees with a positive conductance (equal conductivities along and across); the
// lumped overland triangles couple by their edges' directions and never so.
void wrong_sign_triangles(const rt::Array2<int>& in, int count, bool tetramesh_triangles, WrongSignCouplings& w) {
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
    // Bricks keep their own couplings only where none is positive and take the two-point ones
    // otherwise: never positive (off-diagonal conductivities aside).
    if (n != 6 && n != 4) return w;
    const int count = split ? vd::netet : vd::ne;
    const int pass = vd::processing_3d;
    vd::processing_3d = 1;
    const DispersionTensor d;
    for (int e = 1; e <= count; ++e) {
        const int parent = split ? (e - 1) / (vd::nln == 8 ? 6 : 3) + 1 : e;
        if (vd::inactive.allocated() && parent <= vd::inactive.size() && vd::inactive(parent) != 0) continue;
        IVec8 nodes{};
        for (int k = 1; k <= n; ++k) nodes(k) = split ? vd::intet(k, e) : vd::in(k, e);
        const int zone = vd::iprop(parent);
        TransElementFactors f;
        TransRefMatrices m;
        TetEdgeCoefficients osc;
        if (n == 6)
            element_trans_prism(parent, f, d, nodes, zone, 0.0, 0.0, 0.0, m);
        else
            element_trans_tetra(parent, f, d, nodes, zone, 0.0, 0.0, 0.0, m, osc);
        if (!has_wrong_sign(n, f, trans_ref_view(m), &osc)) continue;
        ++w.count;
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
    warningmsg(std::to_string(w.count) + " elements couple a pair of their nodes with a positive control-volume " +
               "conductance (largest aspect ratio " + ratio +
               "). Upstream weighting carries the downstream concentration along such a pair, against the "
               "flow. Plan triangles without obtuse angles, and tetrahedra without obtuse dihedral angles, "
               "avoid this.");
}

}  // namespace tnw
