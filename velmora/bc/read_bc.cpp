// Reading the boundary-condition file (the prefix followed by "o.boundary_conditions") into bc_data,
// with the mapping files and time-value files it names, followed by the set files and the set-up
// of the per-type arrays of the global model state.
#include "velmora/bc/read_bc.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/bcinput.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcsetup.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

using namespace bc_data;
using stringhelpersmod::tostring_i4;

std::string bcdescription(int ibc) {
    std::string d = "Boundary condition: " + tostring_i4(ibc);
    if (bc_name.allocated() && ibc >= 1 && ibc <= bc_name.ubound()) d += " " + rt::rtrim(bc_name(ibc));
    return d;
}

namespace {

// Context of the read in progress, for the messages of failed reads and of values that the data
// model cannot hold. Condition 0 is the file header.
struct BcFileContext {
    std::string file;
    int ibc = 0;
    // The condition's name has been read.
    bool named = false;
} ctx;

std::string where() {
    std::string w;
    if (ctx.ibc > 0)
        w += "\n" + (ctx.named ? bcdescription(ctx.ibc) : "Boundary condition: " + tostring_i4(ctx.ibc));
    return w + "\nFile: " + rt::rtrim(ctx.file);
}

[[noreturn]] void readfailed(int status, const std::string& what) {
    input_error_stat(status, "Error reading " + what + where());
}

[[noreturn]] void badvalue(const std::string& detail) {
    input_error(detail + where());
}

// Failures inside the serialised records of a condition name the condition too.
[[noreturn]] void recordioerror(int status, const std::string& message) {
    input_error_stat(status, message + where());
}

// One free read of the items; a failure names what was read.
template <class... A>
void freeread(int unit, const std::string& what, A&... items) {
    const int st = rt::read_list(unit, items...);
    if (st != 0) readfailed(st, what);
}

// One line read: the whole next line cut to width.
std::string lineread(int unit, const std::string& what, std::size_t width = filelen) {
    std::string line;
    const int st = rt::read_line(unit, line);
    if (st != 0) readfailed(st, what);
    if (line.size() > width) line.resize(width);
    return rt::rtrim(line);
}

// A text read freely, cut to the field width.
std::string textread(int unit, const std::string& what, std::size_t width) {
    std::string s;
    freeread(unit, what, s);
    if (s.size() > width) s.resize(width);
    return rt::rtrim(s);
}

bool logicalread(int unit, const std::string& what) {
    bool v = false;
    freeread(unit, what, v);
    return v;
}

// A count of items of at least item_chars characters each that follow in the text file.
void checkcount(int unit, const std::string& what, int count, int item_chars) {
    const std::string why = rt::count_error(unit, count, 0, item_chars, nullptr, 1);
    if (!why.empty())
        badvalue("Input error reading file " + rt::rtrim(ctx.file) + ": " + what + " = " +
                 tostring_i4(count) + " " + why);
}

std::string panelwhat(const char* what, int j) {
    return std::string(what) + " of panel " + tostring_i4(j);
}

// Allocates the arrays of one group, each only when the earlier ones succeeded, with one check.
template <class... A>
void allocgroup(const char* label, int n, A&... arrays) {
    int st = 0;
    ((st = st == 0 ? arrays.allocate(n) : st), ...);
    check_alloc(st, label);
}
template <class... A>
void allocgroup2(const char* label, int n1, int n2, A&... arrays) {
    int st = 0;
    ((st = st == 0 ? arrays.allocate(n1, n2) : st), ...);
    check_alloc(st, label);
}

// Every array of bc_data with its default, in the fixed order of the labels. The panel and
// stage-discharge arrays start without rows: they grow as the panels and pairs are read
// (holdpanel and the pair loop of readcondition), so that a damaged capacity sizes nothing.
void allocate_bc_arrays(int n, int max_npanel_pq) {
    allocgroup("bc_id(nbc)", n, bc_id);
    allocgroup("bc_name(nbc)", n, bc_name);
    bc_name.fill("none");
    allocgroup("bc_type(nbc)", n, bc_type);
    allocgroup("bc_domain(nbc)", n, bc_domain);
    allocgroup("bc_set_name(nbc)", n, bc_set_name);
    bc_set_name.fill("none");
    allocgroup("bc_nodelist(nbc)", n, bc_nodelist);
    allocgroup("bc_facelist(nbc)", n, bc_facelist);
    allocgroup("bc_seglist(nbc)", n, bc_seglist);
    allocgroup("bc_interpolate(nbc)", n, bc_interpolate);
    allocgroup("bc_equation(nbc)", n, bc_equation);
    bc_equation.fill(1);
    allocgroup("bc_plot(nbc)", n, bc_plot);
    allocgroup("bc_csv(nbc)", n, bc_csv);
    allocgroup("bc_uniform_cv_weight(nbc)", n, bc_uniform_cv_weight);
    allocgroup("bc_plot_header_done(nbc)", n, bc_plot_header_done);
    allocgroup("PlotBc_Unit(nbc)", n, plotbc_unit);
    allocgroup("bc_input_type(nbc)", n, bc_input_type);
    allocgroup2("bc_parameters(nbc,20)", nparameters, n, bc_parameters);
    allocgroup("bc scaling factor arrays", n, bc_scaling_factor, bc_tvscalefactor, bc_scaling_rname);
    bc_scaling_factor.fill(1.0);
    bc_scaling_rname.fill("none");
    allocgroup("bc_char_param(nbc)", n, bc_char_param, bc_char_param2);
    bc_char_param.fill("none");
    bc_char_param2.fill("none");
    allocgroup("bc_npanel(nbc)", n, bc_npanel);
    allocgroup2("bc_time(max_npanel,nbc)", 0, n, bc_time);
    allocgroup2("bc_val(max_npanel,nbc)", 0, n, bc_val);
    allocgroup2("bc_val2(max_npanel,nbc)", 0, n, bc_val2);
    allocgroup("bc_nodata_val(nbc)", n, bc_nodata_val);
    bc_nodata_val.fill(-99999.0);
    allocgroup2("bc_raster_name(max_npanel,nbc)", 0, n, bc_raster_name);
    allocgroup2("bc_raster2_name(max_npanel,nbc)", 0, n, bc_raster2_name);
    allocgroup2("bc_raster_band array", 0, n, bc_raster_band);
    allocgroup2("bc_raster2_band array", 0, n, bc_raster2_band);
    allocgroup("bc_nodata_raster(nbc)", n, bc_nodata_raster);
    bc_nodata_raster.fill("none");
    allocgroup("bc_raster1(nbc)", n, bc_raster1);
    allocgroup("bc_raster2(nbc)", n, bc_raster2);
    allocgroup("bc_scaling_raster(nbc)", n, bc_scaling_raster);
    allocgroup2("bc_file_name(max_npanel,nbc)", 0, n, bc_file_name);
    allocgroup("bc_nodata_file(nbc)", n, bc_nodata_file);
    bc_nodata_file.fill("none");
    allocgroup("bc_file1(nbc)", n, bc_file1);
    allocgroup("bc_file2(nbc)", n, bc_file2);
    allocgroup("bc_FD1(nbc)", n, bc_fd1);
    allocgroup("bc_FD2(nbc)", n, bc_fd2);
    allocgroup("bc_mapTNW(nbc)", n, bc_maptnw);
    allocgroup("bc_mapping_name(nbc)", n, bc_mapping_name, bc_datain_name, bc_headout_nset, bc_headout_name,
               bc_fluxout_name);
    bc_mapping_name.fill("none");
    bc_datain_name.fill("none");
    bc_headout_nset.fill("none");
    bc_headout_name.fill("none");
    bc_fluxout_name.fill("none");
    allocgroup("bcStageDischargeType(nbc)", n, bcstagedischargetype);
    allocgroup("bc_npanel_pq(nbc)", n, bc_npanel_pq);
    if (max_npanel_pq >= 2) {
        allocgroup2("bc_tab_p & q", 0, n, bc_tab_p, bc_tab_q);
    } else {
        bc_tab_p.deallocate();
        bc_tab_q.deallocate();
    }
    allocgroup("bc time on/off table", n, bc_ton_toff);
    allocgroup("bc time-value tables", n, bc_tvtab1, bc_tvtab2);
    allocgroup("bc reservoir context", n, bc_res_context);
    {
        int st = bc_flow.allocate(n);
        const int nu = std::max(vr_data::nunk, 0);
        if (st == 0) st = bc_flow_inflow.allocate(nu);
        if (st == 0) st = bc_flow_outflow.allocate(nu);
        check_alloc(st, "bc inflow/outflow arrays");
    }
    allocgroup("bc_flux_weight(nbc)", n, bc_flux_weight);
    bc_raster3.deallocate();
    bc_raster4.deallocate();
}

// Makes panel j of a condition of n panels available in the panel arrays, new panels holding the
// defaults.
void holdpanel(int j, int n) {
    if (j <= bc_time.ubound(1)) return;
    check_alloc(bc_time.reserve_row(j, n), "bc_time(max_npanel,nbc)");
    check_alloc(bc_val.reserve_row(j, n), "bc_val(max_npanel,nbc)");
    check_alloc(bc_val2.reserve_row(j, n), "bc_val2(max_npanel,nbc)");
    check_alloc(bc_raster_name.reserve_row(j, n, "none"), "bc_raster_name(max_npanel,nbc)");
    check_alloc(bc_raster2_name.reserve_row(j, n, "none"), "bc_raster2_name(max_npanel,nbc)");
    check_alloc(bc_raster_band.reserve_row(j, n, 1), "bc_raster_band array");
    check_alloc(bc_raster2_band.reserve_row(j, n, 1), "bc_raster2_band array");
    check_alloc(bc_file_name.reserve_row(j, n, "none"), "bc_file_name(max_npanel,nbc)");
}

// Panel blocks of value source 1: the no-data value and n panel lines.
void readpanelvalues(int unit, int i, int n) {
    freeread(unit, "no-data value", bc_nodata_val(i));
    const bool two = istwovaluetype(bc_type(i));
    for (int j = 1; j <= n; ++j) {
        holdpanel(j, n);
        if (two) {
            freeread(unit, panelwhat("time, value and second value", j), bc_time(j, i), bc_val(j, i),
                     bc_val2(j, i));
        } else {
            freeread(unit, panelwhat("time and value", j), bc_time(j, i), bc_val(j, i));
        }
    }
}

// Panel blocks of value sources 2, 6 and 8: the no-data file name and n lines of a time and a file.
void readpanelfiles(int unit, int i, int n) {
    bc_nodata_file(i) = textread(unit, "no-data file name", filelen);
    for (int j = 1; j <= n; ++j) {
        holdpanel(j, n);
        const std::string what = panelwhat("time and file name", j);
        const std::string line = lineread(unit, what);
        const int st = rt::read_list_text(line, bc_time(j, i));
        if (st != 0) readfailed(st, what);
        const std::size_t last = line.find_last_of(' ');
        if (line.empty() || last == std::string::npos || last + 1 >= line.size())
            badvalue("No file name after the time in the line of panel " + tostring_i4(j) + ": " + line);
        bc_file_name(j, i) = line.substr(last + 1);
    }
}

// The n panel times of condition i, one free read each.
void readpaneltimes(int unit, int i, int n) {
    for (int j = 1; j <= n; ++j) {
        holdpanel(j, n);
        freeread(unit, panelwhat("time", j), bc_time(j, i));
    }
}

// Panel blocks of value sources 3-5: the no-data raster, times, rasters and bands, and for the
// two-value raster types the second rasters and bands.
void readpanelrasters(int unit, int i, int n) {
    bc_nodata_raster(i) = lineread(unit, "no-data raster name");
    readpaneltimes(unit, i, n);
    for (int j = 1; j <= n; ++j) bc_raster_name(j, i) = lineread(unit, panelwhat("raster file", j));
    for (int j = 1; j <= n; ++j) freeread(unit, panelwhat("raster band", j), bc_raster_band(j, i));
    if (!istworastertype(bc_type(i))) return;
    for (int j = 1; j <= n; ++j) bc_raster2_name(j, i) = lineread(unit, panelwhat("second raster file", j));
    for (int j = 1; j <= n; ++j) freeread(unit, panelwhat("second raster band", j), bc_raster2_band(j, i));
    if (!bc_raster3.allocated()) {
        int st = bc_raster3.allocate(nbc);
        if (st == 0) st = bc_raster4.allocate(nbc);
        check_alloc(st, "bc_raster3,4(nbc) arrays");
    }
}

// The mapping file of a value source 7 condition: the three counts, then one line per mapped node
// holding its source count, source numbers and weights.
void readmappingfile(int i) {
    const std::string name = bc_mapping_name(i);
    if (openbcinput(vr_data::itmp2, name) != 0)
        input_error("Error opening file: " + name + "\n" + bcdescription(i));
    const int unit = vr_data::itmp2;
    const BcFileContext outer = ctx;
    ctx.file = name;
    bcmappingdata& m = bc_maptnw(i);
    freeread(unit, "mapping counts (nodes, sources per node, values)", m.nnode, m.maxsrc, m.nvalues);
    if (m.nnode < 0 || m.maxsrc < 0 || m.nvalues < 0)
        badvalue("Negative mapping count: " + tostring_i4(m.nnode) + " " + tostring_i4(m.maxsrc) + " " +
                 tostring_i4(m.nvalues));
    // One line per mapped node follows; the sources per node are at most what a line holds.
    checkcount(unit, "mapped node count", m.nnode, 2);
    if (m.maxsrc > 1500)
        badvalue("Input error reading file " + name + ": sources per node = " + tostring_i4(m.maxsrc) +
                 " is more than a mapping row of 1500 characters can hold");
    int st = m.count.allocate(m.nnode);
    if (st == 0) st = m.srcnode.allocate(m.nnode, m.maxsrc);
    if (st == 0) st = m.weight.allocate(m.nnode, m.maxsrc);
    // The source values are sized when their data file is read, against what it holds.
    check_alloc(st, "bc_mapTNW(nbc)");
    std::vector<int> src;
    std::vector<double> w;
    for (int r = 1; r <= m.nnode; ++r) {
        const std::string what = "mapping row " + tostring_i4(r);
        const std::string line = lineread(unit, what, 1500);
        int c = 0;
        int rs = rt::read_list_text(line, c);
        if (rs != 0) readfailed(rs, what);
        if (c < 0 || c > m.maxsrc)
            badvalue("Mapping row " + tostring_i4(r) + " names " + tostring_i4(c) + " sources; at most " +
                     tostring_i4(m.maxsrc) + " are allowed");
        m.count(r) = c;
        src.assign(static_cast<std::size_t>(c), 0);
        w.assign(static_cast<std::size_t>(c), 0.0);
        int dropped = 0;
        rs = rt::read_list_text(line, dropped, src, w);
        if (rs != 0) readfailed(rs, what);
        for (int k = 1; k <= c; ++k) {
            const int s = src[static_cast<std::size_t>(k - 1)];
            if (s < 1 || s > m.nvalues)
                badvalue("Mapping row " + tostring_i4(r) + " names source " + tostring_i4(s) +
                         " outside 1.." + tostring_i4(m.nvalues));
            m.srcnode(r, k) = s;
            m.weight(r, k) = w[static_cast<std::size_t>(k - 1)];
        }
    }
    ctx = outer;
    freeunit(unit);
}

// The value-source block V of condition i.
void readvaluesource(int unit, int i, int code, int n) {
    switch (code) {
        case 1:
            readpanelvalues(unit, i, n);
            break;
        case 2:
        case 6:
        case 8:
            readpanelfiles(unit, i, n);
            break;
        case 3:
        case 4:
        case 5:
            readpanelrasters(unit, i, n);
            break;
        case 7:
            readpaneltimes(unit, i, n);
            bc_mapping_name(i) = lineread(unit, "mapping file name");
            bc_datain_name(i) = lineread(unit, "source-value data file name");
            bc_headout_nset(i) = lineread(unit, "head exchange node set file name");
            bc_headout_name(i) = lineread(unit, "head output file name");
            bc_fluxout_name(i) = lineread(unit, "flux output file name");
            readmappingfile(i);
            break;
        case 9: {
            freeread(unit, "no-data value", bc_nodata_val(i));
            int perline = 1;
            freeread(unit, "values per line of the time-value file", perline);
            const std::string name = lineread(unit, "time-value file name");
            readtimevaluetablefromfile(i, perline, name);
            break;
        }
        default:
            break;  // no block
    }
}

void readcondition(int unit, int i, int max_npanel, int max_npanel_pq) {
    ctx.ibc = i;
    ctx.named = false;
    freeread(unit, "identifier", bc_id(i));
    bc_name(i) = textread(unit, "name", namelen);
    ctx.named = true;
    // The name becomes part of output file names: it must not lead out of the working folder.
    {
        const std::string nm = rt::rtrim(bc_name(i));
        if (nm.find('/') != std::string::npos || nm.find("..") != std::string::npos)
            badvalue("Boundary condition name " + nm + " must not hold \"/\" or \"..\"");
    }
    freeread(unit, "type code", bc_type(i));
    if (bctypetostring(bc_type(i)) == "Unknown bc type")
        badvalue("Unknown boundary condition type code " + tostring_i4(bc_type(i)));
    freeread(unit, "domain code", bc_domain(i));
    bc_set_name(i) = textread(unit, "set name", namelen);
    freeread(unit, "equation", bc_equation(i));
    bc_interpolate(i) = logicalread(unit, "interpolation switch");
    bc_plot(i) = logicalread(unit, "plot file switch");
    bc_csv(i) = logicalread(unit, "CSV file switch");
    bc_uniform_cv_weight(i) = logicalread(unit, "control-volume weight switch");
    int code = 0;
    freeread(unit, "value source", code);
    bc_input_type(i) = code == 8 ? 2 : code == 9 ? 1 : code;
    freeread(unit, "panel count", bc_npanel(i));
    const int n = bc_npanel(i);
    if (n < 0 || n > max_npanel)
        badvalue("Panel count " + tostring_i4(n) + " outside 0.." + tostring_i4(max_npanel) +
                 " (the panel capacity of the file)");
    // A value source without a panel block leaves its panels at their defaults, every one at time
    // 0: beyond the two a condition fed during the run takes they hold nothing, and a damaged
    // count would size the panel arrays of every condition.
    if ((code < 1 || code > 9) && n > 2)
        badvalue("Panel count " + tostring_i4(n) + " of value source " + tostring_i4(code) +
                 ", which reads no panels: at most 2");
    readvaluesource(unit, i, code, n);
    // A value source without a panel block leaves the condition's panels at their defaults.
    holdpanel(n, n);

    for (int k = 1; k <= nparameters; ++k) freeread(unit, "parameter " + tostring_i4(k), bc_parameters(k, i));
    bc_char_param(i) = textread(unit, "text parameter", namelen);
    bc_char_param2(i) = textread(unit, "scaling raster file", filelen);
    freeread(unit, "stage-discharge relation code", bcstagedischargetype(i));
    freeread(unit, "stage-discharge pair count", bc_npanel_pq(i));
    const int m = bc_npanel_pq(i);
    const int cap = max_npanel_pq >= 2 ? max_npanel_pq : 0;
    if (m < 0 || m > cap)
        badvalue("Stage-discharge pair count " + tostring_i4(m) + " outside 0.." + tostring_i4(cap) +
                 " (the stage-discharge capacity of the file)");
    for (int j = 1; j <= m; ++j) {
        if (j > bc_tab_p.ubound(1)) {
            check_alloc(bc_tab_p.reserve_row(j, m), "bc_tab_p & q");
            check_alloc(bc_tab_q.reserve_row(j, m), "bc_tab_p & q");
        }
        freeread(unit, "stage-discharge pair " + tostring_i4(j), bc_tab_p(j, i), bc_tab_q(j, i));
    }

    bc_ton_toff(i).deserialize(unit);
    bc_tvtab1(i).deserialize(unit);
    bc_tvtab2(i).deserialize(unit);
    bc_tvscalefactor(i).deserialize(unit);
    bc_res_context(i).deserialize(unit);
}

}  // namespace

void readtimevaluetablefromfile(int ibc, int values_per_line, const std::string& name) {
    const int npanel = bc_npanel(ibc);
    if (npanel < 2)
        input_error("A time-value file needs a panel count of at least 2, found " + tostring_i4(npanel) +
                    "\n" + bcdescription(ibc) + "\nFile: " + rt::rtrim(name));
    int unit = 0;
    checkfileopen(openbcinput(unit, name), name);
    const bool two = values_per_line == 2;
    for (int r = 1; r <= npanel - 1; ++r) {
        holdpanel(r, npanel);
        const int rs = two ? rt::read_list(unit, bc_time(r, ibc), bc_val(r, ibc), bc_val2(r, ibc))
                           : rt::read_list(unit, bc_time(r, ibc), bc_val(r, ibc));
        if (rs != 0)
            input_error_stat(rs, "Error reading line " + tostring_i4(r) + " of file: " + rt::rtrim(name) +
                                     "\n" + bcdescription(ibc));
    }
    freeunit(unit);
    holdpanel(npanel, npanel);
    bc_time(npanel, ibc) = 1e60;
    bc_val(npanel, ibc) = bc_val(npanel - 1, ibc);
    if (two) bc_val2(npanel, ibc) = bc_val2(npanel - 1, ibc);
}

void read_bc() {
    ctx = BcFileContext{};
    ctx.file = rt::rtrim(vr_data::prefix) + "o.boundary_conditions";
    // The file must exist: opening it must not leave an empty file behind.
    checkfileopen(openbcinput(vr_data::itmp, ctx.file), ctx.file);
    const int unit = vr_data::itmp;

    rt::set_io_error_handler(recordioerror);
    int n = 0, max_npanel = 0, max_npanel_pq = 0;
    freeread(unit, "number of boundary conditions", n);
    freeread(unit, "panel capacity", max_npanel);
    freeread(unit, "stage-discharge capacity", max_npanel_pq);
    n = std::max(n, 0);
    max_npanel = std::max(max_npanel, 0);
    max_npanel_pq = std::max(max_npanel_pq, 0);
    // The condition count sizes the arrays of the conditions: the conditions (more than 64
    // characters each) and the stage-discharge pairs (at least 4) follow in this file, so that a
    // damaged count stops here instead of allocating for data that are not there. The panel
    // capacity cannot be held to the file (the panels of a condition may be lines of another
    // file): it sizes nothing, the panels take room as they are read.
    checkcount(unit, "number of boundary conditions", n, 64);
    checkcount(unit, "stage-discharge capacity", max_npanel_pq, 4);
    nbc = n;
    allocate_bc_arrays(n, max_npanel_pq);
    for (int i = 1; i <= nbc; ++i) readcondition(unit, i, max_npanel, max_npanel_pq);
    install_io_error_handler();
    ctx.ibc = 0;
    freeunit(unit);

    bcsetupafterreading();
}

}  // namespace tnw
