#include "velmora/control/flow_drivers.h"

#include <gtest/gtest.h>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// Three porous-medium unknowns, nothing else.
void three_nodes() {
    vd::nunk = vd::nn = 3;
    vd::pm_s = 1;
    vd::pm_e = 3;
    vd::nndual = vd::nnolf = vd::nnfrac = vd::channn = vd::wellnn = vd::tilenn = vd::numwallnodepm = 0;
    vd::dual_continuum = vd::overland_flow = vd::fractures = vd::channelsexist = false;
    vd::wellsexist = vd::tilesexist = false;
}

TEST(FlowDivergenceRecord, Layout) {
    three_nodes();
    vd::sim_time = 12.5;
    vd::delta = 0.25;
    vd::nrerror_delmax = -1.5;
    vd::nrerror_delnode = 2;
    vd::nrerror_resmax = 3.0e-4;
    vd::nrerror_resnode = 3;
    vd::nrerror_code = 11;
    EXPECT_EQ(flow_divergence_record(),
              " 1.250000000000000E+001 2.500000000000000E-001 -1.500000000000000E+000         2 1"
              "  3.000000000000000E-004         3 1 11");
}

TEST(FlowPostprocessing, LargestHeadChangeFirstOfTies) {
    three_nodes();
    vd::steady_state = vd::transport = vd::do_output = vd::debug_do_output = false;
    vd::plot_max_vel = vd::do_trace_particle = false;
    vd::saturated = true;
    vd::impmat = false;
    vd::nodelay_compaction = false;
    vd::inactnode = {0, 0, 0};
    vd::ic = {0, 0, 0};
    vd::hold = {1.0, 1.0, 1.0};
    vd::hnew = {1.5, 0.5, 1.2};
    vd::i_dh_max = 7;
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dh_max, 0.5);
    EXPECT_EQ(vd::i_dh_max, 1);
    vd::ic = {1, 0, 0};
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dh_max, -0.5);
    EXPECT_EQ(vd::i_dh_max, 2);
    // No change: 0, and the unknown keeps its value.
    vd::hnew = vd::hold;
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dh_max, 0.0);
    EXPECT_EQ(vd::i_dh_max, 2);
}

// Without overland flow, dual-node channels alone give the largest depth change, from 0 at every
// call, each depth floored at the smallest depth; with overland flow a channel unknown replaces the
// overland result only when strictly larger.
TEST(FlowPostprocessing, LargestDepthChangeFromChannelsWithoutOverland) {
    three_nodes();
    vd::nunk = 5;
    vd::steady_state = vd::transport = vd::do_output = vd::debug_do_output = false;
    vd::plot_max_vel = vd::do_trace_particle = false;
    vd::saturated = true;
    vd::impmat = vd::nodelay_compaction = false;
    vd::channelsexist = true;
    vd::chancplscheme = 1;
    vd::channn = 2;
    vd::chanstartnunk = 4;
    vd::chanendnunk = 5;
    vd::min_depth = 0.01;
    vd::inactnode = {0, 0, 0, 0, 0};
    vd::ic = {0, 0, 0, 0, 0};
    vd::hold = {1.0, 1.0, 1.0, 0.0, 0.5};
    vd::hnew = {1.0, 1.0, 1.0, 0.2, 0.4};
    vd::dd_max = 99.0;
    vd::i_dd_max = 7;
    flow_postprocessing();
    // Unknown 4: 0.2 - max(0.01, 0) = 0.19 beats unknown 5's -0.1.
    EXPECT_DOUBLE_EQ(vd::dd_max, 0.19);
    EXPECT_EQ(vd::i_dd_max, 4);
    // A channel held by a first-type condition is no candidate; a call without change gives 0.
    vd::ic = {0, 0, 0, 1, 0};
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dd_max, -0.1);
    EXPECT_EQ(vd::i_dd_max, 5);
    vd::hnew = vd::hold;
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dd_max, 0.0);
    EXPECT_EQ(vd::i_dd_max, 5);
    // Below the floor on both sides: no change.
    vd::ic = {0, 0, 0, 0, 0};
    vd::hold = {1.0, 1.0, 1.0, -0.5, 0.5};
    vd::hnew = {1.0, 1.0, 1.0, 0.005, 0.5};
    flow_postprocessing();
    EXPECT_DOUBLE_EQ(vd::dd_max, 0.0);
    vd::channelsexist = false;
    vd::chancplscheme = 0;
}

TEST(FindUpstreamNode, HighestNeighbourOrItself) {
    three_nodes();
    vd::x = {0.0, 1.0, 2.0};
    vd::y = {0.0, 0.0, 0.0};
    vd::z = {0.0, 0.0, 0.0};
    vd::saturated = true;
    vd::ia = {1, 3, 6, 8};
    vd::ja = {1, 2, 1, 2, 3, 2, 3};
    vd::hnew = {5.0, 4.0, 4.0};
    vd::iups2 = {0, 0, 0};
    find_upstream_node();
    EXPECT_EQ(vd::iups2(1), 1);  // above its neighbour: itself
    EXPECT_EQ(vd::iups2(2), 1);
    EXPECT_EQ(vd::iups2(3), 2);  // tie of 2 and 3: the first in storage order
}

// Four nodes of a brick's corner: node 1 at the origin, 2 at (1, 0, 0), 3 at (0, 0, 0.1) and 4 at
// (1, 0, 0.1), the head falling along z; 3 and 4 see 1 and 2 at the same head, a rounding unit apart.
// Each takes the neighbour the head rises to most steeply: the one below it along the flow, not
// the higher of the two.
TEST(FindUpstreamNode, SteepestRiseAmongHigherNeighbours) {
    three_nodes();
    vd::nn = vd::nunk = vd::pm_e = 4;
    vd::x = {0.0, 1.0, 0.0, 1.0};
    vd::y = {0.0, 0.0, 0.0, 0.0};
    vd::z = {0.0, 0.0, 0.1, 0.1};
    vd::saturated = true;
    vd::ia = {1, 5, 9, 13, 17};
    vd::ja = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    vd::hnew = {2.0, 2.0 + 4.4e-16, 1.0, 1.0};
    vd::iups2 = {0, 0, 0, 0};
    find_upstream_node();
    EXPECT_EQ(vd::iups2(3), 1);
    EXPECT_EQ(vd::iups2(4), 2);
    EXPECT_EQ(vd::iups2(2), 2);  // the highest: itself
}

// An overland plane rising along x over three surface nodes (elevations 0, 1, 2), in the update
// form: the unknowns hold depths, deepest at the foot of the slope. Each neighbour is compared on
// its own head, depth plus its own node's elevation, so the upstream node is the uphill one.
TEST(FindUpstreamNode, SurfaceNeighboursOnTheirOwnElevations) {
    three_nodes();
    vd::nunk = 6;
    vd::nnolf = 3;
    vd::olf_s = 4;
    vd::olf_e = 6;
    vd::overland_flow = true;
    vd::olf_scheme = 1;
    vd::link_olf2pm = {1, 2, 3};
    vd::x = {0.0, 1.0, 2.0};
    vd::y = {0.0, 0.0, 0.0};
    vd::z = {0.0, 1.0, 2.0};
    vd::elev = {0.0, 1.0, 2.0};
    vd::saturated = false;
    // Porous-medium rows hold only their diagonals; the surface rows couple along the slope.
    vd::ia = {1, 2, 3, 4, 6, 9, 11};
    vd::ja = {1, 2, 3, 4, 5, 4, 5, 6, 5, 6};
    vd::hnew = {0.0, 0.0, 0.0, 0.2, 0.15, 0.1};
    vd::iups2 = {0, 0, 0, 0, 0, 0};
    find_upstream_node();
    EXPECT_EQ(vd::iups2(4), 5);
    EXPECT_EQ(vd::iups2(5), 6);
    EXPECT_EQ(vd::iups2(6), 6);  // the top of the slope: itself
    vd::overland_flow = false;
    vd::olf_scheme = 0;
}

TEST(ResetPreconhead, LowersOnly) {
    three_nodes();
    vd::hnew = {1.0, 5.0, 3.0};
    vd::preconhead = {2.0, 2.0, 3.0};
    reset_preconhead();
    EXPECT_DOUBLE_EQ(vd::preconhead(1), 1.0);
    EXPECT_DOUBLE_EQ(vd::preconhead(2), 2.0);
    EXPECT_DOUBLE_EQ(vd::preconhead(3), 3.0);
}

}  // namespace
}  // namespace tnw
