// CSV series of the fluid balance: pressure-head snapshots of named node sets at their own output
// times, and every step's boundary-condition flux of named node lists in each flow domain.
#include "velmora/balance/csv_series.h"

#include <charconv>
#include <cmath>
#include <span>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "tnwcommon/utils/utils_system.h"
#include "tnwcommon/utils/utils_text.h"
#include "velmora/balance/balance_series.h"
#include "velmora/model/output_time_match.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Flow domains of the flux columns in the order of the file header: porous medium, dual
// continuum, overland, fractures, channels, wells, tile drains.
constexpr int domain_order[] = {1, 3, 4, 2, 5, 6, 7};

}  // namespace

std::string csvreal(double v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

void writecsvheadoutput(int i) {
    const auto& o = vd::csvheadoutput(i);
    int k = 1;
    int width = 1;
    if (!vd::steady_state) {
        const int n = static_cast<int>(o.times.size());
        if (n < 1) return;
        const std::span<const double> t(o.times.data(), static_cast<std::size_t>(n));
        width = utilsmod::numdigits(n);
        k = utilsmod::binsearchr8(vd::sim_time, n, t);
        if (k < n && std::abs(t[k] - vd::sim_time) < std::abs(t[k - 1] - vd::sim_time)) ++k;
        if (!meets_output_time(vd::sim_time, t[k - 1])) return;
    }
    const std::string name = rt::rtrim(vd::prefix) + "o.head_node." + rt::rtrim(o.name) + "." +
                             utilsmod::zeropaddedintstring(width, k) + ".csv";
    const std::string path = utilsmod::joinpath(o.outdir, name);
    const int unit = newfileunitmod::getunit();
    opencsvfile(unit, path, "rewind");
    rt::write_line(unit, "time,x,y,z,pressure_head_pm");
    for (int j = 1; j <= static_cast<int>(o.nodes.size()); ++j) {
        const int n = o.nodes(j);
        const double p = vd::saturated ? vd::hnew(n) - vd::elev(n) : vd::hnew(n);
        rt::write_line(unit, csvreal(vd::sim_time) + "," + csvreal(vd::x(n)) + "," + csvreal(vd::y(n)) + "," +
                                 csvreal(vd::z(n)) + "," + csvreal(p));
    }
    newfileunitmod::freeunit(unit);
}

void writecsvfluxoutput() {
    for (int r = 1; r <= vd::numcsvfluxoutput; ++r) {
        auto& buf = bufferof(vd::csvfluxnodebuf, r, "CSV flux");
        const auto& list = vd::csvfluxoutput(r);
        buf.clearfilebuf();
        const int count = list.getsize();
        for (int i = 1; i <= count; ++i) {
            const int n = list.getvalue(i);
            std::string line = csvreal(vd::sim_time) + "," + std::to_string(n) + "," + csvreal(vd::x(n)) +
                               "," + csvreal(vd::y(n)) + "," + csvreal(vd::z(n));
            for (int d : domain_order) {
                if (!vd::domainexists(d)) continue;
                line += ",";
                int u = 0;
                pm_node_to_nunk(d, n, u);
                if (u > 0) line += csvreal(vd::gettotalflowbcflux(u));
            }
            // The file is open with CR-LF line ends, which the runtime writes for every line feed.
            if (i < count) line += "\n";
            buf.writestring(line);
        }
    }
}

}  // namespace tnw
