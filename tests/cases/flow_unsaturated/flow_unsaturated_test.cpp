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
// Steady flow above a water table in two soils given by their functions: the van Genuchten-Mualem
// soil of the infiltration case (theta_s 0.368, theta_r 0.102, alpha 3.35 1/m, n 2, Ks 9.22e-5 m/s)
// and a Brooks-Corey soil (air-entry head -0.3 m, pore-size index 1, residual saturation 0.1, the
// same Ks, kr = Se^(3 + 2 / lambda)), in a 1 m column, infiltration at 0.02 Ks and in a second run
// evaporation at 0.001 Ks through the top face, the water table held at the bottom. Source:
// Darcy's law for the steady flux, dpsi/dz = -q / K(psi) - 1 (z upward, q the upward flux),
// integrated in the test by fourth-order Runge-Kutta steps of 1e-5 m from psi = 0 at the water
// table (an error far below the tolerance). Tolerance: 0.5 % of the head range (the largest
// |psi| of the profile) at every node sheet on 200 cells (the fine version 400), with the central
// weighting of the relative permeability (second order; at dz = 5 mm its error is well below
// that on the steepest, evaporating profile, where dpsi/dz reaches about -7). Newton's residual
// tolerance of 1e-10 bounds the balance error below 1e-6 of the flux; two threads give the heads
// of one to 1e-6 of the range.
//
// Run alone: ctest -R FlowUnsaturated (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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
            worst =
                std::max(worst, std::fabs(h[static_cast<std::size_t>(4 * (s - 1) + j)] - z - exact) * kAlpha);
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
        verify_row("exponential soil", std::string(c.what) + ": pressure-head error (1/alpha), 20 cells",
                   coarse, 0.005);
        verify_row("exponential soil", std::string(c.what) + ": error on 40 cells over 20 cells",
                   fine / coarse, 0.5);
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
        m.conditions = {held_condition("bottom", 1, "bottom", p0),
                        held_condition("rain", 10, "roof", 0.5 * ks)};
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
    verify_row("rain on a van Genuchten soil", "front, 20 cells against 80 (m)", zc - zf, 0.1);
}

// A soil given by its functions: van Genuchten-Mualem (pore connectivity 0.5) or Brooks-Corey.
struct Soil {
    const char* name;
    bool brooks_corey;
    double swr, alpha, n;  // van Genuchten
    double entry, lambda;  // Brooks-Corey: air-entry head and pore-size index
    float porosity;
};

constexpr double kKsSoil = 9.22e-5 * 86400.0;  // m/d
const Soil kSoils[] = {{"van Genuchten-Mualem", false, 0.102 / 0.368, 3.35, 2.0, 0.0, 0.0, 0.368f},
                       {"Brooks-Corey", true, 0.1, 0.0, 0.0, -0.3, 1.0, 0.35f}};

double relative_k(const Soil& s, double psi) {
    double kr = 1.0;
    if (s.brooks_corey) {
        if (psi < s.entry) kr = std::pow(std::pow(psi / s.entry, -s.lambda), 3.0 + 2.0 / s.lambda);
    } else if (psi < 0.0) {
        const double m = 1.0 - 1.0 / s.n, se = std::pow(1.0 + std::pow(s.alpha * -psi, s.n), -m);
        kr = std::sqrt(se) * std::pow(1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m), 2.0);
    }
    return std::max(kr, 1.0e-9);
}

// The pressure heads at the heights z (ascending from 0) of the steady profile with upward flux q.
std::vector<double> quadrature_profile(const Soil& s, double q, const std::vector<double>& z) {
    auto slope = [&](double psi) { return -q / (kKsSoil * relative_k(s, psi)) - 1.0; };
    constexpr double dz = 1.0e-5;
    std::vector<double> out;
    double at = 0.0, psi = 0.0;
    for (double target : z) {
        while (at < target - 1e-12) {
            const double h = std::min(dz, target - at);
            const double k1 = slope(psi), k2 = slope(psi + 0.5 * h * k1), k3 = slope(psi + 0.5 * h * k2),
                         k4 = slope(psi + h * k3);
            psi += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
            at += h;
        }
        out.push_back(psi);
    }
    return out;
}

// Writes the steady run of soil s with upward flux q on the given cells into the working folder.
void write_soil_case(const Soil& s, double q, int cells) {
    write_case([&s, q, cells] {
        column_model({{1.0, cells, kKsSoil, 1.0e-6, s.porosity}}, 0.0, 3);
        if (s.brooks_corey) {
            vd::mprops_unsat_type(1) = 3, vd::unsat_functype(1) = 1;
            vd::swr(1) = s.swr, vd::aentry(1) = s.entry, vd::beta(1) = s.lambda;
            // kr = Se^(3 expn + 2): expn = (1 + 2 / lambda) / 3 gives Se^(3 + 2 / lambda).
            vd::expn(1) = (1.0 + 2.0 / s.lambda) / 3.0;
            vd::alpha(1) = 1.0, vd::gamma(1) = 1.0, vd::pore_connect(1) = 0.5, vd::krwmin(1) = 1.0e-9;
        } else {
            van_genuchten(1, s.alpha, s.n, s.swr);
        }
        vd::upstream = false;
        vd::delnewt = 1.0e-14, vd::resnewt = 1.0e-10, vd::maxnewt = 100;
        CaseModel m;
        m.nodesets = {{"table", sheet_nodes(1)}};
        m.conditions = {held_condition("table", 1, "table", 0.0), held_condition("top", 10, "roof", -q)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
}

// Runs the case in the working folder on the given threads and returns the pressure heads at the
// node sheets; checks the run's balance error against the flux q.
std::vector<double> soil_run(double q, int cells, int threads) {
    use_threads(threads);
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    EXPECT_EQ(h.size(), 4u * static_cast<unsigned>(cells + 1));
    const Series wb = read_series("ao.water_balance.dat");
    const std::vector<double> net = wb.column("NET1 Sources/Sinks");
    EXPECT_FALSE(net.empty());
    if (!net.empty()) {
        EXPECT_LT(std::fabs(net.back()), 1e-6 * std::fabs(q));
    }
    std::vector<double> psi;
    for (int k = 0; k <= cells && 4 * k < static_cast<int>(h.size()); ++k)
        psi.push_back(h[static_cast<std::size_t>(4 * k)] - static_cast<double>(k) / cells);
    return psi;
}

// Infiltration and evaporation profiles of soil s against the quadrature, then the same runs on
// two threads against those on one.
void soil_profiles(const Soil& s) {
    const int cells = verify_fine() ? 400 : 200;
    struct Flux {
        const char* what;
        double q;
    };
    const Flux fluxes[] = {{"infiltration", -0.02 * kKsSoil}, {"evaporation", 0.001 * kKsSoil}};
    std::vector<double> z;
    for (int k = 0; k <= cells; ++k) z.push_back(static_cast<double>(k) / cells);
    std::vector<std::vector<double>> one;
    std::vector<double> ranges;
    for (const Flux& f : fluxes) {
        const std::string what = std::string(s.name) + ", " + f.what;
        SCOPED_TRACE(what);
        TempDir dir;
        write_soil_case(s, f.q, cells);
        one.push_back(soil_run(f.q, cells, 1));
        const std::vector<double>& psi = one.back();
        ASSERT_EQ(psi.size(), static_cast<std::size_t>(cells + 1));
        const std::vector<double> ref = quadrature_profile(s, f.q, z);
        double range = 0.0, worst = 0.0;
        for (double p : ref) range = std::max(range, std::fabs(p));
        ranges.push_back(range);
        for (std::size_t k = 0; k < psi.size(); ++k) {
            EXPECT_NEAR(psi[k], ref[k], 0.005 * range) << "z " << z[k];
            worst = std::max(worst, std::fabs(psi[k] - ref[k]) / range);
        }
        verify_row("steady unsaturated column", what + ": pressure head (of range)", worst, 0.005);
        verify_curve("steady unsaturated column", what, "height z (m)", "pressure head (m)", z, psi, ref);
    }
    for (std::size_t i = 0; i < std::size(fluxes); ++i) {
        SCOPED_TRACE(std::string(s.name) + ", " + fluxes[i].what + ", two threads");
        TempDir dir;
        write_soil_case(s, fluxes[i].q, cells);
        const std::vector<double> two = soil_run(fluxes[i].q, cells, 2);
        ASSERT_EQ(two.size(), one[i].size());
        for (std::size_t k = 0; k < two.size(); ++k)
            EXPECT_NEAR(two[k], one[i][k], 1e-6 * ranges[i]) << "z " << z[k];
    }
}

TEST(FlowUnsaturated, VanGenuchtenMualemProfilesAgainstTheQuadratureOfDarcysLaw) {
    soil_profiles(kSoils[0]);
}

TEST(FlowUnsaturated, BrooksCoreyProfilesAgainstTheQuadratureOfDarcysLaw) {
    soil_profiles(kSoils[1]);
}

// On 400 cells the first Newton system of the van Genuchten infiltration column, from its
// hydrostatic start, makes the threaded BiCGSTAB's second residual orthogonal to its shadow
// residual (rho cancels to 1e-27 of |r0| |r|): without a restart on that breakdown the solve
// ends non-finite and the run stops. The two-thread run solves and agrees with one thread.
TEST(FlowUnsaturated, ThreadedSolveRestartsOnABreakdownOfTheShadowResidual) {
    const Soil& s = kSoils[0];
    const double q = -0.02 * kKsSoil;
    constexpr int cells = 400;
    TempDir dir;
    write_soil_case(s, q, cells);
    const std::vector<double> one = soil_run(q, cells, 1);
    const std::vector<double> two = soil_run(q, cells, 2);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(cells + 1));
    ASSERT_EQ(two.size(), one.size());
    double range = 0.0;
    for (double p : one) range = std::max(range, std::fabs(p));
    for (std::size_t k = 0; k < two.size(); ++k) EXPECT_NEAR(two[k], one[k], 1e-6 * range) << "sheet " << k;
}

}  // namespace
}  // namespace tnw
