/*
 * Checks the printed banner, the state and messages with which a run enters its time loop, and the
 * codes chosen for flow and transport. The tested functions work on the shared vr_data variables,
 * so a test fills those first and reads them back afterwards. Where both matter, printed text
 * comes from a call in a child process and the resulting state from a second call in the test
 * process.
 */
#include "velmora/control/time_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/text.h"
#include "support/childprocess.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using testing::run_in_child;

// Adds no entry for a final newline: "a\n" gives one line, "a\n\n" gives "a" and "", and empty
// text gives none. An empty last entry therefore means two newlines in a row.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        v.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return v;
}

TEST(Header, BannerIsSixteenFramedLines) {
    auto r = run_in_child([] { header(0); });
    ASSERT_EQ(r.status, 0);
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 16u) << r.out;
    const std::string frame(74, '@');
    const std::string blank = "@@" + std::string(70, ' ') + "@@";
    // Padding to 72 characters puts the closing "@@" in columns 73 and 74, flush with the
    // 74-character frame.
    auto framed = [](const std::string& text) { return rt::padded("@@   " + text, 72) + "@@"; };
    EXPECT_EQ(lines[0], frame);
    EXPECT_EQ(lines[1], frame);
    EXPECT_EQ(lines[2], blank);
    EXPECT_EQ(lines[3], "@@   TARNWELL: 3-D coupled surface/subsurface flow and transport        @@");
    EXPECT_EQ(lines[4], blank);
    EXPECT_EQ(lines[5], "@@   REVISION:   3021                                                   @@");
    EXPECT_EQ(lines[6], framed("BUILD DATE: " + rt::rtrim(build_date)));
    EXPECT_EQ(lines[7], framed("BUILD INFO: " + rt::rtrim(build_info)));
    EXPECT_EQ(lines[8], blank);
    for (int i = 9; i <= 11; ++i) {
        EXPECT_EQ(lines[i].size(), 74u);
        EXPECT_EQ(lines[i].substr(0, 2), "@@");
        EXPECT_EQ(lines[i].substr(72), "@@");
    }
    EXPECT_EQ(lines[12], blank);
    EXPECT_EQ(lines[13], frame);
    EXPECT_EQ(lines[14], frame);
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(version_text.size(), 80u);
    EXPECT_EQ(rt::rtrim(version_text), "3021");
}

// A transient run with adaptive stepping and targets 0, 10, 20 starting at 0.
void transient_model() {
    using namespace vr_data;
    // Tests change single fields after this call, and prepare_timeloop itself overwrites some,
    // such as tinit, tcontrol and target_time, so the baseline is set anew each time. The re_
    // fields are not reset here; restart cases set their own.
    steady_state = false;
    transport = false;
    restart_sim = 1;
    tinit = 0.0;
    nts = 3;
    target_time = {0.0, 10.0, 20.0};
    nts_out = 1;
    output_time = {20.0};
    tcontrol = true;
    deltain = 1.0;
    deltamin = 0.1;
    deltamax = 5.0;
}

TEST(PrepareTimeloop, FreshRunSkipsTargetsAtTheStart) {
    transient_model();
    // With 100 as the initial step, the interval from 0 to target 2 at 10 is the smaller and gives
    // delta 10. That first step is not cut to deltamax 5. Target 1 lies at the start time itself
    // and is passed over.
    vr_data::deltain = 100.0;
    auto r = run_in_child([] { prepare_timeloop(); });
    EXPECT_NE(r.out.find(" 1. Initial time =  0.000000000000000E+000\n"), std::string::npos) << r.out;

    prepare_timeloop();
    EXPECT_EQ(vr_data::ntloop_target, 2);
    // The first step is the smaller of the initial step and the first interval.
    EXPECT_EQ(vr_data::delta, 10.0);
    EXPECT_EQ(vr_data::big_delta, 5.0);
    EXPECT_EQ(vr_data::cur_time, 0.0);
    EXPECT_EQ(vr_data::ntstep, 0);
    EXPECT_TRUE(vr_data::first_timestep);
}

TEST(PrepareTimeloop, FixedStepsRunTheWholeFirstInterval) {
    transient_model();
    vr_data::tcontrol = false;
    // Without adaptive stepping deltain plays no part: the step is 10 - 2 = 8.
    vr_data::tinit = 2.0;
    prepare_timeloop();
    EXPECT_EQ(vr_data::ntloop_target, 2);
    EXPECT_EQ(vr_data::delta, 8.0);
    EXPECT_EQ(vr_data::big_delta, 5.0);
}

TEST(PrepareTimeloop, SteadyFlowOnlyRunsOneShortStepWithoutAdaptiveStepping) {
    transient_model();
    vr_data::steady_state = true;
    auto r = run_in_child([] { prepare_timeloop(); });
    EXPECT_EQ(r.out.find("Initial time"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Steady-state flow simulation"), std::string::npos) << r.out;

    prepare_timeloop();
    // The expected step is the single-precision 0.001 widened to double. It differs from the
    // double 0.001, so the exact comparisons below need the cast.
    const double d = static_cast<double>(0.001f);
    EXPECT_EQ(vr_data::delta, d);
    EXPECT_EQ(vr_data::sim_time, d);
    // The last target is moved to the end of the one short step, and the target index points at
    // it, so the run finishes there.
    EXPECT_EQ(vr_data::target_time(3), d);
    EXPECT_EQ(vr_data::ntloop_target, 3);
    EXPECT_EQ(vr_data::ntloop_output, 1);
    EXPECT_FALSE(vr_data::tcontrol);
}

TEST(PrepareTimeloop, RestartedRunReportsWhereItContinues) {
    transient_model();
    vr_data::transport = true;
    vr_data::restart_sim = 3;
    vr_data::re_simtime = 12.5;
    vr_data::re_delta = 0.5;
    vr_data::re_ntloop_target = 3;
    vr_data::re_iphead = 4;
    vr_data::re_ipconc = 5;
    auto r = run_in_child([] { prepare_timeloop(); });
    EXPECT_NE(r.out.find(" Restarting simulation at restart index = 3\n"
                         " 1. Initial time =  1.250000000000000E+001\n"
                         " 2. Time step =  5.000000000000000E-001\n"
                         " 3. Target index = 3\n"
                         " 4. Target time =  2.000000000000000E+001\n"
                         " 5. Restart file # = 4\n"
                         " 6. Restart transport file # = 5\n"),
              std::string::npos)
        << r.out;

    prepare_timeloop();
    EXPECT_EQ(vr_data::tinit, 12.5);
    EXPECT_EQ(vr_data::cur_time, 12.5);
    EXPECT_EQ(vr_data::sim_time, 12.5);
    EXPECT_EQ(vr_data::delta, 0.5);
    EXPECT_EQ(vr_data::ntloop_target, 3);
    EXPECT_TRUE(vr_data::first_timestep);
}

TEST(PrepareTimeloop, BadStartsStop) {
    struct Case {
        const char* what;
        void (*set)();
        const char* message;
    };
    // Each case changes the baseline so that prepare_timeloop ends the process with status 1. A
    // start at 30 lies past all three targets and is reported through the step size. With three
    // targets, a saved index of 4 marks a finished run, while 5 is out of range.
    const Case cases[] = {
        {"all targets at or before the start", [] { vr_data::tinit = 30.0; },
         "Initial time step less than minimum time step: "},
        {"no target times", [] { vr_data::nts = 0; }, "Number of target times must be > 0."},
        {"restart of a run that reached its end",
         [] {
             vr_data::restart_sim = 2;
             vr_data::re_delta = 1.0;
             vr_data::re_ntloop_target = 4;
         },
         "The run in this folder is complete: restart_file_info.dat was written at its end"},
        {"restart past the last target",
         [] {
             vr_data::restart_sim = 2;
             vr_data::re_delta = 1.0;
             vr_data::re_ntloop_target = 5;
         },
         "Restart target index 5 is outside the target times 1 to 3."},
    };
    for (const auto& c : cases) {
        transient_model();
        c.set();
        auto r = run_in_child([] { prepare_timeloop(); });
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    }
}

TEST(DetermineTimeCase, CasesAndLinearity) {
    struct Case {
        bool density, steady, transport, redox, saturated, compaction, predefined, readback;
        int flow, trans, linearity, solution;
    };
    // Predefined flow (4) wins over density and readback. Transport code 1 covers both no
    // transport and transport with density. Saturated flow is linear (1) unless compaction is on,
    // which makes it nonlinear (2).
    const Case cases[] = {
        {false, false, false, false, false, false, false, false, 3, 1, 2, 2},
        {false, true, true, false, true, false, false, false, 2, 2, 1, 7},
        {false, false, true, true, true, true, false, false, 3, 3, 2, 1},
        {true, false, true, false, true, false, false, false, 1, 1, 1, 7},
        {true, false, true, false, false, false, true, true, 4, 1, 2, 2},
        {false, false, false, false, false, false, false, true, 5, 1, 2, 2},
    };
    for (const auto& c : cases) {
        using namespace vr_data;
        density = c.density;
        steady_state = c.steady;
        transport = c.transport;
        simulate_redox_capacity = c.redox;
        saturated = c.saturated;
        nodelay_compaction = c.compaction;
        gopredefinedflow = c.predefined;
        dodefinedtransientflow = c.readback;
        // The 7 is a marker: linear cases must leave it alone, while nonlinear ones replace it
        // with 2, or with 1 when the model is saturated.
        nonlinear_flow_solution = 7;
        determine_time_case();
        EXPECT_EQ(time_case_flow, c.flow);
        EXPECT_EQ(time_case_transport, c.trans);
        EXPECT_EQ(flow_equation_linearity, c.linearity);
        EXPECT_EQ(nonlinear_flow_solution, c.solution);
    }
}

}  // namespace
}  // namespace tnw
