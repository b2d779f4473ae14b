// The seepage back-calculation on a solved column: the nodal flux from the element equations is
// the flow that the boundary must carry.
#include <gtest/gtest.h>

#include <vector>

#include "flowbcfixture.h"
#include "velmora/bc/seepage.h"
#include "velmora/flow/element_fixture.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

class BackCalc : public FlowBcTest {};

TEST_F(BackCalc, SteadyColumnCarriesItsDarcyFluxThroughTopAndBottom) {
    writenodeset("run", "top", {5, 6, 7, 8});
    writenodeset("run", "bottom", {1, 2, 3, 4});
    hydhead = true;
    build(ColumnKind::block, 1, {flowcondition("t", 16, "top", 0.0), flowcondition("b", 16, "bottom", 0.0)},
          true);
    set_zones_and_porosity({}, 0.25f);
    element_model();
    // Unit cube with K = 1, head 1 on top and 0 at the bottom, no storage change: a flux of 1
    // enters at the top and leaves at the bottom, a quarter at each node.
    for (int n = 1; n <= nn; ++n) hnew(n) = hold(n) = z(n);
    for (int n = 1; n <= 7; ++n) seepagenode_nodeactive(n) = 1;
    std::vector<double> scale;
    backcalc_seepage_scaled(false, &scale);
    for (int n = 5; n <= 7; ++n) EXPECT_NEAR(qbc_seepagenode(n), 0.25, 1e-12) << n;
    for (int n = 1; n <= 4; ++n) EXPECT_NEAR(qbc_seepagenode(n), -0.25, 1e-12) << n;
    // A free node's row residual is no flow through the boundary.
    EXPECT_EQ(qbc_seepagenode(8), 0.0);
    // The scale sums the magnitudes of the terms: at least the flux itself, and more where the
    // terms cancel.
    for (int n = 1; n <= 8; ++n) EXPECT_GE(scale[static_cast<std::size_t>(n)], 0.25) << n;
    for (int n = 5; n <= 8; ++n) EXPECT_GT(scale[static_cast<std::size_t>(n)], 0.25) << n;
    EXPECT_FALSE(ic(1));  // restored
    // At the last panel time the nodes are not marked: no flux.
    sim_time = 10.0;
    seepagenode_nodeactive(8) = 1;
    backcalc_seepagenode();
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(qbc_seepagenode(n), 0.0);
}

}  // namespace
}  // namespace tnw::testing
