// One-dimensional temperature profiles with depth, driven by a surface temperature series, that
// give temperature-dependent decay an element temperature when heat is not transported.
#include "velmora/transport/temperatureprofile1dmod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/records.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "velmora/flow/ground_temperature.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/setup/nodal_depth.h"

namespace tnw::temperatureprofile1dmod {

void makedepthprofile(TemperatureProfile1D& p) {
    for (int i = 1; i <= p.m; ++i) p.leveldepths(i) = (i - 1) * p.depth / (p.m - 1);
}

void readfromfile(int unit, TemperatureProfile1D& p) {
    using subreaders::read1;
    p.enabled = subreaders::readl4(unit);
    p.n = read1<int>(unit);
    if (p.n > 0) {
        // A time and a temperature of 8 bytes each.
        serialrecords::check_count(unit, serialrecords::FileForm::unformatted, p.n, 16, 0,
                                   "Surface temperature count of a temperature profile");
        subreaders::AllocGroup g;
        g(p.times, p.n)(p.temps, p.n);
        check_alloc(g.status, "Surface temperature arrays");
        subreaders::readwhole(unit, p.times);
        subreaders::readwhole(unit, p.temps);
    }
    // The file gives the depth before the initial temperature, unlike the field order.
    p.alpha = read1<double>(unit);
    p.depth = read1<double>(unit);
    p.t0 = read1<double>(unit);
    p.window = read1<double>(unit);
    p.tolerance = read1<double>(unit);
    p.maxrefinements = read1<int>(unit);
    p.m = read1<int>(unit);
    if (!p.enabled) return;
    // The levels are spaced by depth / (m - 1) and the surface temperature is interpolated in the
    // series: an enabled profile needs two of each.
    if (p.m < 2)
        input_error("Temperature profile: at least two depth levels are needed, " + std::to_string(p.m) +
                    " given.");
    if (p.n < 2)
        input_error("Temperature profile: at least two surface temperatures are needed, " +
                    std::to_string(p.n) + " given.");
    // The file holds the count alone. The profile is read only at the nodal depths, and every
    // level is a conduction integral at every transport step: no more levels than nodes are
    // taken, or than max_levels in a model of fewer nodes.
    const std::int64_t most = std::max<std::int64_t>(max_levels, vr_data::nn);
    if (p.m > most)
        input_error("Input error reading file " + rt::file_name(unit) +
                    ": number of depth levels of a temperature profile = " + std::to_string(p.m) +
                    " is outside 2.." + std::to_string(most) + ", one level a node of the mesh at most (or " +
                    std::to_string(max_levels) + ")");
    // The element temperature is looked up at the nodal depths.
    eval_nodal_depth();
    subreaders::AllocGroup g;
    g(p.leveldepths, p.m)(p.leveltemps, p.m);
    check_alloc(g.status, "Temperature profile arrays");
    makedepthprofile(p);
}

void maketemperatureprofile(double time, TemperatureProfile1D& p, SurfaceFunction f) {
    if (!p.enabled) return;
    for (int i = 1; i <= p.m; ++i)
        p.leveltemps(i) = pm_temperature(time, 0, p.leveldepths(i), p.alpha, p.t0, p.tolerance,
                                         p.maxrefinements, p.window, true, f);
}

double gettemperature(double depth, const TemperatureProfile1D& p) {
    if (!p.enabled) return 0.0;
    const int m = p.m;
    if (depth <= p.leveldepths(1)) return p.leveltemps(1);
    if (depth >= p.leveldepths(m)) return p.leveltemps(m);
    // A depth within rounding of the deepest level can give the index of the last level: the
    // interpolation takes the last segment then.
    const int k = std::clamp(static_cast<int>(std::floor((m - 1) * depth / p.depth)), 0, m - 2);
    const double d0 = p.leveldepths(k + 1), d1 = p.leveldepths(k + 2);
    return p.leveltemps(k + 1) + (p.leveltemps(k + 2) - p.leveltemps(k + 1)) * (depth - d0) / (d1 - d0);
}

}  // namespace tnw::temperatureprofile1dmod

namespace tnw {

void readtempprofile1d(int unit, temperatureprofile1dmod::TemperatureProfile1D& p) {
    temperatureprofile1dmod::readfromfile(unit, p);
}

void makesolutetempprofile1d(double time) {
    temperatureprofile1dmod::maketemperatureprofile(time, solute_temp_profile, soluteatmtemp);
    temperatureprofile1dmod::maketemperatureprofile(time, solute_temp_profile_dual, soluteatmtempdual);
}

double soluteatmtemp(double t, int, bool) {
    auto& p = solute_temp_profile;
    double v = 0.0;
    linearinterpolate(p.n, p.times, p.temps, t, p.index, v);
    return v;
}

double soluteatmtempdual(double t, int, bool) {
    auto& p = solute_temp_profile_dual;
    double v = 0.0;
    linearinterpolate(p.n, p.times, p.temps, t, p.index, v);
    return v;
}

void linearinterpolate(int n, const rt::Array<double>& x, const rt::Array<double>& y, double xq, int& k,
                       double& result) {
    if (xq < x(1) || xq > x(n)) input_error("linearInterpolate: query value outside of range");
    if (!(k >= 1 && k < n && x(k) <= xq && xq <= x(k + 1))) {
        int lo = 1, hi = n;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (x(mid) > xq)
                hi = mid;
            else
                lo = mid;
        }
        k = lo;
    }
    result = y(k) + (xq - x(k)) / (x(k + 1) - x(k)) * (y(k + 1) - y(k));
}

}  // namespace tnw
