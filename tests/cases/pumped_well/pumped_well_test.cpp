// A well pumped at a constant rate Q from a confined aquifer of transmissivity T = K b and
// storativity S = Ss b, in an axisymmetric model (a radial slice, x the radius, the well on the
// axis):
//   - transient (no condition at the outer edge, far beyond the drawdown's reach): the drawdown at
//     three distances against s = (Q / 4 pi T) W(u), u = r^2 S / (4 T t), W the well function;
//   - steady, with the head held at the outer edge R: the drawdown difference between two radii
//     against s(r1) - s(r2) = (Q / 2 pi T) ln(r2 / r1).
// Each runs twice: the pumping as a nodal flux on the axis nodes, and through the well domain (two
// well lines on the axis, one per node row of the slice, screened over the aquifer and pumped at
// their top nodes).
//
// Source: the closed forms above (the transient one for a line sink in an infinite aquifer, the
// steady one for a circular island of held head).
//
// The slice: one element layer of thickness b, its top 10 m below the initial head (0 m); two node
// rows 0.5 m apart across it (the axisymmetric element weighs its conductances and storage by
// 4 pi times its mean radius, so a slice 0.5 m wide holds the whole ring; it has no conductance
// across the slice, so both rows are pumped alike); radial nodes on the axis, at r1 = 0.1 m and
// then growing by the ratio q up to R = 10 km. Q, T and S make u = 25 at R after the last output
// (1 d): the edge takes no part in the transient run.
//
// Tolerance, fixed from the discretisation before the run:
//   - Radial: a linear element between r and q r has the ring conductance 2 pi K b rbar / dr
//     instead of 2 pi K b / ln q; the head drop over it is off by -(q - 1)^2 / 12 relative:
//     0.08 % for q = 1.1 (0.02 % on the fine mesh, q = 1.05). The steady difference is a sum of
//     such drops: it is held to 0.2 %.
//   - Time: backward Euler, steps growing by 2 % (1 % fine); the computed drawdown lags by about
//     half a step, which is a relative error of (dt / 2 t) e^-u / W(u): at most 0.5 % (0.25 %) for
//     u < 0.1. With the radial error the drawdown lies about 0.6 % from the closed form; it is held
//     to 2 % wherever u < 0.1.
//   - Pumping through the well: the rate is fixed, so the aquifer outside the well sees the same
//     sink; the pipe conducts several hundred times and the screen twenty times more than the
//     aquifer's innermost ring, so the inflow splits evenly over the screen, and the pipe's storage
//     (water compressibility only) takes under a thousandth of Q in the first step and less and
//     less after it. The same figures hold.
// On two threads the heads agree with one thread's to 1e-6 m (the solver stops at a scaled
// residual of 1e-10 m); the run's own balance error stays below 1e-6 of Q at every step.
//
// Run alone: ctest -R PumpedWell (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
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
using std::numbers::pi;

// The well function W(u) = E1(u): its series for small u, its asymptotic series for large u (cut at
// its smallest term, relative error below 4e-4 from u = 10 on).
double well_function(double u) {
    if (u < 10.0) {
        double sum = -std::numbers::egamma - std::log(u), term = 1.0;
        for (int n = 1; n < 200; ++n) {
            term *= -u / n;
            sum -= term / n;
            if (std::fabs(term / n) < 1e-17 * std::fabs(sum)) break;
        }
        return sum;
    }
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < u; ++k) {
        const double next = term * -k / u;
        if (std::fabs(next) >= std::fabs(term)) break;
        term = next;
        sum += term;
    }
    return std::exp(-u) / u * sum;
}

TEST(PumpedWell, WellFunctionMatchesItsTable) {
    // E1 to nine digits, on both sides of the switch between the two series.
    const struct {
        double u, w, tol;
    } rows[] = {{1e-4, 8.63322470, 1e-8},    {0.01, 4.03792958, 1e-8},   {0.1, 1.82292396, 1e-8},
                {1.0, 0.219383934, 1e-8},    {5.0, 1.14829559e-3, 1e-7}, {10.0, 4.15696893e-6, 4e-4},
                {20.0, 9.83552517e-11, 1e-7}};
    for (const auto& r : rows) EXPECT_NEAR(well_function(r.u) / r.w, 1.0, r.tol) << "u " << r.u;
}

// The aquifer (model units m and d).
constexpr double kK = 10.0, kB = 10.0, kSs = 1.0e-5, kQ = 500.0, kH0 = 0.0, kBottom = -20.0;
constexpr double kT = kK * kB, kS = kSs * kB;
constexpr double kR1 = 0.1, kROuter = 1.0e4, kSliceWidth = 0.5;
// The run: the first step ends at 1e-5 d, the last at 1 d.
constexpr double kFirst = 1.0e-5, kEnd = 1.0;
// Observation distances (the nearest nodes are taken); the steady difference is taken between the
// first and the last.
const double kDistances[3] = {5.0, 20.0, 50.0};

enum class Pumping { nodal, well };
const char* name(Pumping p) {
    return p == Pumping::nodal ? "nodal flux" : "well domain";
}

struct Grid {
    std::vector<double> r;  // radius of node column i (index i - 1), the axis first
    std::vector<double> times;
    std::vector<int> outputs;  // steps whose end is an output time
};

Grid make_grid() {
    Grid g;
    const double q = t::verify_fine() ? 1.05 : 1.1, growth = t::verify_fine() ? 1.01 : 1.02;
    g.r = {0.0, kR1};
    while (g.r.back() < kROuter) g.r.push_back(g.r.back() * q);
    g.r.back() = kROuter;
    const int steps = static_cast<int>(std::ceil(std::log(kEnd / kFirst) / std::log(growth))) + 1;
    for (int s = 0; s < steps; ++s)
        g.times.push_back(kFirst * std::pow(kEnd / kFirst, double(s) / (steps - 1)));
    g.times.back() = kEnd;
    // Four output times a decade.
    for (int k = 0; k <= 20; ++k) {
        const double want = kFirst * std::pow(10.0, k / 4.0);
        int best = 0;
        for (int s = 0; s < steps; ++s)
            if (std::fabs(std::log(g.times[s] / want)) < std::fabs(std::log(g.times[best] / want))) best = s;
        if (g.outputs.empty() || g.outputs.back() != best) g.outputs.push_back(best);
    }
    return g;
}

int column_of(const Grid& g, double r) {
    int best = 1;
    for (int i = 1; i < static_cast<int>(g.r.size()); ++i)
        if (std::fabs(std::log(g.r[i] / r)) < std::fabs(std::log(g.r[best] / r))) best = i;
    return best;
}

// The four nodes of node column i (0-based radius index) in the writer's numbering.
std::vector<int> column_nodes(const Grid& g, int i) {
    const int nx = static_cast<int>(g.r.size());
    return {i + 1, nx + i + 1, 2 * nx + i + 1, 3 * nx + i + 1};
}

// A flux condition of rate q at every node of set, in the given domain, pumping whatever the heads.
t::BcCondition pumping(const std::string& set, int domain, double q) {
    t::BcCondition c = t::held_condition("pumping", 11, set, q);
    c.domain = domain;
    c.parameters[2] = c.parameters[3] = -1.0e30;           // extraction on at any head
    c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;  // and never reduced
    return c;
}

// Writes the slice, steady with the outer edge held or transient with no condition there.
void write_slice(const Grid& g, Pumping p, bool steady) {
    t::write_case([&] {
        const int nx = static_cast<int>(g.r.size());
        vd::prefix = "a";
        t::block_model(nx, 2, 2);
        if (p == Pumping::well) t::add_wells(1, {{1, 1}, {1, 2}});
        t::finish_model();
        t::run_settings();
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = kK;
        vd::stor(1) = kSs;
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= nx; ++i) {
                    const int n = (k - 1) * 2 * nx + (j - 1) * nx + i;
                    vd::x(n) = g.r[static_cast<std::size_t>(i - 1)];
                    vd::y(n) = (j - 1) * kSliceWidth;
                    vd::z(n) = kBottom + (k - 1) * kB;
                }
        vd::axisym = true;
        // The solver stops on an absolute residual of the diagonally scaled rows (a head, in m):
        // the writer's 1e-8 of the largest right-hand side leaves head residuals near 1e-8 m, which
        // the outer rings, whose conductance and storage are large, turn into balance errors above
        // 1e-6 of Q. One thread takes the accelerator of two (stabilised bi-conjugate gradients):
        // the writer's ORTHOMIN, and GMRES, make no progress on the steady model with the well's own
        // unknowns. The steady runs have no storage on the diagonal and flat outer elements (10 m
        // thick, up to 1 km wide): without a restart when the residual stalls over five iterations,
        // and more iterations than the writer allows, both solvers break down on them (stall, or
        // residual growth past the divergence limit).
        vd::restol = 1.0e-10, vd::resreltol = 0.0, vd::iaccel = 3, vd::maxfit = 2000;
        vd::ischek = 5, vd::rstall = 1.0e-2;
        vd::hold.fill(kH0);
        t::CaseModel m;
        if (p == Pumping::nodal) {
            m.nodesets.push_back({"axis", column_nodes(g, 0)});
            m.conditions.push_back(pumping("axis", 1, -kQ / 4.0));
        } else {
            // A laminar pipe of radius 0.05 m (water in model units kg, m, d), its screen over the
            // whole aquifer with a skin of 10 m/d over 0.01 m; pumped at the top of each line.
            vd::wellinfilled(1) = 0;
            vd::welltype(1) = 1;
            vd::wellscreenradius(1) = 0.05;
            vd::wellcplcond(1) = 10.0, vd::wellcpllngth(1) = 0.01;
            vd::rho = 1000.0, vd::grav = 9.81 * 86400.0 * 86400.0, vd::visc = 1.0e-3 * 86400.0;
            vd::wcomp = 4.4e-10 / (86400.0 * 86400.0);
            m.nodesets.push_back({"well tops", {2 * nx + 1, 3 * nx + 1}});
            m.conditions.push_back(pumping("well tops", 6, -kQ / 2.0));
        }
        if (steady) {
            m.nodesets.push_back({"edge", column_nodes(g, nx - 1)});
            m.conditions.push_back(t::held_condition("edge", 1, "edge", kH0));
        } else {
            vd::steady_state = false;
            vd::nts = static_cast<int>(g.times.size());
            vd::target_time.allocate(vd::nts);
            for (int s = 1; s <= vd::nts; ++s) vd::target_time(s) = g.times[static_cast<std::size_t>(s - 1)];
            vd::nts_out = static_cast<int>(g.outputs.size());
            vd::output_time.allocate(vd::nts_out);
            for (int k = 1; k <= vd::nts_out; ++k)
                vd::output_time(k) =
                    g.times[static_cast<std::size_t>(g.outputs[static_cast<std::size_t>(k - 1)])];
        }
        return m;
    });
}

// Heads of every output of the run in the working folder, on one thread and then on two: the two
// agree to the solver tolerance. Also checks the balance error at every step.
std::vector<std::vector<double>> run_both(std::size_t outputs, const std::string& what) {
    std::vector<std::vector<double>> heads[2];
    for (int threads = 1; threads <= 2; ++threads) {
        t::use_threads(threads);
        const t::ChildResult r = t::run_program(TNW_BINARY);
        EXPECT_TRUE(r.exited && r.status == 0) << what << "\n" << r.out << r.err;
        const std::vector<std::string> files = t::files_with_stem("ao.head_pm.");
        EXPECT_EQ(files.size(), outputs) << what;
        for (const std::string& f : files) heads[threads - 1].push_back(t::read_values(f));

        const t::Series balance = t::read_series("ao.water_balance.dat");
        // A steady run's report has no accumulation: its net source is its error.
        const std::vector<double> err =
            balance.column(outputs == 1 ? "NET1 Sources/Sinks" : "ERROR (NET1-NET2)");
        EXPECT_FALSE(err.empty()) << what;
        double worst = 0.0;
        for (double e : err) worst = std::max(worst, std::fabs(e));
        EXPECT_LT(worst, 1.0e-6 * kQ) << what << ", " << threads << " threads";
        if (threads == 1) t::verify_row("pumped well", "balance error / Q, " + what, worst / kQ, 1.0e-6);
    }
    if (heads[1].size() != heads[0].size()) return heads[0];
    double worst = 0.0;
    for (std::size_t k = 0; k < heads[0].size(); ++k) {
        EXPECT_EQ(heads[1][k].size(), heads[0][k].size()) << what;
        for (std::size_t n = 0; n < std::min(heads[0][k].size(), heads[1][k].size()); ++n)
            worst = std::max(worst, std::fabs(heads[1][k][n] - heads[0][k][n]));
    }
    EXPECT_LT(worst, 1.0e-6) << what;
    t::verify_row("pumped well", "2 threads against 1, head (m), " + what, worst, 1.0e-6);
    return heads[0];
}

class PumpedWellRuns : public ::testing::TestWithParam<Pumping> {};

TEST_P(PumpedWellRuns, TransientDrawdownFollowsTheWellFunction) {
    const Pumping p = GetParam();
    const Grid g = make_grid();
    t::TempDir dir;
    write_slice(g, p, false);
    const std::string what = std::string("transient, ") + name(p);
    if (p == Pumping::well) {
        // Two lines of one element each, bottom to top (no element joins the first line's top to
        // the second's bottom).
        const int nx = static_cast<int>(g.r.size());
        const std::vector<std::string> rec = t::read_records("ao.elements_well");
        ASSERT_GE(rec.size(), 3u);
        std::vector<std::int32_t> ne(1), in(4);
        ASSERT_EQ(rec[1].size(), 4u);
        ASSERT_EQ(rec[2].size(), 16u);
        std::memcpy(ne.data(), rec[1].data(), 4);
        std::memcpy(in.data(), rec[2].data(), 16);
        EXPECT_EQ(ne[0], 2);
        EXPECT_EQ(in, (std::vector<std::int32_t>{1, 2 * nx + 1, nx + 1, 3 * nx + 1}));
    }
    const std::vector<std::vector<double>> heads = run_both(g.outputs.size(), what);
    ASSERT_EQ(heads.size(), g.outputs.size());

    for (double distance : kDistances) {
        const int i = column_of(g, distance);
        const double r = g.r[static_cast<std::size_t>(i)];
        std::vector<double> times, computed, reference;
        double worst = 0.0;
        int checked = 0;
        for (std::size_t k = 0; k < g.outputs.size(); ++k) {
            const double time = g.times[static_cast<std::size_t>(g.outputs[k])];
            const double u = r * r * kS / (4.0 * kT * time);
            const double exact = kQ / (4.0 * pi * kT) * well_function(u);
            ASSERT_EQ(heads[k].size(), 4 * g.r.size());
            double mean = 0.0;
            for (int n : column_nodes(g, i)) {
                const double s = kH0 - heads[k][static_cast<std::size_t>(n - 1)];
                mean += s / 4.0;
                if (u < 0.1) {
                    EXPECT_NEAR(s / exact, 1.0, 0.02)
                        << what << ", r " << r << ", t " << time << ", node " << n;
                    worst = std::max(worst, std::fabs(s / exact - 1.0));
                }
            }
            checked += u < 0.1;
            times.push_back(time), computed.push_back(mean), reference.push_back(exact);
        }
        EXPECT_GE(checked, 5) << "output times with u < 0.1 at r " << r;
        char label[64];
        std::snprintf(label, sizeof label, "drawdown at r = %.2f m", r);
        t::verify_row("pumped well (Theis)", std::string(label) + ", u < 0.1, relative, " + name(p), worst,
                      0.02);
        std::snprintf(label, sizeof label, "%s-r%.0f", p == Pumping::nodal ? "nodal" : "well", r);
        t::verify_curve("pumped well (Theis)", label, "time (d)", "drawdown (m)", times, computed, reference,
                        t::XScale::logarithmic);
    }
}

TEST_P(PumpedWellRuns, SteadyDrawdownDifferenceIsThiems) {
    const Pumping p = GetParam();
    const Grid g = make_grid();
    t::TempDir dir;
    write_slice(g, p, true);
    const std::string what = std::string("steady, ") + name(p);
    const std::vector<std::vector<double>> heads = run_both(1, what);
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_EQ(heads[0].size(), 4 * g.r.size());
    const int i1 = column_of(g, kDistances[0]), i2 = column_of(g, kDistances[2]);
    const double r1 = g.r[static_cast<std::size_t>(i1)], r2 = g.r[static_cast<std::size_t>(i2)];
    const double exact = kQ / (2.0 * pi * kT) * std::log(r2 / r1);
    const std::vector<int> n1 = column_nodes(g, i1), n2 = column_nodes(g, i2);
    double worst = 0.0;
    for (std::size_t j = 0; j < 4; ++j) {
        const double diff =
            heads[0][static_cast<std::size_t>(n2[j] - 1)] - heads[0][static_cast<std::size_t>(n1[j] - 1)];
        EXPECT_NEAR(diff / exact, 1.0, 0.002) << what << ", node pair " << n1[j] << " " << n2[j];
        worst = std::max(worst, std::fabs(diff / exact - 1.0));
    }
    char label[96];
    std::snprintf(label, sizeof label, "s(%.2f m) - s(%.2f m), relative, %s", r1, r2, name(p));
    t::verify_row("pumped well (Thiem)", label, worst, 0.002);
}

INSTANTIATE_TEST_SUITE_P(PumpedWell, PumpedWellRuns, ::testing::Values(Pumping::nodal, Pumping::well),
                         [](const ::testing::TestParamInfo<Pumping>& i) {
                             return std::string(i.param == Pumping::nodal ? "NodalFlux" : "WellDomain");
                         });

}  // namespace
}  // namespace tnw
