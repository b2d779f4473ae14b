/*
 * Checks how the time step adapts to the solution. The flow and transport checks lower the shared
 * multiplier dtfac to the smallest ratio of allowed to actual change, and other functions turn it
 * into the next delta, held between deltamin and deltamax and fitted to the target times.
 * Everything passes through vr_data, where cur_time, delta and sim_time must agree before a step
 * is fitted. The tests also cover the records written for each step and the settings that stop a
 * run.
 */
#include "velmora/control/timestep_control.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

// The caller owns the unit and gives it back with freeunit before reading the file.
int open_text(const std::string& name) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    // EXPECT is needed here because a fatal ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(rt::open(unit, name, opt), 0);
    return unit;
}

TEST(ComputeDtfac, RowsLowerTheMultiplierAndFillTheFileSlots) {
    using namespace vr_data;
    runtimeinfo = true;
    tcontroldatasz = 0;
    dtfac = 1.0e30;
    // The ratio is allowed over absolute change, 1 / 2 = 0.5 for head. A zero change has no ratio
    // and prints nothing, and neither does a row that is switched off.
    auto r = run_in_child([] {
        compute_dtfac(true, -2.0, 7, 1.0, " Head          ");
        compute_dtfac(true, 0.0, 3, 1.0, " Water depth   ");
        compute_dtfac(false, 5.0, 3, 1.0, " Saturation    ");
    });
    EXPECT_EQ(r.out, " Head                 -2.0000            1.0000           0.50000           7\n");

    // These calls start from the untouched state, since what the child recorded does not come
    // back. Each active row takes four slots: change, allowance, ratio, node. The zero change
    // still takes its four, with -9999 as ratio, while the inactive row takes none, which makes 8.
    compute_dtfac(true, -2.0, 7, 1.0, " Head          ");
    compute_dtfac(true, 0.0, 3, 4.0, " Water depth   ");
    compute_dtfac(false, 5.0, 3, 1.0, " Saturation    ");
    EXPECT_EQ(dtfac, 0.5);
    ASSERT_EQ(tcontroldatasz, 8);
    const double expected[] = {-2.0, 1.0, 0.5, 7.0, 0.0, 4.0, -9999.0, 3.0};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(tcontroldata(i), expected[i - 1]) << i;
}

// With allowances of 1 each ratio is simply 1 / change, and the iteration row gives 5 / nr. The
// distinct nodes 11, 12 and 13 show which row set the multiplier.
void flow_rows(double dh, double dd, double ds, int nr) {
    using namespace vr_data;
    tcontrol = true;
    solution_failed = false;
    time_case_flow = 3;
    control_head = control_depth = control_sat = control_nr = true;
    dh_max = dh;
    i_dh_max = 11;
    dh_allowed = 1.0;
    dd_max = dd;
    i_dd_max = 12;
    dd_allowed = 1.0;
    ds_max = ds;
    i_ds_max = 13;
    ds_allowed = 1.0;
    nnri = nr;
    nnri_allowed = 5;
    dtfac_min = 0.1;
    delta = 8.0;
    deltamax = 6.0;
    big_delta = 1.0;
}

TEST(CheckFlowSolution, SmallestRowWinsAndRecordsItsKind) {
    struct Case {
        double dh, dd, ds;
        int nr;
        double dtfac;
        int type, node;
    };
    // In the first case the ratios are 0.5 for head, 2 for depth, 0.25 for saturation and 5 / 10 =
    // 0.5 for iterations, so saturation (type 3) wins. The iteration row (type 4) has no node and
    // reports -9999.
    const Case cases[] = {
        {2.0, 0.5, 4.0, 10, 0.25, 3, 13},
        {4.0, 0.5, 0.5, 1, 0.25, 1, 11},
        {0.0, 0.0, 0.0, 25, 0.2, 4, -9999},
        {0.0, 0.0, 0.0, 0, 1.0e30, -9999, -9999},
    };
    for (const auto& c : cases) {
        // flow_rows leaves dtfac alone, so the 1.0e30 of the last case shows that the check starts
        // the multiplier afresh and does not build on the 0.2 before it.
        flow_rows(c.dh, c.dd, c.ds, c.nr);
        check_flow_solution();
        EXPECT_DOUBLE_EQ(vr_data::dtfac, c.dtfac);
        EXPECT_EQ(vr_data::dtfactype, c.type);
        EXPECT_EQ(vr_data::dtfacnode, c.node);
        EXPECT_FALSE(vr_data::solution_failed);
    }
}

TEST(CheckFlowSolution, MultiplierBelowTheMinimumIsRaisedAndTheStepStands) {
    // The head row gives 1 / 20 = 0.05, below dtfac_min 0.1. Flow only raises the multiplier and
    // accepts the step, unlike transport, where the same condition fails it. big_delta goes from 1
    // to deltamax 6.
    flow_rows(20.0, 0.0, 0.0, 0);
    auto r = run_in_child([] { check_flow_solution(); });
    EXPECT_NE(r.out.find("\n Minimum dt_multiplier    <    Minimum allowed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" !!! REDUCED time step because of small multiplier"), std::string::npos);
    check_flow_solution();
    EXPECT_EQ(vr_data::dtfac, 0.1);
    EXPECT_EQ(vr_data::big_delta, 6.0);
    EXPECT_FALSE(vr_data::solution_failed);
}

TEST(CheckFlowSolution, SkippedWithoutAFlowSolution) {
    flow_rows(20.0, 0.0, 0.0, 0);
    // Flow case 1 returns before any row is looked at; otherwise the head change of 20 would have
    // replaced this 3.0.
    vr_data::dtfac = 3.0;
    vr_data::time_case_flow = 1;
    check_flow_solution();
    EXPECT_EQ(vr_data::dtfac, 3.0);
}

void transport_rows() {
    using namespace vr_data;
    tcontrol = true;
    solution_failed = false;
    time_case_transport = 2;
    gosnapshotmage = false;
    nunk = 2;
    nspeciesmob = 1;
    nsptot = 1;
    spname = {"chloride_ion_long"};
    // The larger value, 4, scales the relative allowance. Using 3 would give a multiplier of
    // 0.375, and an absolute allowance 0.125.
    cold = {3.0, 4.0};
    dc_max = {2.0};
    i_dc_max = {2};
    dc_allowed = {0.25};
    control_conc = true;
    relative_conc_change = true;
    control_mass_change = control_mass_error = false;
    isilica = 0;
    control_por = control_ap = repeat_timestep_por = repeat_timestep_ap = false;
    dissolve = false;
    dtfac_min = 0.01;
    dtfac = static_cast<double>(1.0e20f);
}

TEST(CheckTransportSolution, RelativeAllowanceUsesTheLargestOldConcentration) {
    transport_rows();
    auto r = run_in_child([] { check_transport_solution(); });
    // The species name is cut to nine characters so that the label keeps the 15-character width of
    // the other rows.
    EXPECT_NE(r.out.find(" Conc_chloride_ "), std::string::npos) << r.out;
    check_transport_solution();
    EXPECT_DOUBLE_EQ(vr_data::dtfac, 0.5);  // 0.25 * 4 / 2
    EXPECT_FALSE(vr_data::solution_failed);
}

TEST(CheckTransportSolution, OnlyTheMoreViolatedOfPorosityAndApertureRepeatsTheStep) {
    using namespace vr_data;
    transport_rows();
    control_conc = false;
    isilica = 1;
    control_por = control_ap = false;
    // Porosity exceeds its allowance by a factor of 2 and aperture by about 1.33, so only the
    // porosity flag survives. The ordinary porosity and aperture rows are off, which leaves the
    // repeat request alone to bring dtfac from 0.95 down to 0.9.
    dp_max = 0.2;
    dp_allowed = 0.1;
    dap_max = 0.2;
    dap_allowed = 0.15;
    repeat_timestep_por = repeat_timestep_ap = true;
    dtfac = 0.95;
    auto r = run_in_child([] { check_transport_solution(); });
    EXPECT_NE(r.out.find("high porosity changes"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("high aperture changes"), std::string::npos) << r.out;
    check_transport_solution();
    EXPECT_TRUE(repeat_timestep_por);
    EXPECT_FALSE(repeat_timestep_ap);
    EXPECT_EQ(dtfac, 0.9);
    EXPECT_TRUE(solution_failed);
}

TEST(CheckTransportSolution, MultiplierBelowTheMinimumFailsTheStep) {
    using namespace vr_data;
    transport_rows();
    relative_conc_change = false;
    // The absolute allowance gives 0.001 / 2 = 0.0005. That is raised to dtfac_min 0.01 and the
    // step is marked as failed.
    dc_allowed = {0.001};
    dissolve = true;
    // A failed step must be solved again from its start, so the masses go back to the copies in
    // keep_icm: 6 becomes 2 for the second entry.
    keep_icm = {1.0, 2.0};
    immiscible_component_mass = {5.0, 6.0};
    check_transport_solution();
    EXPECT_TRUE(solution_failed);
    EXPECT_EQ(dtfac, 0.01);
    EXPECT_EQ(immiscible_component_mass(2), 2.0);
}

TEST(WriteAdaptiveTimestepInfo, OneLinePerStepWithEmptyGroupsAsMinus9999) {
    using namespace vr_data;
    TempDir dir;
    itstepinfo = open_text("info.dat");
    runtimeinfo = true;
    // Eight slots hold two groups of four. Only the first gets filled, with 0.25, 1, 1 / 0.25 = 4
    // and node 42; the second prints as -9999.
    tcontroldata.allocate(8);
    tcontroldata.fill(-9999.0);
    tcontroldatasz = 0;
    sim_time = 1.5;
    dtfac = 1.0e30;
    writeadaptivetimestepinfo();  // nothing recorded: no line
    compute_dtfac(true, 0.25, 42, 1.0, " Head          ");
    writeadaptivetimestepinfo();
    // Writing empties the record, so the next step does not repeat these rows.
    EXPECT_EQ(tcontroldatasz, 0);
    EXPECT_EQ(tcontroldata(1), -9999.0);
    newfileunitmod::freeunit(itstepinfo);
    EXPECT_EQ(
        dir.read("info.dat"),
        " 1.500000000000000E+000  2.500000000000000E-001  1.000000000000000E+000  4.000000000000000E+000"
        "         42 -9.999000000000000E+003 -9.999000000000000E+003 -9.999000000000000E+003      -9999\n");
}

TEST(FitStepToTarget, LandsExactlyOnTargets) {
    struct Case {
        bool adaptive;
        double cur, delta;
        double new_delta;
        bool at_target;
        const char* last_message;
    };
    // A fixed step is never changed, even when 8 + 3 passes the target at 10. In the third case a
    // step of 3 from 6 would leave only 1, so the remaining 4 is split into two steps of 2. From
    // 8, a step of 3 is cut to 2.
    const Case cases[] = {
        {false, 8.0, 3.0, 3.0, true, " Accept timestep"},   {true, 0.0, 2.0, 2.0, false, " Accept timestep"},
        {true, 6.0, 3.0, 2.0, false, " 2 steps to target"}, {true, 8.0, 3.0, 2.0, true, " 1 step to target"},
        {true, 8.0, 2.0, 2.0, true, " 1 step to target"},
    };
    for (const auto& c : cases) {
        using namespace vr_data;
        tcontrol = c.adaptive;
        nts = 1;
        target_time = {10.0};
        ntloop_target = 1;
        cur_time = c.cur;
        delta = c.delta;
        sim_time = cur_time + delta;
        auto r = run_in_child([] { fit_step_to_target(); });
        EXPECT_NE(r.out.find(std::string(c.last_message) + "\n"), std::string::npos) << r.out;
        fit_step_to_target();
        EXPECT_EQ(delta, c.new_delta) << c.cur;
        EXPECT_EQ(sim_time, cur_time + c.new_delta);
        EXPECT_EQ(at_target_time, c.at_target);
        // The multiplier goes back to the single-precision 1.0e20 widened to double, a large value
        // that the next checks can only lower.
        EXPECT_EQ(dtfac, 1.0000000200408773e20);
    }
}

TEST(FitStepToTarget, ProgressLinesUseTheTimeFormat) {
    using namespace vr_data;
    tcontrol = true;
    nts = 1;
    target_time = {10.0};
    ntloop_target = 1;
    pcent_done = 60.0;
    cur_time = 6.0;
    delta = 3.0;
    sim_time = 9.0;
    // The format prints percent done, cur_time, delta and sim_time. The first line shows the step
    // as proposed, 6 + 3 = 9, and the second shows it after the split.
    tfmt2 = "(f6.2,3(f17.5),a)";
    auto r = run_in_child([] { fit_step_to_target(); });
    EXPECT_EQ(r.out,
              " 60.00          6.00000          3.00000          9.00000 !! Tnext near target\n"
              " 60.00          6.00000          2.00000          8.00000 2 steps to target\n");
}

TEST(NextStepSize, GrowthClampsAndTargets) {
    using namespace vr_data;
    tcontrol = true;
    steady_state = false;
    deltamin = 0.1;
    deltamax = 5.0;

    // The product 2 * 3 = 6 is capped at deltamax for both variables.
    delta = 2.0;
    dtfac = 3.0;
    next_step_size_from_multiplier();
    EXPECT_EQ(delta, 5.0);
    EXPECT_EQ(big_delta, 5.0);

    // The product 0.02 is raised to deltamin for delta only; big_delta keeps the smaller value.
    delta = 2.0;
    dtfac = 0.01;
    next_step_size_from_multiplier();
    EXPECT_EQ(delta, 0.1);
    EXPECT_DOUBLE_EQ(big_delta, 0.02);

    // The step after a target comes out at deltamax 5, below big_delta 8 and not tied to the short
    // last delta of 0.5.
    nts = 2;
    target_time = {10.0, 30.0};
    ntloop_target = 1;
    big_delta = 8.0;
    delta = 0.5;
    next_step_size_at_target();
    EXPECT_EQ(delta, 5.0);

    // A fixed step spans the whole interval, 30 - 10 = 20, without regard to deltamax.
    ntloop_target = 2;
    next_step_size_fixed();
    EXPECT_EQ(delta, 20.0);
}

TEST(UpdateMaxStep, LatestEntryAtOrBeforeTheTime) {
    using namespace vr_data;
    tvnmaxtstep = 3;
    tvmaxtstepton = {0.0, 10.0, 20.0};
    tvmaxtstep = {1.0, 2.0, 3.0};
    // An entry counts from its own time on, so 20 already gives 3. A time before the first entry
    // falls back to that entry. The times run backwards here to show that the lookup does not
    // depend on the call before.
    const double times[] = {15.0, 20.0, 0.0, -1.0};
    const double expected[] = {2.0, 3.0, 1.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        sim_time = times[i];
        update_max_step();
        EXPECT_EQ(deltamax, expected[i]) << times[i];
    }
}

TEST(CapStepMultiplier, CapAndDetailsRecord) {
    using namespace vr_data;
    TempDir dir;
    itcontrol = open_text("details.dat");
    writeflowdivergence = true;
    dtfac_max = 2.0;
    dtfac = 4.0;
    cap_step_multiplier();  // capped to 2: no record
    EXPECT_EQ(dtfac, 2.0);
    dtfac = 0.5;
    sim_time = 3.0;
    delta = 0.25;
    dtfacnode = -9999;
    dtfactype = 4;
    cap_step_multiplier();
    newfileunitmod::freeunit(itcontrol);
    EXPECT_EQ(dir.read("details.dat"),
              " 3.000000000000000E+000 2.500000000000000E-001 5.00000E-01     -9999 -9999 4\n");
}

TEST(TimeSet, RowsFollowTheKindOfRun) {
    using namespace vr_data;
    nts = 1;
    target_time = {1.0};
    steady_state = true;
    transport = false;
    control_head = control_sat = true;
    // For steady flow without transport the flow controls are switched off and a nonzero kphead
    // becomes 1, while a zero kpvel stays zero.
    kphead = 3;
    kpvel = 0;
    time_set();
    EXPECT_FALSE(control_head);
    EXPECT_FALSE(control_sat);
    EXPECT_EQ(kphead, 1);
    EXPECT_EQ(kpvel, 0);
    EXPECT_EQ(tw, 1.0);

    steady_state = false;
    tcontrol = true;
    transport = true;
    upstrvel = false;
    almax = 1.0;
    control_conc = true;
    time_set();
    EXPECT_EQ(almax, 0.0);

    // With all nine controls off, adaptive stepping would have nothing to steer it, so time_set
    // stops the run.
    control_conc = control_mass_change = control_mass_error = control_por = control_ap = false;
    control_head = control_sat = control_nr = control_depth = false;
    auto r = run_in_child([] { time_set(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Adaptive timestepping selected but no timestep controls are set."),
              std::string::npos);

    // The controls are still off, so this also shows that the target count is checked first.
    nts = 0;
    r = run_in_child([] { time_set(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Number of target times must be > 0."), std::string::npos) << r.err;
}

TEST(CheckStepSize, ZeroStepStops) {
    // A zero step would leave sim_time equal to cur_time and the run would not advance.
    vr_data::delta = 0.0;
    auto r = run_in_child([] { check_step_size(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Negative or zero time step."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
