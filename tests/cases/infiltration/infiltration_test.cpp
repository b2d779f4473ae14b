// Infiltration into a dry soil column: a 1 m column of a van Genuchten-Mualem soil (theta_s 0.368,
// theta_r 0.102, alpha 3.35 1/m, n 2, Ks 9.22e-5 m/s, pore connectivity 0.5) at a pressure head of
// -10 m, the top held at -0.75 m and the bottom at -10 m, for one day. The problem has no closed
// form; what the case shows is that the run converges under mesh refinement: on three meshes, each
// twice as fine as the one before, the wetting front (where the pressure head crosses -5 m) and the
// cumulative infiltration through the top (the held head's flow summed over the steps) move less
// from the second mesh to the third than from the first to the second, and the cumulative
// infiltrations of the two finest meshes lie within 1 % of each other; the run's own balance error
// stays below 1e-6 of the flow through the column at every step.
//
// Source: the published description of this infiltration problem (its parameters as given above).
// Tolerance: 1 % between the two finest meshes, the size of the first-order error left by a front
// spread over a few cells of the finer of them; the meshes share their time steps (200 steps growing
// geometrically from 1e-5 d to 1 d), so what differs between them is the spatial discretisation
// of the front, whose error falls with the cell size. The relative permeability between nodes is
// the central weighting (second order) rather than the upstream one. Newton: a residual of 1e-10
// (head changes set far below it, so that the residual decides; the round-off floor of the
// residual is about 1e-12 here), which bounds the balance error of a step far below 1e-6 of the
// flow (about 1e-2 m/d). Newton updates are damped and held to 1 m of head. CI runs 50, 100 and
// 200 cells; the fine version 100, 200 and 400. (On 25, 50 and 100 cells the front is not yet
// resolved: it moves by about 3 mm at each refinement, a cell of 4 cm being too coarse for it.)
// The finest mesh is run again on two threads and gives the same cumulative infiltration to 1e-6.
//
// Run alone: ctest -R Infiltration (from the build folder).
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

// The soil, in metres and days (the model's units).
constexpr double kThetaS = 0.368, kThetaR = 0.102, kAlpha = 3.35, kN = 2.0;
constexpr double kKs = 9.22e-5 * 86400.0;
constexpr double kHeight = 1.0, kInitial = -10.0, kTop = -0.75, kFrontLevel = -5.0;
constexpr double kEnd = 1.0, kFirstStep = 1.0e-5;
constexpr int kSteps = 200;

struct Outcome {
    double infiltration = 0.0;   // cumulative, m^3 through the unit cross-section
    double front = 0.0;          // height of the front, m
    double worst_balance = 0.0;  // largest balance error of a step over its flow
    std::vector<double> z, psi;  // the final profile
};

// Runs the model in the working folder and reads its final profile, front, cumulative infiltration
// and balance errors.
Outcome read_outcome(int cells) {
    Outcome o;
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    EXPECT_EQ(h.size(), 4u * static_cast<unsigned>(cells + 1));
    for (int s = 0; s <= cells && 4 * s < static_cast<int>(h.size()); ++s) {
        o.z.push_back(kHeight * s / cells);
        o.psi.push_back(h[static_cast<std::size_t>(4 * s)] - o.z.back());
    }
    // The front: from the top down, the first crossing of the level.
    for (std::size_t s = o.psi.size() - 1; s >= 1 && !o.psi.empty(); --s) {
        const double a = o.psi[s], b = o.psi[s - 1];
        if (a >= kFrontLevel && b < kFrontLevel) {
            o.front = o.z[s - 1] + (o.z[s] - o.z[s - 1]) * (kFrontLevel - b) / (a - b);
            break;
        }
    }
    const Series wb = read_series("ao.water_balance.dat");
    const std::vector<double> t = wb.column("Time"), top = wb.column("top"), bottom = wb.column("bottom"),
                              err = wb.column("ERROR (NET1-NET2)");
    EXPECT_EQ(t.size(), static_cast<std::size_t>(kSteps));
    double before = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        o.infiltration += top[k] * (t[k] - before);
        before = t[k];
        const double flow = std::fabs(top[k]) + std::fabs(bottom[k]);
        EXPECT_LT(std::fabs(err[k]), 1e-6 * flow) << cells << " cells, step " << k + 1;
        o.worst_balance = std::max(o.worst_balance, std::fabs(err[k]) / flow);
    }
    return o;
}

Outcome infiltrate(int cells, int threads = 1) {
    TempDir dir;
    write_case([cells] {
        column_model({{kHeight, cells, kKs, 1.0e-6, static_cast<float>(kThetaS)}}, 0.0, 3);
        van_genuchten(1, kAlpha, kN, kThetaR / kThetaS);
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n) + kInitial;
        vd::upstream = false;
        vd::delnewt = 1.0e-14, vd::resnewt = 1.0e-10, vd::maxnewt = 50;
        // Newton updates damped and held to 1 m of head: the front's first iterations overshoot.
        vd::comprelfac = true, vd::dellim = 1.0;
        vd::steady_state = false;
        vd::nts = kSteps;
        vd::target_time.allocate(kSteps);
        const double ratio = std::pow(kEnd / kFirstStep, 1.0 / (kSteps - 1));
        for (int i = 1; i <= kSteps; ++i) vd::target_time(i) = kFirstStep * std::pow(ratio, i - 1);
        vd::target_time(kSteps) = kEnd;
        vd::output_time(1) = kEnd;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("bottom", 1, "bottom", kInitial),
                        held_condition("top", 1, "top", kHeight + kTop)};
        return m;
    });
    use_threads(threads);
    return read_outcome(cells);
}

TEST(Infiltration, FrontAndCumulativeInfiltrationConvergeUnderRefinement) {
    const int base = verify_fine() ? 100 : 50;
    Outcome runs[3];
    for (int k = 0; k < 3; ++k) {
        runs[k] = infiltrate(base << k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_GT(runs[k].infiltration, 0.0);
        EXPECT_GT(runs[k].front, 0.0) << "the front is inside the column";
        verify_row("infiltration", "balance error (of flow), " + std::to_string(base << k) + " cells",
                   runs[k].worst_balance, 1e-6);
    }
    const double i_coarse = std::fabs(runs[1].infiltration - runs[0].infiltration),
                 i_fine = std::fabs(runs[2].infiltration - runs[1].infiltration);
    const double f_coarse = std::fabs(runs[1].front - runs[0].front),
                 f_fine = std::fabs(runs[2].front - runs[1].front);
    EXPECT_LT(i_fine, i_coarse) << "cumulative infiltration " << runs[0].infiltration << ", "
                                << runs[1].infiltration << ", " << runs[2].infiltration;
    EXPECT_LT(f_fine, f_coarse) << "front " << runs[0].front << ", " << runs[1].front << ", "
                                << runs[2].front;
    const double rel = i_fine / runs[2].infiltration;
    EXPECT_LT(rel, 0.01);
    verify_row("infiltration", "cumulative infiltration, two finest meshes (relative)", rel, 0.01);
    verify_row("infiltration", "front change, finest over coarser refinement", f_fine / f_coarse, 1.0);
    verify_curve("infiltration", "pressure head at 1 d", "height z (m)", "pressure head (m)", runs[2].z,
                 runs[2].psi, [&] {
                     // The next coarser mesh at the finest mesh's heights (linear between its sheets).
                     std::vector<double> r;
                     const Outcome& c = runs[1];
                     for (double z : runs[2].z) {
                         std::size_t s = 1;
                         while (s + 1 < c.z.size() && c.z[s] < z) ++s;
                         const double w = (z - c.z[s - 1]) / (c.z[s] - c.z[s - 1]);
                         r.push_back(c.psi[s - 1] + w * (c.psi[s] - c.psi[s - 1]));
                     }
                     return r;
                 }());

    // The finest mesh on two threads.
    const Outcome two = infiltrate(base << 2, 2);
    EXPECT_NEAR(two.infiltration / runs[2].infiltration, 1.0, 1e-6);
}

}  // namespace
}  // namespace tnw
