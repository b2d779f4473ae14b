// Seepage switching and held rows, hydrostatic lists and the constrained specified-flux check and
// hold.
#include <gtest/gtest.h>

#include "flowbcfixture.h"
#include "rt/units.h"
#include "velmora/bc/heldlists.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/setbc.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// Adds no state to FlowBcTest. The tests compare rows of the system before and after a hold; a
// held row is recognised by a huge diagonal, which makes the rest of the row negligible.
class HeldRows : public FlowBcTest {};

TEST_F(HeldRows, SeepageNodeSwitchesByHeadWithItsBand) {
    // This is 1e-6 rounded to single precision and slightly below the double 1e-6. The two rows at
    // the band therefore sit exactly on the limit: -band still keeps an active node, and +band
    // does not yet switch on an inactive one. Writing 1e-6 instead would put both on the other
    // side.
    const double band = 9.999999974752427e-7;
    struct Row {
        const char* what;
        bool active;
        double above;  // head above the node elevation
        // Negative values leave the domain and positive ones enter it.
        double flux;
        bool activeafter;
        bool held;  // hnew set to the held value
    };
    // An active node has to pass both tests to stay held: the head may not fall below the band,
    // and the flux may not be a real inflow. At -0.5e-6 the head passes but the inflow of 1.0
    // still releases the node; at -1.1e-6 it is released in spite of outflow. An inactive node is
    // switched on when its head exceeds the band.
    const Row rows[] = {
        {"active, outflow", true, 0.1, -1.0, true, true},
        {"active, inflow", true, 0.1, 1.0, false, false},
        {"active, no flow", true, 0.1, 0.0, true, true},
        {"active, at the reference", true, 0.0, -1.0, true, true},
        {"active, below the band", true, -1.1e-6, -1.0, false, false},
        {"active, in the band, outflow", true, -band, -1.0, true, true},
        {"active, in the band, inflow", true, -0.5e-6, 1.0, false, false},
        {"active, above, inflow within round-off", true, 0.1, 5e-11, true, true},
        {"inactive, at the band", false, band, -1.0, false, false},
        {"inactive, above the band", false, 1.1e-6, 0.0, true, true},
    };
    // In head form hnew is the total head, in update form the pressure head, so the elevation is
    // added only in the first.
    for (bool headform : {true, false})
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (headform ? " head form" : " update form"));
            writenodeset("run", "n9", {9});
            hydhead = true;
            build(ColumnKind::block, 2, {flowcondition("s", 16, "n9", 0.0)}, headform);
            // Set after build, so that the row's own values and not those of the set-up enter the
            // switching.
            seepagenode_nodeactive(9) = r.active;
            hnew(9) = r.above + (headform ? elev(9) : 0.0);
            qbc_seepagenode(9) = r.flux;
            // Starts at 1 even in the inactive rows, so a node that ends up free shows that the
            // switching clears the flag as well as setting it.
            ic(9) = 1;
            // With all scales at 1 the fluxes of the table count as written: an inflow of 5e-11 is
            // taken for round-off, one of 1.0 is not.
            seepage_switch_node(1, std::vector<double>(static_cast<std::size_t>(nunk) + 1, 1.0));
            EXPECT_EQ(seepagenode_nodeactive(9), r.activeafter);
            EXPECT_EQ(ic(9), r.activeafter);
            // The same expression as in the set-up gives the same bits, so the exact comparison
            // proves that a released node keeps its head untouched.
            const double unheld = r.above + (headform ? elev(9) : 0.0);
            EXPECT_EQ(hnew(9), r.held ? (headform ? elev(9) : 0.0) : unheld);
        }
}

TEST_F(HeldRows, SeepageNodeOnTheFirstStepCountsEveryNodeAsOutflow) {
    writenodeset("run", "n9", {9, 10});
    hydhead = true;
    build(ColumnKind::block, 2, {flowcondition("s", 16, "n9", 0.0)}, false);
    // Needed only while setbc runs. The flag belongs to the shared model data and is cleared
    // straight afterwards.
    first_timestep = true;
    seepagenode_nodeactive(9) = 1;
    hnew(9) = 0.2;
    // Node 10 starts inactive and 2e-6 lies above the band of about 1e-6, so its head alone
    // switches it on.
    hnew(10) = 2e-6;
    setbc();
    first_timestep = false;
    // On the first step the node is given a small negative flux. It counts as outflow, so the node
    // that was already active is not released.
    EXPECT_EQ(qbc_seepagenode(9), -1e-6);
    EXPECT_EQ(seepagenode_nodeactive(9), 1);
    EXPECT_EQ(seepagenode_nodeactive(10), 1);
    EXPECT_EQ(hnew(9), 0.0);
    EXPECT_EQ(hnew(10), 0.0);
    EXPECT_EQ(ic(9), 1);
    // Taken after setbc, which has already set the flags and heads. The changes listed below are
    // then those of the assignment alone: a dominant diagonal with a zero right-hand side, which
    // makes the solved update practically zero.
    const Snapshot before = snapshot();
    assign_seepagenode();
    expectchanges(before, {{"r", iadpiv(9), 1e25},
                           {"r", iadpiv(10), 1e25},
                           {"gb", 9, 0.0},
                           {"gb", 10, 0.0},
                           {"delu", 9, 0.0},
                           {"delu", 10, 0.0}});
    double in = 0.0, out = 0.0;
    // Leaves node 9 as the only one with a flux, so the outflow sum, which keeps its negative
    // sign, must equal that node's -1e-6.
    qbc_seepagenode(10) = 0.0;
    fbalbc_seepagenode(1, 1, in, out);
    EXPECT_EQ(in, 0.0);  // a zero flux counts as inflow
    EXPECT_EQ(out, -1e-6);
}

// A face node is switched on by a positive pressure head and released only on the inward flux
// that its hold draws; the switching sets no pressure (the held rows do, for every active node).
TEST_F(HeldRows, SeepageFaceSwitchesOnByPressureAndReleasesOnTheHeldFlux) {
    struct Row {
        const char* what;
        bool active;
        double pressure;  // pressure head before the switching (0: at the held value)
        double flux;      // back-calculated flux, scale 1
        bool activeafter;
    };
    // Unlike the seepage nodes, a free face node has no band: 1e-9 is enough to switch it on,
    // while exactly zero is not. An active node is released by inflow only if its pressure is at
    // the held value. With 0.2 the same inflow of 0.3 was not drawn by the hold, so the node
    // stays.
    const Row rows[] = {
        {"held, outflow", true, 0.0, -0.5, true},
        {"held, no flow", true, 0.0, 0.0, true},
        {"held, inflow within round-off", true, 0.0, 5e-11, true},
        {"held, inflow", true, 0.0, 0.3, false},
        {"switched on since the solve, inflow", true, 0.2, 0.3, true},
        {"free, saturated", false, 1e-9, 0.0, true},
        {"free, at zero pressure", false, 0.0, -0.5, false},
        {"free, unsaturated, outflow", false, -0.2, -0.5, false},
    };
    for (bool headform : {true, false})
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (headform ? " head form" : " update form"));
            writenodeset("run", "face", {9});
            build(ColumnKind::block, 2, {flowcondition("sf", 4, "face", 0.0)}, headform);
            seepage_nodeactive(9) = r.active;
            hnew(9) = r.pressure + (headform ? elev(9) : 0.0);
            qbc_seepage(9) = r.flux;
            // Zeroed so that the result comes from this row alone. The active row with pressure
            // 0.2 reports 0.2 in update form and 0 in head form.
            seepage_head_change = 0.0;
            const Snapshot before = snapshot();
            seepage_switch_face(1, std::vector<double>(static_cast<std::size_t>(nunk) + 1, 1.0));
            EXPECT_EQ(seepage_nodeactive(9), r.activeafter);
            if (r.activeafter == r.active)
                expectchanges(before, {});
            else
                expectchanges(before, {{"seepage_nodeactive", 9, r.activeafter ? 1.0 : 0.0}});
            // In the update form the hold's change of pressure is not in the solution yet.
            EXPECT_EQ(seepage_head_change, !headform && r.activeafter ? std::fabs(r.pressure) : 0.0);
        }
}

// The hold follows the active flags and not the node list of the condition: node 10 is in the set
// but inactive, and its row must stay as it was.
TEST_F(HeldRows, SeepageFaceHoldsItsActiveNodesAtZeroPressure) {
    for (bool headform : {true, false}) {
        writenodeset("run", "face", {9, 10});
        build(ColumnKind::block, 2, {flowcondition("sf", 4, "face", 0.0)}, headform);
        seepage_nodeactive(9) = 1;
        seepage_nodeactive(12) = 1;  // active node of no condition of this type stays held
        const Snapshot before = snapshot();
        assign_seepage();
        // The head form solves for the head itself, so 1e25 * elev over a diagonal of 1e25 gives
        // the elevation, which is zero pressure. The update form solves for a change: its
        // right-hand side is zero and the held value goes straight into hnew.
        if (headform)
            expectchanges(before, {{"r", iadpiv(9), 1e25},
                                   {"gb", 9, 1e25 * elev(9)},
                                   {"hnew", 9, elev(9)},
                                   {"r", iadpiv(12), 1e25},
                                   {"gb", 12, 1e25 * elev(12)},
                                   {"hnew", 12, elev(12)}});
        else
            expectchanges(before, {{"r", iadpiv(9), 1e25},
                                   {"gb", 9, 0.0},
                                   {"delu", 9, 0.0},
                                   {"hnew", 9, 0.0},
                                   {"r", iadpiv(12), 1e25},
                                   {"gb", 12, 0.0},
                                   {"delu", 12, 0.0},
                                   {"hnew", 12, 0.0}});
    }
}

TEST_F(HeldRows, SeepageNodesAreReleasedWhileTheirConditionDoesNotAct) {
    writenodeset("run", "n9", {9});
    BcCondition s = flowcondition("s", 16, "n9", 0.0);
    // The times begin at 6, after the simulation time of 5, so the condition exists but is not in
    // force when setbc runs.
    s.times = {6.0, 10.0};
    build(ColumnKind::block, 2, {s}, false);
    // Set by hand, so that the zero expected below can only come from a release.
    seepagenode_nodeactive(9) = 1;
    setbc();  // sim_time 5: the condition does not act
    EXPECT_EQ(seepagenode_nodeactive(9), 0);
}

TEST_F(HeldRows, SeepageDebugLinesGoToTheListing) {
    writenodeset("run", "face", {9, 10});
    build(ColumnKind::block, 2, {flowcondition("sf", 4, "face", 0.0)}, false);
    ilst = 1250;
    rt::open(ilst, "listing.txt", {.status = rt::OpenStatus::replace});
    debug_seepage_lst = true;
    qbc_seepage(9) = -1.0;
    seepage_switch_face(1);
    // Dropped before the unit is closed, so that no later switching writes to a closed unit.
    debug_seepage_lst = false;
    rt::close(ilst);
    const std::string text = dir.read("listing.txt");
    // The line end belongs to the search text: without it the heading of the second block would
    // also match, and a missing first block would go unnoticed.
    EXPECT_NE(text.find(" Seepage face data\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Seepage face data after\n"), std::string::npos) << text;
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // Six fits two headings plus one line for each of the two face nodes before and after the
    // switching.
    EXPECT_EQ(lines, 6);
    EXPECT_NE(text.find("Node:"), std::string::npos);
    EXPECT_NE(text.find(" pressure:"), std::string::npos);
    EXPECT_NE(text.find("  flag:"), std::string::npos);
}

TEST_F(HeldRows, HydrostaticListsHoldAStaticColumnInEitherForm) {
    for (bool headform : {true, false}) {
        build(ColumnKind::block, 2, {}, headform);
        nhs = 1;
        nvnod.allocate(1);
        nvnod(1) = 3;
        vnodlst.allocate(1, nz);
        vnodlst(1, 1) = 1;
        vnodlst(1, 2) = 5;
        vnodlst(1, 3) = 9;
        hs_bc.allocate(1);
        // This head applies to the last node of the list, node 9. The other two are derived from
        // it.
        hs_bc(1) = 3.0;
        gamdens = 0.1;
        cold.allocate(nunk);
        // Times gamdens this gives 0.1 * 0.5 = 0.05, the amount by which the head grows from node
        // 9 to 5 and again from 5 to 1: 3.0, 3.05, 3.1.
        cold.fill(0.5);
        const Snapshot before = snapshot();
        hydrostatic_flow_bc();
        std::vector<Expect> want;
        const double h[] = {3.1, 3.05, 3.0};
        const int node[] = {1, 5, 9};
        for (int k = 0; k < 3; ++k) {
            const int n = node[k];
            // These rows use a diagonal of 1e30, where the seepage holds use 1e25, so the
            // right-hand side in head form must carry the same factor.
            want.push_back({"r", iadpiv(n), 1e30});
            want.push_back({"ic", n, 1});
            if (headform) {
                want.push_back({"gb", n, 1e30 * h[k]});
                want.push_back({"hnew", n, h[k]});
            } else {
                want.push_back({"gb", n, 0.0});
                // The update form stores the pressure head, so the elevation is taken off the
                // static head.
                want.push_back({"hnew", n, h[k] - elev(n)});
                want.push_back({"delu", n, 0.0});
            }
        }
        // The heads are built up from products and sums, so they are compared with a small
        // tolerance.
        expectchanges(before, want, 1e-14);
        // Both values are shared model data. Resetting them keeps the list and the density term
        // out of the next pass and of later tests.
        gamdens = 0.0;
        nhs = 0;
    }
}

class Constrained : public FlowBcTest {
  protected:
    // One face with nodes 5 and 6 and two panels (0, 5] and (4, 10]; node 6 is checked in panel 2
    // only, node 5 in both.
    void SetUp() override {
        FlowBcTest::SetUp();
        build(ColumnKind::block, 2, {}, true);
        num_ffch_faces = 1;
        nnodes_ffch.allocate(1);
        nnodes_ffch(1) = 2;
        npanel_ffch.allocate(1);
        npanel_ffch(1) = 2;
        ffch_node.allocate(1, 2);
        ffch_node(1, 1) = 5;
        ffch_node(1, 2) = 6;
        ton_ffch.allocate(1, 2);
        toff_ffch.allocate(1, 2);
        ton_ffch(1, 1) = 0.0;
        toff_ffch(1, 1) = 5.0;
        ton_ffch(1, 2) = 4.0;
        toff_ffch(1, 2) = 10.0;
        // The indices are face, panel and node, in that order: (1, 2, 1) is the limit of node 5 in
        // panel 2.
        fflux_constr.allocate(1, 2, 2);
        fflux_constr_flag.allocate(1, 2, 2);
        fflux_constr(1, 1, 1) = 2.0;
        fflux_constr(1, 2, 1) = 3.0;
        fflux_constr(1, 1, 2) = 1.0;
        fflux_constr(1, 2, 2) = 2.5;
        fflux_constr_flag(1, 1, 1) = 1;
        fflux_constr_flag(1, 2, 1) = 1;
        // Switches off the limit of 1.0 for node 6 in panel 1. If it were used, a head of 2.75
        // would count as 1.75 too high instead of 0.25.
        fflux_constr_flag(1, 1, 2) = 0;
        fflux_constr_flag(1, 2, 2) = 1;
        h_constr.allocate(1, 2);
        redo_timestep = false;
        // The number of repeats is capped, so a count left by another test would make the check
        // give up too early.
        redo_count = 0;
    }
};

TEST_F(Constrained, ExcessMarksTheNodeAndTheRedoHoldsItAtTheCheckedPanel) {
    hnew(5) = 2.0 + 9.999999974752427e-7;  // exactly 1e-6 over: no excess
    hnew(6) = 2.5 + 0.25;                  // over panel 2's limit (panel 1 is not checked for it)
    // Argument 1 compares the heads with the limits and marks the nodes; argument 2 then writes
    // the rows of the marked nodes. The time of 5 lies in both panels.
    constrained_specified_flux(1);
    EXPECT_TRUE(redo_timestep);
    EXPECT_EQ(redo_node, 6);
    EXPECT_DOUBLE_EQ(redo_max_diff, 0.25);
    EXPECT_EQ(h_constr(1, 1), 0);
    EXPECT_EQ(h_constr(1, 2), 1);
    const Snapshot before = snapshot();
    constrained_specified_flux(2);
    expectchanges(before, {{"r", iadpiv(6), 1e25}, {"gb", 6, 1e25 * 2.5}, {"hnew", 6, 2.5}});
    // The redo's solution respects the limit: a clean check ends the redo, the marks stay.
    constrained_specified_flux(1);
    EXPECT_FALSE(redo_timestep);
    EXPECT_EQ(redo_max_diff, 0.0);
    EXPECT_EQ(h_constr(1, 2), 1);
}

TEST_F(Constrained, InterpolatedLimitAndRepeatCap) {
    interpolate_constraint = true;
    // Halfway through the panel the limit is 2 + 0.5 * (3 - 2) = 2.5, so the head of 2.6 is 0.1
    // too high. Panel 2 has not begun and node 6 is unchecked in panel 1.
    sim_time = 2.5;  // panel 1 of node 5: 2 -> 3 over (0, 5]
    hnew(5) = 2.6;
    constrained_specified_flux(1);
    EXPECT_TRUE(redo_timestep);
    EXPECT_NEAR(redo_max_diff, 0.1, 1e-14);
    // Changes to the update form between check and hold, so the hold must leave a zero right-hand
    // side where the head form had 1e25 times the limit.
    fillsystem(false);
    constrained_specified_flux(2);
    EXPECT_DOUBLE_EQ(hnew(5), 2.5);  // held as the unknown itself
    EXPECT_EQ(gb(5), 0.0);
    EXPECT_EQ(ic(5), 0);
    interpolate_constraint = false;
    // A head that keeps exceeding: one repeat per constrained node (one node is checked at this
    // time), then the step fails instead of repeating again.
    reduce_delta = 0;
    // Without interpolation the limit is 2.0 again, which this head clearly exceeds. The check at
    // the start of the test has already used the one repeat allowed.
    hnew(5) = 9.0;
    constrained_specified_flux(1);
    EXPECT_FALSE(redo_timestep);
    EXPECT_TRUE(redo_failed);
    EXPECT_EQ(reduce_delta, -1);
}

TEST_F(Constrained, WithoutFacesTheCheckClearsTheRedo) {
    num_ffch_faces = 0;
    // Stale values of an earlier check, so that the test sees them being cleared and not merely
    // left at zero.
    redo_timestep = true;
    redo_max_diff = 4.0;
    constrained_specified_flux(1);
    EXPECT_FALSE(redo_timestep);
    EXPECT_EQ(redo_max_diff, 0.0);
}

}  // namespace
}  // namespace tnw::testing
