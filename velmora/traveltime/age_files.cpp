// Observation-well, inflow/outflow and statistics files of the travel-time analysis.
#include "velmora/traveltime/age_files.h"

#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/output/plotheader.h"
#include "velmora/traveltime/age_statistics.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

namespace {

// quoted("ZONE T=", "Nodal Statistics") gives ZONE T="Nodal Statistics".
std::string quoted(std::string_view keyword, std::string_view name) {
    return std::string(keyword) + "\"" + std::string(name) + "\"";
}

// The name a slot's well file and title carry: the well's name, followed by the node number when
// the well has several nodes. Wells without nodes take the slots after the placed ones, in order.
std::string slot_name(int slot) {
    // For wells with 1, 0 and 3 nodes, slot 1 is the first well, slots 2 to 4 are the nodes of the
    // third, and slot 5 is the second well, which has no nodes.
    int placed = 0;
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int n = vd::nn_obsw(w);
        if (n > 0 && slot <= placed + n) {
            const std::string name = rt::rtrim(vd::obs_well_name(w));
            // slot - placed is the position within this well, counted from 1: slot 3 with one slot
            // placed before it is node 2 of the well.
            return n == 1 ? name : name + "_" + std::to_string(vd::jobs(w, slot - placed));
        }
        if (n > 0) placed += n;
    }
    // placed now equals the number of slots with nodes, so counting on from it numbers the wells
    // without nodes.
    for (int w = 1; w <= vd::nobsw; ++w)
        if (vd::nn_obsw(w) <= 0 && ++placed == slot) return rt::rtrim(vd::obs_well_name(w));
    // Reached only by a slot beyond all wells; it still gets a distinct file name.
    return "slot_" + std::to_string(slot);
}

}  // namespace

void open_replace(int unit, const std::string& name) {
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.position = rt::Position::rewind;
    checkfileopen(rt::open(unit, name, opt), name);
}

void write_obs_pdf_files() {
    // Without the density array there are no observation slots to report.
    if (!vd::owpdf.allocated()) return;
    const int n = static_cast<int>(vd::owpdf.size());
    const std::string prefix = rt::rtrim(vd::prefix);
    static const rt::Format row2("(ES23.15E3, 1(ES20.10E3))"), row3("(ES23.15E3, 2(ES20.10E3))");
    // The unit is a reference into owpdfunit, so the number obtained here stays available to the
    // later steps. With appendoutput the title, variable names and zone line are left out and only
    // rows follow.
    const auto open_one = [&](int& unit, int w, const char* stem, const char* title, bool olf) {
        unit = getunit();
        const std::string well = slot_name(w);
        plotmod::openplotasciioutputfile(unit, prefix + stem + well + ".dat");
        if (vd::appendoutput) return;
        rt::write_fmt(unit, "(3a)", "Title = ", "\"", std::string(title) + well + "\"");
        // The names are gathered one by one and put out together by plotwritevars, so their order
        // must match the columns of row2 or row3.
        plotmod::plotaddvar("Time", "T");
        plotmod::plotaddvar("Travel time pdf", "T^-1");
        if (olf) plotmod::plotaddvar("Relative travel time pdf to obs node volume", "T^-1");
        plotmod::plotwritevars(unit);
        rt::write_fmt(unit, "(3a)", "Zone T=", "\"", well + "\"");
    };
    // owpdfunit holds the porous-medium units first, then the overland ones. With 3 slots overland
    // slot 2 uses entry 5, or entry 2 when impmat leaves out the first block.
    int base = 0;
    if (!vd::impmat) {
        for (int w = 1; w <= n; ++w) {
            if (vd::first_timestep)
                open_one(vd::owpdfunit(w), w, "o.observation_well_pdf_pm.",
                         "Travel time pdf PM for: ", false);
            rt::write_fmt(vd::owpdfunit(w), row2, vd::sim_time, vd::owpdf(w));
        }
        base = n;
    }
    if (vd::overland_flow) {
        for (int w = 1; w <= n; ++w) {
            int& unit = vd::owpdfunit(base + w);
            if (vd::first_timestep)
                open_one(unit, w, "o.observation_well_pdf_olf.", "Travel time pdf OLF for: ", true);
            // The third column rescales the density by the ratio of source to observation water
            // volume formed in age_mass_control; while that ratio is 1 it repeats the second
            // column.
            rt::write_fmt(unit, row3, vd::sim_time, vd::owpdf_olf(w),
                          vd::owpdf_olf(w) * vd::ratio_ob_src_nd_volume);
        }
    }
}

// The unit number in age_out_units also tells whether a file is open: 0 means closed, so closing a
// slot twice does nothing the second time.
void open_write_age_files(int slot) {
    if (slot == -2 || slot == -3 || slot == -4) {
        if (vd::age_out_units[-slot] > 0) freeunit(vd::age_out_units[-slot]);
        vd::age_out_units[-slot] = 0;
        return;
    }
    if (slot < 2 || slot > 4) return;
    // The two flags act separately: the CDF flag chooses the file names and the PDF flag chooses
    // the titles, variable names and units in the header.
    const bool cdf_names = vd::travel_time_cdf, pdf_header = vd::travel_time_pdf;
    const std::string prefix = rt::rtrim(vd::prefix);
    const int unit = getunit();
    std::string stem;
    int zone = outfiletrackermod::plot_zone_ordered;
    // The statistics of slot 2 lie on the finite-element mesh, while the distributions of slots 3
    // and 4 are plain tables over time.
    if (slot == 2) stem = "o.age_statistics.dat", zone = outfiletrackermod::plot_zone_fem;
    if (slot == 3) stem = cdf_names ? "o.inout_cdfs.dat" : "o.inout_pdfs.dat";
    if (slot == 4) stem = cdf_names ? "o.inout_global_cdf.dat" : "o.inout_global_pdf.dat";
    vd::age_fnames[slot] = prefix + stem;
    vd::outfilewriter.addplotfile(vd::age_fnames[slot], zone, outfiletrackermod::plot_data_point);
    vd::age_out_units[slot] = unit;
    open_replace(unit, vd::age_fnames[slot]);
    if (slot == 2) {
        rt::write_list(unit, quoted("TITLE =", "Travel time PDF statistics"));
        for (const char* v : {"X", "Y", "Z"}) plotmod::plotaddvar(v, "L");
        for (const char* v : {"Mean", "Median", "Standard deviation"}) plotmod::plotaddvar(v, "T");
        plotmod::plotwritevars(unit);
        rt::write_list(unit, quoted("ZONE T=", "Nodal Statistics"));
        // The element count announced here must equal the number of node lists that
        // age_statistics_write_cdf writes after the nodes.
        if (vd::tetra)
            rt::write_fmt(unit, "(a2,1x,i0,1x,a4,1x,i0,1x,a46)", "N=", vd::nn, ", E=", vd::netet,
                          ", DATAPACKING=POINT, ZONETYPE=FETETRAHEDRON");
        else
            rt::write_fmt(unit, "(a2,1x,i0,1x,a4,1x,i0,1x,a37)", "N=", vd::nn, ", E=", vd::ne,
                          ", DATAPACKING=POINT, ZONETYPE=FEBRICK");
        // The file stays open for the caller, which writes the rows and then frees the unit with
        // slot -2.
        return;
    }
    const std::string what = pdf_header ? "pdf" : "cdf";
    if (slot == 3) {
        rt::write_list(unit, quoted("TITLE = ", "Inlet/Outlet " + what + "s"));
        plotmod::plotaddvar("Time", "T");
        for (int i = 1; i <= vd::nbinoutn; ++i)
            plotmod::plotaddvar(
                (pdf_header ? "PDF at " : "CDF at ") + stringhelpersmod::tostring_i4(vd::inout_nodes(i)),
                pdf_header ? "T^-1" : "1");
        plotmod::plotwritevars(unit);
        rt::write_list(unit, quoted("ZONE T=", "Inlet/Outlet " + what + "s"));
    } else {
        rt::write_list(unit, quoted("TITLE = ", "Inlet/Outlet global " + what));
        plotmod::plotaddvar("Time", "T");
        plotmod::plotaddvar("Travel time " + what, pdf_header ? "T^-1" : "1");
        plotmod::plotwritevars(unit);
        rt::write_list(unit, quoted("ZONE T=", "Travel time " + what));
    }
}

void inout_pdfs(int isp, double t) {
    // A unit of 0 also opens the files when the first call comes after the first step. Slots 3 and
    // 4 are opened together, so testing slot 3 is enough.
    if (vd::first_timestep || vd::age_out_units[3] == 0) {
        open_write_age_files(3);
        open_write_age_files(4);
    }
    static const rt::Format one("(1x,E23.16)"), two("(2(1x,E23.16))");
    const int u3 = vd::age_out_units[3];
    // The row is built from partial writes, time first and then one value per node, and ends with
    // the empty write_line after the loop.
    rt::write_partial(u3, rt::fmt(one, t));
    double q_sum = 0.0, weighted = 0.0;
    for (int i = 1; i <= vd::nbinoutn; ++i) {
        const int node = vd::inout_nodes(i);
        // An entry without a node adds neither a column value nor any flow to the sums.
        if (node == 0) continue;
        const double a = vd::cnew(age_pos(isp, node));
        const double q = vd::inout_flow(i);
        const double v = vd::travel_time_pdf ? a * q : a;
        rt::write_partial(u3, rt::fmt(one, v));
        q_sum += q;
        weighted += q * v;
    }
    rt::write_line(u3, "");
    // A zero divisor gives 0.
    const double divisor = vd::travel_time_pdf ? q_sum : vd::inout_discharge;
    // In CDF mode, values 0.5 and 1 with flows 2 and 3 give a weighted sum of 4; an
    // inout_discharge of 5 makes the global value 0.8.
    const double global = divisor != 0.0 ? weighted / divisor : 0.0;
    rt::write_fmt(vd::age_out_units[4], two, t, global);
}

void age_statistics_write_cdf() {
    rt::write_line(rt::stdout_unit, " Writing the travel time CDFs statistics");
    open_write_age_files(2);
    const int unit = vd::age_out_units[2];
    static const rt::Format six("(6(1x,E23.16))");
    for (int i = 1; i <= vd::nn; ++i) {
        // Must run before the row is written, since it fills the mean, median and standard
        // deviation of node i that the row reads from mpdf1, mpdf3 and mpdf2.
        age_statistics_eval_cdf(i);
        rt::write_fmt(unit, six, vd::x(i), vd::y(i), vd::z(i), vd::mpdf1(i), vd::mpdf3(i), vd::mpdf2(i));
    }
    static const rt::Format eight("(1x,8(1x,1x,i0,1x))"), four("(1x,4(1x,1x,i0,1x))");
    if (vd::tetra) {
        // The zone lists the tetrahedra of the split.
        for (int e = 1; e <= vd::netet; ++e)
            rt::write_fmt(unit, four, vd::intet(1, e), vd::intet(2, e), vd::intet(3, e), vd::intet(4, e));
    } else if (vd::nln == 8) {
        // The node lists follow the nodal rows directly, as the point-packed finite-element zone
        // requires.
        for (int e = 1; e <= vd::ne; ++e)
            rt::write_fmt(unit, eight, vd::in(1, e), vd::in(2, e), vd::in(3, e), vd::in(4, e), vd::in(5, e),
                          vd::in(6, e), vd::in(7, e), vd::in(8, e));
    } else if (vd::nln == 6) {
        // The zone is declared as bricks, so a six-node prism is written with eight entries by
        // repeating nodes 1 and 4: 1 2 3 1, then 4 5 6 4.
        for (int e = 1; e <= vd::ne; ++e)
            rt::write_fmt(unit, eight, vd::in(1, e), vd::in(2, e), vd::in(3, e), vd::in(1, e), vd::in(4, e),
                          vd::in(5, e), vd::in(6, e), vd::in(4, e));
    }
    open_write_age_files(-2);
}

void age_statistics_write_pdf() {
    rt::write_line(rt::stdout_unit, " Writing the travel time PDFs statistics");
    // The densities are stored for the porous-medium elements, then the fracture elements, then
    // the overland ones: npm() = 1000 and nfe = 50 put the first overland entry at 1051. Only
    // scheme 1 has this output.
    if (vd::overland_flow && vd::olf_scheme == 1) age_statistics_write_pdf_olf(1 + npm() + vd::nfe);
}

void age_statistics_write_pdf_olf(int first) {
    const int m = vd::nnolf, k = vd::nolfe;
    const std::string name = rt::rtrim(vd::prefix) + "o_olf.age_statistics.dat";
    vd::outfilewriter.addplotfile(name, outfiletrackermod::plot_zone_fem, outfiletrackermod::plot_data_block);
    const int unit = getunit();
    open_replace(unit, name);
    rt::write_list(unit, quoted("TITLE =", "Travel Time Statistics for overland flow domain"));
    for (const char* v : {"X", "Y", "Z"}) plotmod::plotaddvar(v, "L");
    for (const char* v : {"Mean", "Mode", "Standard deviation"}) plotmod::plotaddvar(v, "T");
    plotmod::plotwritevars(unit);
    rt::write_list(unit, quoted("ZONE T=", "Elemental Statistics"));
    // Block packing lists one variable after the other. The first three have one value per node
    // (m), while variables 4 to 6 are declared cell-centred and have one per element (k).
    rt::write_fmt(unit, "(a,1x,i0,1x,a,1x,i0,1x,a)", "N=", m, ", E=", k,
                  ", DATAPACKING=BLOCK, ZONETYPE=FEQUADRILATERAL VARLOCATION=([4-6]=CELLCENTERED)");
    static const rt::Format block("(5G20.10)");
    // Writes the title and then the values, five to a line: 12 values take lines of 5, 5 and 2.
    // With a count of 0 only the title appears.
    const auto write_block = [&](const char* title, auto value, int count) {
        rt::write_line(unit, title);
        std::vector<double> v(static_cast<std::size_t>(count));
        for (int j = 1; j <= count; ++j) v[j - 1] = value(j);
        if (count > 0) rt::write_fmt(unit, block, v);
    };
    // A surface node has no coordinates of its own here; they come from its linked porous-medium
    // node.
    write_block(
        "# x", [](int j) { return vd::x(vd::link_olf2pm(j)); }, m);
    write_block(
        "# y", [](int j) { return vd::y(vd::link_olf2pm(j)); }, m);
    write_block(
        "# z", [](int j) { return vd::z(vd::link_olf2pm(j)); }, m);
    // All elements are evaluated before the first block is written, because each block needs one
    // statistic for the whole domain.
    for (int e = first; e < first + k; ++e) age_statistics_eval_pdf(e);
    write_block(
        "# Mean (cell centred)", [first](int j) { return vd::mpdf1(first + j - 1); }, k);
    // The PDF statistics report the mode from mpdf4, where the CDF file reports the median from
    // mpdf3.
    write_block(
        "# Mode (cell centred)", [first](int j) { return vd::mpdf4(first + j - 1); }, k);
    write_block(
        "# Standard deviation (cell centred)", [first](int j) { return vd::mpdf2(first + j - 1); }, k);
    rt::write_line(unit, "# element node lists");
    static const rt::Format nodes4("(4(1x,i0,1x))");
    for (int e = 1; e <= k; ++e) {
        int p[4];
        for (int s = 1; s <= 4; ++s) {
            // A triangle repeats its third node.
            const int stored = s == 4 && vd::inolf(4, e) == 0 ? vd::inolf(3, e) : vd::inolf(s, e);
            // Turns the overland unknown into a node number from 1 to m, matching the order of the
            // coordinate blocks: with nn = 100 and nndual = 0, unknown 107 becomes node 7.
            p[s - 1] = vd::link_pm2olf(stored) - vd::nn - vd::nndual;
        }
        rt::write_fmt(unit, nodes4, p[0], p[1], p[2], p[3]);
    }
    freeunit(unit);
}

}  // namespace tnw
