// Travel-time statistics of a column whose age species is the cumulative travel-time distribution.
//
// A column of 20 (z up from the inlet at the bottom), conductivity 1 between held heads 2.5 and 0,
// carries q = 0.125 through porosity 0.25: v = 0.5; dispersivity 0.2 without diffusion gives
// D = 0.1. The age is held at 1 at the inlet from t = 0 into water of age 0, so the value at z is
// the travel-time distribution F(z, t), the half-line closed form of advection and dispersion with
// a held inlet value. Its temporal moments: mean z / v and variance 2 D z / v^3 (the first-passage
// times of the inverse Gaussian; the closed form's second term adds exp(v z / D) erfc(...), which is
// below 1e-12 of the first at the nodes compared). The median is the time at which F = 1/2.
//
// Run alone: ctest -R TravelTimeCdf (from the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 20.0, kV = 0.5, kD = 0.1, kEnd = 80.0;

double closed_form(double z, double t) {
    const double s = 2.0 * std::sqrt(kD * t);
    return 0.5 * (std::erfc((z - kV * t) / s) + std::exp(kV * z / kD) * std::erfc((z + kV * t) / s));
}

// Time at which the closed form reaches 1/2 at z, by bisection.
double closed_median(double z) {
    double lo = 1e-6, hi = kEnd;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (closed_form(z, mid) < 0.5 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

struct Stats {
    double z, mean, median, sd;
};

// The nodal statistics rows of the run in the working folder, one per node.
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

std::vector<Stats> run_column(int cells, double dt) {
    TempDir dir;
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.25f}}, 0.0);
        const int steps = static_cast<int>(std::lround(kEnd / dt));
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = kEnd;
        vd::travel_time = true;
        vd::age_isp = 1;
        vd::travel_time_cdf = true;
        vd::calc_age_statistics = true;
        vd::gauss_quad_prec = 1;
        Solute age;
        age.name = "age";
        age.al = kD / kV;
        add_transport({age}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 0.5);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 2.5), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    std::vector<Stats> rows = read_statistics(dir);
    EXPECT_EQ(rows.size(), 4u * static_cast<unsigned>(cells + 1));
    return rows;
}

TEST(TravelTimeCdf, MeanMedianAndDeviationAtThreeDepths) {
    const int cells = 200;
    const double dt = 0.1;
    const std::vector<Stats> rows = run_column(cells, dt);
    ASSERT_EQ(rows.size(), 4u * (cells + 1));
    for (double z : {4.0, 8.0, 12.0}) {
        SCOPED_TRACE(z);
        const Stats& s = rows[static_cast<std::size_t>(4 * std::lround(z / kLength * cells))];
        ASSERT_NEAR(s.z, z, 1e-9);
        const double mean = z / kV, sd = std::sqrt(2.0 * kD * z / std::pow(kV, 3));
        EXPECT_NEAR(s.mean, mean, 0.005 * mean);
        EXPECT_NEAR(s.sd, sd, 0.005 * sd);
        EXPECT_NEAR(s.median, closed_median(z), dt);
        verify_row("Travel-time column (CDF)", "mean at z = " + std::to_string(static_cast<int>(z)) + " (relative)",
                   std::fabs(s.mean / mean - 1.0), 0.005);
        verify_row("Travel-time column (CDF)", "deviation at z = " + std::to_string(static_cast<int>(z)) + " (relative)",
                   std::fabs(s.sd / sd - 1.0), 0.005);
    }
}

}  // namespace
}  // namespace tnw
