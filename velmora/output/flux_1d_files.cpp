/*
 * Writes the velocities of well, tile and channel elements as vector files with one value triple
 * per element. The public writers pass their own counters and arrays to line_file, which turns the
 * velocity along each element into global components in dprop2 and then writes them. dprop2 is
 * shared scratch space, so each call overwrites the last one's values.
 */
#include <algorithm>
#include <string>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/tnwunits.h"
#include "velmora/control/vr_mod.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/flux_fields.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The description of a result file: "1.e20" in steady state, else the time written list-directed.
std::string time_text() { return vd::steady_state ? std::string("1.e20") : rt::list_text(vd::sim_time); }

// dprop2 holds at least n rows and three columns.
void size_dprop2(int n) {
    // At least one row, so that a count of zero still leaves an allocated array.
    const int rows = std::max(n, 1);
    if (vd::dprop2.allocated() && vd::dprop2.size(1) >= rows && vd::dprop2.size(2) >= 3) return;
    // Never shrinks the rows: a 100 by 2 array asked for 40 rows becomes 100 by 3.
    vd::dprop2.allocate(std::max<std::int64_t>(rows, vd::dprop2.allocated() ? vd::dprop2.size(1) : 0), 3);
}

// The three global components of each element's velocity along its two nodes.
void components(int count, const rt::Array2<int>& nodes, const rt::Array<double>& vlong) {
    size_dprop2(count);
    for (int i = 1; i <= count; ++i) {
        const int n1 = nodes(1, i), n2 = nodes(2, i);
        const double l = dlac(n1, n2);
        // Rounded to single precision before the product; dropping the cast could change the last
        // digits written.
        const double v = static_cast<double>(static_cast<float>(vlong(i)));
        // Positive velocity points from the first node to the second. From (0,0,0) to (3,0,4) with
        // l = 5, a velocity of 10 gives 6, 0 and 8.
        vd::dprop2(i, 1) = static_cast<float>((vd::x(n2) - vd::x(n1)) / l * v);
        vd::dprop2(i, 2) = static_cast<float>((vd::y(n2) - vd::y(n1)) / l * v);
        vd::dprop2(i, 3) = static_cast<float>((vd::z(n2) - vd::z(n1)) / l * v);
    }
}

void write_file(const char* stem, int& counter, int count) {
    // Advanced before the name is built, so a repeated call writes a further file and does not
    // replace the last.
    ++counter;
    const std::string name = rt::rtrim(vd::prefix) + stem + vd::outputtimeindex(counter);
    const float r4 = 0.0f;
    vd::outfilewriter.binaryfilereal4(name, outfiletrackermod::var_location_cell, r4, 3, count,
                                      unitsparsermod::parseunits("L * T^-1"));
    // dprop2 may have more rows than count, so columns are stepped by its full row number: with
    // 100 rows and a count of 40, the y components start 100 values after the x components.
    const tnwbinaryfilemod::View2<float> section(vd::dprop2.data(), count, 3, 1, vd::dprop2.size(1));
    tnwbinaryfilemod::write_r4_2d(name, time_text(), 1, count, section);
}

void line_file(const char* message, const char* stem, int& counter, int count, const rt::Array2<int>& nodes,
               const rt::Array<double>& vlong) {
    components(count, nodes, vlong);
    rt::write_line(rt::stdout_unit, message);
    write_file(stem, counter, count);
}

}  // namespace

void wellfluxoutput() {
    line_file(" Saving well velocities", "o.v_well.", vd::wellvelext, vd::wellne, vd::wellin, vd::wellvlong);
}

void tilefluxoutput() {
    line_file(" Saving Tile velocities...", "o.v_tile.", vd::tilevelext, vd::tilene, vd::tilein, vd::tilevlong);
}

void channelfluxoutput() {
    line_file(" Saving Chan velocities", "o.v_chan.", vd::chanvelext, vd::channe, vd::chanin, vd::chanvlong);
}

}  // namespace tnw
