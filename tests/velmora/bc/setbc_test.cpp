// The flow condition driver and the first-type conditions: held rows in both forms of the flow
// system, the write order, the flux through held rows and the driver's error.
#include "velmora/bc/setbc.h"

#include <gtest/gtest.h>

#include "flowbcfixture.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

class HeadBc : public FlowBcTest {};

struct HeadCase {
    const char* what;
    int type;
    bool hydhead;
    double value;
    double p10;
    double head;  // held hydraulic head at node 5 (elevation 1); NaN: hold(5) + p10
};

TEST_F(HeadBc, EachHeadTypeHoldsItsNodeInBothFormsAndTouchesNothingElse) {
    const double nan = std::nan("");
    const HeadCase cases[] = {
        {"head, hydraulic", 1, true, 3.5, 0.0, 3.5},
        {"head, pressure", 1, false, 0.7, 0.0, 1.7},
        {"head, parameter 10", 1, true, 1.0, 0.5, 1.5},
        {"head equals elevation", 2, true, 9.0, 0.25, 1.25},
        {"head equals initial", 3, true, 9.0, 0.125, nan},
        {"head from another run", 29, false, 2.25, 0.0, 2.25},
        {"pressure head", 40, true, 0.4, 0.1, 1.5},
        {"vertical static head, one node", 32, true, 2.75, 0.0, 2.75},
    };
    for (bool headform : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (headform ? " / head form" : " / update form"));
            writenodeset("run", "n5", {5});
            BcCondition bc = flowcondition("h", c.type, "n5", c.value);
            bc.parameters[9] = c.p10;
            hydhead = c.hydhead;
            build(ColumnKind::block, 2, {bc}, headform);
            const Snapshot before = snapshot();
            setbc();
            double h = std::isnan(c.head) ? hold(5) + c.p10 : c.head;
            double p = h - elev(5);
            if (c.type == 3) p = h;  // type 3 holds in the terms of the form
            if (headform)
                expectchanges(before,
                              {{"r", iadpiv(5), 1e30}, {"gb", 5, 1e30 * h}, {"hnew", 5, h}, {"ic", 5, 1}});
            else
                expectchanges(
                    before,
                    {{"r", iadpiv(5), 1e30}, {"gb", 5, 0.0}, {"hnew", 5, p}, {"delu", 5, 0.0}, {"ic", 5, 1}});
        }
    }
}

TEST_F(HeadBc, PondingFilterHoldsOnlyNodesAtOrAboveTheirElevationInTheUpdateForm) {
    writenodeset("run", "two", {5, 9});
    BcCondition bc = flowcondition("pond", 1, "two", 1.0);  // elevation of node 5 exactly, below node 9
    bc.parameters[0] = -100.0;
    bc.parameters[9] = 0.5;
    hydhead = true;
    build(ColumnKind::block, 2, {bc}, false);
    setbc();
    EXPECT_EQ(ic(5), 1);
    EXPECT_DOUBLE_EQ(hnew(5), 0.5);  // held at elevation + 0.5, as a pressure head
    EXPECT_EQ(ic(9), 0);
    fillsystem(true);
    setbc();
    EXPECT_EQ(ic(9), 1);  // no filter in the head form
    EXPECT_DOUBLE_EQ(hnew(9), 1.5);
}

TEST_F(HeadBc, StaticColumnRisesDownwardsWithTheDensityOfItsFluid) {
    writenodeset("run", "col", {1, 5, 9});
    hydhead = true;
    gamdens = 0.1;
    build(ColumnKind::block, 2, {flowcondition("vs", 32, "col", 4.0)}, true);
    cnew.allocate(nunk);
    cnew.fill(0.5);
    setbc();
    EXPECT_DOUBLE_EQ(hnew(9), 4.0);
    EXPECT_NEAR(hnew(5), 4.0 + 0.1 * 0.5, 1e-14);
    EXPECT_NEAR(hnew(1), 4.0 + 2 * 0.1 * 0.5, 1e-14);
    gamdens = 0.0;
}

TEST_F(HeadBc, LaterConditionWinsAndFluxTypesLeaveHeldNodesAlone) {
    writenodeset("run", "n5", {5});
    BcCondition a = flowcondition("a", 1, "n5", 2.0);
    BcCondition b = flowcondition("b", 1, "n5", 3.0);
    hydhead = true;
    build(ColumnKind::block, 2, {a, b}, true);
    setbc();
    EXPECT_DOUBLE_EQ(hnew(5), 3.0);
    EXPECT_DOUBLE_EQ(gb(5), 3e30);
}

TEST_F(HeadBc, ConditionsFromAnotherRunTakeTheFirstPanelWhicheverActs) {
    writenodeset("run", "n5", {5});
    writenodeset("run", "n9", {9});
    BcCondition head = flowcondition("h", 29, "n5", 2.25);
    head.times = {0.0, 2.0, 10.0};
    head.values = {2.25, 7.0, 7.0};
    BcCondition flux = flowcondition("q", 30, "n9", 0.5);
    flux.times = {0.0, 2.0, 10.0};
    flux.values = {0.5, 4.0, 4.0};
    build(ColumnKind::block, 2, {head, flux}, true);
    setbc();  // at 5 the second panel acts
    EXPECT_DOUBLE_EQ(hnew(5), 2.25);
    EXPECT_DOUBLE_EQ(qbc_fluxtnw(9), -0.5);
    sim_time = 11.0;  // after the last time neither acts
    fillsystem(true);
    const double h5 = hnew(5);
    setbc();
    EXPECT_EQ(hnew(5), h5);
    EXPECT_EQ(qbc_fluxtnw(9), 0.0);
}

// Every assembly starts from empty condition flow records: what an iteration left in the module
// accumulators and in a condition's record is gone, also for a condition that no longer acts.
TEST_F(HeadBc, EveryAssemblyClearsTheFlowRecordsOfTheIterationBefore) {
    writenodeset("run", "n9", {9});
    BcCondition flux = flowcondition("q", 30, "n9", 0.5);
    flux.times = {0.0, 2.0, 10.0};
    flux.values = {0.5, 4.0, 4.0};
    build(ColumnKind::block, 2, {flux}, true);
    sim_time = 11.0;  // the condition no longer acts
    bc_data::bc_flow_inflow.fill(2.5);
    bc_data::bc_flow_outflow.fill(-1.5);
    bc_data::bc_flow(1).inflow.fill(3.0);
    bc_data::bc_flow(1).outflow.fill(-3.0);
    setbc();
    for (int u = 1; u <= bc_data::bc_flow_inflow.size(); ++u) {
        EXPECT_EQ(bc_data::bc_flow_inflow(u), 0.0) << u;
        EXPECT_EQ(bc_data::bc_flow_outflow(u), 0.0) << u;
    }
    for (int k = 1; k <= bc_data::bc_flow(1).size(); ++k) {
        EXPECT_EQ(bc_data::bc_flow(1).inflow(k), 0.0);
        EXPECT_EQ(bc_data::bc_flow(1).outflow(k), 0.0);
    }
}

TEST_F(HeadBc, FluxThroughHeldNodesIsSplitIntoInflowAndOutflow) {
    writenodeset("run", "three", {1, 2, 3});
    build(ColumnKind::block, 2, {flowcondition("h", 1, "three", 1.0)}, true);
    qbc_head(1) = 2.0;
    qbc_head(2) = -0.5;
    qbc_head(3) = 0.0;
    double in = 1.0, out = -1.0;  // added to, not reset
    fbalbc_head(1, in, out);
    EXPECT_DOUBLE_EQ(in, 3.0);
    EXPECT_DOUBLE_EQ(out, -1.5);
}

TEST_F(HeadBc, UnsupportedActiveFlowTypeStopsTheRun) {
    writenodeset("run", "n5", {5});
    BcCondition later = flowcondition("zdg", 24, "n5", 1.0);
    later.times = {6.0, 10.0};  // not active at 5
    BcCondition transport = flowcondition("conc", 24, "n5", 1.0);
    transport.equation = 2;
    build(ColumnKind::block, 2, {later, transport}, true);
    setbc();  // inactive flow condition and transport condition: nothing
    sim_time = 7.0;
    EXPECT_EXIT(setbc(), ::testing::ExitedWithCode(1),
                "zdg of type Channel zero-depth gradient \\(code 24\\) has no rows");
}

}  // namespace
}  // namespace tnw::testing
