// Exchange between a porous medium and its dual continuum: a closed, saturated 3 x 3 x 3-node block
// whose two continua start at uniform heads 1 m apart. With uniform heads in each continuum nothing
// flows within either one, and every node pair exchanges alone. The assembly gives each continuum
// its share of the volume (the dual continuum the fraction f, the porous medium 1 - f) in its
// storage, and the interface its conductance over the whole nodal volume Vn:
//     Sp = (1 - f) Ss_p Vn,   Sd = f Ss_d Vn,   C = Vn flexch kkint,
//     Sp dhp/dt = C (hd - hp),   Sd dhd/dt = -C (hd - hp),
// so the difference decays as exp(-t / tau), tau = 1 / (flexch kkint (1 / ((1 - f) Ss_p) +
// 1 / (f Ss_d))), and Sp hp + Sd hd stays as it started. (Closed form of the linear exchange of two
// reservoirs.)
//
// A second run holds the porous medium's heads above the dual continuum's, so that the matrix
// drains into it: the held heads supply the exchange, and only the porous medium's side of the
// exchange in the balance makes their supply close it.
//
// Run alone: ctest -R DualExchange (from the build folder).
//
// Tolerance: the run takes fixed steps of tau / 200 with fully implicit time weighting, whose
// difference decays as (1 + dt / tau)^(-t / dt): relative to exp(-t / tau) its error is about
// (t / tau) (dt / tau) / 2, 0.5 % at t = 2 tau. The case asks for 1 % up to 2 tau. The sum of the
// stored volumes holds to the solver tolerance (residual 1e-10 on heads of order 10): 1e-8 of it.
// The run's balance error stays below 1e-6 of the exchange at every step; two threads give the
// heads of one to 1e-8 m (the solver's residual tolerance over the interface conductance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kSsPm = 1.0e-4, kSsDual = 4.0e-4, kFraction = 0.2;
constexpr double kSp = (1.0 - kFraction) * kSsPm, kSd = kFraction * kSsDual;  // per unit volume
// The time constant, and the interface conductivity that gives it (2e-7 per second).
constexpr double kTau = 100.0, kFlexch = 2.0;
constexpr double kKint = 1.0 / (kTau * kFlexch * (1.0 / kSp + 1.0 / kSd));
constexpr double kHpm = 10.0, kHdual = 11.0;
constexpr int kSteps = 400;
constexpr double kDt = 2.0 * kTau / kSteps;
// Output times every tau / 10 up to 2 tau, each on a step's end to the last bit (the run writes
// the results of a step whose end equals an output time): the decay drawn as the run computes it.
const std::vector<double> kOutputs = [] {
    std::vector<double> t;
    for (int k = 1; k <= 20; ++k) t.push_back(k * kTau / 10.0);
    return t;
}();

t::CaseModel exchange_block() {
    vd::prefix = "a";
    t::block_model(3, 3, 3);
    t::add_dual_continuum();
    t::finish_model();
    t::run_settings();
    vd::steady_state = false;
    // Matrix capacity: 27 neighbours and the partner for each of the two continua's nodes.
    vd::nja = 2 * 28 * vd::nn;
    vd::inactive.fill(0);
    const int zd = vd::nzones_prop + 1;
    for (int e = 1; e <= vd::ne; ++e) vd::iprop(e) = 1, vd::iprop_dual(e) = zd;
    vd::stor(1) = kSsPm, vd::stor(zd) = kSsDual;
    vd::flexch(zd) = kFlexch, vd::kkint(zd) = kKint, vd::vol_fracd(zd) = kFraction;
    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int s = 1; s <= kSteps; ++s) vd::target_time(s) = s * kDt;
    vd::nts_out = static_cast<int>(kOutputs.size());
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = kOutputs[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i <= vd::hold.size(); ++i) vd::hold(i) = i <= vd::nn ? kHpm : kHdual;
    return {};
}

TEST(DualExchange, HeadDifferenceDecaysWithTheInterfaceTimeConstant) {
    t::TempDir dir;
    t::write_case(exchange_block);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;

    const double total = kSp * kHpm + kSd * kHdual;
    double worst_decay = 0.0, worst_volume = 0.0;
    std::vector<double> computed, reference;
    for (std::size_t k = 0; k < kOutputs.size(); ++k) {
        char idx[24];  // room for any count
        std::snprintf(idx, sizeof idx, "%04zu", k + 1);
        const std::vector<double> hp = t::read_values(std::string("ao.head_pm.") + idx);
        const std::vector<double> hd = t::read_values(std::string("ao.head_dual.") + idx);
        ASSERT_EQ(hp.size(), 27u) << idx;
        ASSERT_EQ(hd.size(), 27u) << idx;
        const double expected = (kHdual - kHpm) * std::exp(-kOutputs[k] / kTau);
        for (std::size_t n = 0; n < 27; ++n) {
            const double diff = hd[n] - hp[n];
            EXPECT_NEAR(diff / expected, 1.0, 0.01) << "t " << kOutputs[k] << " node " << n + 1;
            EXPECT_NEAR((kSp * hp[n] + kSd * hd[n]) / total, 1.0, 1.0e-8) << "t " << kOutputs[k];
            worst_decay = std::max(worst_decay, std::fabs(diff / expected - 1.0));
            worst_volume = std::max(worst_volume, std::fabs((kSp * hp[n] + kSd * hd[n]) / total - 1.0));
        }
        computed.push_back(hd[0] - hp[0]);
        reference.push_back(expected);
    }
    t::verify_row("dual exchange", "head difference against exp(-t/tau) (relative)", worst_decay, 0.01);
    t::verify_row("dual exchange", "stored volume (relative)", worst_volume, 1.0e-8);
    t::verify_curve("dual exchange", "head difference", "time t (d)", "hd - hp (m)", kOutputs, computed,
                    reference);

    // The same run on two threads gives the same heads to the solver tolerance.
    const std::string last = "ao.head_dual.00" + std::to_string(kOutputs.size());
    const std::vector<double> one = t::read_values(last);
    t::use_threads(2);
    const t::ChildResult r2 = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r2.exited && r2.status == 0) << r2.out << r2.err;
    EXPECT_NE(r2.out.find("Number of CPUs applied               =          2"), std::string::npos) << r2.out;
    const std::vector<double> two = t::read_values(last);
    ASSERT_EQ(two.size(), one.size());
    for (std::size_t n = 0; n < one.size(); ++n) EXPECT_NEAR(two[n], one[n], 1.0e-8) << "node " << n + 1;

    // The run's own balance: at every step its error against the exchange, the flow through the model.
    const t::Series balance = t::read_series("ao.water_balance.dat");
    const std::vector<double> err = balance.column("ERROR (NET1-NET2)"), in = balance.column("Dual2PM"),
                              out = balance.column("PM2Dual");
    ASSERT_EQ(err.size(), static_cast<std::size_t>(kSteps));
    double worst = 0.0;
    for (std::size_t s = 0; s < err.size(); ++s) {
        const double flow = std::max(std::fabs(in[s]), std::fabs(out[s]));
        EXPECT_LT(std::fabs(err[s]), 1.0e-6 * flow) << "step " << s + 1;
        worst = std::max(worst, std::fabs(err[s]) / flow);
    }
    t::verify_row("dual exchange", "balance error (of exchange), worst step", worst, 1.0e-6);
}

// The matrix held at 11 m drains into its dual continuum, which starts at 10 m: the balance file
// shows the exchange in its PM2Dual column (out of the porous medium, negative), nothing in
// Dual2PM, the dual continuum's accumulation equal to it, and the water the held heads supply
// (through the porous medium's side of the exchange) closing the balance.
TEST(DualExchange, MatrixDrainingIntoTheDualContinuumClosesItsBalance) {
    constexpr int kDrainSteps = 10;
    t::TempDir dir;
    t::write_case([] {
        exchange_block();
        vd::nts = kDrainSteps;
        vd::target_time.allocate(kDrainSteps);
        for (int s = 1; s <= kDrainSteps; ++s) vd::target_time(s) = s * 0.05 * kTau;
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = kDrainSteps * 0.05 * kTau;
        for (int i = 1; i <= vd::hold.size(); ++i) vd::hold(i) = i <= vd::nn ? kHdual : kHpm;
        t::CaseModel m;
        std::vector<int> matrix;
        for (int n = 1; n <= vd::nn; ++n) matrix.push_back(n);
        m.nodesets = {{"matrix", matrix}};
        m.conditions = {t::held_condition("matrix", 1, "matrix", kHdual)};
        return m;
    });
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const t::Series balance = t::read_series("ao.water_balance.dat");
    const std::vector<double> err = balance.column("ERROR (NET1-NET2)"), in = balance.column("Dual2PM"),
                              out = balance.column("PM2Dual"), dual = balance.column("Dual"),
                              pm = balance.column("PM");
    ASSERT_EQ(err.size(), static_cast<std::size_t>(kDrainSteps));
    for (std::size_t s = 0; s < err.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        EXPECT_LT(out[s], 0.0);
        EXPECT_EQ(in[s], 0.0);
        EXPECT_NEAR(dual[s], -out[s], 1.0e-6 * std::fabs(out[s]));
        EXPECT_NEAR(pm[s], 0.0, 1.0e-6 * std::fabs(out[s]));
        EXPECT_LT(std::fabs(err[s]), 1.0e-6 * std::fabs(out[s]));
    }
}

}  // namespace
}  // namespace tnw
