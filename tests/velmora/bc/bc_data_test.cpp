/*
 * Checks the flow record of a condition and the lookups around it. A node list is turned into
 * unknown numbers for a domain, signed rates are split into an inflow and an outflow side, and
 * rates scattered into the global arrays are gathered back into the record. The fixture sets the
 * shared model state before each record test, so a switch turned on beyond it has to be turned off
 * again.
 */
#include "velmora/bc/bc_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace bc_data;

class FlowRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vr_data::nn = 6;
        vr_data::nunk = 8;
        vr_data::overland_flow = true;
        vr_data::olf_scheme = 1;
        // Entries left unset must read 0, which stands for no overland partner: only nodes 4 and 6
        // map, to unknowns 7 and 8.
        vr_data::link_pm2olf.allocate(6);
        vr_data::link_pm2olf(4) = 7;
        vr_data::link_pm2olf(6) = 8;
        bc_flow_inflow.allocate(8);
        bc_flow_outflow.allocate(8);
    }
    static bcnodelist list(std::initializer_list<int> nodes) {
        bcnodelist l;
        l.node.allocate(static_cast<int>(nodes.size()));
        for (int n : nodes) l.node(++l.size) = n;
        return l;
    }
};

TEST_F(FlowRecordTest, NodesMapToUnknownsOfTheDomain) {
    bcflowdata f;
    f.initbcflowdata(list({4, 5, 6}), 4);
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f.node(1), 7);
    EXPECT_EQ(f.node(2), 0);  // no overland partner
    EXPECT_EQ(f.node(3), 8);
    bcnodelist empty;
    // A negative size has to give an empty record, on which clearing and gathering must still run
    // through.
    empty.size = -1;
    f.initbcflowdata(empty, 1);
    EXPECT_EQ(f.size(), 0);
    f.clearbcflowdata();
    f.gatherbcflowdata();
}

TEST_F(FlowRecordTest, SignRuleSendsZeroAndNaNToOutflow) {
    bcflowdata f;
    f.initbcflowdata(list({1, 2, 3}), 1);
    f.assignbcflowdata(1, 2.5);
    f.assignbcflowdata(1, -1.0);  // replaces the outflow side only
    f.assignbcflowdata(2, 0.0);
    f.assignbcflowdata(3, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.inflow(1), 2.5);
    EXPECT_EQ(f.outflow(1), -1.0);
    EXPECT_EQ(f.inflow(2), 0.0);
    EXPECT_EQ(f.outflow(2), 0.0);
    EXPECT_TRUE(std::isnan(f.outflow(3)));
    f.clearbcflowdata();
    EXPECT_EQ(f.inflow(1), 0.0);
    EXPECT_EQ(f.node(3), 3);

    rt::Array<double> q(8);
    // q is indexed by unknown, not by node: node 4 has to read the -2.0 at 7, and the 3.0 at 4
    // would expose a lookup by node.
    q(4) = 3.0;
    q(7) = -2.0;
    bcflowdata g;
    g.initbcflowdata(list({4, 5}), 4);
    g.assignbcflowdatanodelist(q);
    EXPECT_EQ(g.inflow(1), 0.0);
    EXPECT_EQ(g.outflow(1), -2.0);  // node 4 is unknown 7
    EXPECT_EQ(g.outflow(2), 0.0);   // node 5 has no unknown: untouched
}

TEST_F(FlowRecordTest, GatherEmptiesOnlyItsOwnUnknowns) {
    bcflowdata f;
    f.initbcflowdata(list({1, 2, 1}), 1);
    // Unknown 1 collects 1.0 + 2.0 = 3.0. The first entry takes all of it and empties the slot, so
    // the third entry, node 1 again, finds 0 and the rate is not counted twice.
    scatterbcflowdata(1, 1.0);
    scatterbcflowdata(1, 2.0);
    scatterbcflowdata(2, -0.5);
    scatterbcflowdata(2, 0.0);
    scatterbcflowdata(5, 4.0);  // another condition's unknown
    f.gatherbcflowdata();
    EXPECT_EQ(f.inflow(1), 3.0);
    EXPECT_EQ(f.outflow(2), -0.5);
    EXPECT_EQ(f.inflow(3), 0.0);  // the repeated unknown receives 0
    EXPECT_EQ(bc_flow_inflow(1), 0.0);
    EXPECT_EQ(bc_flow_outflow(2), 0.0);
    EXPECT_EQ(bc_flow_inflow(5), 4.0);
}

TEST_F(FlowRecordTest, UnknownOfANodeByDomain) {
    vr_data::link_pm2d.allocate(6);
    vr_data::link_pm2d(2) = 12;
    vr_data::cutoffwallpm = true;
    vr_data::wallnodestartpm = 5;
    vr_data::wallnodeendpm = 6;
    vr_data::linkwallnodepm.allocate(2);
    vr_data::linkwallnodepm(1) = 2;
    vr_data::linkwallnodepm(2) = 4;
    // Each case is domain, node, expected unknown. Nodes 5 and 6 are wall duplicates of 2 and 4:
    // in domain 3 node 5 leads to 2 and on to 12, in domain 4 node 6 leads to 4 and on to 7.
    const std::array<std::array<int, 3>, 7> cases = {{
        {1, 5, 5},  // a wall duplicate stays itself in the porous medium
        {3, 2, 12},
        {3, 5, 12},
        {4, 6, 7},
        {4, 1, 0},
        {6, 3, 3},
        {9, 3, 3},
    }};
    for (const auto& [d, n, u] : cases) {
        int got = -1;
        pm_node_to_nunk(d, n, got);
        EXPECT_EQ(got, u) << d << " " << n;
    }
    vr_data::cutoffwallpm = false;
}

TEST(BcTypeNames, TableAndUnknownCodes) {
    EXPECT_EQ(bctypetostring(29), "Head from TNW run");
    EXPECT_EQ(bctypetostring(1), "Head");
    EXPECT_EQ(bctypetostring(41), "Uniform mass removal");
    EXPECT_EQ(bctypetostring(38), "Nodal mass flux from concentration");
    for (int code : {0, 5, 18, 19, 42, -1}) EXPECT_EQ(bctypetostring(code), "Unknown bc type") << code;
}

}  // namespace
}  // namespace tnw
