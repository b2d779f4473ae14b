/*
 * Fills the in-memory output buffers for the current step from the flow results held in vr_data.
 * Each writer clears a buffer before filling it, so a repeated call replaces the row and does not
 * append to it. The hydrograph and flux-node writers only read the model's results, while the
 * reservoir writer also resets the flag of each record it has used.
 */
#include "velmora/output/balance_series.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/format.h"
#include "velmora/control/vr_mod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Sixteen significant digits keep close times apart late in a long run; the values carry eleven.
// Three exponent digits leave room for magnitudes such as 1.0E-120.
constexpr const char* time_format = "(ES23.15E3)";
constexpr const char* value_format = "(ES20.10E3)";

// One line of a flux-node file: a blank, the node in the fewest digits, a blank, the values.
template <class... V>
std::string node_line(int n, V... values) {
    // A value fills at most 18 of its 20 characters, so blanks always part the columns although no
    // separator is added.
    std::string s = " " + std::to_string(n) + " ";
    ((s += rt::fmt(value_format, static_cast<double>(values))), ...);
    return s;
}

}  // namespace

void writehydrographoutput() {
    for (int h = 1; h <= vd::nhyd; ++h) {
        auto& buf = vd::hydrographbuf(h);
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, time_format);
        const double olf = vd::hyd_olf_flux(h);
        const double pm = vd::hyd_pm2olf_flux(h);
        for (double v : {olf, pm, olf + pm}) buf.writereal8(v, value_format);
        // The row has four columns without channels and seven with them.
        if (vd::channelsexist) {
            const double ch = vd::hyd_chan_flux(h);
            const double leak = vd::hyd_pmolf2chan_flux(h);
            for (double v : {ch, leak, ch + leak}) buf.writereal8(v, value_format);
        }
    }
}

void writefluxnodeoutput() {
    if (vd::outfc) {
        std::string text;
        for (int i = 1; i <= vd::noutfc; ++i) {
            const int n = vd::ioutfc(i);
            text += node_line(n, vd::sim_time, vd::gettotalflowbcflux(n), vd::x(n), vd::y(n), vd::z(n));
            if (i < vd::noutfc) text += '\n';
        }
        vd::fluxnodebuf.clearfilebuf();
        vd::fluxnodebuf.writestring(text);
    }
    if (vd::outfsg) {
        std::string text;
        for (int i = 1; i <= vd::noutfsg; ++i) {
            const int n = vd::ioutfsg(i);
            const int o = vd::link_pm2olf(n);
            // The leakage arrays are indexed by surface node, hence the link. The sign is turned:
            // a leakage of 6 over an area of 3 is written as -2 per area and -6 in total.
            const double q = -vd::bottom_leakage_flux(o);
            text += node_line(n, vd::sim_time, q / vd::bottom_leakage_area(o), q, vd::x(n), vd::y(n), vd::z(n));
            if (i < vd::noutfsg) text += '\n';
        }
        vd::fluxnodeswgwbuf.clearfilebuf();
        vd::fluxnodeswgwbuf.writestring(text);
    }
    if (vd::boutfc) {
        // The record holds the time and then bare fluxes, without node numbers or a count, so a
        // reader depends on the order of iboutfc.
        vd::fluxnodebinbuf.clearfilebufb();
        vd::fluxnodebinbuf.writefilebufb_r8(vd::sim_time);
        for (int i = 1; i <= vd::nboutfc; ++i) vd::fluxnodebinbuf.writefilebufb_r8(vd::gettotalflowbcflux(vd::iboutfc(i)));
    }
}

void writereservoirspillwayoutput() {
    const int n = vd::resspilldata.allocated() ? static_cast<int>(vd::resspilldata.size()) : 0;
    for (int i = 1; i <= n; ++i) {
        auto& r = vd::resspilldata(i);
        auto& buf = vd::resspillbuf(i);
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, time_format);
        if (r.filled) {
            // Outflows enter as negative numbers, so a closed balance gives e = 0. With inflow 10,
            // dsdt 3, loss -1 and d -5.5, e is 0.5 and o is 6.5; rel is 1 / 16.5 = 0.061 and pct
            // is 100 * 0.5 / 10 = 5.
            const double d = r.gate + r.spillway + r.overflow;
            const double e = r.inflow - r.dsdt + r.loss + d;
            const double o = std::abs(r.loss + d);
            const double rel = r.inflow + o > 0.0 ? 2.0 * std::abs(e) / (r.inflow + o) : 0.0;
            const double c = std::max(r.inflow, o);
            const double pct = c > 0.0 ? 100.0 * std::abs(e) / c : 0.0;
            r.filled = false;
            for (double v : {r.olfhead, r.chanhead, r.storage_init, r.storage_end, r.dsdt, r.elevation, r.delevdt,
                             r.inflow, r.loss, r.gate, r.spillway, r.overflow, d, e, rel, pct})
                buf.writereal8(v, value_format);
        } else {
            // Thirteen blanks and the seven characters of the marker make the 20 of value_format,
            // and 16 is the number of values in the other branch; both must change together.
            std::string missing;
            for (int k = 0; k < 16; ++k) missing += std::string(13, ' ') + "-9999.0";
            buf.writestring(missing);
        }
    }
}

}  // namespace tnw
