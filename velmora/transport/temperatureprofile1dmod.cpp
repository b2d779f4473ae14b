// One-dimensional temperature profiles with depth, driven by a surface temperature series, that
// give temperature-dependent decay an element temperature when heat is not transported.
#include "velmora/transport/temperatureprofile1dmod.h"

#include <string>

#include "rt/records.h"
#include "tnwcommon/error/error.h"
#include "velmora/setup/nodal_depth.h"
#include "velmora/model/reader/subreaders_records.h"

namespace tnw::temperatureprofile1dmod {

void makedepthprofile(TemperatureProfile1D& p) {
    for (int i = 1; i <= p.m; ++i) p.leveldepths(i) = (i - 1) * p.depth / (p.m - 1);
}

void readfromfile(int unit, TemperatureProfile1D& p) {
    using subreaders::read1;
    p.enabled = subreaders::readl4(unit);
    p.n = read1<int>(unit);
    if (p.n > 0) {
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
    // The element temperature is looked up at the nodal depths.
    eval_nodal_depth();
    subreaders::AllocGroup g;
    g(p.leveldepths, p.m)(p.leveltemps, p.m);
    check_alloc(g.status, "Temperature profile arrays");
    makedepthprofile(p);
}

}  // namespace tnw::temperatureprofile1dmod

namespace tnw {

void readtempprofile1d(int unit, temperatureprofile1dmod::TemperatureProfile1D& p) {
    temperatureprofile1dmod::readfromfile(unit, p);
}

}  // namespace tnw
