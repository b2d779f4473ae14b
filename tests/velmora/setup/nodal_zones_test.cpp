#include "velmora/setup/nodal_zones.h"

#include <gtest/gtest.h>

#include <utility>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;

std::pair<int, int> zones_of(int u) {
    return {vd::iprop_nd(u, 1), vd::iprop_nd(u, 2)};
}

// Three blocks in a row share the face nodes between them: the first zone met stays in column 1,
// the latest different one goes to column 2.
TEST(NodalZones, FirstZoneAndLatestDifferentZone) {
    struct Case {
        int z1, z2, z3;
        std::pair<int, int> corner, first_face, second_face;
    };
    const Case cases[] = {
        {3, 3, 3, {3, 0}, {3, 0}, {3, 0}},
        {2, 5, 2, {2, 0}, {2, 5}, {5, 2}},
        {2, 5, 7, {2, 0}, {2, 5}, {5, 7}},
    };
    for (const Case& c : cases) {
        tnw::testing::block_grid(Grid{3, 1, 1}, {c.z1, c.z2, c.z3});
        vd::nndual = 0;
        vd::dual_continuum = false;
        vd::iprop_nd.deallocate();
        vd::update_iprop_nd = true;
        tnw::updatenodalzonenumbers();
        EXPECT_FALSE(vd::update_iprop_nd);
        EXPECT_EQ(zones_of(1), c.corner);
        EXPECT_EQ(zones_of(2), c.first_face);   // blocks 1 and 2
        EXPECT_EQ(zones_of(3), c.second_face);  // blocks 2 and 3
    }
}

// A node met by zones 2, 5 and 2 in that order gets (2, 5); a later refresh keeps column 1.
TEST(NodalZones, RefreshOnlyWhenFlaggedAndKeepsWhatWasStored) {
    tnw::testing::block_grid(Grid{3, 1, 1}, {2, 5, 2});
    vd::nndual = 0;
    vd::dual_continuum = false;
    // The first call of a run: no zones stored yet.
    vd::iprop_nd.deallocate();
    vd::update_iprop_nd = true;
    tnw::updatenodalzonenumbers();
    vd::iprop = {4, 4, 4};
    tnw::updatenodalzonenumbers();  // not flagged: nothing changes
    EXPECT_EQ(zones_of(1), (std::pair{2, 0}));
    vd::update_iprop_nd = true;
    tnw::updatenodalzonenumbers();
    EXPECT_EQ(zones_of(1), (std::pair{2, 4}));
    EXPECT_EQ(zones_of(2), (std::pair{2, 4}));
}

TEST(NodalZones, DualUnknownsFollowTheDualZones) {
    tnw::testing::block_grid(Grid{2, 1, 1}, {1, 1});
    vd::dual_continuum = true;
    vd::nndual = vd::nn;
    vd::link_pm2d.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) vd::link_pm2d(n) = vd::nn + n;
    vd::iprop_dual = {0, 9};  // the first element has no dual continuum
    vd::iprop_nd.deallocate();
    vd::update_iprop_nd = true;
    tnw::updatenodalzonenumbers();
    ASSERT_EQ(vd::iprop_nd.size(1), 2 * vd::nn);
    EXPECT_EQ(zones_of(vd::nn + 1), (std::pair{0, 0}));  // only in the first element
    EXPECT_EQ(zones_of(vd::nn + 2), (std::pair{9, 0}));  // shared by both
    EXPECT_EQ(zones_of(vd::nn + 3), (std::pair{9, 0}));
    EXPECT_EQ(zones_of(2), (std::pair{1, 0}));
}

}  // namespace
