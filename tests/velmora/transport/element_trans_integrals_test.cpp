// Volumes, factors and reference matrices of the block, prism and tetrahedron integrals.
#include "velmora/transport/element_trans_integrals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

const tnw::DispersionTensor kD{0.6, 0.7, 0.9, 0.11, 0.13, 0.17};

void one_tetrahedron(const double p[4][3]) {
    ts::single_tetrahedron(p);
    ts::element_model();
    vd::cvolume = false;
}

tnw::IVec8 nodes_of(int e, int n) {
    tnw::IVec8 nd;
    for (int k = 1; k <= n; ++k) nd(k) = vd::in(k, e);
    return nd;
}

TEST(ElementTransIntegrals, UnitCubeBlock) {
    ts::block_grid(ts::Grid{1, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    vd::kxterms = true;
    vd::kxx(1) = 2.0;
    vd::kyy(1) = 3.0;
    vd::kzz(1) = 4.0;
    vd::kxy(1) = 0.2;
    vd::kzx(1) = 0.4;
    vd::kyz(1) = 0.6;
    vd::cvolume = false;
    tnw::TransElementFactors f;
    f.fkxy = f.fkzx = f.fkyz = -9.0;
    tnw::element_trans_block(1, f, kD, 1, 0.4, 0.8, 1.2);
    EXPECT_DOUBLE_EQ(f.v, 1.0);
    EXPECT_DOUBLE_EQ(f.fdxx, kD.xx / 2);
    EXPECT_DOUBLE_EQ(f.fdzz, kD.zz / 2);
    EXPECT_DOUBLE_EQ(f.fdxy, kD.xy / 2);
    EXPECT_DOUBLE_EQ(f.fdyz, kD.yz / 2);
    EXPECT_DOUBLE_EQ(f.fx, 0.1);
    EXPECT_DOUBLE_EQ(f.fz, 0.3);
    // Outside control-volume mode the cross-conductance slots stay as they were.
    EXPECT_EQ(f.fkxy, -9.0);
    EXPECT_EQ(f.fkyz, -9.0);
    EXPECT_DOUBLE_EQ(f.lx, 1.0);
    vd::cvolume = true;
    tnw::element_trans_block(1, f, kD, 1, 0.4, 0.8, 1.2);
    EXPECT_DOUBLE_EQ(f.fx, 1.0);
    EXPECT_DOUBLE_EQ(f.fy, 1.5);
    EXPECT_DOUBLE_EQ(f.fkxy, 0.1);
    EXPECT_DOUBLE_EQ(f.fkzx, 0.2);
    vd::cvolume = vd::kxterms = false;
}

TEST(ElementTransIntegrals, UnitPrismEitherOrientation) {
    // Base (0,0), (1,0), (0,2): area 1, unit vertical edges; then numbered clockwise.
    for (int cw = 0; cw < 2; ++cw) {
        const double p[3][2] = {{0, 0}, {cw ? 0.0 : 1.0, cw ? 2.0 : 0.0}, {cw ? 1.0 : 0.0, cw ? 0.0 : 2.0}};
        ts::single_prism(p);
        ts::element_model();
        vd::cvolume = false;
        tnw::TransElementFactors f;
        tnw::TransRefMatrices m;
        tnw::element_trans_prism(1, f, kD, nodes_of(1, 6), 1, 0.4, 0.8, 1.2, m);
        EXPECT_DOUBLE_EQ(f.v, 1.0) << "clockwise " << cw;
        EXPECT_DOUBLE_EQ(f.fdzz, 2.0 * kD.zz / 3.0);
        EXPECT_DOUBLE_EQ(f.fz, 1.2 / 3.0);
        EXPECT_DOUBLE_EQ(f.fx, 0.2);
        EXPECT_DOUBLE_EQ(f.lx, 1.0);
        EXPECT_DOUBLE_EQ(f.ly, 2.0);
        EXPECT_DOUBLE_EQ(f.lz, 1.0);
    }
}

// The integral of grad N_i . T grad N_j over a prism of plan triangle p between z0 and z0 + h,
// for the full symmetric tensor T (xx, yy, zz, xy, xz, yz), by quadrature: the three edge midpoints
// of the triangle (exact for quadratics in plan) times two Gauss points over the height (exact
// for cubics). N_i = L_a(x, y) (1 - s) for the lower nodes, L_a(x, y) s for the upper ones, with
// s = (z - z0) / h and L_a the triangle's linear functions, found here by solving for them.
double prism_integral(const double p[3][2], double z0, double h, const tnw::DispersionTensor& t, int i,
                      int j) {
    // L_a = alpha_a + beta_a x + gamma_a y with L_a(p_b) = delta_ab: Cramer's rule on the rows
    // (1, x_b, y_b).
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double rows[3][3] = {{1.0, p[0][0], p[0][1]}, {1.0, p[1][0], p[1][1]}, {1.0, p[2][0], p[2][1]}};
    const double det = det3(rows);
    double coef[3][3];
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
            double mc[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) mc[r][k] = k == c ? (r == a ? 1.0 : 0.0) : rows[r][k];
            coef[a][c] = det3(mc) / det;
        }
    const double area = std::fabs(det) / 2.0;
    auto grad = [&](int node, double x, double y, double s, double g[3]) {
        const int a = (node - 1) % 3;
        const bool upper = node > 3;
        const double l = coef[a][0] + coef[a][1] * x + coef[a][2] * y, w = upper ? s : 1.0 - s;
        g[0] = coef[a][1] * w;
        g[1] = coef[a][2] * w;
        g[2] = l * (upper ? 1.0 : -1.0) / h;
    };
    double sum = 0.0;
    const double gs[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    for (int e = 0; e < 3; ++e) {
        const double x = 0.5 * (p[e][0] + p[(e + 1) % 3][0]), y = 0.5 * (p[e][1] + p[(e + 1) % 3][1]);
        for (const double s : gs) {
            double gi[3], gj[3];
            grad(i, x, y, s, gi);
            grad(j, x, y, s, gj);
            const double tg[3] = {t.xx * gj[0] + t.xy * gj[1] + t.xz * gj[2],
                                  t.xy * gj[0] + t.yy * gj[1] + t.yz * gj[2],
                                  t.xz * gj[0] + t.yz * gj[1] + t.zz * gj[2]};
            sum += (gi[0] * tg[0] + gi[1] * tg[1] + gi[2] * tg[2]) * (area / 3.0) * (h / 2.0);
        }
    }
    return sum;
}

// A prism of general plan (no right angle, no side along an axis, numbered either way) and height
// 0.7 above z = 2.3: the factors times the tables of the element integral make the Galerkin matrix
// of the full tensor, for dispersion and (control volumes, off-diagonal conductivities) for the
// conductances alike.
TEST(ElementTransIntegrals, PrismMatrixIsTheGalerkinIntegralOfAFullTensor) {
    const tnw::DispersionTensor k{1.3, 0.8, 0.5, 0.21, -0.17, 0.09};
    for (int cw = 0; cw < 2; ++cw) {
        double p[3][2] = {{0.3, -0.2}, {1.9, 0.4}, {0.7, 1.6}};
        if (cw) std::swap(p[1], p[2]);
        ts::single_prism(p);
        for (int n = 1; n <= 6; ++n) vd::z(n) = n <= 3 ? 2.3 : 3.0;
        ts::element_model();
        for (const bool cv : {false, true}) {
            vd::cvolume = cv;
            vd::kxterms = cv;
            vd::kxx(1) = k.xx, vd::kyy(1) = k.yy, vd::kzz(1) = k.zz;
            vd::kxy(1) = k.xy, vd::kzx(1) = k.xz, vd::kyz(1) = k.yz;
            tnw::TransElementFactors f;
            tnw::TransRefMatrices m;
            tnw::element_trans_prism(1, f, cv ? tnw::DispersionTensor{} : k, nodes_of(1, 6), 1, 0, 0, 0, m);
            const double g[6] = {cv ? f.fx : f.fdxx,   cv ? f.fy : f.fdyy,   cv ? f.fz : f.fdzz,
                                 cv ? f.fkxy : f.fdxy, cv ? f.fkzx : f.fdxz, cv ? f.fkyz : f.fdyz};
            for (int i = 1; i <= 6; ++i)
                for (int j = 1; j <= 6; ++j) {
                    double e = 0.0;
                    for (int t = 0; t < 6; ++t) e += g[t] * m(t + 1)(i, j);
                    EXPECT_NEAR(e, prism_integral(p, 2.3, 0.7, k, i, j), 1e-12)
                        << "clockwise " << cw << " control volumes " << cv << " (" << i << ", " << j << ")";
                }
        }
        vd::cvolume = vd::kxterms = false;
    }
}

TEST(ElementTransIntegrals, ReferenceTetrahedronGalerkinAndOsc) {
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    one_tetrahedron(p);
    vd::tetramesh = false;  // Galerkin mode
    tnw::TransElementFactors f;
    tnw::TransRefMatrices m;
    tnw::TetEdgeCoefficients osc;
    tnw::element_trans_tetra(1, f, kD, nodes_of(1, 4), 1, 0.4, 0.8, 1.2, m, osc);
    EXPECT_DOUBLE_EQ(f.v, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(m(1)(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(m(7)(3, 2), 0.25);
    EXPECT_DOUBLE_EQ(m(4)(1, 2), -1.0);
    EXPECT_DOUBLE_EQ(f.fdxx, kD.xx / 6.0);
    EXPECT_DOUBLE_EQ(f.fx, 0.4 / 6.0);
    // Nodes 2 and 3 swapped: same volume, same entries for the same node pair.
    tnw::IVec8 sw = nodes_of(1, 4);
    std::swap(sw(2), sw(3));
    tnw::TransElementFactors f2;
    tnw::TransRefMatrices m2;
    tnw::element_trans_tetra(1, f2, kD, sw, 1, 0.4, 0.8, 1.2, m2, osc);
    EXPECT_DOUBLE_EQ(f2.v, f.v);
    for (int t = 1; t <= 9; ++t)
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                auto loc = [](int k) { return k == 2 ? 3 : k == 3 ? 2 : k; };
                EXPECT_NEAR(m2(t)(loc(i), loc(j)), m(t)(i, j), 1e-15) << "table " << t;
            }
    // Control-volume mode: conductances times the volume.
    vd::cvolume = true;
    vd::kxx(1) = 3.0;
    tnw::element_trans_tetra(1, f, kD, nodes_of(1, 4), 1, 0.4, 0.8, 1.2, m, osc);
    EXPECT_DOUBLE_EQ(f.fx, 0.5);
    // OSC mode: the bare conductivities, the cross slots scaled by the volume, no dispersion factors.
    vd::tetramesh = true;
    vd::kxterms = true;
    vd::kxy(1) = 0.6;
    tnw::TransElementFactors fo;
    tnw::element_trans_tetra(1, fo, kD, nodes_of(1, 4), 1, 0.4, 0.8, 1.2, m, osc);
    EXPECT_DOUBLE_EQ(fo.v, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(fo.fx, 3.0);
    EXPECT_DOUBLE_EQ(fo.fkxy, 0.1);
    EXPECT_EQ(fo.fdxx, 0.0);
    EXPECT_NE(osc.edxx[0][1], 0.0f);
    vd::cvolume = vd::kxterms = false;
}

TEST(ElementTransIntegrals, ElementConductivitiesOfTheDualContinuumFollowThePorousMedium) {
    ts::block_grid(ts::Grid{2, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    vd::k_variable = true;
    vd::cvolume = true;
    for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz}) {
        a->allocate(4);
        for (int k = 1; k <= 4; ++k) (*a)(k) = 10.0 * k;
    }
    tnw::TransElementFactors f;
    vd::processing_3d = 3;
    tnw::element_trans_block(2, f, kD, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(f.fx, 40.0 / 2.0);
    vd::processing_3d = 1;
    tnw::element_trans_block(2, f, kD, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(f.fx, 20.0 / 2.0);
    vd::k_variable = vd::cvolume = false;
}

}  // namespace
