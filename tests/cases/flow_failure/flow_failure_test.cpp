// A flow solution that does not converge: under adaptive time steps the step is cut in half,
// recorded in the divergence file and redone; with fixed steps the run ends with an error, as a
// failed steady solution does.
//
// Source: the run's own failure handling, on infiltration into a dry column of an exponential soil
// (a strongly nonlinear problem): a Newton loop allowed ten iterations fails on the first step of
// a day and converges on the half-day steps after it. No tolerance: the checks are the messages, the
// divergence record's presence and the exit status.
//
// Run alone: ctest -R FlowFailure (from the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

constexpr int kRows = 201;

// A 4 m column of an exponential soil, at rest above a water table held at the bottom, with rain
// of half its saturated conductivity on the top face; Newton iterations limited to maxnewt.
void infiltration(bool steady, bool adaptive, int maxnewt) {
    write_case([=] {
        column_model({{4.0, 16, 1.0e-2}}, 0.0, kRows);
        for (int j = 1; j <= kRows; ++j) {
            const double h = -0.05 * (kRows - j);
            vd::pstab_pw(j, 1) = h;
            vd::pstab_sw(j, 1) = vd::sktab_sw(j, 1) = 0.05 + 0.95 * std::exp(h);
            vd::sktab_krw(j, 1) = std::exp(h);
        }
        vd::maxnewt = maxnewt;
        vd::writeflowdivergence = true;
        if (!steady) {
            vd::steady_state = false;
            vd::target_time(1) = 1.0;
            vd::output_time(1) = 1.0;
        }
        if (adaptive) {
            vd::tcontrol = true;
            vd::deltain = 1.0, vd::deltamin = 1.0e-6, vd::deltamax = 1.0;
            vd::control_head = true, vd::dh_allowed = 10.0;
        }
        CaseModel m;
        m.nodesets = {{"table", sheet_nodes(1)}};
        m.conditions = {held_condition("table", 1, "table", 0.0), held_condition("rain", 10, "roof", 0.5e-2)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
}

TEST(FlowFailure, AdaptiveStepIsCutInHalfAndRedone) {
    TempDir dir;
    infiltration(false, true, 10);
    ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, " ---- Current time step cut in half ----")) << r.out;
    EXPECT_TRUE(contains(dir.read("ao.lst"), "Current time step is cut in half"));
    EXPECT_TRUE(contains(dir.read("ao.lst"), "---- NORMAL EXIT ----"));
    // One record of the failed step after the file's header lines: its time, the step and the
    // largest update and residual with their unknowns and domains, and the exit code.
    const Series div = read_series("ao.flow_divergence_details.dat");
    ASSERT_EQ(div.rows.size(), 1u);
    ASSERT_EQ(div.rows[0].size(), 9u);
    EXPECT_DOUBLE_EQ(div.rows[0][0], 1.0);
    EXPECT_DOUBLE_EQ(div.rows[0][1], 1.0);
}

TEST(FlowFailure, FixedStepOrSteadySolutionThatFailsEndsTheRun) {
    struct Case {
        bool steady;
        const char* message;
    };
    for (const Case& c : {Case{false, "Flow solution failed for the current time step."},
                          Case{true, "Steady-state flow solution failed."}}) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        infiltration(c.steady, false, 1);
        ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.out << r.err;
        EXPECT_FALSE(contains(dir.read("ao.lst"), "NORMAL EXIT"));
    }
}

}  // namespace
}  // namespace tnw
