// The files of the mixing cells: node arrays of fractions, mixing ratio and error, the run-time
// information file, the zone outflow files and the downward flux files.
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/analyses.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/outputfiles.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/state.h"
#include "velmora/model/vr_data/time.h"
#include "velmora/output/plotheader.h"

namespace tnw::hmc_mod {

namespace vd = vr_data;

// The width of 23 is exactly what a negative value needs (sign, digit, point, 15 decimals, five
// exponent characters), so 1.0 gets one leading blank and a negative value gets none. That suits
// the first field of a line, where nothing precedes it.
std::string t23(double v) {
    return rt::fmt("(es23.15e3)", v);
}
// A signed value fills at most 18 of the 20 characters, so at least two blanks separate it from
// the field before. An unset statistic appears as -9.9990000000E+003.
void append_r20(std::string& line, double v) {
    line += rt::fmt("(es20.10e3)", v);
}
// No separator is added, so the width must leave room for a blank before the longest expected
// number. The value is narrowed to int before formatting and must fit in one.
void append_int(std::string& line, std::int64_t v, int width) {
    line += rt::fmt("(i" + std::to_string(width) + ")", static_cast<int>(v));
}

namespace {

// Stores the new unit number through the reference, so the caller's member becomes the handle for
// all later lines. The unit is not released here, because the file stays open between steps.
void open_plot(int& unit, const std::string& name) {
    unit = newfileunitmod::getunit();
    plotmod::openplotasciioutputfile(unit, name);
    vd::outfilewriter.addplotfile(name, 0, 2);
}

void zone_line(int unit, const hydraulicmixingcell& h) {
    rt::write_line(unit, "ZONE T=\"" + h.model_prefix + "\"");
}

// Writes the first n entries of the shared array vd::dr_prop, which the caller must have filled
// just before. The model time, padded to 80 characters, serves as the description record.
void write_nodal(const std::string& name, double time, int n) {
    std::string desc = rt::padded(rt::list_text(time), 80);
    vd::outfilewriter.binaryfilereal8(name, 4, 0.0, 1, n);
    tnwbinaryfilemod::write_r8_1d(name, desc, 1, n, tnwbinaryfilemod::View1<double>(vd::dr_prop.data(), n));
}

}  // namespace

// Every array goes through the one buffer vd::dr_prop, so each fill must be followed by its write
// before the next fill starts. Values are in the local node order of domain i, while the
// mixing-cell arrays are indexed by the global unknown, hence the ifm::unknown lookups.
void savehmcfractions(hydraulicmixingcell& h, int i, double time) {
    const std::string tag = ifm::tagname(i);
    const int n = ifm::numnodes(i);
    const std::string index = vd::outputtimeindex(h.output_count);
    const std::string base = "./hmc/" + h.model_prefix + "o.hmc_" + tag + ".";
    // The buffer only grows, so it may be longer than this domain; the writes are therefore given
    // n and not the buffer's size.
    if (vd::dr_prop.size() < n) check_alloc(vd::dr_prop.allocate(n), "hmc node array");
    for (int k = 1; k <= h.nfrac; ++k) {
        const std::string& fname = h.frac_name[static_cast<std::size_t>(k - 1)];
        screen(" Saving " + tag + " HMC fractions " + fname);
        for (int j = 1; j <= n; ++j) vd::dr_prop(j) = h.frac(ifm::unknown(i, j), k);
        write_nodal(base + fname + "." + index, time, n);
    }
    screen(" Saving " + tag + " HMC mixing ratio");
    for (int j = 1; j <= n; ++j) vd::dr_prop(j) = h.HMC_ratio_arr_orig(ifm::unknown(i, j));
    write_nodal(base + "mixing_ratio." + index, time, n);
    screen(" Saving " + tag + " HMC fractions HMC error");
    for (int j = 1; j <= n; ++j) {
        int u = ifm::unknown(i, j);
        double s = 0.0;
        for (int k = 1; k <= h.nfrac; ++k) s += h.frac(u, k);
        // Positive where the fractions fall short of one and negative where they exceed it:
        // fractions 0.6 and 0.3 give 0.1.
        vd::dr_prop(j) = 1.0 - s;
    }
    write_nodal(base + "hmc_error." + index, time, n);
    // These two arrays are read by local node j, not by unknown. The size tests skip the output
    // when either array does not cover the domain.
    if (ifm::is_olf(i) && h.any_runoff_split() && h.vertically_saturated.size() >= n &&
        h.ponding.size() >= n) {
        screen(" Saving olf vertical saturation state");
        for (int j = 1; j <= n; ++j) vd::dr_prop(j) = h.vertically_saturated(j) ? 1.0 : 0.0;
        write_nodal(base + "vertical_saturation." + index, time, n);
        screen(" Saving olf nodal flux output to olf neighbours");
        for (int j = 1; j <= n; ++j) vd::dr_prop(j) = h.ponding(j);
        write_nodal(base + "ponding." + index, time, n);
    }
}

// Declares the columns in exactly the order writehmcinfofile appends them, so a change to one
// needs the same change in the other. There are 16 columns plus three per domain, 22 for two
// domains.
void inithmcinfofile(hydraulicmixingcell& h) {
    open_plot(h.info_unit, h.model_prefix + "o.hmc_info.dat");
    // When appending, the unit is still needed but a second header must not land in the middle of
    // the data.
    if (vd::appendoutput) return;
    rt::write_line(h.info_unit, "TITLE=\"HMC Run-time Information\"");
    using plotmod::plotaddvar;
    plotaddvar("Time", "T");
    for (int d = 1; d <= ifm::ndomains(); ++d) {
        std::string name = stringhelpersmod::totitlecasecopy(ifm::longname(d));
        plotaddvar(name + " Min Error", "L^3 * T^-1");
        plotaddvar(name + " Max Error", "L^3 * T^-1");
        plotaddvar(name + " Sum Error", "L^3 * T^-1");
    }
    plotaddvar("Full Model Sum Error", "L^3 * T^-1");
    plotaddvar("Max Flow Error", "L^3 * T^-1");
    plotaddvar("Average Flow Error", "L^3 * T^-1");
    plotaddvar("Max Volume Relative Error", "1");
    plotaddvar("Average Volume Relative Error", "1");
    plotaddvar("Volume Relative Error Nodes", "");
    plotaddvar("Max HMC Ratio Active", "1");
    plotaddvar("Active Nodes", "");
    plotaddvar("Total Nodes", "");
    plotaddvar("Number Classes", "");
    plotaddvar("Max HMC Ratio Cut", "1");
    plotaddvar("HMC Ratio Cut Nodes", "");
    plotaddvar("Max HMC Error", "1");
    plotaddvar("HMC Error Nodes", "");
    plotaddvar("HMC Min Volume Nodes", "");
    plotmod::plotwritevars(h.info_unit);
    zone_line(h.info_unit, h);
}

void writehmcinfofile(hydraulicmixingcell& h) {
    std::string line = t23(ifm::time());
    double total = 0.0;
    for (int d = 1; d <= ifm::ndomains(); ++d) {
        double mn = 0.0, mx = 0.0, sum = 0.0;
        // This call works on the domain through a writable reference, unlike the plain flux and
        // storage queries.
        ifm::updatebalance(d, mn, mx, sum);
        append_r20(line, mn);
        append_r20(line, mx);
        append_r20(line, sum);
        total += sum;
    }
    append_r20(line, total);
    const hmcinfotype& s = h.hmc_info;
    append_r20(line, s.maxflowerror);
    append_r20(line, s.avgflowerror);
    append_r20(line, s.maxvolrelerror);
    append_r20(line, s.avgvolrelerror);
    append_int(line, s.volrelerrornodes, 11);
    append_r20(line, s.maxratioactive);
    append_int(line, s.activenodes, 11);
    append_int(line, s.totalnodes, 11);
    append_int(line, s.numberclasses, 3);
    append_r20(line, s.maxratiocut);
    append_int(line, s.ratiocutnodes, 11);
    append_r20(line, s.maxhmcerror);
    append_int(line, s.hmcerrornodes, 11);
    append_int(line, s.minvolumenodes, 11);
    rt::write_line(h.info_unit, rt::rtrim(line));
}

namespace {
// Zone membership is stored per porous medium node, so an unknown of any domain is first mapped to
// one; an unknown without a valid node is outside every zone. The bits of zone z fill column z of
// the word array: with 4 words per zone, zone 3 starts at word offset 8.
bool in_outzone(const hydraulicmixingcell& h, int z, int u) {
    int p = unknowntopmnode(u);
    if (p < 1 || p > vd::nn) return false;
    std::int64_t nw = h.outzone_nodes.size(1);
    return bitarraymod::bitarraytest(bitarraymod::ConstBitWords(h.outzone_nodes.data() + (z - 1) * nw, nw),
                                     p);
}
}  // namespace

void inithmcoutputzonefiles(hydraulicmixingcell& h) {
    // The lines keep the layout of the header for the whole run.
    h.outzone_fractions_layout = h.output_fractions_only;
    const int nd = ifm::ndomains();
    for (int z = 1; z <= h.noutzones; ++z)
        for (int d = 1; d <= nd; ++d) {
            // The units form a flat table with the domain running fastest: with two domains, zone
            // 3 and domain 1 use entry 5. Zero marks a pair without a file, which hmc_output
            // skips.
            int& unit = h.outzone_domain((z - 1) * nd + d);
            unit = 0;
            bool any = false;
            // The scan stops at the first node found, since one is enough to justify a file.
            for (int j = 1; j <= ifm::numnodes(d) && !any; ++j) any = in_outzone(h, z, ifm::unknown(d, j));
            if (!any) continue;
            const std::string& zname = h.outzone_name[static_cast<std::size_t>(z - 1)];
            open_plot(unit, h.model_prefix + "o.hmc_fractions." + zname + "." + ifm::tagname(d) + ".dat");
            if (vd::appendoutput) continue;
            rt::write_line(unit, "TITLE=\"Outflow summary for " + zname + "\"");
            using plotmod::plotaddvar;
            const char* fdim = h.outzone_fractions_layout ? "1" : "L^3 * T^-1";
            plotaddvar("Time", "T");
            plotaddvar("Q_total", "L^3 * T^-1");
            for (int k = 1; k <= h.nfrac; ++k)
                plotaddvar("f_" + h.frac_name[static_cast<std::size_t>(k - 1)], fdim);
            // The fractions layout has one closing column and the flow layout two, matching the
            // two branches at the end of hmc_output.
            if (h.outzone_fractions_layout) {
                plotaddvar("f_error", "1");
            } else {
                plotaddvar("Q_error", "L^3 * T^-1");
                plotaddvar("%Q_error", "1");
            }
            plotmod::plotwritevars(unit);
            zone_line(unit, h);
        }
}

void hmc_output(hydraulicmixingcell& h) {
    const int nf = h.nfrac;
    const int nd = ifm::ndomains();
    // Entry 0 is the total outflow, entries 1 to nf the outflow per fraction, and entry nf + 1 the
    // part the fractions do not explain.
    std::vector<double> out(static_cast<std::size_t>(nf + 2));
    // Water leaves a node through a flux q < 0 (fluxes are positive into the node) and carries
    // the fractions of that node.
    auto add = [&](int u, double q) {
        // Subtracting the negative flux makes the sums positive: q = -2 at a node with fraction
        // 0.25 adds 2 to the total and 0.5 to that fraction.
        if (!(q < 0.0)) return;
        out[0] -= q;
        for (int k = 1; k <= nf; ++k) out[static_cast<std::size_t>(k)] -= h.frac(u, k) * q;
    };
    // The per-cell condition lists read below through numbcs and bcat are current only after this
    // call.
    for (int d = 1; d <= nd; ++d) ifm::indexbcs(d);
    for (int z = 1; z <= h.noutzones; ++z)
        for (int d = 1; d <= nd; ++d) {
            int unit = h.outzone_domain((z - 1) * nd + d);
            if (unit == 0) continue;
            // The buffer is shared by all zone and domain pairs, so it must be cleared for each
            // one.
            std::fill(out.begin(), out.end(), 0.0);
            for (int j = 1; j <= ifm::numnodes(d); ++j) {
                int u = ifm::unknown(d, j);
                if (!in_outzone(h, z, u)) continue;
                // Exchange fluxes get no zone test, because each file covers a single domain and
                // an exchange leaves it even when the partner lies in the same zone.
                if (h.output_exchange_flux)
                    for (int c = 1; c <= ifm::numexch(d, u); ++c) add(u, ifm::exchflux(d, u, c));
                if (h.output_neighbour_flux)
                    for (int c = 1; c <= ifm::numneighbors(d, u); ++c) {
                        int v = ifm::neighbor(d, u, c);
                        // Flow between two nodes of the zone is internal and must not count as
                        // outflow. A neighbour index of zero or less is treated as outside.
                        if (v > 0 && in_outzone(h, z, v)) continue;
                        add(u, ifm::neighborflux(d, u, c));
                    }
                // The inner j hides the node index, but u was already resolved from it.
                if (h.output_bc_flux)
                    for (int j = 1; j <= ifm::numbcs(d, u); ++j)
                        add(u, ifm::bcflux(d, u, ifm::bcat(d, u, j)));
            }
            double fsum = 0.0;
            for (int k = 1; k <= nf; ++k) fsum += out[static_cast<std::size_t>(k)];
            // With a total of 10 and fractions carrying 6 and 3.5, the error is 0.5, which the
            // flow layout also reports as 5 percent.
            out[static_cast<std::size_t>(nf + 1)] = out[0] - fsum;
            std::string line = t23(ifm::time());
            append_r20(line, out[0]);
            if (h.outzone_fractions_layout) {
                // The loop runs to nf + 1 so that the error is scaled like the fractions. Without
                // outflow all of them are written as zero, avoiding a division by zero.
                for (int i = 1; i <= nf + 1; ++i)
                    append_r20(line, out[0] == 0.0 ? 0.0 : out[static_cast<std::size_t>(i)] / out[0]);
            } else {
                for (int i = 1; i <= nf + 1; ++i) append_r20(line, out[static_cast<std::size_t>(i)]);
                append_r20(line,
                           out[0] == 0.0 ? 0.0 : 100.0 * out[static_cast<std::size_t>(nf + 1)] / out[0]);
            }
            rt::write_line(unit, rt::rtrim(line));
        }
}

void downward_flux_output(hydraulicmixingcell& h, int hmciter) {
    // The test for a zero unit also opens the file when the first call comes with a count other
    // than 1.
    if (hmciter == 1 || h.downward_flux_unit == 0) {
        open_plot(h.downward_flux_unit, h.model_prefix + "o.downward_flux.dat");
        if (!vd::appendoutput) {
            rt::write_line(h.downward_flux_unit, "TITLE=\"Downward flux elemental summary\"");
            plotmod::plotaddvar("Time", "T");
            plotmod::plotaddvar("Q_downward_sum", "L^3 * T^-1");
            plotmod::plotwritevars(h.downward_flux_unit);
            zone_line(h.downward_flux_unit, h);
        }
    }
    double sum = 0.0;
    for (std::int64_t e = 1; e <= vd::down_flux_el.size(); ++e) sum += vd::down_flux_el(e);
    std::string line = t23(ifm::time());
    append_r20(line, sum);
    rt::write_line(h.downward_flux_unit, line);
}

void save_downward_flux_elemental(hydraulicmixingcell& h) {
    std::string name = h.model_prefix + "o.downward_flux." + vd::outputtimeindex(h.output_count);
    screen(" Saving elemental downward flux to file " + name);
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    // An existing file of the same name is overwritten, not extended.
    opt.status = rt::OpenStatus::replace;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(unit, name, opt), name);
    rt::write_line(unit, rt::list_text(vd::sim_time));
    // Only elements whose marker is 0 are written, in ascending order and without their number, so
    // a reader needs the same selection to match values to elements. The size tests come before
    // each array access.
    for (int e = 1; e <= vd::ne; ++e)
        if (e <= vd::downward_flux_els.size() && vd::downward_flux_els(e) == 0 &&
            e <= vd::down_flux_el.size())
            rt::write_line(unit, rt::list_text(vd::down_flux_el(e)));
    // This file is complete after one call, so its unit is given back, unlike those of the time
    // series.
    newfileunitmod::freeunit(unit);
}

}  // namespace tnw::hmc_mod
