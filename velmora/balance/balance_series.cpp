// Rows of the fluid balance time series: each writer replaces its buffer's row with the step's
// values; the rows reach their files when the step is accepted.
#include "velmora/balance/balance_series.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "rt/format.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Turns balance values held in vr_data into rows of text or binary output. Each writer clears its
// buffer before filling it, so a step that is computed again replaces its pending row and does not
// add a second one. writebalanceseriesrows tests the switches and calls the row helpers or the
// longer writers, while hydrographs and flux nodes are entered separately. Series with several
// files find their buffer through bufferof, which stops the run when the index has none.
constexpr const char* time_format = "(ES23.15E3)";
constexpr const char* value_format = "(ES20.10E3)";

// One line of a flux-node file: a blank, the node in the fewest digits, a blank, the values.
template <class... V>
std::string node_line(int n, V... values) {
    // The values are appended left to right in fields of 20 characters, so only the node number
    // changes the line length: node 12 with five values takes 4 + 100 = 104.
    std::string s = " " + std::to_string(n) + " ";
    ((s += rt::fmt(value_format, static_cast<double>(values))), ...);
    return s;
}

using filebuffermod::FileBuffer;

// Replaces the buffer's row with the time and the values.
void row_of(FileBuffer& buf, std::initializer_list<double> values) {
    buf.clearfilebuf();
    buf.writereal8(vd::sim_time, time_format);
    for (double v : values) buf.writereal8(v, value_format);
}

// The same with the first n values of an array.
void row_of(FileBuffer& buf, const rt::Array<double>& a, int n) {
    buf.clearfilebuf();
    buf.writereal8(vd::sim_time, time_format);
    for (int i = 1; i <= n; ++i) buf.writereal8(a(i), value_format);
}

void reservoir_rows() {
    int k = 0;
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_type(b) != bct::reservoir) continue;
        // k counts reservoirs while b counts all boundary conditions, so buffers go by k and
        // values by b. With types reservoir, other, reservoir, the entry b = 3 uses buffer 2.
        // Buffers must therefore be bound in this same order.
        ++k;
        row_of(bufferof(vd::reservoirbuf, k, "reservoir"),
               {vd::reservoir_head(b), vd::reservoir_dsdt(b), vd::reservoir_storage(b),
                vd::reservoir_schedule_dsdt(b), vd::reservoir_schedule_s(b)});
    }
}

void soil_row() {
    FileBuffer& buf = vd::soilbalbuf;
    row_of(buf, {vd::stor_soil, vd::stor_gw});
    // The number of depths is known only at run time, so these values are appended to the row that
    // row_of has started; clearing again would lose the time.
    for (int i = 1; i <= vd::swb_ndepths; ++i) buf.writereal8(vd::stor_depth(i), value_format);
    for (double v : {vd::stor_pm, vd::stor_olf, vd::stor_chan}) buf.writereal8(v, value_format);
}

}  // namespace

void computerainandsnowmeltnodaloutputs() {
    const int no = vd::nnolf;
    // An overland element has half the nodes of the 3-D element below it: 4 for a block, 3 for a
    // prism. A triangle among four-node elements has 0 as its last node, hence the tests on n.
    const int nen = vd::nln / 2;
    // The area sums are built on the first call and kept, which relies on the element areas and
    // node links staying the same. A node receives the full area of each element, not a share; the
    // common factor cancels in the weight.
    if (!vd::rsnodearea.allocated()) {
        check_alloc(vd::rsnodearea.allocate(no), "rain and snowmelt weights array");
        vd::rsnodearea.fill(0.0);
        for (int e = 1; e <= vd::nolfe; ++e) {
            const double a = olfelemareaprojected(e);
            for (int j = 1; j <= nen; ++j) {
                const int n = vd::inolf(j, e);
                if (n > 0) vd::rsnodearea(vd::pmolflinkloc(n)) += a;
            }
        }
    }
    vd::snowcoverelev.fill(0.0);
    vd::snowdepthswe.fill(0.0);
    for (int e = 1; e <= vd::nolfe; ++e) {
        // The density ratio turns snow depth into water depth: 250 against 1000 gives 0.25, so 0.4
        // of snow counts as 0.1 of water.
        const double r = vd::snowdensity(vd::iolf_id_elem(e)) / vd::rho;
        const double d = vd::snowdepth(e);
        const double a = olfelemareaprojected(e);
        for (int j = 1; j <= nen; ++j) {
            const int n = vd::inolf(j, e);
            if (n <= 0) continue;
            const int k = vd::pmolflinkloc(n);
            const double w = a / vd::rsnodearea(k);
            vd::snowcoverelev(k) += w * d;
            vd::snowdepthswe(k) += w * r * d;
        }
    }
    // Added after the element loop so that the ground elevation enters once per node and not once
    // per adjoining element.
    for (int k = 1; k <= no; ++k) vd::snowcoverelev(k) += vd::elev(vd::link_olf2pm(k));
}

void writewallleakageoutput() {
    for (int w = 1; w <= vd::numwallleakageoutput; ++w) {
        const auto& list = vd::wallleakageoutput(w);
        double in = 0.0, out = 0.0;
        for (int i = 1; i <= list.getsize(); ++i) {
            const int n = list.getvalue(i);
            in += vd::wallleakagein(n);
            // The sign is turned, so a stored -2 appears as an outflow of 2; with an inflow of 5
            // the row reads 5, 2, 3.
            out -= vd::wallleakageout(n);
        }
        row_of(bufferof(vd::wallleakbuf, w, "wall leakage"), {in, out, in - out});
    }
}

FileBuffer& bufferof(rt::Array<FileBuffer>& bufs, int k, std::string_view series) {
    if (!bufs.allocated() || k > static_cast<int>(bufs.size()))
        fatalerror("No file buffer bound for " + std::string(series) + " series " + std::to_string(k));
    return bufs(k);
}

void writebalanceseriesrows() {
    if (vd::existbc_snowmelt)
        row_of(vd::snowbalbuf, {vd::snow_depth, vd::q_snow, vd::t_air, vd::snow_melt, vd::sublimation});
    if (vd::existbc_rainsnowmelt) {
        // The snowpack is advanced when the step is accepted, not here: a redone step starts from
        // the accepted snow depths.
        computerainandsnowmeltnodaloutputs();
        row_of(vd::rainsnowbalbuf, {vd::total_precip, vd::total_liquidp, vd::total_solidp, vd::total_snowmelt,
                                    vd::total_sublim, vd::delsnowdepth});
    }
    if (vd::existbc_reservoir) reservoir_rows();
    if (vd::existbc_reservoirspillway) writereservoirspillwayoutput();
    if (vd::soil_water_balance) soil_row();
    if (vd::gowatervolumezone) {
        if (!vd::impmat) row_of(vd::watervolzonepmbuf, vd::vwpmzone, vd::nzones_prop);
        if (vd::overland_flow) row_of(vd::watervolzoneolfbuf, vd::vwolfzone, vd::nzones_oprop);
    }
    if (vd::gowatervolumeselectarea) {
        if (!vd::impmat && vd::nareas_pm > 0) row_of(vd::watervolareapmbuf, vd::vwpmarea, vd::nareas_pm);
        if (vd::overland_flow && vd::nareas_olf > 0)
            row_of(vd::watervolareaolfbuf, vd::vwolfarea, vd::nareas_olf);
    }
    if (vd::exchange_for_olf_zones) row_of(vd::fluidexcholfbuf, vd::exchange_fluid_olfz, vd::nzones_oprop);
    if (vd::numwallleakageoutput > 0) writewallleakageoutput();
}

void writehydrographoutput() {
    for (int h = 1; h <= vd::nhyd; ++h) {
        auto& buf = bufferof(vd::hydrographbuf, h, "hydrograph");
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, time_format);
        const double olf = vd::hyd_olf_flux(h);
        const double pm = vd::hyd_pm2olf_flux(h);
        for (double v : {olf, pm, olf + pm}) buf.writereal8(v, value_format);
        // The channel values extend the same row, which then has seven columns instead of four,
        // counting the time.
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
            // Line feeds stand only between nodes: three nodes give two.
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
            // q is the negated leakage; the line holds it first per unit area, then as the node's
            // total.
            const double q = -vd::bottom_leakage_flux(o);
            text +=
                node_line(n, vd::sim_time, q / vd::bottom_leakage_area(o), q, vd::x(n), vd::y(n), vd::z(n));
            if (i < vd::noutfsg) text += '\n';
        }
        vd::fluxnodeswgwbuf.clearfilebuf();
        vd::fluxnodeswgwbuf.writestring(text);
    }
    if (vd::boutfc) {
        vd::fluxnodebinbuf.clearfilebufb();
        // The record carries the time and then one flux per node in iboutfc order, without node
        // numbers, so a reader has to know that list.
        vd::fluxnodebinbuf.writefilebufb_r8(vd::sim_time);
        for (int i = 1; i <= vd::nboutfc; ++i)
            vd::fluxnodebinbuf.writefilebufb_r8(vd::gettotalflowbcflux(vd::iboutfc(i)));
    }
}

void writereservoirspillwayoutput() {
    const int n = vd::resspilldata.allocated() ? static_cast<int>(vd::resspilldata.size()) : 0;
    for (int i = 1; i <= n; ++i) {
        auto& r = vd::resspilldata(i);
        auto& buf = bufferof(vd::resspillbuf, i, "reservoir with spillway");
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, time_format);
        if (r.filled) {
            const double d = r.gate + r.spillway + r.overflow;
            // The balance closes when loss and discharges are negative for outflow. Inflow 10,
            // dsdt 3, loss -1 and d -5 give e = 1 and o = 6, so rel = 2 / 16 = 0.125 and pct = 100
            // / 10 = 10. Both ratios fall back to 0 when there is no flow to divide by.
            const double e = r.inflow - r.dsdt + r.loss + d;
            const double o = std::abs(r.loss + d);
            const double rel = r.inflow + o > 0.0 ? 2.0 * std::abs(e) / (r.inflow + o) : 0.0;
            const double c = std::max(r.inflow, o);
            const double pct = c > 0.0 ? 100.0 * std::abs(e) / c : 0.0;
            r.filled = false;
            for (double v : {r.olfhead, r.chanhead, r.storage_init, r.storage_end, r.dsdt, r.elevation,
                             r.delevdt, r.inflow, r.loss, r.gate, r.spillway, r.overflow, d, e, rel, pct})
                buf.writereal8(v, value_format);
        } else {
            std::string missing;
            // gcc 12 at -O2 takes the move of the sum's short string out of its local buffer for a copy
            // past that buffer's end (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if !defined(__clang__)  // a warning of gcc only
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
            // Thirteen blanks and seven characters fill one 20-character field, and 16 fields
            // match the 16 values of the other branch. A column added there must be added here
            // too.
            for (int k = 0; k < 16; ++k) missing += std::string(13, ' ') + "-9999.0";
#pragma GCC diagnostic pop
            buf.writestring(missing);
        }
    }
}

}  // namespace tnw
