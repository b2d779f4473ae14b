// Temporal moments of travel-time densities and cumulative distributions, and the series
// routines of the production zones (convolution, quadratic interpolation, differences).
#include "velmora/traveltime/age_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/traveltime/age_mass.h"
#include "velmora/traveltime/production.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// Feeds f(t) every dt from dt to T into one control-plane entry.
template <class F>
void feed_pdf(F f, double dt, double T) {
    vd::tt_pdf.allocate(1);
    const int steps = static_cast<int>(std::lround(T / dt));
    for (int k = 1; k <= steps; ++k) {
        vd::first_timestep = k == 1;
        vd::tt_pdf(1) = f(k * dt);
        age_statistics_pdf(k * dt, dt);
    }
    vd::first_timestep = false;
}

TEST(AgeStatistics, InverseGaussianMoments) {
    struct Case {
        double L, v, D, T;
    };
    for (const Case c : {Case{6.0, 0.5, 0.1, 80.0}, Case{75.0, 0.5, 0.1, 400.0}}) {
        const auto f = [c](double t) {
            return c.L / std::sqrt(4 * M_PI * c.D * t * t * t) *
                   std::exp(-std::pow(c.L - c.v * t, 2) / (4 * c.D * t));
        };
        feed_pdf(f, 0.05, c.T);
        EXPECT_NEAR(vd::mpdf0(1), 1.0, 1e-6);
        age_statistics_eval_pdf(1);
        const double mean = c.L / c.v, var = 2 * c.D * c.L / std::pow(c.v, 3);
        EXPECT_NEAR(vd::mpdf1(1), mean, 1e-5 * mean) << c.L;  // written even above 100
        EXPECT_NEAR(vd::mpdf2(1), std::sqrt(var), 1e-4 * std::sqrt(var)) << c.L;
        EXPECT_NEAR(vd::mpdf4(1),
                    mean * (std::sqrt(1 + 9 * std::pow(c.D / (c.v * c.L), 2)) - 3 * c.D / (c.v * c.L)), 0.05);
    }
}

TEST(AgeStatistics, LimitTiesAndEmptyEntries) {
    vd::tt_pdf.allocate(3);
    const double lim = vd::tt_pdf_limit;
    EXPECT_EQ(lim, static_cast<double>(1e-20f));
    // Entry 1 sits on the limit, entry 2 just below it, entry 3 peaks twice.
    const double values[3][3] = {{lim, lim, lim}, {2.0, lim * 0.5, 2.0}, {1.0, 3.0, 3.0}};
    for (int k = 0; k < 3; ++k) {
        vd::first_timestep = k == 0;
        for (int i = 0; i < 3; ++i) vd::tt_pdf(i + 1) = values[i][k];
        age_statistics_pdf(k + 1.0, 1.0);
    }
    EXPECT_NEAR(vd::mpdf0(1), 2.5 * lim, 1e-35);
    EXPECT_EQ(vd::tt_pdf(2), 2.0);  // the last value was kept
    // Entry 2: 1 (first step) + 0 (cleared) + the restarted trapezoid 1 = 2.
    EXPECT_DOUBLE_EQ(vd::mpdf0(2), 2.0);
    EXPECT_EQ(vd::mpdf4(3), 2.0);  // the earlier of the tied peaks
    // Below the limit on the step it was cleared.
    vd::tt_pdf(2) = 0.1 * lim;
    age_statistics_pdf(4.0, 1.0);
    EXPECT_EQ(vd::tt_pdf(2), 0.0);
    // An entry whose moment 0 is at most the limit has mean and deviation 0.
    vd::tt_pdf.allocate(1);
    vd::first_timestep = true;
    vd::tt_pdf(1) = 0.0;
    age_statistics_pdf(1.0, 1.0);
    age_statistics_eval_pdf(1);
    EXPECT_EQ(vd::mpdf0(1), -1.0);
    EXPECT_EQ(vd::mpdf1(1), 0.0);
    EXPECT_EQ(vd::mpdf2(1), 0.0);
    EXPECT_EQ(vd::mpdf4(1), 0.0);
}

TEST(AgeStatistics, ExponentialDistributionFromTheInitialAge) {
    const double tau = 2.0, dt = 0.01;
    vd::nn = 1;
    vd::nunk = 1;
    vd::age_isp = 1;
    vd::cnew.allocate(1);
    vd::cold.allocate(1);
    vd::cold(1) = 0.0;  // no water has arrived at the start
    for (int k = 1; k <= 6000; ++k) {
        vd::first_timestep = k == 1;
        vd::cnew(1) = 1.0 - std::exp(-k * dt / tau);
        age_statistics_cdf(k * dt, dt);
    }
    const double median = vd::mpdf3(1);
    age_statistics_eval_cdf(1);
    EXPECT_NEAR(vd::mpdf1(1), tau, 1e-4);
    EXPECT_NEAR(vd::mpdf2(1), tau, 1e-3);
    EXPECT_NEAR(median, tau * std::log(2.0), dt);
}

TEST(AgeStatistics, MedianOnAndAcrossOneHalf) {
    vd::nn = 3;
    vd::nunk = 3;
    vd::age_isp = 1;
    vd::cnew.allocate(3);
    vd::cold.deallocate();
    const double F[2][3] = {{0.2, 0.4, 0.1}, {0.5, 0.7, 0.3}};
    for (int k = 0; k < 2; ++k) {
        vd::first_timestep = k == 0;
        for (int i = 0; i < 3; ++i) vd::cnew(i + 1) = F[k][i];
        age_statistics_cdf(k + 1.0, 1.0);
    }
    EXPECT_EQ(vd::mpdf3(1), 2.0);
    EXPECT_EQ(vd::mpdf3(2), 1.5);
    EXPECT_EQ(vd::mpdf3(3), 0.0);
}

TEST(ProductionSeries, ConvolutionOfTwoExponentials) {
    for (double dt : {0.02, 0.01}) {
        const int n = static_cast<int>(std::lround(2.0 / dt));
        std::vector<double> f(n + 1);
        for (int i = 0; i <= n; ++i) f[i] = std::exp(-i * dt);
        const double got = convolution(n, f, f, dt);
        EXPECT_NEAR(got, 2.0 * std::exp(-2.0), 0.2 * dt * dt) << dt;
    }
    const std::vector<double> zero(3, 0.0);
    EXPECT_EQ(convolution(0, zero, zero, 0.1), 0.0);
}

TEST(ProductionSeries, QuadraticPanels) {
    const auto q = [](double t) { return 3 * t * t - 2 * t + 1; };
    const double x[5] = {0, 1, 2.5, 3, 4.5};
    double y[5];
    for (int i = 0; i < 5; ++i) y[i] = q(x[i]);
    for (double t : {-1.0, 0.0, 0.4, 1.0, 2.0, 2.7, 3.0, 4.0, 5.0})
        EXPECT_NEAR(quad_spline(5, x, y, t), q(t), 1e-12) << t;
    // Panels: n = 4 keeps to points 1-3 and never reads point 4; n = 5 takes 3-5 at the end.
    double z[5] = {0, 1, 4, 100, 16};
    EXPECT_NEAR(quad_spline(4, x, z, 4.0), 0.0 + 4.0 * (1.0 + (4.0 - 1.0) * ((4.0 / 2.5 - 1.0) / 1.5)),
                1e-12);
    const double x5[5] = {0, 1, 2, 3, 4};
    double y5[5] = {0, 1, 4, 9, 0};
    EXPECT_EQ(quad_spline(5, x5, y5, 2.0), 4.0);
    // Through (2,4), (3,9), (4,0) at 3.5.
    EXPECT_NEAR(quad_spline(5, x5, y5, 3.5), 4 + 1.5 * (5 + 0.5 * ((-2.0 - 5.0) / 1.0)), 1e-12);
}

TEST(ProductionSeries, BackwardDifferences) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x[4] = {0, 1, 1, 1}, y[4] = {2, 4, 4, 5};
    double d[4] = {nan, nan, nan, nan};
    derive(4, x, y, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(d[2], 0.0);  // 0 / 0
    EXPECT_TRUE(std::isinf(d[3]));
    EXPECT_TRUE(is_nan(nan));
    EXPECT_FALSE(is_nan(1.0));
    double r = -1.0;
    const double X[3] = {0, 1, 3}, Y[3] = {1, 3, 4};
    pderive(0, 1, X, Y, 0.5, r);
    EXPECT_DOUBLE_EQ(r, 2.0);
    pderive(0, 0, X, Y, 0.5, r);
    EXPECT_EQ(r, 0.0);
    pderive(0, 2, X, Y, 0.5, r);  // d/dx of the parabola through the three points
    EXPECT_NEAR(r, 2.0 + (0.5 - 1.0 + 0.5 - 0.0) * ((0.5 - 2.0) / 3.0), 1e-14);
}

}  // namespace
}  // namespace tnw
