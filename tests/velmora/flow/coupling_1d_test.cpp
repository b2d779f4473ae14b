/*
 * Checks how wells and channels exchange water with the porous medium and the overland surface,
 * and how balance sums are accumulated. The curve functions take all their inputs as arguments,
 * while the weir, coupling and depth tests first set global model arrays that the called functions
 * read. Those globals outlive a test, so the coupling tests share a fixture that resets them.
 * Expected values come from hand formulas or from the curve functions checked first.
 */
#include "velmora/flow/coupling_1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "velmora/flow/balance_accumulations.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// The curve is not linear: halfway to the lowest head it has fallen to exp(-5), about 0.0067. At
// -5 it must be 0 itself, not just a small exponential.
TEST(Coupling1d, ExpKrFallsFromOneAtZeroPressureToZeroAtTheLowestHead) {
    EXPECT_DOUBLE_EQ(tnw::exp_kr(0.0, tnw::HEADMIN, tnw::HLAMBDA), 1.0);
    EXPECT_DOUBLE_EQ(tnw::exp_kr(3.0, tnw::HEADMIN, tnw::HLAMBDA), 1.0);
    EXPECT_DOUBLE_EQ(tnw::exp_kr(-5.0, tnw::HEADMIN, tnw::HLAMBDA), 0.0);
    EXPECT_DOUBLE_EQ(tnw::exp_kr(-2.5, tnw::HEADMIN, tnw::HLAMBDA), std::exp(-5.0));
}

TEST(Coupling1d, SShapeBetweenItsBounds) {
    EXPECT_DOUBLE_EQ(tnw::sshape_func(0.2, 0.1, 0.0, 3.0, 1e-10, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(tnw::sshape_func(-1.0, 0.1, 0.0, 3.0, 1e-10, 1.0), 1e-10);
    const double x = 0.5;
    // x is the position between the zero value 0 and the critical value 0.1, so 0.05 gives 0.5.
    // The result is 2 * 0.5^1.5, about 0.707.
    EXPECT_NEAR(tnw::sshape_func(0.05, 0.1, 0.0, 3.0, 0.0, 2.0), 2.0 * std::pow(x, (1 - x) * 3.0), 1e-14);
}

TEST(Coupling1dDeathTest, SShapeWithCoincidentCriticalAndZeroValuesStops) {
    // The statement runs in a child process, since it ends the program. The two bounds lie only
    // 1e-12 apart, and their difference is the divisor of x.
    EXPECT_EXIT(tnw::sshape_func(0.0, 0.1, 0.1 + 1e-12, 3.0, 0.0, 1.0), ::testing::ExitedWithCode(1),
                "S-shape function critical value within minimum distance of input.");
}

// Weir exchange: free overfall is c (h - Hb)^(3/2) sqrt(2g) with c = 2/3 C L into the channel.
TEST(Coupling1d, ChannelOverlandWeirRates) {
    vd::grav = 9.81;
    vd::epsilon = 1e-6;
    const double L = 4.0, C = 0.6, hb = 0.5, inc = 1.0;
    // Comes to 1.6. The channel level is the first argument less inc, so 1.2 means 0.2 in the
    // channel, to be compared with the bank at 0.5; the overland level is compared directly.
    const double c = 0.5 * 4.0 / 3.0 * C * L;
    double q = 0, q1 = 0, q2 = 0;

    // Both below the bank: nothing.
    tnw::chanolfexchange(1.2, 0.3, inc, hb, C, L, q, q1, q2);
    EXPECT_EQ(q, 0.0);
    EXPECT_EQ(q1, 0.0);
    EXPECT_EQ(q2, 0.0);

    // Overland above the bank, channel level below it: free overfall into the channel.
    tnw::chanolfexchange(1.2, 0.9, inc, hb, C, L, q, q1, q2);
    EXPECT_NEAR(q, c * std::pow(0.4, 1.5) * std::sqrt(2 * 9.81), 1e-12);
    EXPECT_EQ(q1, q);  // raising the low (channel) side changes nothing
    // q1 and q2 are the rates with the channel or the overland level raised by epsilon, so (q2 -
    // q) / epsilon approximates the derivative. The tolerance leaves room for the error of the
    // one-sided difference.
    EXPECT_NEAR((q2 - q) / 1e-6, c * 1.5 * std::sqrt(0.4) * std::sqrt(2 * 9.81), 1e-4);

    // Channel above the bank, overland dry: free overfall out of the channel.
    tnw::chanolfexchange(1.0 + 0.8, 0.0, inc, hb, C, L, q, q1, q2);
    EXPECT_NEAR(q, -c * std::pow(0.3, 1.5) * std::sqrt(2 * 9.81), 1e-12);
    // Raising the dry overland side by 1e-6 leaves it below the bank, so the free overfall does
    // not change.
    EXPECT_EQ(q2, q);

    // Both above the bank: submerged, c (hi - Hb) sqrt(2g (hi - lo)).
    tnw::chanolfexchange(1.0 + 0.7, 0.9, inc, hb, C, L, q, q1, q2);
    EXPECT_NEAR(q, c * 0.4 * std::sqrt(2 * 9.81 * 0.2), 1e-12);
    EXPECT_NEAR(q1, c * 0.4 * std::sqrt(2 * 9.81 * (0.2 - 1e-6)), 1e-12);

    // Overland exactly at the bank, channel below: rate 0, its overland-perturbed rate positive.
    tnw::chanolfexchange(1.2, hb, inc, hb, C, L, q, q1, q2);
    EXPECT_EQ(q, 0.0);
    // The raised level tops the bank by 1e-6 and gives about 7e-9, so the difference quotient is
    // not zero where flow is about to start.
    EXPECT_GT(q2, 0.0);

    // Equal levels above the bank: the 1e-8 floor under the root, small but into the channel.
    tnw::chanolfexchange(1.0 + 0.9, 0.9, inc, hb, C, L, q, q1, q2);
    // The rate is 1.6 * 0.4 * 1e-4 = 6.4e-5 instead of 0.
    EXPECT_NEAR(q, c * 0.4 * std::sqrt(1e-8), 1e-15);
}

// Runs before each test that uses it, and must restore what the tests change: saturated, impmat
// and hnew. Heads 1 and 2 serve the well, heads 3 and 4 the streambed and the overland nodes.
class Coupling1dState : public ::testing::Test {
  protected:
    void SetUp() override {
        vd::saturated = false;
        vd::do_mass_balance = false;
        vd::impmat = false;
        vd::epsilon = 1e-6;
        vd::grav = 9.81;
        vd::hnew = {-1.0, 0.5, 2.0, 0.05};
        vd::wellscreenradius = {0.1};
        vd::wellcpllngth = {0.02};
        vd::wellcplcond = {3.0};
    }
};

TEST_F(Coupling1dState, WellScreenCoupling) {
    // Selects the well branch of get_13d_prop; 5 selects channels.
    vd::processing_1d = 6;
    const int nodes[2] = {1, 2};
    const double p[2] = {0.2, 0.3}, pp[2] = {0.25, 0.35};
    double kr[8], krp[8], kc[8] = {}, kcp[8] = {}, a[2], pmh[2], k = 0, b = 0;
    int pmu[2];
    // Circumference of the screen. Each node gets it times half of the length 4.0 as exchange
    // area, and the conductance factors are divided by it.
    const double C = 2 * std::numbers::pi * 0.1;
    tnw::get_13d_prop(1, 1, nodes, nodes, nullptr, 4.0, p, pp, kr, krp, pmu, pmh, kc, kcp, k, a, b);
    EXPECT_EQ(pmu[0], 1);
    EXPECT_DOUBLE_EQ(pmh[1], 0.5);
    EXPECT_DOUBLE_EQ(a[0], C * 2.0);
    EXPECT_DOUBLE_EQ(k, 3.0);
    EXPECT_DOUBLE_EQ(b, 0.02);
    EXPECT_DOUBLE_EQ(kr[0], 0.2 / C);
    EXPECT_DOUBLE_EQ(krp[1], 0.35 / C);
    EXPECT_DOUBLE_EQ(kc[0], tnw::exp_kr(-1.0, -5.0, 5.0));
    EXPECT_DOUBLE_EQ(kc[1], 1.0);
    // The kcp values belong to the head raised by epsilon, as the kc values do to the head itself.
    EXPECT_DOUBLE_EQ(kcp[0], tnw::exp_kr(-1.0 + 1e-6, -5.0, 5.0));

    vd::saturated = true;
    tnw::get_13d_prop(1, 1, nodes, nodes, nullptr, 4.0, p, pp, kr, krp, pmu, pmh, kc, kcp, k, a, b);
    // All eight slots are set, not just those of the two nodes.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(kr[i], 1.0);
        EXPECT_EQ(krp[i], 1.0);
        EXPECT_EQ(kc[i], 1.0);
        EXPECT_EQ(kcp[i], 1.0);
    }
}

TEST_F(Coupling1dState, StreambedCouplingAndItsTimeTable) {
    vd::processing_1d = 5;
    vd::chanstrmbedthick = {0.5};
    vd::chanstrmbedk = {1e-4};
    // One table for the single zone, left without entries so that the constant conductivity
    // applies.
    vd::chanstrmbedktv.allocate(1);
    vd::sim_time = 5.0;
    const int nodes[2] = {3, 4};
    const double p[2] = {2.0, 3.0}, pp[2] = {2.1, 3.1};
    // The sevens are markers: they show that the channel branch leaves kr untouched.
    double kr[8] = {7, 7}, krp[8] = {7, 7}, kc[8], kcp[8], a[2], pmh[2], k = 0, b = 0;
    int pmu[2];
    tnw::get_13d_prop(1, 1, nodes, nodes, nullptr, 4.0, p, pp, kr, krp, pmu, pmh, kc, kcp, k, a, b);
    EXPECT_DOUBLE_EQ(k, 1e-4);  // empty table: the zone value
    EXPECT_DOUBLE_EQ(b, 0.5);
    EXPECT_DOUBLE_EQ(a[1], 12.0);
    EXPECT_DOUBLE_EQ(kr[0], 7.0);  // channels keep their conductance factors
    EXPECT_DOUBLE_EQ(kc[0], 1.0);  // head 2 above the critical 0.1
    // Head 0.05 is halfway to the critical 0.1, so the factor is 0.5^1.5, about 0.354.
    EXPECT_DOUBLE_EQ(kc[1], tnw::sshape_func(0.05, 0.1, 0.0, 3.0, 1e-10, 1.0));

    // Shuts off the exchange even at the node whose factor was 1 before.
    vd::impmat = true;
    tnw::get_13d_prop(1, 1, nodes, nodes, nullptr, 4.0, p, pp, kr, krp, pmu, pmh, kc, kcp, k, a, b);
    EXPECT_EQ(kc[0], 0.0);
    EXPECT_EQ(kcp[1], 0.0);
}

TEST_F(Coupling1dState, SpillAreaNeverBelowItsFloor) {
    vd::processing_1d = 5;
    vd::chanbankheight = {1.0};
    // Maps channel nodes 1 and 2 to overland nodes 3 and 4. The higher of the two water levels at
    // a pair sets the spill depth over the bank.
    vd::link_pm2olf = {3, 4};
    const int nodes[2] = {1, 2};
    const double depth[2] = {0.2, 1.5};  // overland heads 2.0 and 0.05
    int olf[2];
    double oh[2], f1[2], f2[2], v[2], area[2], fac = 0;
    tnw::get_12d_prop(1, 1, nodes, nodes, depth, 2.0, olf, oh, f1, f2, v, area, fac);
    EXPECT_EQ(olf[1], 4);
    EXPECT_DOUBLE_EQ(oh[0], 2.0);
    EXPECT_DOUBLE_EQ(area[0], 2.0);                 // (2 - 1) x 2
    EXPECT_DOUBLE_EQ(v[0], std::sqrt(9.81 * 2.0));  // channel below the bank: sqrt(g ho)
    EXPECT_DOUBLE_EQ(area[1], 1.0);                 // (1.5 - 1) x 2
    EXPECT_DOUBLE_EQ(v[1], std::sqrt(9.81 * 1.5));
    const double low[2] = {0.1, 0.01};
    // Both levels are now below the bank: (0.2 - 1) * 2 would be -1.6, so the area falls back to
    // 1e-6 and the velocity to 0.
    vd::hnew(3) = 0.2;
    tnw::get_12d_prop(1, 1, nodes, nodes, low, 2.0, olf, oh, f1, f2, v, area, fac);
    EXPECT_DOUBLE_EQ(area[0], 1e-6);
    EXPECT_DOUBLE_EQ(v[0], 0.0);
}

TEST(BalanceAccumulations, AtomicUpdateSendsZeroAndNanToTheNegativeSum) {
    double pos = 0.0, neg = 0.0;
    tnw::atomicupdate(2.0, pos, neg);
    tnw::atomicupdate(-1.5, pos, neg);
    tnw::atomicupdate(0.0, pos, neg);
    EXPECT_EQ(pos, 2.0);
    EXPECT_EQ(neg, -1.5);
    // A NaN fails a test for being positive, so it lands in the negative sum and stays there,
    // while the positive sum remains usable.
    tnw::atomicupdate(std::nan(""), pos, neg);
    EXPECT_EQ(pos, 2.0);
    EXPECT_TRUE(std::isnan(neg));
}

// A column of two nodes, the top at depth 1 and the bottom at depth 3 (mid-point 2).
TEST(BalanceAccumulations, WaterAboveADepth) {
    vd::tetra = false;
    // Node 1 is the bottom. The mid-point at depth 2 splits the column, so the top volume 4 fills
    // depths 1 to 2 and the bottom volume 10 fills 2 to 3; depth 2.5 gives 4 + 5 = 9.
    vd::nodal_depth = {3.0, 1.0};
    const int nodes[2] = {1, 2};
    const double v[2] = {10.0, 4.0};  // bottom, top
    const struct {
        double depth, added;
    } cases[] = {{0.5, 0.0}, {1.0, 0.0}, {1.5, 2.0}, {2.0, 4.0}, {2.5, 9.0}, {3.0, 14.0}, {5.0, 14.0}};
    for (const auto& c : cases) {
        // Starts at 1 to show that the function adds to the sum and does not overwrite it.
        double sum = 1.0;
        tnw::watervolaccumatdepth(2, nodes, v, c.depth, sum);
        EXPECT_DOUBLE_EQ(sum, 1.0 + c.added) << "depth " << c.depth;
    }
    // With tetrahedra a node counts whole once the depth reaches it: depth 1 adds 4, where the
    // column above added 0.
    vd::tetra = true;
    double sum = 0.0;
    tnw::watervolaccumatdepth(2, nodes, v, 1.0, sum);
    EXPECT_DOUBLE_EQ(sum, 4.0);
}

}  // namespace
