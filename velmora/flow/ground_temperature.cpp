// Ground temperature for pore-water freezing: a half-space under a surface temperature history by
// a refined convolution integral, and the surface temperature from a series or rasters.
#include "velmora/flow/ground_temperature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/raster/raster.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The depth below which a node counts as at the surface: 1e-5 held in single precision.
const double surface_depth = static_cast<double>(1e-5f);
// Interval doublings allowed: 50 x 2^25 intervals still fit a 32-bit count.
constexpr int max_doublings = 25;

// Fills the temperature table row by row, one row per time and one entry per surface column. Each
// raster is destroyed before the next is opened, so one at a time is held. atm_temperature calls
// this while the table's first entry still reads -9999.
void sample_rasters() {
    const int n = vd::ntime_atm_temp;
    const auto columns = vd::atm_temp_timeseries.size(2);
    const std::array<double, 4> box = {vd::meshaabb[0], vd::meshaabb[1], vd::meshaabb[2], vd::meshaabb[3]};
    for (int i = 1; i <= n; ++i) {
        rastermod::RasterType raster;
        raster.init(rt::rtrim(vd::atm_temp_raster_fnames(i)), 1, box, vd::raster_retry_timeout);
        for (std::int64_t j = 1; j <= columns; ++j)
            getrastervalue(raster, vd::x(j), vd::y(j), vd::atm_temp_timeseries(i, j));
        raster.destroy();
    }
}

}  // namespace

double gausskernel(double z, double s, double alpha) {
    // Only the power uses the floored s. The exponent keeps the true s, so for z > 0 the kernel
    // still falls to zero as s shrinks.
    const double sf = std::max(s, 1e-5);
    return std::exp(-z * z / (4.0 * alpha * s)) / std::pow(sf, 1.5);
}

double pm_temperature(double t, int c, double z, double alpha, double t0, double tol, int maxits,
                      double memory_length, bool interpolate, SurfaceTemperature f) {
    if (z < surface_depth) return f(t, c, interpolate);
    // The closing formula divides by the square root of t, so time zero has to leave here.
    if (t == 0.0) return t0;
    const double start = std::max(0.0, t - memory_length);
    const double span = t - start;
    const int limit = std::min(maxits, max_doublings);
    std::int64_t n = 50;
    double previous = -100000.0;
    double integral = 0.0;
    // Pass 1 uses 50 intervals and has nothing to compare with, so tests begin at pass 2. With
    // limit 3 the passes take 50, 100, 200 and 400 intervals, and the fourth ends the loop either
    // way.
    for (int k = 1;; ++k) {
        const double dtau = span / static_cast<double>(n);
        double sum = 0.0;
        for (std::int64_t i = 1; i <= n; ++i) {
            // Midpoints keep t - tau at half an interval or more, so the kernel is not evaluated
            // at zero elapsed time.
            const double tau = (static_cast<double>(i) - 0.5) * dtau + start;
            sum += f(tau, c, interpolate) * gausskernel(z, t - tau, alpha);
        }
        integral = dtau * sum;
        if (n > 50) {
            // The tolerance applies to the raw integral, before the scaling by z / sqrt(4 pi
            // alpha) in the return.
            if (std::abs(integral - previous) <= tol) break;
            if (k > limit) {
                warningmsg(
                    "Convolution integral max iterations reached. Increase convergence tolerance or max "
                    "iterations.");
                break;
            }
        }
        previous = integral;
        n *= 2;
    }
    // The erf term is what remains of the starting temperature. It uses the whole t, even when
    // memory_length shortens the integral.
    return std::erf(z / std::sqrt(4.0 * t * alpha)) * t0 + z * integral / std::sqrt(4.0 * M_PI * alpha);
}

double atm_temperature(double t, int c, bool interpolate) {
    const int n = vd::ntime_atm_temp;
    const auto& times = vd::ton_atm_temp;
    if (t < times(1) || t > times(n))
        fatalerror("Surface temperature input time " + stringhelpersmod::tostring_r8(t) +
                   " outside of range: " + stringhelpersmod::tostring_r8(times(1)) + "," +
                   stringhelpersmod::tostring_r8(times(n)));
    if (vd::atm_temp_from_raster && vd::atm_temp_timeseries(1, 1) == -9999.0) sample_rasters();
    // A series of one time has no panel: its single value holds.
    if (n < 2) return vd::atm_temp_from_raster ? vd::atm_temp_timeseries(1, c) : vd::atm_temp(1);
    // The last panel found is tried first, which spares the search when successive times lie close
    // together.
    int p = vd::atm_temp_index;
    if (p < 1 || p >= n || !(times(p) <= t && t <= times(p + 1))) {
        // Bisection keeps times(lo) <= t and stops with hi = lo + 1. For times 0, 10, 20, 30, t =
        // 20 gives panel 3, and so does t = 30, so p + 1 never passes n.
        int lo = 1, hi = n;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (times(mid) <= t)
                lo = mid;
            else
                hi = mid;
        }
        p = lo;
        vd::atm_temp_index = p;
    }
    double a = 0.0, b = 0.0;
    if (vd::atm_temp_from_raster) {
        a = vd::atm_temp_timeseries(p, c);
        b = vd::atm_temp_timeseries(p + 1, c);
    } else {
        a = vd::atm_temp(p);
        b = vd::atm_temp(p + 1);
    }
    if (!interpolate) return a;
    // With -5 at time 10 and 5 at time 20, t = 12.5 gives -5 + 0.25 * 10 = -2.5.
    return a + (t - times(p)) / (times(p + 1) - times(p)) * (b - a);
}

}  // namespace tnw
