/*
 * Checks the ground temperature at depth, and the surface temperature that drives it, against
 * closed-form solutions and hand-worked values. The depth tests hand pm_temperature a small
 * surface function whose parameters sit in file-level variables, so each test sets those before it
 * calls. The surface tests load a time series into the shared model data through series() and then
 * query atm_temperature, which also moves a panel index held there. That index carries over from
 * one query to the next, so the order of the queries matters.
 */
#include "velmora/flow/ground_temperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/raster.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

double surface_ts = 0.0;
double constant_surface(double, int, bool) {
    return surface_ts;
}

double amplitude = 0.0, omega = 0.0;
double sine_surface(double t, int, bool) {
    return amplitude * std::sin(omega * t);
}

// Counts surface evaluations across calls, so a test must zero it before the call it measures.
int calls = 0;
double counted_surface(double, int c, bool) {
    ++calls;
    return 10.0 * c;
}

TEST(GroundTemperature, ConstantSurfaceTemperatureMatchesTheHalfSpaceSolution) {
    const double alpha = 0.5, t0 = 2.0, ts = -3.0, tol = 1e-5;
    surface_ts = ts;
    for (double t : {0.5, 2.0})
        for (double z : {0.3, 0.6, 1.5}) {
            // The divisor is 1 at t = 0.5 and 2 at t = 2, so (0.5, 0.3) and (2, 0.6) share a = 0.3
            // and must give the same temperature. As erf + erfc = 1, the exact value is a weighted
            // mean of t0 and ts.
            const double a = z / std::sqrt(4 * alpha * t);
            const double exact = t0 * std::erf(a) + ts * std::erfc(a);
            const double got =
                tnw::pm_temperature(t, 1, z, alpha, t0, tol, 20, 10.0, false, constant_surface);
            EXPECT_NEAR(got, exact, 10 * tol) << "t " << t << " z " << z;
        }
    // The start and the surface.
    EXPECT_EQ(tnw::pm_temperature(0.0, 1, 0.5, alpha, t0, tol, 20, 10.0, false, constant_surface), t0);
    EXPECT_EQ(tnw::pm_temperature(1.0, 1, 0.0, alpha, t0, tol, 20, 10.0, false, constant_surface), ts);
    // Depths are compared with 1e-5 held in single precision: a depth just below it is at the
    // surface, the double 1e-5 itself is not.
    EXPECT_EQ(tnw::pm_temperature(1.0, 1, 9.9999997e-6, alpha, t0, tol, 20, 10.0, false, constant_surface),
              ts);
    EXPECT_NE(tnw::pm_temperature(1.0, 1, 1e-5, alpha, t0, 1.0, 20, 10.0, false, constant_surface), ts);
}

TEST(GroundTemperature, SurfaceWaveIsDampedWithDepth) {
    const double alpha = 0.2, z = 0.3;
    amplitude = 4.0;
    omega = 2 * 3.141592653589793;
    double top = -1e9;
    for (int i = 0; i < 40; ++i) {
        // The period is 1, so 40 samples span one wave; the nearest sample misses the peak by at
        // most half a step, about 0.3 %, well inside the 2 % allowed below.
        const double t = 6.0 + i / 40.0;  // one period after the start has faded
        top = std::max(top, tnw::pm_temperature(t, 1, z, alpha, 0.0, 1e-7, 20, 100.0, false, sine_surface));
    }
    const double damped = amplitude * std::exp(-z * std::sqrt(omega / (2 * alpha)));
    EXPECT_NEAR(top, damped, 0.02 * damped);
}

TEST(GroundTemperature, IterationLimitOnlyWarns) {
    calls = 0;
    ::testing::internal::CaptureStderr();
    // With a tolerance of zero and a limit of one iteration, the run ends at the limit instead of
    // by convergence.
    const double got = tnw::pm_temperature(1.0, 1, 0.5, 0.5, 0.0, 0.0, 1, 1.0, false, counted_surface);
    // Buffered output has to be flushed before the capture ends, or the warning could be missing
    // from err.
    tnw::rt::flush_all();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Convolution integral max iterations reached. Increase convergence tolerance or max "
                       "iterations."),
              std::string::npos)
        << err;
    EXPECT_TRUE(std::isfinite(got));
    // The 50- and the 100-interval passes ran, nothing more.
    EXPECT_EQ(calls, 150);
}

// Copies 0-based arrays into the 1-based model tables and resets the panel index and raster flag,
// so that no state from an earlier test remains.
void series(int n, const double* times, const double* temps) {
    vd::ntime_atm_temp = n;
    vd::ton_atm_temp.allocate(n);
    vd::atm_temp.allocate(n);
    for (int i = 1; i <= n; ++i) {
        vd::ton_atm_temp(i) = times[i - 1];
        vd::atm_temp(i) = temps[i - 1];
    }
    vd::atm_temp_index = 1;
    vd::atm_temp_from_raster = false;
}

TEST(SurfaceTemperature, TableSeries) {
    const double times[] = {0, 10, 20, 30}, temps[] = {1, 3, -1, 5};
    series(4, times, temps);
    // Without interpolation the value at the panel's start holds: 3 from t = 10. With it, halfway
    // to -1 at t = 20 gives 1.
    EXPECT_EQ(tnw::atm_temperature(15.0, 1, false), 3.0);
    EXPECT_EQ(vd::atm_temp_index, 2);
    EXPECT_DOUBLE_EQ(tnw::atm_temperature(15.0, 1, true), 1.0);
    // This time lies before the current panel 2, so the lookup has to step back to panel 1.
    EXPECT_DOUBLE_EQ(tnw::atm_temperature(5.0, 1, true), 2.0);
    EXPECT_EQ(vd::atm_temp_index, 1);
    // The last time is inside (its panel is the last one).
    EXPECT_EQ(tnw::atm_temperature(30.0, 1, true), 5.0);
    EXPECT_EQ(vd::atm_temp_index, 3);
    const std::string text = "Surface temperature input time " + tnw::stringhelpersmod::tostring_r8(30.5) +
                             " outside of range: " + tnw::stringhelpersmod::tostring_r8(0.0) + "," +
                             tnw::stringhelpersmod::tostring_r8(30.0);
    std::string pattern;
    for (char c : text) {
        // The death test reads its pattern as a regular expression, so the dots and other special
        // characters of the message are escaped to match literally.
        if (std::string("().+*?[]{}|\\^$").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    EXPECT_EXIT(tnw::atm_temperature(30.5, 1, false), ::testing::ExitedWithCode(1), pattern);
}

TEST(SurfaceTemperature, RasterSeriesIsSampledOnce) {
    tnw::testing::TempDir dir;
    tnw::testing::write_constant((dir.path() / "t1.tif").string(), 4.0);
    tnw::testing::write_constant((dir.path() / "t2.tif").string(), 8.0);
    // The table temperatures are zero, so the expected values can come only from the rasters.
    const double times[] = {0, 10}, temps[] = {0, 0};
    series(2, times, temps);
    vd::atm_temp_from_raster = true;
    vd::atm_temp_raster_fnames.allocate(2);
    vd::atm_temp_raster_fnames(1) = "t1.tif";
    vd::atm_temp_raster_fnames(2) = "t2.tif";
    vd::atm_temp_timeseries.allocate(2, 2);
    vd::atm_temp_timeseries.fill(0.0);
    vd::atm_temp_timeseries(1, 1) = -9999.0;
    vd::x.allocate(2);
    vd::y.allocate(2);
    vd::x(1) = 15, vd::y(1) = 25, vd::x(2) = 55, vd::y(2) = 75;
    vd::meshaabb = {0.0, 100.0, 0.0, 100.0, 0.0, 1.0};
    // Halfway between 4 and 8. This query is for node 2, yet it must fill node 1's values too, as
    // the files are gone before node 1 is asked for.
    EXPECT_DOUBLE_EQ(tnw::atm_temperature(5.0, 2, true), 6.0);
    std::filesystem::remove(dir.path() / "t1.tif");
    std::filesystem::remove(dir.path() / "t2.tif");
    EXPECT_DOUBLE_EQ(tnw::atm_temperature(2.5, 1, true), 5.0);
    EXPECT_EQ(vd::atm_temp_timeseries(2, 1), 8.0);
}

}  // namespace
