// Per-species series of the transport balance (CSV node fluxes, threshold volumes, top-soil
// average, mass entering volumes) and the checks of their input at set-up.
#include "velmora/transport/transport_series.h"

#include <algorithm>
#include <span>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/balance/csv_series.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Built at the first call and shared by later lines, so the format text is parsed once.
const rt::Format& timeformat() {
    static const rt::Format f("(ES23.15e3)");
    return f;
}
// With a width of 20, a positive number takes 17 characters (1.5000000000E+000) and a negative one
// 18, so at least two blanks separate neighbouring fields.
const rt::Format& valueformat() {
    static const rt::Format f("(ES20.10e3)");
    return f;
}

// Domains of the CSV columns in the order of the file header: porous medium, dual continuum,
// overland, fractures, channels, wells, tile drains.
constexpr int csv_domain_order[] = {1, 3, 4, 2, 5, 6, 7};

constexpr double missing = -9999.0;
// Ready text that goes through puttext, unlike missing, which is formatted as a number by put.
constexpr const char* missing_layer = "       -9999999999";

using vr_data::conc;

}  // namespace

// The capacity only sizes the request, 23 + 20 * 6 = 143 characters for six fields; further fields
// may still be added.
SeriesLine::SeriesLine(double time, std::size_t capacity) {
    line_.reserve(23 + 20 * capacity);
    line_ = rt::fmt(timeformat(), time);
}

// Trailing blanks are cut before the field is appended, so it starts right after the last visible
// character; the blanks in front of the number part the columns.
SeriesLine& SeriesLine::put(double v) {
    line_.resize(rt::rtrim(line_).size());
    line_ += rt::fmt(valueformat(), v);
    return *this;
}

SeriesLine& SeriesLine::puttext(std::string_view text) {
    line_.resize(rt::rtrim(line_).size());
    line_ += text;
    return *this;
}

void SeriesLine::write(int unit) const {
    rt::write_line(unit, rt::rtrim(line_));
}

void writecsvfluxoutputtrans(int isp) {
    // The species index picks the file of each list, so every species has its own set of units.
    if (vd::numcsvfluxoutput < 1) return;
    for (int list = 1; list <= vd::numcsvfluxoutput; ++list) {
        const int unit = vd::iflmcsv(list, isp);
        const auto& nodes = vd::csvfluxoutput(list);
        for (int i = 1; i <= nodes.getsize(); ++i) {
            const int n = nodes.getvalue(i);
            std::string line = csvreal(vd::sim_time) + "," + std::to_string(n) + "," + csvreal(vd::x(n)) +
                               "," + csvreal(vd::y(n)) + "," + csvreal(vd::z(n));
            // Holds the unknown of this node in each existing domain, packed from the front; a
            // value below 1 means that the node has none there.
            int u[7] = {};
            int k = 0;
            // The fluxes of all domains come first, then the concentrations in the same order.
            // With domains 1, 2 and 3 present the columns are flux 1, 3, 2, then concentration 1,
            // 3, 2.
            for (int d : csv_domain_order) {
                if (!vd::domainexists(d)) continue;
                pm_node_to_nunk(d, n, u[k]);
                line += ",";
                // The comma is already written, so a node without an unknown leaves an empty field
                // and the later columns keep their place under the header.
                if (u[k] >= 1) line += csvreal(vd::transbcflux(u[k], isp));
                ++k;
            }
            for (int j = 0; j < k; ++j) {
                line += ",";
                if (u[j] >= 1) line += csvreal(conc(isp, u[j]));
            }
            rt::write_line(unit, line);
        }
        rt::flush(unit);
    }
}

void writefluidvolconcthresh(int isp) {
    if (vd::fvolconcthreshsz < 1) return;
    const auto& chosen = vd::fvolconcthreshchosen;
    // Each set is one column of bit words, one bit per porous-medium node; set 3 starts 2 * words
    // after the first.
    const std::int64_t words = chosen.size(1);
    for (int set = 1; set <= vd::fvolconcthreshsz; ++set) {
        const double t = vd::fvolconcthresh(set, isp);
        const bitarraymod::ConstBitWords bits(chosen.data() + (set - 1) * words, words);
        double above = 0.0, below = 0.0;
        for (int i = 1; i <= vd::nn; ++i) {
            // A concentration equal to the threshold falls into the not-above volume.
            if (!bitarraymod::bitarraytest(bits, i)) continue;
            (conc(isp, i) > t ? above : below) += vd::vwaternodal(i);
        }
        SeriesLine line(vd::sim_time, 6);
        line.put(above).put(below).put(above + below);
        if (vd::overland_flow) {
            double above_s = 0.0, below_s = 0.0;
            // Separates a set without any surface node, reported as missing, from one whose
            // surface nodes hold no water, reported as 0.
            bool counted = false;
            const int m = std::max(vd::nnolf, vd::nnolf_shared);
            for (int j = 1; j <= m; ++j) {
                // Overland unknowns follow the porous-medium and dual ones: with nn = 100 and
                // nndual = 100, surface node 1 is unknown 201.
                const int i = vd::nn + vd::nndual + j;
                const int p = vd::link_olf2pm(j);
                // The link must be tested first, since the bit set is indexed by porous-medium
                // node and a surface node without one has no bit.
                if (p < 1 || !bitarraymod::bitarraytest(bits, p)) continue;
                counted = true;
                // Only scheme 1 reads a concentration of the surface unknown itself; otherwise
                // that of the linked porous-medium node is used, while the volume stays the
                // surface one.
                const double c = conc(isp, vd::olf_scheme == 1 ? i : p);
                (c > t ? above_s : below_s) += vd::vwaternodal(i);
            }
            if (counted)
                line.put(above_s).put(below_s).put(above_s + below_s);
            else
                line.put(missing).put(missing).put(missing);
        }
        line.write(vd::ifvolconc(set, isp));
    }
}

void writetopsoilavgconc(int isp) {
    // The top sheet is the last nn / nz nodes: nn = 1100 and nz = 11 give nodes 1001 to 1100. A
    // zero nz would divide by zero; checktransportseriesinput reports it beforehand.
    const int m = vd::nn / vd::nz;
    const int first = vd::nn - m + 1;
    // Widened before the multiplication, so that species times unknowns cannot overflow an int.
    const std::int64_t off = std::int64_t(isp - 1) * vd::nunk;
    const std::span<const double> c(vd::cnew.data() + off + first - 1, static_cast<std::size_t>(m));
    const std::span<const double> w(vd::nodal_3d_volume.data() + first - 1, static_cast<std::size_t>(m));
    SeriesLine(vd::sim_time, 1).put(utilsmod::weightedaverager8(c, w)).write(vd::itopavgconc(isp));
}

void mass_entering_volume(int isp) {
    if (vd::n_fvol < 1) return;
    // An array that was not allocated counts as a flag that is off.
    auto on = [](const rt::Array<std::uint8_t>& a, int v) { return a.allocated() && a(v) != 0; };
    for (int v = 1; v <= vd::n_fvol; ++v) {
        double cpm = 0.0, cdc = 0.0;
        // Without a porous matrix both averages stay 0, but their columns are still written.
        if (!vd::impmat) {
            const int a = vd::nfvol_anodes(v);
            for (int k = 1; k <= a; ++k) {
                const int n = vd::j_fvola(v, k);
                cpm += conc(isp, n);
                // The divisor below is the count of porous-medium nodes, so one without a dual
                // partner counts as 0: two partners at 6 among three nodes give 12 / 3 = 4.
                if (vd::dual_continuum && vd::link_pm2d(n) != 0) cdc += conc(isp, vd::link_pm2d(n));
            }
            cpm /= a;
            cdc = vd::dual_continuum ? cdc / a : 0.0;
        }
        // The second index is the domain: 1 porous medium, 2 fractures, 3 dual continuum, 4
        // overland. The rates are summed with the signs they are stored with.
        double r = 0.0;
        for (int k = 1; k <= 4; ++k)
            r += vd::fluid_slice_mat_a(v, k) + vd::fluid_slice_mat_a_neg(v, k) + vd::fluid_slice_mat_d(v, k) +
                 vd::fluid_slice_mat_d_neg(v, k);
        // A running total over the steps: a second call in the same step would add delta * r
        // again.
        vd::cumulative_mass(v, isp) += vd::delta * r;

        // Output by sheet wins when both flags are set.
        const bool bysheet = on(vd::fvolbysheet, v);
        const bool bylayer = !bysheet && on(vd::fvolbylayer, v);
        // With nz = 5 there are 5 groups by sheet, 4 by layer, otherwise 1. The 16 further fields
        // are cpm, five dual, four fracture, four overland and the two totals.
        const int groups = bysheet ? vd::nz : bylayer ? vd::nz - 1 : 1;
        // Sized to the line's own fields: one per column of the opener's header.
        SeriesLine line(vd::sim_time, 4 * std::size_t(std::max(groups, 1)) + 16);
        line.put(cpm);
        auto four = [&](const rt::Array2<double>& a, const rt::Array2<double>& an,
                        const rt::Array2<double>& d, const rt::Array2<double>& dn,
                        int k) { line.put(a(v, k)).put(an(v, k)).put(d(v, k)).put(dn(v, k)); };
        if (bysheet || bylayer) {
            for (int l = 1; l <= groups; ++l) {
                // Layers outside the chosen range still fill their four columns: a range of 2 to 3
                // among 4 layers marks 1 and 4 as missing.
                if (bylayer && (l < vd::fvollayers(v, 1) || l > vd::fvollayers(v, 2))) {
                    for (int k = 0; k < 4; ++k) line.puttext(missing_layer);
                    continue;
                }
                four(vd::fluid_slice_layer_pm_a, vd::fluid_slice_layer_pm_a_neg, vd::fluid_slice_layer_pm_d,
                     vd::fluid_slice_layer_pm_d_neg, l);
            }
        } else {
            four(vd::fluid_slice_mat_a, vd::fluid_slice_mat_a_neg, vd::fluid_slice_mat_d,
                 vd::fluid_slice_mat_d_neg, 1);
        }
        if (vd::dual_continuum) {
            line.put(cdc);
            four(vd::fluid_slice_mat_a, vd::fluid_slice_mat_a_neg, vd::fluid_slice_mat_d,
                 vd::fluid_slice_mat_d_neg, 3);
        }
        if (vd::fractures)
            four(vd::fluid_slice_mat_a, vd::fluid_slice_mat_a_neg, vd::fluid_slice_mat_d,
                 vd::fluid_slice_mat_d_neg, 2);
        if (vd::overland_flow)
            four(vd::fluid_slice_mat_a, vd::fluid_slice_mat_a_neg, vd::fluid_slice_mat_d,
                 vd::fluid_slice_mat_d_neg, 4);
        line.put(r).put(vd::cumulative_mass(v, isp));
        line.write(vd::imslice(v, isp));
    }
}

void checktransportseriesinput() {
    auto nodes = [](const char* what, const rt::Array<int>& list, int count) {
        // The check stops at the shorter of the count and the list; a list that was not allocated
        // has nothing to check.
        const int n = list.allocated() ? std::min<int>(count, static_cast<int>(list.size())) : 0;
        for (int i = 1; i <= n; ++i)
            if (list(i) < 1 || list(i) > vd::nn)
                input_error(std::string(what) + " node " + std::to_string(list(i)) + " is outside 1.." +
                            std::to_string(vd::nn) + ".");
    };
    if (vd::outfc) nodes("Flux output", vd::ioutfc, vd::noutfc);
    if (vd::boutfc) nodes("Binary flux output", vd::iboutfc, vd::nboutfc);
    if (vd::outfsg) nodes("Exchange flux output", vd::ioutfsg, vd::noutfsg);
    // The remaining checks concern series written only in transport runs.
    if (!vd::transport) return;
    if (vd::flux_volume_calc)
        for (int v = 1; v <= vd::n_fvol; ++v)
            if (vd::nfvol_anodes(v) < 1)
                input_error("Flux volume " + rt::rtrim(vd::fvol_name(v)) +
                            " has no nodes: its average concentrations cannot be formed.");
    // The test of nz comes first, so the division is not reached with zero sheets.
    if (vd::reporttopsoilavgconc && (vd::nz < 1 || vd::nn / vd::nz < 1))
        input_error("Topsoil average concentration output needs a mesh of node sheets; this mesh has " +
                    std::to_string(vd::nz) + " sheets.");
}

}  // namespace tnw
