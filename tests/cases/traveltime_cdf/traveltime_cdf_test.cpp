// Travel-time distributions of a column whose age species is the cumulative travel-time distribution.
//
// A column of 20 (z up from the inlet at the bottom), conductivity 1 between held heads 2.5 and 0,
// carries q = 0.125 through porosity 0.25: v = 0.5; dispersivity 0.2 without diffusion gives
// D = 0.1. The age is held at 1 at the inlet from t = 0 into water of age 0, so the value at z is
// the travel-time distribution F(z, t): the first-passage distribution of advection and dispersion
// to the plane at z, the inverse Gaussian of mean mu = z / v and shape lambda = z^2 / (2 D),
//   F(t) = Phi(sqrt(lambda / t) (t / mu - 1)) + exp(2 lambda / mu) Phi(-sqrt(lambda / t) (t / mu + 1)),
// which is also the half-line closed form of a held inlet value. Its temporal moments: mean z / v
// and variance 2 D z / v^3. The median is the time at which F = 1/2. An observation well at z = 8
// turns its series of F into a density by backward differences, which stand for the density
// f = dF/dt half a step back: f(t - dt/2), f(t) = z / sqrt(4 pi D t^3) exp(-(z - v t)^2 / (4 D t)).
//
// Tolerances, fixed from the discretisation (grid Peclet v dx / D = 0.5, Courant v dt / dx = 0.5,
// time weighting 1/2: second order in dx and dt): the statistics within 0.5 %, the median within
// a step; the distribution at z = 8 over t = 1..80 within 0.005 of its plateau 1; the well's
// density within 1 % of its peak. On the fine version both curve errors and the deviation's fall at
// least 3 times when spacing and step halve (4 at second order), and the age balance closes in every run.
//
// Model units: m and d.
//
// Run alone: ctest -R TravelTimeCdf (from the build folder).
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
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 20.0, kV = 0.5, kD = 0.1, kEnd = 80.0, kWell = 8.0;
constexpr int kOutputs = 80;  // one output time per unit of time
const char* const kCase = "Travel-time column (CDF)";

double closed_form(double z, double t) {
    const double s = 2.0 * std::sqrt(kD * t);
    return 0.5 * (std::erfc((z - kV * t) / s) + std::exp(kV * z / kD) * std::erfc((z + kV * t) / s));
}

// The first-passage distribution to the plane at z and its density.
double phi(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}
double first_passage_cdf(double z, double t) {
    const double mu = z / kV, lambda = z * z / (2.0 * kD), a = std::sqrt(lambda / t);
    return phi(a * (t / mu - 1.0)) + std::exp(2.0 * lambda / mu) * phi(-a * (t / mu + 1.0));
}
double first_passage_pdf(double z, double t) {
    return z / std::sqrt(4.0 * M_PI * kD * t * t * t) * std::exp(-std::pow(z - kV * t, 2) / (4.0 * kD * t));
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

// The rows (time, density) of the one point of the observed-density file.
std::vector<std::pair<double, double>> read_observed_pdf(const TempDir& dir) {
    std::vector<std::pair<double, double>> rows;
    std::istringstream in(dir.read("ao.observed_pdfs.dat"));
    std::string line;
    bool zone = false;
    while (std::getline(in, line)) {
        if (line.find("ZONE") != std::string::npos) zone = true;
        if (!zone || line.find("I=") != std::string::npos) continue;
        std::istringstream l(line);
        double t = 0.0, f = 0.0;
        if (l >> t >> f) rows.emplace_back(t, f);
    }
    return rows;
}

struct Column {
    std::vector<Stats> stats;
    std::vector<double> t, cdf, cdf_ref;      // the distribution at the well's plane
    std::vector<double> pdf_t, pdf, pdf_ref;  // the well's observed density
    double cdf_error = 0.0, pdf_error = 0.0;  // largest differences, of 1 and of the peak
};

Column run_column(int cells, double dt) {
    TempDir dir;
    const int well_sheet = static_cast<int>(std::lround(kWell / kLength * cells)) + 1;
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.25f}}, 0.0);
        const int steps = static_cast<int>(std::lround(kEnd / dt));
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = kOutputs;
        vd::output_time.allocate(kOutputs);
        for (int k = 1; k <= kOutputs; ++k) vd::output_time(k) = kEnd / kOutputs * k;
        vd::travel_time = true;
        vd::age_isp = 1;
        vd::travel_time_cdf = true;
        vd::calc_age_statistics = true;
        vd::pdf_from_cdf = true;
        vd::gauss_quad_prec = 1;
        one_point_well("W8", sheet_nodes(well_sheet).front());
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
    Column c;
    c.stats = read_statistics(dir);
    EXPECT_EQ(c.stats.size(), 4u * static_cast<unsigned>(cells + 1));
    const int steps = static_cast<int>(std::lround(kEnd / dt));
    expect_transport_balance("age", steps, dt);

    // The node of the well is the first of its sheet (node numbers run sheet by sheet).
    const std::size_t node = static_cast<std::size_t>(sheet_nodes(well_sheet).front() - 1);
    for (int k = 1; k <= kOutputs; ++k) {
        const std::vector<double> a = read_concentrations("age", k);
        if (a.size() <= node) break;
        const double t = kEnd / kOutputs * k;
        c.t.push_back(t);
        c.cdf.push_back(a[node]);
        c.cdf_ref.push_back(first_passage_cdf(kWell, t));
        c.cdf_error = std::max(c.cdf_error, std::fabs(a[node] - c.cdf_ref.back()));
    }
    EXPECT_EQ(c.t.size(), static_cast<std::size_t>(kOutputs));

    const std::vector<std::pair<double, double>> rows = read_observed_pdf(dir);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(steps));
    double peak = 0.0;
    // The first row has no step before it.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        c.pdf_t.push_back(rows[i].first);
        c.pdf.push_back(rows[i].second);
        c.pdf_ref.push_back(first_passage_pdf(kWell, rows[i].first - dt / 2.0));
        peak = std::max(peak, c.pdf_ref.back());
    }
    for (std::size_t i = 0; i < c.pdf.size(); ++i)
        c.pdf_error = std::max(c.pdf_error, std::fabs(c.pdf[i] - c.pdf_ref[i]));
    if (peak > 0.0) c.pdf_error /= peak;
    return c;
}

// The relative error of the deviation at z.
double sd_error(const Column& c, int cells, double z) {
    const Stats& s = c.stats.at(static_cast<std::size_t>(4 * std::lround(z / kLength * cells)));
    return std::fabs(s.sd / std::sqrt(2.0 * kD * z / std::pow(kV, 3)) - 1.0);
}

// The statistics at z = 4, 8, 12 and both curves at the well against their tolerances.
void check(const Column& c, int cells, double dt, bool report) {
    ASSERT_EQ(c.stats.size(), 4u * (cells + 1));
    for (double z : {4.0, 8.0, 12.0}) {
        SCOPED_TRACE(z);
        const Stats& s = c.stats[static_cast<std::size_t>(4 * std::lround(z / kLength * cells))];
        ASSERT_NEAR(s.z, z, 1e-9);
        const double mean = z / kV, sd = std::sqrt(2.0 * kD * z / std::pow(kV, 3));
        EXPECT_NEAR(s.mean, mean, 0.005 * mean);
        EXPECT_NEAR(s.sd, sd, 0.005 * sd);
        EXPECT_NEAR(s.median, closed_median(z), dt);
        if (!report) continue;
        const std::string at = " at z = " + std::to_string(static_cast<int>(z));
        verify_row(kCase, "mean" + at + " (relative)", std::fabs(s.mean / mean - 1.0), 0.005);
        verify_row(kCase, "deviation" + at + " (relative)", std::fabs(s.sd / sd - 1.0), 0.005);
        verify_row(kCase, "median" + at + " (of dt)", std::fabs(s.median - closed_median(z)) / dt, 1.0);
    }
    EXPECT_LT(c.cdf_error, 0.005);
    EXPECT_LT(c.pdf_error, 0.01);
    if (!report) return;
    verify_row(kCase, "distribution at z = 8 against the first passage", c.cdf_error, 0.005);
    verify_row(kCase, "well density at z = 8 against f(t - dt/2), of its peak", c.pdf_error, 0.01);
    verify_curve(kCase, "distribution at z = 8", "time t (d)", "travel-time distribution F (-)", c.t, c.cdf,
                 c.cdf_ref);
    verify_curve(kCase, "well density at z = 8", "time t (d)", "travel-time density f (1/d)", c.pdf_t, c.pdf,
                 c.pdf_ref);
}

TEST(TravelTimeCdf, DistributionStatisticsAndWellDensity) {
    const Column c = run_column(200, 0.1);
    check(c, 200, 0.1, !verify_fine());
    if (!verify_fine()) return;
    // Halved spacing and step: the curves' errors fall at second order.
    const Column f = run_column(400, 0.05);
    check(f, 400, 0.05, true);
    EXPECT_GE(c.cdf_error / f.cdf_error, 3.0);
    EXPECT_GE(c.pdf_error / f.pdf_error, 3.0);
    const double sd8 = sd_error(c, 200, 8.0) / sd_error(f, 400, 8.0);
    EXPECT_GE(sd8, 3.0);
    verify_ratio(kCase, "deviation error at z = 8, factor on halving dx and dt", sd8, 3.0);
    verify_ratio(kCase, "distribution error, factor on halving dx and dt", c.cdf_error / f.cdf_error, 3.0);
    verify_ratio(kCase, "well density error, factor on halving dx and dt", c.pdf_error / f.pdf_error, 3.0);
}

}  // namespace
}  // namespace tnw
