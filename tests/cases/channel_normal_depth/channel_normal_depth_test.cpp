// Uniform steady flow in a channel of constant slope: a rectangular channel of width W, Manning
// coefficient n and bed slope S0, fed with a discharge Q at its upstream node and drained over a
// critical-depth outflow at its downstream node, runs until the flow is steady. Away from the
// outlet the depth is then the normal depth hn of Manning's relation for the section,
//     Q = (1 / n) A R^(2/3) sqrt(S0),   A = W hn,   R = W hn / (W + 2 hn),
// which the case solves by bisection. Near the outlet the depth falls to the critical depth, at
// which the outlet passes Q; in the diffusion-wave equations of the channel that drawdown dies
// out upstream over the length 3 hn / (10 S0) (about 20 m here), so the case checks the nodes
// more than 300 m from the outlet.
// The channel runs along the first row of the top nodes of a block mesh whose porous medium is
// impermeable (the channel exchanges nothing with it). Source: Manning's relation for uniform flow.
//
// Run alone: ctest -R ChannelNormalDepth (from the build folder).
//
// Tolerance: 1 % of hn. Uniform depth is an exact solution of the upstream-weighted element
// equations on a constant slope, so what remains is the outlet's drawdown (below 1e-4 of hn at
// 300 m) and the approach to the steady state (the run lasts four hours, over twenty travel times
// of the channel; the outflow then equals the inflow to 1e-4, and the outlet depth the critical
// depth to 1e-3). The run's balance error is below 1e-6 of Q at every step; two threads give the
// depths of one to 1e-8 m (the Newton loop stops on a depth change of 1e-10 m).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kEnd = 4.0 * 3600.0;
constexpr double kChecked = 300.0;  // the nodes at least this far from the outlet are checked

// 5 m wide, 1000 m long, Q = 2 m^3/s, a drop of 5 m: 50 cells (the fine version 200).
t::SlopingChannel channel() {
    t::SlopingChannel c;
    c.cells = t::verify_fine() ? 200 : 50;
    return c;
}

t::CaseModel sloping_channel() {
    const t::SlopingChannel ch = channel();
    // Heads are hydraulic heads: the channel half a metre deep at the start.
    t::CaseModel c = t::sloping_channel_model(ch, 0.5);
    // The balance error of a step is the residual the Newton loop leaves, and the loop stops on
    // either its head change or its residual: both tight enough for an error below 1e-6 of Q, and
    // room for the iterations of its linear convergence on the channel's storage.
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-10, vd::maxnewt = 100;
    vd::steady_state = false;
    // Fixed steps of a minute, the first minute in shorter steps.
    std::vector<double> targets = {5.0, 15.0, 30.0};
    for (double tt = 60.0; tt <= kEnd; tt += 60.0) targets.push_back(tt);
    vd::nts = static_cast<int>(targets.size());
    vd::target_time.allocate(vd::nts);
    for (int s = 1; s <= vd::nts; ++s) vd::target_time(s) = targets[static_cast<std::size_t>(s - 1)];
    vd::output_time(1) = kEnd;
    return c;
}

struct ChannelRun {
    std::vector<double> depth;   // at the end, upstream first
    double outflow = 0.0;        // at the end, m^3/s (negative: out)
    double worst_balance = 0.0;  // largest balance error of a step over Q
};

ChannelRun run_channel(int threads) {
    ChannelRun run;
    t::TempDir dir;
    t::write_case(sloping_channel);
    t::use_threads(threads);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
    run.depth = t::read_values("ao.depth_chan.0001");
    const t::Series balance = t::read_series("ao.water_balance.dat");
    const std::vector<double> out = balance.column("outlet");
    if (!out.empty()) run.outflow = out.back();
    for (double e : balance.column("ERROR (NET1-NET2)"))
        run.worst_balance = std::max(run.worst_balance, std::fabs(e) / channel().q);
    return run;
}

TEST(ChannelNormalDepth, SteadyDepthIsManningsNormalDepth) {
    const t::SlopingChannel ch = channel();
    const double hn = ch.normal_depth();
    const ChannelRun one = run_channel(1);
    ASSERT_EQ(one.depth.size(), static_cast<std::size_t>(ch.cells + 1));
    const double dx = ch.dx();
    double worst = 0.0;
    for (std::size_t i = 0; i < one.depth.size(); ++i) {
        if (ch.length - dx * static_cast<double>(i) < kChecked) continue;
        worst = std::max(worst, std::fabs(one.depth[i] - hn) / hn);
        EXPECT_NEAR(one.depth[i], hn, 0.01 * hn) << "node " << i + 1;
    }
    // Steady: the outlet passes the inflow, at the critical depth of the rectangular section,
    // Q = W sqrt(g hc^3), to which the depth falls from hn.
    EXPECT_NEAR(-one.outflow / ch.q, 1.0, 1.0e-4);
    const double hc = std::cbrt(ch.q * ch.q / (ch.width * ch.width * 9.81));
    EXPECT_LT(hc, hn);
    EXPECT_NEAR(one.depth.back() / hc, 1.0, 1.0e-3);
    EXPECT_LT(one.worst_balance, 1.0e-6);
    t::verify_row("channel normal depth", "depth over normal depth", worst, 0.01);
    t::verify_row("channel normal depth", "balance error over Q", one.worst_balance, 1.0e-6);

    const ChannelRun two = run_channel(2);
    ASSERT_EQ(two.depth.size(), one.depth.size());
    for (std::size_t i = 0; i < one.depth.size(); ++i)
        EXPECT_NEAR(two.depth[i], one.depth[i], 1.0e-8) << i + 1;
}

// The channel dries and wets again: a short reach of it starts dry (its heads half a metre below
// its bed), is fed for ten minutes, then for twenty not at all, so that it drains towards the
// outlet, then fed again. A dry node's unknown below its smallest depth, raised by the Newton
// increment, kept that depth and gave its row no diagonal (a fatally small pivot of the
// preconditioner); the Newton loop holds such a node at its smallest depth. The run takes its
// fixed steps without a cut, and each step balances to 1e-6 of the inflow.
TEST(ChannelNormalDepth, ADryingChannelWetsAgainWithoutACut) {
    t::SlopingChannel ch;
    ch.cells = 10, ch.length = 200.0, ch.drop = 2.0, ch.q = 0.2;
    t::TempDir dir;
    t::write_case([ch] {
        t::CaseModel c = t::sloping_channel_model(ch, -0.5);
        vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-10, vd::maxnewt = 50;
        vd::steady_state = false;
        t::fixed_steps(40, 60.0, 40);
        // The inflow: on, off from 10 to 30 minutes, on again.
        c.conditions[0].times = {0.0, 600.0, 1800.0, 1.0e30};
        c.conditions[0].values = {ch.q, 0.0, ch.q, ch.q};
        return c;
    });
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos);
    EXPECT_EQ(r.out.find("DIVERGENCE"), std::string::npos)
        << "a Newton iteration failed and the step was cut";
    const t::Series balance = t::read_series("ao.water_balance.dat");
    EXPECT_EQ(balance.rows.size(), 40u);
    double worst = 0.0;
    for (double e : balance.column("ERROR (NET1-NET2)")) worst = std::max(worst, std::fabs(e) / ch.q);
    EXPECT_LT(worst, 1.0e-6);
}

}  // namespace
}  // namespace tnw
