// Steady flow through one fracture between two held heads in an all but impermeable matrix: a
// 3 x 3 x 3-node block (2 m x 2 m x 2 m) with a horizontal fracture of aperture 2b on its middle
// sheet, held at head 1 m along x = 0 and 0 m along x = 2 on that sheet. The discharge is the
// cubic law, Q = (rho g / 12 mu) (2b)^3 W dh / L (the parallel-plate solution of laminar flow).
// The fracture's zone coefficient is rho g / 12 mu, so that its conductivity is that times (2b)^2.
//
// Run alone: ctest -R FractureFlow (from the build folder).
//
// Tolerance 1e-6 relative: the head along the fracture is linear in x, which the bilinear
// elements hold exactly, so only the solver and the matrix remain: the linear solver stops at a
// residual of 1e-10 m^3/s against a discharge of about 8e-4 m^3/s (about 1e-7), and the matrix,
// of conductivity 1e-12 m/s, carries about 1e-12 of it.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr double kRhoG12Mu = 1000.0 * 9.81 / (12.0 * 1.0e-3);
constexpr double kAperture = 1.0e-3;
constexpr double kWidth = 2.0, kLength = 2.0, kHin = 1.0, kHout = 0.0;
constexpr double kMatrixK = 1.0e-12;

t::CaseModel fractured_block() {
    vd::prefix = "a";
    t::block_model(3, 3, 3);
    t::add_fracture(2);
    t::finish_model();
    t::run_settings();
    vd::inactive.fill(0);
    vd::kxx.fill(kMatrixK), vd::kyy.fill(kMatrixK), vd::kzz.fill(kMatrixK);
    vd::frack(1) = kRhoG12Mu;
    vd::fracyes(1) = 1;
    vd::frack_depth_table = false;
    vd::ap.fill(kAperture);
    vd::hold.fill(0.5);
    // Middle sheet: nodes 10..18, x = i - 1.
    std::vector<int> inlet, outlet;
    for (int j = 0; j < 3; ++j) inlet.push_back(10 + 3 * j), outlet.push_back(12 + 3 * j);
    return {{{"inlet", inlet}, {"outlet", outlet}},
            {t::held_condition("inlet", 1, "inlet", kHin), t::held_condition("outlet", 1, "outlet", kHout)}};
}

TEST(FractureFlow, DischargeFollowsTheCubicLaw) {
    t::TempDir dir;
    t::write_case(fractured_block);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;

    const double q = kRhoG12Mu * std::pow(kAperture, 3) * kWidth * (kHin - kHout) / kLength;
    const t::Series balance = t::read_series("ao.water_balance.dat");
    const std::vector<double> in = balance.column("inlet"), out = balance.column("outlet");
    ASSERT_FALSE(in.empty());
    EXPECT_NEAR(in.back() / q, 1.0, 1.0e-6) << in.back() << " against " << q;
    EXPECT_NEAR(-out.back() / q, 1.0, 1.0e-6) << out.back() << " against " << q;
    // The fluid balance of the run: its error against the flow through the model.
    EXPECT_LT(std::fabs(balance.column("NET1 Sources/Sinks").back()) / q, 1.0e-6);
    t::verify_row("fracture", "discharge against the cubic law (relative)", in.back() / q - 1.0, 1.0e-6);
    t::verify_row("fracture", "balance error (of discharge)", balance.column("NET1 Sources/Sinks").back() / q,
                  1.0e-6);

    // Two threads give the discharge of one to the solver tolerance.
    t::use_threads(2);
    const t::ChildResult r2 = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r2.exited && r2.status == 0) << r2.out << r2.err;
    EXPECT_NEAR(t::read_series("ao.water_balance.dat").column("inlet").back() / in.back(), 1.0, 1.0e-6);

    // Heads along the fracture: linear in x.
    const std::vector<double> h = t::read_values("ao.head_pm.0001");
    ASSERT_EQ(h.size(), 27u);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(h[static_cast<std::size_t>(10 + 3 * j)], 0.5, 1.0e-6) << j;
}

}  // namespace
}  // namespace tnw
