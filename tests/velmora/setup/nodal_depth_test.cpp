#include "velmora/setup/nodal_depth.h"

#include <gtest/gtest.h>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;

// Three sheets of four nodes at z = 0, 5, 10: depths 10, 5, 0 in every column; raising one
// column's top node by 2 deepens only that column.
TEST(NodalDepth, SheetColumnsBelowTheTopNode) {
    tnw::testing::block_grid(Grid{1, 1, 2, 1.0, 1.0, 5.0});
    tnw::eval_nodal_depth();
    ASSERT_EQ(vd::nodal_depth.size(), 12);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(vd::nodal_depth(k), 10.0);
        EXPECT_DOUBLE_EQ(vd::nodal_depth(k + 4), 5.0);
        EXPECT_DOUBLE_EQ(vd::nodal_depth(k + 8), 0.0);
    }
    vd::z(11) += 2.0;
    tnw::eval_nodal_depth();
    EXPECT_DOUBLE_EQ(vd::nodal_depth(3), 12.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(7), 7.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(11), 0.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(2), 10.0);
}

// With y vertical, columns are the nodes that stand within 1e-5 of each other in x and z,
// whatever their numbers.
TEST(NodalDepth, YVerticalColumnsAreFoundByPosition) {
    tnw::testing::reset_switches();
    vd::yvert = true;
    vd::nn = 5;
    vd::nz = 1;
    vd::x = {0.0, 1e-6, 0.0, 1e-4, 3.0};
    vd::z = {0.0, 1e-6, 0.0, 0.0, 3.0};
    vd::y = {1.0, 4.0, -2.0, 9.0, 7.0};
    tnw::eval_nodal_depth();
    EXPECT_DOUBLE_EQ(vd::nodal_depth(1), 3.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(2), 0.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(3), 6.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(4), 0.0);  // 1e-4 away: a column of its own
    EXPECT_DOUBLE_EQ(vd::nodal_depth(5), 0.0);
}

}  // namespace
