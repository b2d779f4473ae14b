// Volumes, factors and reference matrices of the block, prism and tetrahedron integrals.
#include <gtest/gtest.h>

#include <cmath>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/transport/element_trans_integrals.h"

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
        EXPECT_DOUBLE_EQ(f.fdxz, kD.xz / 2.0);
        EXPECT_DOUBLE_EQ(f.fz, 1.2 / 3.0);
        EXPECT_DOUBLE_EQ(f.fx, 0.2);
        EXPECT_DOUBLE_EQ(f.lx, 1.0);
        EXPECT_DOUBLE_EQ(f.ly, 2.0);
        EXPECT_DOUBLE_EQ(f.lz, 1.0);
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
