// Steady vertical flow above a water table in a soil with kr = exp(alpha h) (h the pressure head):
// infiltration and evaporation through the top face, the water table held at the bottom. With z up
// from the water table and q the flux, positive upward, the pressure head is
//   exp(alpha h) = -q / Ks + (1 + q / Ks) exp(-alpha z).
//
// Source: the closed form of steady one-dimensional unsaturated flow with an exponential
// conductivity (integrating Darcy's law with K(h) = Ks exp(alpha h)). The soil is given as tables:
// S(h) = swr + (1 - swr) exp(alpha h) at 2001 pressure heads 0.005 apart and kr(S) at the same
// points, so kr(h) is exp(alpha h) interpolated linearly (relative error below 3e-6); the relative
// permeability between two nodes is the central (not the upstream) weighting, so the scheme is of
// second order. Tolerance: the largest pressure-head error on the 20-cell column below
// 0.005 / alpha, about (alpha dz)^2 / 12 for the coarser column's dz = 0.25 m, and on 40 cells at
// most half of that on 20.
//
// Transient infiltration of rain at half the saturated conductivity into a 2 m column of a van
// Genuchten-Mualem soil (alpha 1 / m, n 2, residual saturation 0.1) at a pressure head of -2 m,
// the bottom held at that head, for 25 steps of 0.01 d: the profile on 20 cells against the run on
// 80 cells (four times finer, the same steps). Source: grid convergence (no closed form). With the
// rain held, both runs take in the same water; what the grid changes is the front. Tolerance: the
// front (where the pressure head crosses the middle of its range) lies within one coarse cell
// (0.1 m) of the fine run's, the reach of the upstream weighting's first-order error.
//
// Run alone: ctest -R FlowUnsaturated (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kKs = 1.0e-2, kAlpha = 1.0, kSwr = 0.1;
constexpr int kRows = 2001;

// Fills the tables of zone 1 with the exponential soil.
void exponential_soil() {
    for (int j = 1; j <= kRows; ++j) {
        const double h = -0.005 * (kRows - j);
        vd::pstab_pw(j, 1) = h;
        vd::pstab_sw(j, 1) = kSwr + (1.0 - kSwr) * std::exp(kAlpha * h);
        vd::sktab_sw(j, 1) = vd::pstab_sw(j, 1);
        vd::sktab_krw(j, 1) = std::exp(kAlpha * h);
    }
}

// The largest pressure-head error of the steady run with top flux q (upward positive) on a column
// of the given height and cell count, in units of 1 / alpha.
double profile_error(double height, int cells, double q) {
    TempDir dir;
    write_case([=] {
        column_model({{height, cells, kKs}}, 0.0, kRows);
        exponential_soil();
        vd::upstream = false;
        CaseModel m;
        m.nodesets = {{"table", sheet_nodes(1)}};
        m.conditions = {held_condition("table", 1, "table", 0.0)};
        BcCondition top = held_condition("top", 10, "roof", -q);
        m.conditions.push_back(top);
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    if (h.empty()) return 1e30;
    double worst = 0.0;
    EXPECT_EQ(h.size(), 4u * static_cast<unsigned>(cells + 1));
    for (int s = 1; s <= cells + 1 && 4 * s <= static_cast<int>(h.size()); ++s) {
        const double z = height * (s - 1) / cells;
        const double exact = std::log(-q / kKs + (1.0 + q / kKs) * std::exp(-kAlpha * z)) / kAlpha;
        for (int j = 0; j < 4; ++j)
            worst = std::max(worst, std::fabs(h[static_cast<std::size_t>(4 * (s - 1) + j)] - z - exact) * kAlpha);
    }
    return worst;
}

TEST(FlowUnsaturated, InfiltrationAndEvaporationAboveAWaterTable) {
    struct Case {
        const char* what;
        double height, q;
    };
    for (const Case& c : {Case{"infiltration", 5.0, -0.5 * kKs}, Case{"evaporation", 1.5, 0.1 * kKs}}) {
        SCOPED_TRACE(c.what);
        const double coarse = profile_error(c.height, 20, c.q);
        EXPECT_LT(coarse, 0.005);
        const double fine = profile_error(c.height, 40, c.q);
        EXPECT_LE(fine, 0.5 * coarse);
    }
}

// The pressure heads of the infiltration run on a column of the given cells at its last step.
std::vector<double> infiltration_profile(int cells) {
    constexpr double height = 2.0, p0 = -2.0, ks = 1.0, dt = 0.01;
    constexpr int steps = 25;
    TempDir dir;
    write_case([=] {
        column_model({{height, cells, ks}}, 0.0, 3);
        van_genuchten(1, 1.0, 2.0, 0.1);
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n) + p0;
        vd::steady_state = false;
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::output_time(1) = dt * steps;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("bottom", 1, "bottom", p0), held_condition("rain", 10, "roof", 0.5 * ks)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    std::vector<double> p;
    for (int s = 0; s <= cells && 4 * s < static_cast<int>(h.size()); ++s)
        p.push_back(h[static_cast<std::size_t>(4 * s)] - height * s / cells);
    return p;
}

// The height at which the profile, from the top down, first falls below level.
double front(const std::vector<double>& p, double height, double level) {
    const int cells = static_cast<int>(p.size()) - 1;
    for (int s = cells; s >= 1; --s) {
        const double a = p[static_cast<std::size_t>(s)], b = p[static_cast<std::size_t>(s - 1)];
        if (a >= level && b < level) return height * (s - 1 + (level - b) / (a - b)) / cells;
    }
    return -1.0;
}

TEST(FlowUnsaturated, TransientInfiltrationAgreesWithTheRunOnAFinerGrid) {
    const std::vector<double> coarse = infiltration_profile(20);
    const std::vector<double> fine = infiltration_profile(80);
    ASSERT_EQ(coarse.size(), 21u);
    ASSERT_EQ(fine.size(), 81u);
    const double top = *std::max_element(fine.begin(), fine.end());
    ASSERT_GT(top, -1.5);  // the front has entered the column
    const double level = 0.5 * (top - 2.0);
    const double zc = front(coarse, 2.0, level), zf = front(fine, 2.0, level);
    ASSERT_GT(zf, 0.2);  // and is still inside it
    EXPECT_LT(std::fabs(zc - zf), 0.1) << "front at " << zc << " (20 cells) and " << zf << " (80 cells)";
}

}  // namespace
}  // namespace tnw
