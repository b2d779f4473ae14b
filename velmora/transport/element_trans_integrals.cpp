// Volume, factors and reference matrices of one 3-D transport element by its shape.
#include "velmora/transport/element_trans_integrals.h"

#include <algorithm>
#include <cmath>

#include "velmora/flow/element_geometry.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

// Turns an element's shape, dispersion tensor and velocity or conductivity into scalar factors, to
// be multiplied by unit tables of shape-function products. Blocks share the model's fixed tables,
// while prisms and Galerkin tetrahedra refill the caller's matrices, and both kinds are read
// through the same pointer view. The cvolume flag decides whether the advection slots carry
// conductances or velocities, so whoever reads them must test the same flag. Slots that a branch
// does not use keep their former values.
int trans_conductivity_index(int e, int zone) {
    if (!vd::k_variable) return zone;
    // In the dual pass the element's values lie ne places further on: with ne = 1000, element 5
    // reads entry 1005.
    return vd::processing_3d == 3 ? e + vd::ne : e;
}

// Only pointers are stored, so m must outlive the view, and refilling m for another element shows
// through it.
TransRefView trans_ref_view(const TransRefMatrices& m) {
    TransRefView r;
    for (int k = 0; k < 9; ++k) r.t[k] = m.m[k].v;
    return r;
}

TransRefView trans_block_ref_view() {
    const rt::Array2<double>* t[9] = {&vd::edxx, &vd::edyy, &vd::edzz, &vd::edxy, &vd::edxz,
                                      &vd::edyz, &vd::evx,  &vd::evy,  &vd::evz};
    TransRefView r;
    // The view strides 8 entries per column from this pointer, so each table needs 8 rows stored
    // contiguously.
    for (int k = 0; k < 9; ++k) r.t[k] = t[k]->column(1);
    return r;
}

bool trans_osc_mode() {
    return vd::tetramesh && !vd::gal_mode;
}

void element_trans_block(int e, TransElementFactors& f, const DispersionTensor& d, int zone, double vx,
                         double vy, double vz) {
    double a = 0, b = 0, c = 0;
    elemdim_kept(e, a, b, c);
    f.lx = a;
    f.ly = b;
    f.lz = c;
    f.v = a * b * c;
    // Face area over length, halved: a = 2, b = 3, c = 4 and d.xx = 1 give 12 / 4 = 3.
    f.fdxx = d.xx * b * c / (2.0 * a);
    f.fdyy = d.yy * a * c / (2.0 * b);
    f.fdzz = d.zz * a * b / (2.0 * c);
    // The gradients 1/a and 1/b cancel two lengths of the volume, leaving only c.
    f.fdxy = d.xy * c / 2.0;
    f.fdxz = d.xz * b / 2.0;
    f.fdyz = d.yz * a / 2.0;
    if (!vd::cvolume) {
        f.fx = vx * b * c / 4.0;
        f.fy = vy * a * c / 4.0;
        f.fz = vz * a * b / 4.0;
        return;
    }
    const int k = trans_conductivity_index(e, zone);
    f.fx = vd::kxx(k) * b * c / (2.0 * a);
    f.fy = vd::kyy(k) * a * c / (2.0 * b);
    f.fz = vd::kzz(k) * a * b / (2.0 * c);
    if (vd::kxterms) {
        f.fkxy = vd::kxy(k) * c / 2.0;
        f.fkzx = vd::kzx(k) * b / 2.0;
        f.fkyz = vd::kyz(k) * a / 2.0;
    }
}

void element_trans_prism(int e, TransElementFactors& f, const DispersionTensor& d, const IVec8& nodes,
                         int zone, double vx, double vy, double vz, TransRefMatrices& m) {
    double signed_area = 0;
    coefpr_trans(e, signed_area, m);
    // A clockwise base gives a negative signed area; the volume and the factors take its size.
    const double a = std::fabs(signed_area);
    const double l = (dlac(nodes(1), nodes(4)) + dlac(nodes(2), nodes(5)) + dlac(nodes(3), nodes(6))) / 3.0;
    const double v = a * l;
    // Extent of the base triangle along one axis: coordinates 0, 3 and 5 give 5.
    auto spread = [&](const rt::Array<double>& c) {
        const double p = c(nodes(1)), q = c(nodes(2)), r = c(nodes(3));
        return std::max({std::fabs(p - q), std::fabs(p - r), std::fabs(q - r)});
    };
    f.lx = spread(vd::x);
    f.ly = spread(vd::y);
    f.lz = l;
    f.v = v;
    f.fdxx = d.xx * v / 2.0;
    f.fdyy = d.yy * v / 2.0;
    // Two z gradients divide the volume a * l by l twice, hence a / l: a = 3 and l = 2 give d.zz *
    // 6 / 6.
    f.fdzz = d.zz * 2.0 * a / (3.0 * l);
    // The cross tables hold both products of the symmetric term (table 4: 2/3 and 1/3 of
    // (b_i c_j + c_i b_j); tables 5 and 6: a sixth of the sums and differences): their factors
    // complete the Galerkin integral as the flow's prism element does.
    f.fdxy = d.xy * v / 2.0;
    f.fdxz = d.xz * a;
    f.fdyz = d.yz * a;
    if (!vd::cvolume) {
        f.fx = vx * v / 2.0;
        f.fy = vy * v / 2.0;
        f.fz = vz * a / 3.0;
        return;
    }
    const int k = trans_conductivity_index(e, zone);
    f.fx = vd::kxx(k) * v / 2.0;
    f.fy = vd::kyy(k) * v / 2.0;
    f.fz = vd::kzz(k) * 2.0 * a / (3.0 * l);
    if (vd::kxterms) {
        f.fkxy = vd::kxy(k) * v / 2.0;
        f.fkzx = vd::kzx(k) * a;
        f.fkyz = vd::kyz(k) * a;
    }
}

void element_trans_tetra(int e, TransElementFactors& f, const DispersionTensor& d, const IVec8& nodes,
                         int zone, double vx, double vy, double vz, TransRefMatrices& m,
                         TetEdgeCoefficients& osc) {
    const int nd[4] = {nodes(1), nodes(2), nodes(3), nodes(4)};
    const int k = trans_conductivity_index(e, zone);
    // This branch returns before m and the dispersion factors are touched, so its caller must work
    // from osc instead.
    if (trans_osc_mode()) {
        const double v = std::fabs(coeftet_osc(nd, osc));
        f.v = v;
        f.fx = vd::kxx(k);
        f.fy = vd::kyy(k);
        f.fz = vd::kzz(k);
        if (vd::kxterms) {
            f.fkxy = vd::kxy(k) * v;
            f.fkzx = vd::kzx(k) * v;
            f.fkyz = vd::kyz(k) * v;
        }
        return;
    }
    double b[4], c[4], dz[4], vol[3];
    coeftet(b, c, dz, vol, nd);
    const double v = std::fabs(vol[0]);
    f.v = v;
    f.fdxx = d.xx * v;
    f.fdyy = d.yy * v;
    f.fdzz = d.zz * v;
    f.fdxy = d.xy * v;
    f.fdxz = d.xz * v;
    f.fdyz = d.yz * v;
    // Gradients of linear shape functions are constant in a tetrahedron, so each integral is a
    // plain product times the volume, which stays in the factors. Only the leading 4 x 4 corner is
    // written.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const double bi = b[i - 1], bj = b[j - 1], ci = c[i - 1], cj = c[j - 1], di = dz[i - 1],
                         dj = dz[j - 1];
            m(1)(i, j) = bi * bj;
            m(2)(i, j) = ci * cj;
            m(3)(i, j) = di * dj;
            // Summing both orders keeps the table symmetric: bi = 1, cj = 2, ci = 3, bj = 4 give
            // 14, as does swapping i and j.
            m(4)(i, j) = bi * cj + ci * bj;
            m(5)(i, j) = bi * dj + di * bj;
            m(6)(i, j) = ci * dj + di * cj;
            // Each shape function averages 1/4 over the volume, so the entry depends on j alone
            // and all four rows are equal.
            m(7)(i, j) = bj / 4.0;
            m(8)(i, j) = cj / 4.0;
            m(9)(i, j) = dj / 4.0;
        }
    if (vd::cvolume) {
        f.fx = vd::kxx(k) * v;
        f.fy = vd::kyy(k) * v;
        f.fz = vd::kzz(k) * v;
    } else {
        // Finite-element advection: factor times M7(i, j) is the integral of N_i v dN_j/dx.
        f.fx = vx * v;
        f.fy = vy * v;
        f.fz = vz * v;
    }
    // Placed after the cvolume choice, so cross conductances are set in both modes, unlike for
    // blocks and prisms.
    if (vd::kxterms) {
        f.fkxy = vd::kxy(k) * v;
        f.fkzx = vd::kzx(k) * v;
        f.fkyz = vd::kyz(k) * v;
    }
}

}  // namespace tnw
