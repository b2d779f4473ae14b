// Land uplift: series read from the prefix followed by "o.uplift_conditions", split into time
// panels; each panel's uplift is added to the node coordinates and elevations in its steps.
#include "velmora/update/uplift_data.h"

#include <algorithm>
#include <string>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::uplift_data {

rt::Array<int> uplift_id;
rt::Array<std::string> uplift_name;
rt::Array<bool> uplift_interpolate;
rt::Array<bool> uplift_tecplot;
rt::Array<int> uplift_input_type;
rt::Array<int> uplift_npanel;
// In these tables the first index is the panel and the second the series. The rows are sized for
// the longest series, so a shorter one leaves its fill values in the rows past uplift_npanel(i),
// and these must not be read as panels.
rt::Array2<double> uplift_time;
rt::Array2<double> uplift_val;
rt::Array2<std::string> uplift_file;
rt::Array2<std::string> uplift_raster;
rt::Array<double> uplift_nodata_val;
rt::Array<std::string> uplift_nodata_file;
rt::Array<std::string> uplift_nodata_raster;
rt::Array<double> uplift_file_val;
rt::Array<double> uplift_file2_val;
// These names tell which file the value arrays hold. They are the padded table entries, not
// trimmed names, so they can be compared directly with uplift_file(j, i).
std::string current_fname;
std::string current_fname2;
rastermod::RasterType uplift_raster1;
rastermod::RasterType uplift_raster2;
rt::Array<double> uplift_attempt_dz;

namespace vd = vr_data;

namespace {

// One item of the uplift file: the next line, from which a list-directed read takes its values.
struct ItemReader {
    int unit;
    std::string file;
    // The last line read stays here, so that a caller can test it for blanks before taking values
    // from it.
    std::string line;

    // Reads the next line; false at end of file. Other read errors stop the run naming the file.
    bool next() {
        const int st = rt::read_line(unit, line);
        if (st == rt::iostat::end_of_file) return false;
        if (st != 0) input_error_stat(st, "Error reading file " + file);
        return true;
    }
    // For items that have to be there: the end of the file is an error here, while next() lets the
    // caller finish its loop.
    void need() {
        if (!next()) input_error_stat(rt::iostat::end_of_file, "Error reading file " + file);
    }
    // Each call uses up one line, however many items it takes, so the order of the calls must
    // follow the order of the lines in the file.
    template <class... A>
    void values(A&... items) {
        need();
        const int st = rt::read_list_text(line, items...);
        if (st != 0) input_error_stat(st, "Error reading file " + file);
    }
};

// Names are held at a common width with trailing blanks normalised, so that a plain == between a
// panel's entry and the series' no-data entry depends on the name alone.
std::string padded80(const std::string& s) {
    return rt::padded(rt::rtrim(s), 80);
}

// A nodal value file: the count m on its first line, then one value per line. Fewer values than
// nodes, or fewer lines than the count, is an input error naming the file.
void load_nodal_file(const std::string& name, rt::Array<double>& values) {
    const std::string fname = rt::rtrim(name);
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    if (rt::open(unit, fname, opt) != 0) input_error("Error opening file: " + fname);
    int m = 0;
    int st = rt::read_list(unit, m);
    if (st != 0) input_error_stat(st, "Error reading file " + fname);
    // More values than nodes are accepted. With 1000 nodes and a file of 1200 values, all 1200 are
    // stored, and the loops over nodes use the first 1000.
    if (m < vd::nn)
        input_error("Uplift file " + fname + " holds " + std::to_string(m) + " values for " +
                    std::to_string(vd::nn) + " nodes.");
    // The old array is released first because the count can differ from one file to the next.
    values.deallocate();
    check_alloc(values.allocate(m), "uplift_file_val");
    for (int k = 1; k <= m; ++k) {
        st = rt::read_list(unit, values(k));
        if (st != 0) input_error_stat(st, "Error reading file " + fname);
    }
    newfileunitmod::freeunit(unit);
}

// Keeps the raster in the slot when it already comes from the wanted file; otherwise the slot is
// emptied before the new raster is set up in it. The name is trimmed first because the table
// entries are padded.
void hold_raster(rastermod::RasterType& slot, const std::string& name) {
    const std::string fname = rt::rtrim(name);
    if (!slot.empty() && slot.getfile() == fname) return;
    slot.destroy();
    slot.init(fname, 1, std::nullopt, vd::raster_retry_timeout);
}

}  // namespace

// Works in two passes over the same file. The first checks the series and finds the array sizes,
// the second stores the values. A series is a number, a name, two flags, a type, a panel count and
// a no-data entry, each on its own line, followed by one line per panel time. A change to this
// layout has to be made in both passes.
void upliftread() {
    const std::string file = rt::rtrim(vd::prefix) + "o.uplift_conditions";
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    // The series come from the pre-processor: a missing file is an error, not an empty series.
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, file, opt), file);
    ItemReader rd{unit, file, {}};

    // First pass: the number of series and the largest panel count.
    nuplift = 0;
    int max_npanel = 0;
    // The file may end here, between two series, but not inside one. Blank lines are skipped only
    // in front of a series number.
    while (rd.next()) {
        if (rt::rtrim(rd.line).empty()) continue;
        int id = 0;
        int st = rt::read_list_text(rd.line, id);
        if (st != 0) input_error_stat(st, "Error reading file " + file);
        // The numbers must run 1, 2, 3 in file order, because the second pass stores series i at
        // index i.
        if (id != nuplift + 1)
            input_error("Uplift series numbered " + std::to_string(id) + " where " +
                        std::to_string(nuplift + 1) + " is expected in file " + file);
        nuplift = id;
        // Passes over the name and the two flags, which the second pass reads.
        rd.need();
        rd.need();
        rd.need();
        int type = 0, n = 0;
        rd.values(type);
        rd.values(n);
        if (type < 1 || type > 5) input_error("Invalid table type in file " + file);
        if (n < 0) input_error("Invalid number of uplift panel times in file " + file);
        max_npanel = std::max(max_npanel, n);
        // The extra line is the no-data entry: a series with n = 4 has five lines left here.
        for (int k = 0; k < 1 + n; ++k) rd.need();
    }

    // Keeps one row in the tables even when no series has a panel time.
    const int np = std::max(max_npanel, 1);
    check_alloc(uplift_id.allocate(nuplift), "uplift_id(nuplift)");
    check_alloc(uplift_name.allocate(nuplift), "uplift_name(nuplift)");
    check_alloc(uplift_interpolate.allocate(nuplift), "uplift_interpolate(nuplift)");
    check_alloc(uplift_tecplot.allocate(nuplift), "uplift_tecplot(nuplift)");
    check_alloc(uplift_input_type.allocate(nuplift), "uplift_input_type(nuplift)");
    check_alloc(uplift_npanel.allocate(nuplift), "uplift_npanel(nuplift)");
    check_alloc(uplift_time.allocate(np, nuplift), "uplift_time(max_npanel,nuplift)");
    check_alloc(uplift_val.allocate(np, nuplift), "uplift_val(max_npanel,nuplift)");
    check_alloc(uplift_nodata_val.allocate(nuplift), "uplift_nodata_val(nuplift)");
    check_alloc(uplift_raster.allocate(np, nuplift), "uplift_raster(max_npanel,nuplift)");
    check_alloc(uplift_nodata_raster.allocate(nuplift), "uplift_nodata_raster(nuplift)");
    check_alloc(uplift_file.allocate(np, nuplift), "uplift_file(max_npanel,nuplift)");
    check_alloc(uplift_nodata_file.allocate(nuplift), "uplift_nodata_file(nuplift)");
    uplift_id.fill(0);
    uplift_name.fill("none");
    uplift_interpolate.fill(false);
    uplift_tecplot.fill(false);
    uplift_input_type.fill(0);
    uplift_npanel.fill(0);
    uplift_time.fill(0.0);
    uplift_val.fill(0.0);
    // A series of type 1 replaces this with its own entry; the other types mark their empty panels
    // by file name and do not look at it.
    uplift_nodata_val.fill(-99999.0);
    uplift_raster.fill(padded80("none"));
    uplift_nodata_raster.fill(padded80("none"));
    uplift_file.fill(padded80("none"));
    uplift_nodata_file.fill(padded80("none"));

    // Types and counts were checked in the first pass, so the second one can use them as array
    // bounds without testing them again.
    rt::rewind(unit);
    for (int i = 1; i <= nuplift; ++i) {
        do rd.need();
        while (rt::rtrim(rd.line).empty());
        int st = rt::read_list_text(rd.line, uplift_id(i));
        if (st != 0) input_error_stat(st, "Error reading file " + file);
        std::string name;
        rd.values(name);
        uplift_name(i) = rt::padded(name, 40);
        bool b = false;
        rd.values(b);
        uplift_interpolate(i) = b;
        rd.values(b);
        uplift_tecplot(i) = b;
        rd.values(uplift_input_type(i));
        rd.values(uplift_npanel(i));
        const int type = uplift_input_type(i);
        std::string text;
        // The type decides both what the no-data entry is and where it goes: a number for type 1,
        // a nodal file name for type 2, a raster name for types 3 to 5. The panel lines below
        // follow the same split.
        if (type == 1) {
            rd.values(uplift_nodata_val(i));
        } else {
            rd.values(text);
            (type == 2 ? uplift_nodata_file(i) : uplift_nodata_raster(i)) = padded80(text);
        }
        for (int j = 1; j <= uplift_npanel(i); ++j) {
            if (type == 1) {
                rd.values(uplift_time(j, i), uplift_val(j, i));
            } else {
                rd.values(uplift_time(j, i), text);
                (type == 2 ? uplift_file(j, i) : uplift_raster(j, i)) = padded80(text);
            }
        }
    }
    newfileunitmod::freeunit(unit);

    uplift_attempt_dz.deallocate();
    // Sized by the node count, so the mesh must be known before the series are read. The length is
    // at least 1, also for a model without nodes.
    check_alloc(uplift_attempt_dz.allocate(std::max(vd::nn, 1)), "uplift_attempt_dz(nn)");
    uplift_attempt_dz.fill(0.0);
    // Makes the first call of upliftset take nothing back.
    uplift_attempt_applied = false;
}

// Does nothing when the values of this file are already loaded. The name is recorded only after
// the load has finished, so it never stands for a partly read array.
void read_uplift_file(int j, int i) {
    if (uplift_file(j, i) == current_fname) return;
    have_uplift_file = false;
    load_nodal_file(uplift_file(j, i), uplift_file_val);
    have_uplift_file = true;
    current_fname = uplift_file(j, i);
}

// Keeps its own values and name, separate from those of the current panel. A file that moves from
// next to current is therefore read again by read_uplift_file, since nothing is copied between the
// two.
void read_uplift_file2(int j, int i) {
    if (uplift_file(j, i) == current_fname2) return;
    have_uplift_file2 = false;
    load_nodal_file(uplift_file(j, i), uplift_file2_val);
    have_uplift_file2 = true;
    current_fname2 = uplift_file(j, i);
}

// Fills the shared slots that getupliftpointvalue reads. The entry after panel j is loaded only if
// the series interpolates, the entry exists and it is not marked as no data.
void getupliftdata(int i, int j, bool& nodata) {
    const bool next_exists = j + 1 <= uplift_npanel(i);
    switch (uplift_input_type(i)) {
        case 1:
            // An exact comparison: the panel value has to be the same number as the no-data entry,
            // not merely close to it.
            nodata = uplift_val(j, i) == uplift_nodata_val(i);
            break;
        case 2:
            nodata = uplift_file(j, i) == uplift_nodata_file(i);
            if (!nodata) {
                read_uplift_file(j, i);
                if (uplift_interpolate(i) && next_exists && uplift_file(j + 1, i) != uplift_nodata_file(i))
                    read_uplift_file2(j + 1, i);
            }
            break;
        case 3:
        case 4:
        case 5:
            nodata = uplift_raster(j, i) == uplift_nodata_raster(i);
            if (!nodata) {
                // The two slots belong to all raster series together, so a call for another series
                // or panel can replace what they hold.
                hold_raster(uplift_raster1, uplift_raster(j, i));
                if (uplift_interpolate(i) && next_exists &&
                    uplift_raster(j + 1, i) != uplift_nodata_raster(i))
                    hold_raster(uplift_raster2, uplift_raster(j + 1, i));
            }
            break;
        default:
            nodata = false;
            break;
    }
}

// For file and raster series, getupliftdata must have been called for the same i and j just
// before, because the values come from its shared slots. Entry j + 1 must exist, as its time is
// read in every case.
void getupliftpointvalue(int i, int j, int k, double x, double y, double z, double& value) {
    const double t0 = uplift_time(j, i);
    const double t1 = uplift_time(j + 1, i);
    // A panel of zero length takes its start value.
    const double s = t1 > t0 ? (vd::sim_time - t0) / (t1 - t0) : 0.0;
    const bool interp = uplift_interpolate(i);
    switch (uplift_input_type(i)) {
        case 1:
            value = uplift_val(j, i);
            // When the next entry is marked as no data there is nothing to interpolate towards,
            // and the start value holds for the whole panel. The file and raster cases follow the
            // same rule, which matches what getupliftdata loads.
            if (interp && uplift_val(j + 1, i) != uplift_nodata_val(i))
                value = utilsmod::lerpr8(uplift_val(j, i), uplift_val(j + 1, i), s);
            break;
        case 2:
            value = uplift_file_val(k);
            if (interp && uplift_file(j + 1, i) != uplift_nodata_file(i))
                value = utilsmod::lerpr8(uplift_file_val(k), uplift_file2_val(k), s);
            break;
        case 3:
        case 4:
        case 5: {
            const int type = uplift_input_type(i);
            const double a = type == 5 ? y : x;
            // For types 4 and 5 the second coordinate is the elevation passed in. In upliftset
            // that is the node's present z, which already includes uplift added by earlier series
            // in the same call.
            const double b = type == 3 ? y : z;
            getrastervalue(uplift_raster1, a, b, value);
            if (interp && uplift_raster(j + 1, i) != uplift_nodata_raster(i)) {
                double v2 = 0.0;
                getrastervalue(uplift_raster2, a, b, v2);
                value = utilsmod::lerpr8(value, v2, s);
            }
            break;
        }
        default:
            value = 0.0;
            break;
    }
}

// Needs the arrays set up by upliftread. The series value is added in full as an increment of the
// step; it is not multiplied by the step length.
void upliftset() {
    // A redone step starts from the same time as the attempt before it: take that attempt's
    // increment back so that the nodes are lifted once per step.
    if (uplift_attempt_applied && vd::cur_time == uplift_attempt_time) {
        for (int k = 1; k <= vd::nn; ++k) {
            const double w = uplift_attempt_dz(k);
            vd::z(k) -= w;
            vd::elev(k) -= w;
            // hold is lowered under the same condition under which it was raised below, so
            // saturated must not change between two attempts of a step.
            if (vd::saturated) vd::hold(k) -= w;
        }
    }
    // Cleared for redone and new steps alike. In a new step the earlier increment stays in the
    // elevations for good, and only its record is dropped.
    uplift_attempt_dz.fill(0.0);
    uplift_attempt_time = vd::cur_time;
    uplift_attempt_applied = true;
    vd::coordinates_moved();

    for (int i = 1; i <= nuplift; ++i) {
        // A panel needs a start and an end time, so n times make n - 1 panels, and a series with
        // one time lifts nothing.
        for (int j = 1; j <= uplift_npanel(i) - 1; ++j) {
            bool nodata = false;
            getupliftdata(i, j, nodata);
            if (nodata || vd::sim_time < uplift_time(j, i) || vd::sim_time > uplift_time(j + 1, i)) continue;
            for (int k = 1; k <= vd::nn; ++k) {
                double w = 0.0;
                getupliftpointvalue(i, j, k, vd::x(k), vd::y(k), vd::z(k), w);
                vd::z(k) += w;
                vd::elev(k) += w;
                if (vd::saturated) vd::hold(k) += w;
                // Sums over all series and panels, so that one subtraction undoes the whole
                // attempt: contributions of 0.1 and 0.3 are taken back as 0.4.
                uplift_attempt_dz(k) += w;
            }
        }
    }
}

}  // namespace tnw::uplift_data
