// Life expectancy of the water of a column: the age species transported backward.
//
// The column of the travel-time cases (length 20, z up from the inlet at the bottom, v = 0.5 from
// held heads 2.5 and 0 through porosity 0.25, dispersivity 0.2 without diffusion: D = 0.1, 200
// blocks of 0.1 x 1 x 1). The backward run holds the age species at 1 at the outlet sheet (z = 20)
// and reverses the velocities of the age species only, so its value at z is the cumulative
// distribution of the time the water there still needs to reach the outlet: the first passage over
// the remaining distance 20 - z, an inverse Gaussian of mean (20 - z) / v and variance
// 2 D (20 - z) / v^3. The nodal statistics of the run (mean, median, deviation) are thus the life
// expectancy and its spread at each node. The same column fed by an injection at its inlet nodes
// instead of the held head has the same life expectancy; there the age mass leaves the reversed
// flow through the injection, and the age balance books it.
//
// The forward run of the same column holds the age at 1 at the inlet (z = 0) instead. Forward and
// backward transport are adjoint: the backward distribution at z equals the forward one at 20 - z,
// so the life expectancy of the water entering at the inlet and the travel time of the water
// leaving at the outlet have one distribution. On this uniform column the two discrete problems
// are mirror images of each other node by node, and they agree up to the linear solver's
// stopping tolerance, taken here as 1e-6 absolute on values of at most 1.
//
// Tolerances, fixed from the discretisation (grid Peclet v dx / D = 0.5, Courant v dt / dx = 0.5,
// time weighting 1/2, as in the forward travel-time cases): mean and deviation within 0.5 %, the
// median within a step, the distribution 8 below the outlet against the first passage over 8
// within 0.005 (the end nodes, next to the free outflow of each run, follow the finite column
// rather than the half-line); the age balance closes in every run.
//
// Model units: m and d.
//
// Run alone: ctest -R BackwardAge (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 20.0, kV = 0.5, kD = 0.1, kEnd = 80.0, kDt = 0.1;
constexpr int kCells = 200, kOutputs = 40;  // one output time every 2 d

double phi(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}
// The first-passage distribution over the distance d.
double first_passage_cdf(double d, double t) {
    const double mu = d / kV, lambda = d * d / (2.0 * kD), a = std::sqrt(lambda / t);
    return phi(a * (t / mu - 1.0)) + std::exp(2.0 * lambda / mu) * phi(-a * (t / mu + 1.0));
}
// The time at which that distribution reaches 1/2, by bisection.
double first_passage_median(double d) {
    double lo = 1e-6, hi = kEnd;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (first_passage_cdf(d, mid) < 0.5 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

struct Stats {
    double z, mean, median, sd;
};

std::vector<Stats> read_statistics(const TempDir& dir) {
    std::vector<Stats> rows;
    std::istringstream in(dir.read("ao.age_statistics.dat"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        double v[6];
        int n = 0;
        while (n < 6 && l >> v[n]) ++n;
        if (n == 6 && line.find('E') != std::string::npos) rows.push_back({v[2], v[3], v[4], v[5]});
    }
    return rows;
}

struct ColumnRun {
    std::vector<Stats> stats;              // one row per node
    std::vector<std::vector<double>> age;  // the age values at each output time
};

// The column run forward (age held at 1 at the inlet) or backward (held at the outlet); its inlet
// a held head, or with injected the same flow injected at the inlet's nodes.
ColumnRun run_column(bool backward, bool injected = false) {
    TempDir dir;
    const int steps = static_cast<int>(std::lround(kEnd / kDt));
    write_case([=] {
        column_model({{kLength, kCells, 1.0, 1.0e-6, 0.25f}}, 0.0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = kDt * i;
        vd::nts_out = kOutputs;
        vd::output_time.allocate(kOutputs);
        for (int k = 1; k <= kOutputs; ++k) vd::output_time(k) = kEnd / kOutputs * k;
        vd::travel_time = true;
        vd::backward = backward;
        vd::age_isp = 1;
        vd::travel_time_cdf = true;
        vd::calc_age_statistics = true;
        vd::gauss_quad_prec = 1;
        Solute age;
        age.name = "age";
        age.al = kD / kV;
        add_transport({age}, 0.0, {{sheet_nodes(backward ? kCells + 1 : 1), 1, 1.0}}, 0.5);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 2.5), held_condition("outlet", 1, "top", 0.0)};
        if (injected) {
            // v times the porosity over the unit section, a quarter at each node, at any head.
            m.conditions[0] = held_condition("inlet", 11, "bottom", kV * 0.25 / 4.0);
            m.conditions[0].parameters[0] = m.conditions[0].parameters[1] = 1.0e30;
        }
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ColumnRun run;
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    if (!r.exited || r.status != 0) return run;
    run.stats = read_statistics(dir);
    EXPECT_EQ(run.stats.size(), 4u * (kCells + 1));
    expect_transport_balance("age", steps, kDt);
    for (int k = 1; k <= kOutputs; ++k) {
        run.age.push_back(read_concentrations("age", k));
        EXPECT_EQ(run.age.back().size(), 4u * (kCells + 1)) << "output " << k;
    }
    return run;
}

// Both tests read the backward run; it runs once.
const ColumnRun& backward_run() {
    static const ColumnRun run = run_column(true);
    return run;
}

// Mean, deviation and median of the life expectancy of the backward run b.
void expect_life_expectancy(const ColumnRun& b) {
    ASSERT_EQ(b.stats.size(), 4u * (kCells + 1));
    // Node sheets run from the bottom; the sheet at distance d below the outlet.
    for (double d : {2.0, 4.0, 8.0, 12.0, 16.0}) {
        SCOPED_TRACE(d);
        const int sheet = kCells + 1 - static_cast<int>(std::lround(d / kLength * kCells));
        for (int j = 0; j < 4; ++j) {
            const Stats& s = b.stats[static_cast<std::size_t>(4 * (sheet - 1) + j)];
            ASSERT_NEAR(s.z, kLength - d, 1e-9);
            const double mean = d / kV, sd = std::sqrt(2.0 * kD * d / std::pow(kV, 3));
            EXPECT_NEAR(s.mean, mean, 0.005 * mean);
            EXPECT_NEAR(s.sd, sd, 0.005 * sd);
            EXPECT_NEAR(s.median, first_passage_median(d), kDt);
        }
    }
    // The outlet's own water leaves at once.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(b.stats[static_cast<std::size_t>(4 * kCells + j)].mean, 0.0, 1e-9);
}

TEST(BackwardAge, LifeExpectancyIsTheRemainingDistanceOverTheVelocity) {
    expect_life_expectancy(backward_run());
}

// The water that enters through an injection leaves the reversed flow there: the age mass goes
// out through the injection's nodes, and the balance books it.
TEST(BackwardAge, InjectedInletTakesTheAgeMassOut) {
    expect_life_expectancy(run_column(true, true));
}

TEST(BackwardAge, BackwardDistributionIsTheForwardOneMirrored) {
    const ColumnRun &b = backward_run(), f = run_column(false);
    ASSERT_EQ(b.age.size(), static_cast<std::size_t>(kOutputs));
    ASSERT_EQ(f.age.size(), static_cast<std::size_t>(kOutputs));
    double worst = 0.0, interior = 0.0;
    for (int k = 0; k < kOutputs; ++k) {
        const std::vector<double>&bk = b.age[static_cast<std::size_t>(k)],
              &fk = f.age[static_cast<std::size_t>(k)];
        SCOPED_TRACE(k + 1);
        ASSERT_EQ(bk.size(), 4u * (kCells + 1));
        ASSERT_EQ(fk.size(), bk.size());
        for (int s = 1; s <= kCells + 1; ++s)
            for (int j = 0; j < 4; ++j) {
                const double vb = bk[static_cast<std::size_t>(4 * (s - 1) + j)];
                const double vf = fk[static_cast<std::size_t>(4 * (kCells + 1 - s) + j)];
                worst = std::max(worst, std::fabs(vb - vf));
            }
        // Backward 8 below the outlet: the first passage over 8, as forward 8 above the inlet.
        const double t = kEnd / kOutputs * (k + 1);
        interior = std::max(
            interior, std::fabs(bk[static_cast<std::size_t>(4 * (kCells - 80))] - first_passage_cdf(8.0, t)));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_LT(interior, 0.005);
    // The statistics agree the same way: the life expectancy at z is the travel time to 20 - z.
    ASSERT_EQ(b.stats.size(), f.stats.size());
    for (std::size_t i = 0; i < b.stats.size(); ++i) {
        const Stats& sb = b.stats[i];
        const Stats& sf = f.stats[b.stats.size() - 4 * (i / 4 + 1) + i % 4];
        ASSERT_NEAR(sb.z, kLength - sf.z, 1e-9);
        EXPECT_NEAR(sb.mean, sf.mean, 1e-6 * kEnd) << "z = " << sb.z;
    }
}

}  // namespace
}  // namespace tnw
