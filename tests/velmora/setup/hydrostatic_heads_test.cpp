/*
 * Checks how initial_hydrostatic turns one given head per vertical column into heads for the nodes
 * below it, and how collect_vertically_aligned_nodes walks up such a column. Nodes are numbered
 * sheet by sheet from the bottom, so with nn nodes in nz sheets the node above n is n + nn / nz.
 * The heads pass through the global model data: column_model or the grid helper fills it before
 * the call, and the result is read back from hold. Inputs that end the process run as death tests.
 */
#include "velmora/setup/hydrostatic_heads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;

// A column of nodes at z = 0, 10, 20 (one per sheet) and one further unknown of another domain.
void column_model(double gamdens, double conc) {
    tnw::testing::reset_switches();
    vd::nn = 3;
    vd::nz = 3;
    vd::nunk = 4;
    vd::z = {0.0, 10.0, 20.0};
    vd::gamdens = gamdens;
    vd::hold = {1.0, 2.0, 3.0, -7.0};
    vd::cold.allocate(2 * vd::nunk);
    vd::cold.fill(conc);
    vd::ci_hs = {100.0};
}

TEST(HydrostaticHeads, ColumnFollowsTheFluidWeight) {
    struct Case {
        double gamdens, conc;
        std::vector<double> want;
    };
    // The top node takes 100 and each step down adds gamdens times concentration times height: 100
    // + 0.025 * 1 * 10 = 100.25, then 100.5. The old heads 1, 2 and 3 must vanish, while -7 lies
    // beyond the nn nodes and has to survive.
    const Case cases[] = {
        {0.025, 1.0, {100.5, 100.25, 100.0, -7.0}},
        {0.0, 1.0, {100.0, 100.0, 100.0, -7.0}},
        {0.025, 0.0, {100.0, 100.0, 100.0, -7.0}},
    };
    for (const Case& c : cases) {
        column_model(c.gamdens, c.conc);
        tnw::initial_hydrostatic();
        EXPECT_EQ(vd::hold.vec(), c.want) << "gamdens " << c.gamdens << " conc " << c.conc;
    }
    // Without species there is no concentration field and no density excess.
    column_model(0.025, 1.0);
    vd::cold.deallocate();
    tnw::initial_hydrostatic();
    EXPECT_EQ(vd::hold.vec(), (std::vector<double>{100.0, 100.0, 100.0, -7.0}));
}

// Every column of a layered grid takes its own head on top; with one sheet each node is a column.
TEST(HydrostaticHeads, EveryColumnOfALayeredMeshAndSingleSheets) {
    tnw::testing::block_grid(Grid{1, 1, 2, 1.0, 1.0, 4.0});
    vd::nunk = vd::nn;
    vd::gamdens = 0.5;
    vd::hold.allocate(vd::nn);
    vd::cold.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) vd::cold(n) = n <= 4 ? 0.0 : 1.0;  // fresh bottom sheet
    vd::ci_hs = {10.0, 20.0, 30.0, 40.0};
    tnw::initial_hydrostatic();
    for (int k = 1; k <= 4; ++k) {
        const double top = 10.0 * k;
        EXPECT_DOUBLE_EQ(vd::hold(k + 8), top);
        // The mean concentration of two neighbours weighs the fluid between them. For k = 1 the
        // middle node gets 10 + 0.5 * 1 * 4 = 12; the bottom node, with mean (0 + 1) / 2, gets 12
        // + 0.5 * 0.5 * 4 = 13.
        EXPECT_DOUBLE_EQ(vd::hold(k + 4), top + 0.5 * 0.5 * 4.0 * 2.0);
        EXPECT_DOUBLE_EQ(vd::hold(k), top + 2.0 + 0.5 * 0.5 * 4.0 * 1.0);
    }

    vd::nz = 1;
    vd::ci_hs.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) vd::ci_hs(n) = n;
    tnw::initial_hydrostatic();
    for (int n = 1; n <= vd::nn; ++n) EXPECT_DOUBLE_EQ(vd::hold(n), n);
}

TEST(HydrostaticHeads, ReportsTheChangeOnTheListing) {
    tnw::testing::TempDir dir;
    column_model(0.0, 0.0);
    vd::ilst = 1200;
    ASSERT_EQ(tnw::rt::open(vd::ilst, "run.lst"), 0);
    tnw::initial_hydrostatic();
    tnw::rt::close(vd::ilst);
    vd::ilst = 0;
    EXPECT_EQ(dir.read("run.lst"), "  ** Initial condition modified for hydrostatic equilibrium\n");
}

TEST(HydrostaticHeadsDeathTest, SheetsOfUnequalSizeStopTheRun) {
    column_model(0.0, 0.0);
    vd::nz = 2;  // 3 nodes in 2 sheets
    EXPECT_EXIT(tnw::initial_hydrostatic(), ::testing::ExitedWithCode(1), "FATAL ERROR");
    // Rebuilding the model sets nz back to 3, so the sheets divide evenly again and the missing
    // ci_hs is what stops this run.
    column_model(0.0, 0.0);
    vd::ci_hs.deallocate();
    EXPECT_EXIT(tnw::initial_hydrostatic(), ::testing::ExitedWithCode(1), "FATAL ERROR");
}

TEST(CollectVerticallyAlignedNodes, ColumnAboveANode) {
    tnw::testing::reset_switches();
    vd::nn = 12;
    vd::nz = 3;
    tnw::rt::Array<int> list(6);
    int count = 0;
    // A sheet holds 12 / 3 = 4 nodes, which gives 2, 6, 10 here; from node 7 the walk ends at 11
    // because 15 exceeds nn.
    tnw::collect_vertically_aligned_nodes(2, count, 6, list);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<int>{list(1), list(2), list(3)}), (std::vector<int>{2, 6, 10}));
    // From the middle sheet the nodes beyond the last sheet are left out.
    tnw::collect_vertically_aligned_nodes(7, count, 6, list);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list(2), 11);
    vd::nz = 1;
    tnw::collect_vertically_aligned_nodes(5, count, 6, list);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list(1), 5);
}

}  // namespace
