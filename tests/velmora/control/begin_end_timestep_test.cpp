/*
 * Checks how begin_timestep opens a time step and how end_timestep marks a failed one, both
 * working on the globals of vr_data. Each test calls first_step to reset most of that state, then
 * overrides the few values its case needs. Where console text matters, begin_timestep runs in a
 * child process whose output is captured. The child's changes do not reach the parent, so the call
 * is repeated there to inspect the globals.
 */
#include "velmora/control/begin_end_timestep.h"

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

// A transient flow run of two unknowns at the start of its first step towards target 10.
void first_step(bool adaptive) {
    using namespace vr_data;
    prefix = "box";
    steady_state = false;
    transport = false;
    tcontrol = adaptive;
    nts = 1;
    target_time = {10.0};
    ntloop_target = 1;
    tinit = 0.0;
    cur_time = 0.0;
    // The step ends at 0 + 2 = 2, well short of the target at 10.
    delta = 2.0;
    // Half of this, 0.05, is how far an output time may lie from the step's end and still count as
    // met in OutputDecision.
    deltamin = 0.1;
    nts_out = 0;
    output_all = false;
    nunk = 2;
    // The two arrays differ so that a copy of the old state into hnew can be seen.
    hold = {1.0, 2.0};
    hnew = {0.0, 0.0};
    time_case_flow = 3;
    first_timestep = true;
    solution_failed = false;
    ntstep = 0;
    track_sim_progress = false;
    tfmt2 = "(f6.2,3(f17.5),a)";
    tfmt3 = "(a,f17.5,a,i6,a,i6,a)";
}

TEST(BeginTimestep, NewStepWritesBannersAndStartsFromTheOldState) {
    TempDir dir;
    first_step(true);
    auto r = run_in_child([&] {
        vr_data::ilst = newfileunitmod::getunit();
        rt::open(vr_data::ilst, "box.lst");
        begin_timestep();
        newfileunitmod::freeunit(vr_data::ilst);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string banner = "\n----------------------box Step:        1------------------------\n";
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    EXPECT_NE(r.out.find("Global target time:          10.00000(     1 of      1)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" %done      Time             delta_t          Tnext\n"), std::string::npos)
        << r.out;
    const std::string dashes(82, '-');
    const std::string lst = dir.read("box.lst");
    EXPECT_EQ(
        lst.substr(0, 1 + 83 + 77),
        "\n" + dashes + "\n                      SOLUTION FOR TIMESTEP      1" + std::string(26, ' ') + "\n");
    EXPECT_EQ(r.out.find("SOLUTION FOR TIMESTEP"), std::string::npos);

    // The child left these globals alone, so the step number goes from 0 to 1 here, not to 2, and
    // the time becomes 0 + 2 = 2.
    begin_timestep();
    EXPECT_EQ(vr_data::ntstep, 1);
    EXPECT_EQ(vr_data::sim_time, 2.0);
    EXPECT_EQ(vr_data::hnew(2), 2.0);
    EXPECT_FALSE(vr_data::solution_failed);
}

TEST(BeginTimestep, RepeatedAttemptShrinksTheStepWithoutANewNumber) {
    first_step(true);
    vr_data::ntstep = 4;
    vr_data::solution_failed = true;
    vr_data::dtfac = 0.5;
    auto r = run_in_child([] { begin_timestep(); });
    EXPECT_EQ(r.out.substr(0, 81),
              "\n" + std::string(32, '-') + " redo timestep " + std::string(32, '-') + "\n");
    EXPECT_EQ(r.out.find("Step:"), std::string::npos);
    EXPECT_NE(r.out.find("Global target time:"), std::string::npos);

    begin_timestep();
    EXPECT_EQ(vr_data::ntstep, 4);
    EXPECT_EQ(vr_data::delta, 1.0);
    EXPECT_FALSE(vr_data::solution_failed);
}

// Without step control a failed step is not shortened but ends the process with status 1, so the
// call has to run in a child.
TEST(BeginTimestep, RepeatedAttemptWithFixedStepsStops) {
    first_step(false);
    vr_data::solution_failed = true;
    auto r = run_in_child([] { begin_timestep(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Solution failed for the specified time steps.\n"
                         "Reduce the timestep size or specify different convergence parameters."),
              std::string::npos)
        << r.err;
}

TEST(BeginTimestep, OutputDecision) {
    struct Case {
        const char* what;
        bool adaptive, output_all;
        double cur, delta;
        rt::Array<double> outputs;
        bool do_output;
        int index;
    };
    // In the first four rows the step ends at 8 + 2 = 10. The time 10.04 is within 0.05 of that
    // and counts as met, 12 does not. The index is the 1-based position in the output list, 0 when
    // none is met.
    const Case cases[] = {
        {"met at a target", false, false, 8.0, 2.0, {5.0, 10.0}, true, 2},
        {"within half the minimum step", false, false, 8.0, 2.0, {10.04}, true, 1},
        {"beyond the step", false, false, 8.0, 2.0, {12.0}, false, 0},
        {"no output times", false, false, 8.0, 2.0, {}, false, 0},
        {"every step an output step", true, true, 0.0, 2.0, {}, true, 0},
        {"between targets never met", true, false, 0.0, 2.0, {2.0}, false, 0},
    };
    for (const auto& c : cases) {
        first_step(c.adaptive);
        vr_data::output_all = c.output_all;
        vr_data::cur_time = c.cur;
        vr_data::delta = c.delta;
        vr_data::output_time = c.outputs;
        vr_data::nts_out = static_cast<int>(c.outputs.size());
        auto r = run_in_child([] { begin_timestep(); });
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        // first_step does not reset do_output and ntloop_output, so the third row (false, 0)
        // following the second (true, 1) also shows that begin_timestep clears both.
        begin_timestep();
        EXPECT_EQ(vr_data::do_output, c.do_output) << c.what;
        EXPECT_EQ(vr_data::ntloop_output, c.index) << c.what;
    }
}

TEST(BeginTimestep, SteadyFlowOnlyKeepsTheStartUpSettings) {
    first_step(false);
    vr_data::steady_state = true;
    vr_data::sim_time = 0.001;
    vr_data::do_output = true;
    vr_data::ntloop_output = 3;
    auto r = run_in_child([] { begin_timestep(); });
    EXPECT_EQ(r.out, "");
    begin_timestep();
    EXPECT_EQ(vr_data::ntstep, 1);
    EXPECT_EQ(vr_data::sim_time, 0.001);
    EXPECT_TRUE(vr_data::do_output);
    EXPECT_EQ(vr_data::ntloop_output, 3);
}

// The factor 0.8 is replaced by 0.5 and cur_time stays at 4 instead of moving on to 6. The flag
// must stay set, since begin_timestep uses it to choose the repeat path.
TEST(EndTimestep, FailedAttemptIsRepeatedWithHalfTheStep) {
    first_step(true);
    vr_data::solution_failed = true;
    vr_data::dtfac = 0.8;
    vr_data::cur_time = 4.0;
    vr_data::sim_time = 6.0;
    end_timestep();
    EXPECT_EQ(vr_data::dtfac, 0.5);
    EXPECT_EQ(vr_data::cur_time, 4.0);
    EXPECT_TRUE(vr_data::solution_failed);
}

}  // namespace
}  // namespace tnw
