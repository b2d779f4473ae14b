// The starting nodal redox capacity spread from the zone or element capacities by pore volume.
#include "velmora/transport/initial_redox_capacity.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/nodal_volumes.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

// Two unit blocks side by side, zones 1 and 2; nodes 1, 4, 7, 10 are the left block's alone,
// 2, 5, 8, 11 the shared face and 3, 6, 9, 12 the right block's alone. Two mobile species on
// nunk = nn + 3 unknowns; species 2 has capacity 0 everywhere.
struct RedoxStart : ::testing::Test {
    ts::TempDir dir;
    const ts::Grid g{2, 1, 1, 1.0, 1.0, 1.0};
    // The split goes with the test.
    ~RedoxStart() override { vd::tetra = false; }
    void build(bool split) {
        ts::block_grid(g, {1, 2}, 0.25f);
        vd::prefix = "";
        vd::tetra = false;
        if (split) {
            vd::tetra = true;
            tnw::tetrae();
        }
        tnw::compute_3d_elemental_nodal_volumes();
        vd::nspeciesmob = 2;
        vd::nunk = vd::nn + 3;
        vd::redox_capacity.allocate(2, 2);
        vd::redox_capacity(1, 1) = 1.0, vd::redox_capacity(1, 2) = 3.0;
        vd::redox_capacity_variable = false;
        vd::redox_capacity_nodal.allocate(2 * vd::nunk);
        vd::redox_capacity_nodal.fill(-1.0);
        vd::redox_capacity_nodal_old.allocate(2 * vd::nunk);
    }
    double at(int isp, int node) const { return vd::redox_capacity_nodal((isp - 1) * vd::nunk + node); }
    void expect_sides(double left, double shared, double right) const {
        for (int n = 1; n <= 12; ++n) {
            const double expected = n % 3 == 1 ? left : n % 3 == 2 ? shared : right;
            EXPECT_DOUBLE_EQ(at(1, n), expected) << "node " << n;
            EXPECT_EQ(at(2, n), 0.0) << "node " << n;
        }
        EXPECT_EQ(vd::redox_capacity_nodal_old.vec(), vd::redox_capacity_nodal.vec());
    }
};

TEST_F(RedoxStart, PoreVolumeWeightedMeanOfTheElements) {
    build(false);
    tnw::compute_initial_nodal_redox_capacity();
    expect_sides(1.0, 2.0, 3.0);
    // Element capacities: the zones are not consulted (zone 2 would give 3 on the right).
    vd::redox_capacity_variable = true;
    vd::iprop(2) = 1;
    vd::redox_capacity(1, 2) = 5.0;
    tnw::compute_initial_nodal_redox_capacity();
    expect_sides(1.0, 3.0, 5.0);
}

TEST_F(RedoxStart, NodesWithoutPoreVolumeGetZero) {
    build(false);
    vd::por(2) = 0.0f;
    tnw::compute_3d_elemental_nodal_volumes();
    tnw::compute_initial_nodal_redox_capacity();
    expect_sides(1.0, 1.0, 0.0);
}

TEST_F(RedoxStart, TetrahedralSplitTakesTheParentsCapacity) {
    for (bool by_element : {false, true}) {
        build(true);
        vd::redox_capacity_variable = by_element;
        tnw::compute_initial_nodal_redox_capacity();
        // The split weighs the shared nodes unevenly; the nodes of one block alone keep its value.
        for (int n : {1, 4, 7, 10}) EXPECT_DOUBLE_EQ(at(1, n), 1.0) << n;
        for (int n : {3, 6, 9, 12}) EXPECT_DOUBLE_EQ(at(1, n), 3.0) << n;
        for (int n : {2, 5, 8, 11}) {
            EXPECT_GT(at(1, n), 1.0) << n;
            EXPECT_LT(at(1, n), 3.0) << n;
        }
    }
}

}  // namespace
