#include "velmora/setup/nodal_volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;
using tnw::testing::sum;

// One block of 1 x 2 x 3, porosity 0.25, on a regular and on an irregular grid.
TEST(NodalVolumes, SingleBlockSharesItsVolumeEquallyOnBothGridKinds) {
    for (int kgrid : {1, 0}) {
        tnw::testing::block_grid(Grid{1, 1, 1, 1.0, 2.0, 3.0});
        vd::kgrid = kgrid;
        vd::processing_3d = 3;
        tnw::compute_nodal_volumes();
        EXPECT_EQ(vd::processing_3d, 1);
        EXPECT_DOUBLE_EQ(vd::elemental_3d_volume(1), 6.0) << "kgrid " << kgrid;
        EXPECT_DOUBLE_EQ(vd::elemental_3d_volume_voids(1), 1.5);
        for (int n = 1; n <= 8; ++n) {
            EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(n), 0.75);
            EXPECT_DOUBLE_EQ(vd::nodal_3d_volume_voids(n), 0.1875);
        }
    }
}

// A uniform 3 x 2 x 2 grid: corners get one eighth of a block, the interior node eight eighths,
// and everything adds up to the box; element porosities by element take effect.
TEST(NodalVolumes, UniformBlockGridSharesAndTotals) {
    const Grid g{3, 2, 2, 2.0, 1.0, 0.5};
    tnw::testing::block_grid(g);
    vd::kgrid = 0;
    vd::por_variable = true;
    vd::por.allocate(vd::ne);
    for (int e = 1; e <= vd::ne; ++e) vd::por(e) = e <= 6 ? 0.5f : 0.25f;  // lower layer 0.5
    tnw::compute_nodal_volumes();
    const double v = 1.0;
    EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(tnw::testing::grid_node(g, 0, 0, 0)), v / 8);
    EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(tnw::testing::grid_node(g, 1, 1, 1)), v);
    EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(tnw::testing::grid_node(g, 1, 0, 1)), v / 2);
    EXPECT_NEAR(sum(vd::nodal_3d_volume, vd::nn), tnw::testing::grid_volume(g), 1e-12);
    EXPECT_NEAR(sum(vd::elemental_3d_volume, vd::ne), tnw::testing::grid_volume(g), 1e-12);
    EXPECT_NEAR(sum(vd::nodal_3d_volume_voids, vd::nn), 6 * 0.5 + 6 * 0.25, 1e-12);
    // The interior node sits between both layers: 4 blocks of each porosity.
    EXPECT_DOUBLE_EQ(vd::nodal_3d_volume_voids(tnw::testing::grid_node(g, 1, 1, 1)),
                     4 * 0.5 / 8 + 4 * 0.25 / 8);
}

TEST(NodalVolumes, PrismUsesPlanAreaAndMeanHeight) {
    vd::nn = 6;
    vd::nz = 2;
    vd::x = {0, 2, 0, 0, 2, 0};
    vd::y = {0, 0, 1, 0, 0, 1};
    vd::z = {0, 1, 2, 3, 5, 7};  // neither face level: mean top 5, mean bottom 1
    tnw::testing::reset_switches();
    vd::nln = 6;
    vd::ne = 1;
    vd::in.allocate(6, 1);
    for (int k = 1; k <= 6; ++k) vd::in(k, 1) = k;
    vd::iprop = {1};
    vd::por = {0.5f};
    tnw::compute_nodal_volumes();
    EXPECT_DOUBLE_EQ(vd::elemental_3d_volume(1), 4.0);
    EXPECT_DOUBLE_EQ(vd::elemental_3d_volume_voids(1), 2.0);
    for (int n = 1; n <= 6; ++n) EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(n), 4.0 / 6);
}

TEST(NodalVolumes, PrismGridAddsUpToTheBox) {
    const Grid g{2, 3, 2, 1.5, 1.0, 2.0};
    tnw::testing::prism_grid(g);
    tnw::compute_nodal_volumes();
    EXPECT_NEAR(sum(vd::nodal_3d_volume, vd::nn), tnw::testing::grid_volume(g), 1e-12);
    EXPECT_NEAR(sum(vd::nodal_3d_volume_voids, vd::nn), 0.25 * tnw::testing::grid_volume(g), 1e-12);
}

// A tetrahedral mesh: volume |triple product| / 6, also for a tetrahedron numbered the other way
// round and with either element-matrix mode.
TEST(NodalVolumes, TetrahedraCountPositivelyWhateverTheirOrientation) {
    for (bool gal : {true, false}) {
        vd::nn = 5;
        vd::x = {0, 2, 0, 0, 0};
        vd::y = {0, 0, 3, 0, 0};
        vd::z = {0, 0, 0, 1, -1};
        tnw::testing::reset_switches();
        vd::nln = 4;
        vd::ne = 2;
        vd::tetramesh = true;
        vd::tetra = true;
        vd::gal_mode = gal;
        vd::in.allocate(4, 2);
        const int nodes[2][4] = {{1, 2, 3, 4}, {1, 2, 3, 5}};  // the second is inverted
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 4; ++k) vd::in(k + 1, e + 1) = nodes[e][k];
        vd::iprop = {1, 1};
        vd::por = {0.2f};
        tnw::compute_nodal_volumes();
        EXPECT_DOUBLE_EQ(vd::elemental_3d_volume(1), 1.0) << "gal_mode " << gal;
        EXPECT_DOUBLE_EQ(vd::elemental_3d_volume(2), 1.0);
        EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(1), 0.5);
        EXPECT_DOUBLE_EQ(vd::nodal_3d_volume(5), 0.25);
        EXPECT_NEAR(vd::nodal_3d_volume_voids(4), 0.2 * 0.25, 1e-7);
    }
}

// Element matrices on the tetrahedral split of a block or prism mesh: the element entries are the
// sums of their tetrahedra and the nodal shares come from the tetrahedra, adding up to the mesh.
TEST(NodalVolumes, SplitMeshesKeepElementVolumesAndTheTotal) {
    tnw::testing::TempDir dir;
    vd::prefix = "m";
    const Grid g{2, 2, 2, 1.0, 2.0, 0.5};
    for (bool blocks : {true, false}) {
        if (blocks) {
            tnw::testing::block_grid(g, {1, 1, 1, 1, 2, 2, 2, 2});
        } else {
            tnw::testing::prism_grid(g);
            vd::iprop(1) = 2;
        }
        vd::por = {0.5f, 0.25f};
        vd::tetra = true;
        tnw::tetrae();
        tnw::compute_nodal_volumes();
        const double cell = blocks ? 1.0 : 0.5;
        for (int e = 1; e <= vd::ne; ++e) EXPECT_NEAR(vd::elemental_3d_volume(e), cell, 1e-12);
        EXPECT_NEAR(vd::elemental_3d_volume_voids(1), cell * (blocks ? 0.5 : 0.25), 1e-12);
        EXPECT_NEAR(sum(vd::nodal_3d_volume, vd::nn), tnw::testing::grid_volume(g), 1e-12);
        EXPECT_NEAR(sum(vd::nodal_3d_volume_voids, vd::nn), sum(vd::elemental_3d_volume_voids, vd::ne),
                    1e-12);
    }
}

TEST(NodalVolumes, SurfaceAndLineDomainsAndRepeatedCalls) {
    tnw::testing::block_grid(Grid{1, 1, 1, 2.0, 2.0, 1.0});
    vd::overland_flow = true;
    vd::nolfe = 2;
    vd::inolf.allocate(4, 2);
    const int olf[2][4] = {{1, 2, 3, 4}, {1, 2, 3, 0}};  // a square and a triangle written as a quad
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k) vd::inolf(k + 1, e + 1) = olf[e][k];
    vd::wellsexist = true;
    vd::wellne = 1;
    vd::wellin.allocate(2, 1);
    vd::wellin(1, 1) = 1;
    vd::wellin(2, 1) = 5;
    vd::fractures = false;
    vd::nodal_frac_volume.allocate(vd::nn);
    vd::nodal_frac_volume.fill(7.0);  // an absent domain is left alone

    tnw::compute_nodal_volumes();
    const std::vector<double> first_olf = vd::nodal_olf_volume.vec();
    const std::vector<double> first_3d = vd::nodal_3d_volume.vec();
    EXPECT_DOUBLE_EQ(vd::nodal_olf_volume(1), 1.0 + 2.0 / 3);
    EXPECT_DOUBLE_EQ(vd::nodal_olf_volume(4), 1.0);
    EXPECT_DOUBLE_EQ(vd::nodal_olf_volume(5), 0.0);
    EXPECT_DOUBLE_EQ(vd::nodal_well_volume(1), 0.5);
    EXPECT_DOUBLE_EQ(vd::nodal_well_volume(5), 0.5);
    EXPECT_DOUBLE_EQ(vd::nodal_frac_volume(1), 7.0);

    tnw::compute_nodal_volumes();
    EXPECT_EQ(vd::nodal_olf_volume.vec(), first_olf);
    EXPECT_EQ(vd::nodal_3d_volume.vec(), first_3d);
    EXPECT_DOUBLE_EQ(vd::nodal_well_volume(1), 0.5);
}

}  // namespace
