// Transient confined flow: a head step dh held at the bottom of a long column that starts at h0
// diffuses upward as h0 + dh erfc(z / (2 sqrt(D t))), D = K / Ss, while the far end is too distant
// to matter (2 sqrt(D t) is a seventh of the column).
//
// Source: the diffusion equation on a half-line with a step at its end (the closed form above).
// Tolerance: 1 % of dh at every node sheet on the coarse grid (dz = 0.5 m, 50 steps of 0.04 d),
// the error of the backward-Euler step and the linear elements; on the grid with spacing and step
// both halved the largest error is smaller. On 200 cells (dz = 0.1 m) with 100 steps of 0.02 d the
// profile is checked at three times, 0.5, 1 and 2 d, within 1 % of dh each (the same errors, now
// dominated by the time step: at 0.5 d the profile has had 25 steps); the run's balance error
// stays below 1e-6 of the inflow at every step, and two threads give the heads of one to 1e-6 of
// dh (the solver tolerance over the smallest conductance). The fine version has 400 cells and
// 200 steps.
//
// The same problem, on the coarse grid and with the column lifted so that it stays below its
// heads, runs as a linear problem, by Picard iteration (no-delay compaction with an interbed
// fraction of 0, which adds nothing: the loop stops at its second solve) and by Newton iteration
// (variably saturated, every pressure head positive so that S = kr = 1): the three give the same
// heads within the convergence tolerances, and the Newton run writes its report files. The Picard
// loop stops on a head change below 1e-3, reached at its second solve with a change at the solver
// tolerance on this linear problem; the Newton loop, which converges only linearly on it, is given
// tolerances that bound its head error by 1e-8: 1e-6 of dh holds for both.
//
// Run alone: ctest -R FlowTransient (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 20.0, kK = 1.0e-4, kSs = 1.0e-4, kH0 = 10.0, kDh = 1.0, kEnd = 2.0;

enum class Way { linear, picard, newton };

// Writes the head step on a column of the given cells and steps into the working folder, with
// head output at the given times.
void write_step(int cells, int steps, Way way, double h0, const std::vector<double>& outputs) {
    write_case([=] {
        column_model({{kLength, cells, kK, kSs}}, h0, way == Way::newton ? 3 : 0);
        if (way == Way::newton) {
            // Saturated at every pressure head above -1.
            for (int j = 1; j <= 3; ++j) {
                vd::pstab_pw(j, 1) = j - 3.0;
                vd::pstab_sw(j, 1) = vd::sktab_sw(j, 1) = j == 1 ? 0.5 : 1.0;
                vd::sktab_krw(j, 1) = j == 1 ? 0.1 : 1.0;
            }
            vd::newtinfo = vd::runtimeinfo = true;
            // The loop accepts a step on its head change or on its residual, and converges
            // linearly here (the storage term enters the Jacobian twice), with a contraction
            // below one half: a head change of 1e-8 leaves a head error below 1e-8, a residual of
            // 1e-13 one below 1e-13 over the smallest row conductance (K A / dz = 5e-5).
            vd::delnewt = 1.0e-8, vd::resnewt = 1.0e-13, vd::maxnewt = 60;
        }
        if (way == Way::picard) {
            vd::nodelay_compaction = true;
            for (auto* a : {&vd::preconhead, &vd::compaction, &vd::compdt, &vd::compdt2}) a->allocate(vd::nn);
            vd::preconhead.fill(h0);
            for (auto* a : {&vd::sske, &vd::sskv, &vd::ibedfrac}) a->allocate(1);
            vd::sske(1) = 1.0e-6, vd::sskv(1) = 1.0e-4, vd::ibedfrac(1) = 0.0;
        }
        vd::steady_state = false;
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = kEnd * i / steps;
        vd::nts_out = static_cast<int>(outputs.size());
        vd::output_time.allocate(vd::nts_out);
        for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = outputs[static_cast<std::size_t>(k - 1)];
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("step", 1, "bottom", h0 + kDh)};
        return m;
    });
}

// Runs the head step on a column of the given cells and steps in the working folder and returns the
// heads at t = kEnd, h0 added to every head.
std::vector<double> run_step(int cells, int steps, Way way = Way::linear, double h0 = kH0) {
    write_step(cells, steps, way, h0, {kEnd});
    std::vector<double> h = run_for_heads(TNW_BINARY);
    for (double& v : h) v -= h0 - kH0;
    return h;
}

// The closed form at height z and time t.
double step_head(double z, double t) {
    return kH0 + kDh * std::erfc(z / (2.0 * std::sqrt(kK / kSs * t)));
}

// The largest difference of heads h (four per node sheet) at time t from the closed form over the
// node sheets, in units of dh.
double profile_error(const std::vector<double>& h, int cells, double t) {
    EXPECT_EQ(h.size(), 4u * static_cast<unsigned>(cells + 1));
    if (h.empty()) return 1.0;
    double worst = 0.0;
    for (int s = 0; s <= cells && 4 * s + 3 < static_cast<int>(h.size()); ++s) {
        const double exact = step_head(kLength * s / cells, t);
        for (int j = 0; j < 4; ++j)
            worst = std::max(worst, std::fabs(h[static_cast<std::size_t>(4 * s + j)] - exact) / kDh);
    }
    return worst;
}

// The largest difference from the closed form at t = kEnd over the node sheets, in units of dh.
double step_error(int cells, int steps) {
    TempDir dir;
    return profile_error(run_step(cells, steps), cells, kEnd);
}

TEST(FlowTransient, HeadStepDiffusesAsTheErrorFunction) {
    const double coarse = step_error(40, 50);
    EXPECT_LT(coarse, 0.01);
    const double fine = step_error(80, 100);
    EXPECT_LT(fine, coarse);
}

// The heads of each head file of the run in the working folder, in output order.
std::vector<std::vector<double>> output_heads() {
    std::vector<std::vector<double>> out;
    for (const std::string& f : files_with_stem("ao.head_pm.")) out.push_back(read_values(f));
    return out;
}

TEST(FlowTransient, ErrorFunctionAtThreeTimesOnTwoHundredCells) {
    const int cells = verify_fine() ? 400 : 200, steps = verify_fine() ? 200 : 100;
    const std::vector<double> times = {0.25 * kEnd, 0.5 * kEnd, kEnd};
    TempDir dir;
    write_step(cells, steps, Way::linear, kH0, times);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::vector<std::vector<double>> heads = output_heads();
    ASSERT_EQ(heads.size(), times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double err = profile_error(heads[k], cells, times[k]);
        EXPECT_LT(err, 0.01) << "t = " << times[k];
        const std::string at = "t = " + std::to_string(times[k]).substr(0, 4) + " d";
        verify_row("head step", "head error (of dh), " + at, err, 0.01);
        std::vector<double> z, computed, reference;
        for (int s = 0; s <= cells && 4 * s < static_cast<int>(heads[k].size()); ++s) {
            z.push_back(kLength * s / cells);
            computed.push_back(heads[k][static_cast<std::size_t>(4 * s)]);
            reference.push_back(step_head(z.back(), times[k]));
        }
        verify_curve("head step", at, "height z (m)", "head (m)", z, computed, reference);
    }

    // The run's balance at every step: its error against the flow that the held head brings in.
    const Series wb = read_series("ao.water_balance.dat");
    const std::vector<double> in = wb.column("step"), err = wb.column("ERROR (NET1-NET2)");
    ASSERT_EQ(err.size(), static_cast<std::size_t>(steps));
    double worst = 0.0;
    for (std::size_t s = 0; s < err.size(); ++s) {
        EXPECT_LT(std::fabs(err[s]), 1e-6 * std::fabs(in[s])) << "step " << s + 1;
        worst = std::max(worst, std::fabs(err[s] / in[s]));
    }
    verify_row("head step", "balance error (of inflow), worst step", worst, 1e-6);

    // Two threads: the same heads to the solver tolerance.
    use_threads(2);
    const ChildResult r2 = run_program(TNW_BINARY);
    ASSERT_TRUE(r2.exited && r2.status == 0) << r2.out << r2.err;
    const std::vector<std::vector<double>> two = output_heads();
    ASSERT_EQ(two.size(), heads.size());
    for (std::size_t k = 0; k < heads.size(); ++k) {
        ASSERT_EQ(two[k].size(), heads[k].size());
        for (std::size_t n = 0; n < heads[k].size(); ++n)
            EXPECT_NEAR(two[k][n], heads[k][n], 1e-6 * kDh) << k << " " << n;
    }
}

TEST(FlowTransient, LinearPicardAndNewtonGiveTheSameHeads) {
    std::vector<double> heads[3];
    const Way ways[3] = {Way::linear, Way::picard, Way::newton};
    for (int w = 0; w < 3; ++w) {
        TempDir dir;
        heads[w] = run_step(40, 50, ways[w], 30.0);
        if (ways[w] == Way::picard) {
            EXPECT_NE(dir.read("ao.lst").find(" Picard iteration converged"), std::string::npos);
        }
        if (ways[w] == Way::newton) {
            for (const char* f : {"ao.newton_info.dat", "ao.newton_runtime_info.dat"})
                EXPECT_FALSE(dir.read(f).empty()) << f;
        }
    }
    ASSERT_EQ(heads[0].size(), 4u * 41u);
    for (int w = 1; w < 3; ++w) {
        ASSERT_EQ(heads[w].size(), heads[0].size()) << w;
        for (std::size_t i = 0; i < heads[0].size(); ++i)
            EXPECT_NEAR(heads[w][i], heads[0][i], 1e-6 * kDh) << w << " " << i;
    }
}

}  // namespace
}  // namespace tnw
