// Conduction of heat into a saturated column at rest after a step of its surface temperature.
//
// A column of 5 (50 cells of 0.1) at T0 = 0 whose top is held at Ts = 1 from t = 0, water at rest
// (equal heads at both ends). The bulk conductivity phi k_l + (1 - phi) k_s = 0.01 and the bulk heat
// capacity phi rho c_l + rho_b c_s = 1 (half of it in the water) give the diffusivity kappa = 0.01.
// Source: the closed form of conduction into a half-space after a surface step,
//   T = T0 + (Ts - T0) erfc(d / (2 sqrt(kappa t))), d the depth below the top.
// The column's closed bottom lies at d = 5 = 2.5 (2 sqrt(kappa t)) at t = 100, where the image
// term adds at most 2 erfc(2.5) = 8e-4 (Ts - T0). Tolerance: 0.01 (Ts - T0) at t = 25 and 100 with
// dt = 1, Crank-Nicolson weighting (kappa dt / dz^2 = 1; its early ringing has died out by t = 25).
//
// Run alone: ctest -R HeatColumn (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 50;
constexpr double kDz = 0.1, kKappa = 0.01;

TEST(HeatColumn, SurfaceStepConductsAsTheErrorFunction) {
    TempDir dir;
    write_case([] {
        column_model({{kCells * kDz, kCells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = 100;
        vd::target_time.allocate(100);
        for (int i = 1; i <= 100; ++i) vd::target_time(i) = i;
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 25.0, vd::output_time(2) = 100.0;
        Solute heat;
        heat.name = "temperature";
        heat.temperature = true;
        add_transport({heat}, 0.0, {{sheet_nodes(kCells + 1), 1, 1.0}}, 0.5);
        vd::rho = 1000.0;
        vd::k_l = kKappa;
        vd::c_l = 0.5 / (0.3 * vd::rho);
        for (int z = 1; z <= vd::nzones_prop; ++z) {
            vd::k_s(z) = kKappa;
            vd::c_s(z) = 0.5 / vd::bdens(z);
            vd::kb_relation(z) = 0;
            vd::temperature_dependent_ks(z) = 0;
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("bottom", 1, "bottom", 0.0), held_condition("top", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("temperature", 100, 1.0);
    const double times[] = {25.0, 100.0};
    for (int k = 1; k <= 2; ++k) {
        const double t = times[k - 1];
        const std::vector<double> temp = read_concentrations("temperature", k);
        ASSERT_EQ(temp.size(), 4u * (kCells + 1));
        double worst = 0.0;
        std::vector<double> depth, computed, exact;
        for (int s = 0; s <= kCells; ++s) {
            const double d = (kCells - s) * kDz, e = std::erfc(d / (2.0 * std::sqrt(kKappa * t)));
            for (int j = 0; j < 4; ++j) worst = std::max(worst, std::fabs(temp[static_cast<std::size_t>(4 * s + j)] - e));
            depth.push_back(d), computed.push_back(temp[static_cast<std::size_t>(4 * s)]), exact.push_back(e);
        }
        EXPECT_LT(worst, 0.01) << "t = " << t;
        verify_row("heat column", "temperature error (Ts - T0), t = " + std::to_string(static_cast<int>(t)), worst, 0.01);
        verify_curve("heat column", "t" + std::to_string(static_cast<int>(t)), "depth", "(T - T0) / (Ts - T0)", depth,
                     computed, exact);
    }
}

}  // namespace
}  // namespace tnw
