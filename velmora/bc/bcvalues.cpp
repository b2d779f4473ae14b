// Time panels of the boundary conditions, the panel data held in memory for each value source, and
// the value of a condition at one item of its list.
#include "velmora/bc/bcvalues.h"

#include <algorithm>
#include <cmath>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/bcinput.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

using namespace bc_data;
using rastermod::RasterType;
using stringhelpersmod::tostring_i4;

namespace {

// Fraction of panel p of condition ibc at the current time.
double panelfraction(int ibc, int p) {
    // The panel is expected to come from getbctimepanel at the current time. The result then lies
    // above 0 and at most 1, and t1 is greater than t0, so the division is defined. For a panel
    // from 10 to 20, time 15 gives 0.5 and time 20 gives 1.
    const double t0 = bc_time(p, ibc), t1 = bc_time(p + 1, ibc);
    return (vr_data::sim_time - t0) / (t1 - t0);
}

// Fraction 0 gives a and 1 gives b: from 2 to 6 at 0.25 the result is 2 + 0.25 * 4 = 3.
double lerp(double a, double b, double f) {
    return a + f * (b - a);
}

// True when the condition interpolates from panel p towards panel p + 1: interpolation is on and
// the next panel holds data.
bool interpolates(int ibc, int p) {
    // When this is false the value of panel p holds for the whole panel. That is also what happens
    // before a panel marked as no data, so the marker itself is not blended into a value.
    if (!bc_interpolate(ibc)) return false;
    switch (bc_input_type(ibc)) {
        case 1:
            // The comparison is exact, so a table value has to equal the no-data value and not
            // just come near it.
            return bc_val(p + 1, ibc) != bc_nodata_val(ibc);
        case 2:
        case 6:
            return !sametext(bc_file_name(p + 1, ibc), bc_nodata_file(ibc));
        case 3:
        case 4:
        case 5:
            return !sametext(bc_raster_name(p + 1, ibc), bc_nodata_raster(ibc));
        // Mapping input has one data file for the condition and none per panel, so there is
        // nothing to interpolate towards.
        default:
            return false;
    }
}

// The two map coordinates of a point in the plane of a raster value source.
void rasterplane(int inputtype, double x, double y, double z, double& a, double& b) {
    // Type 4 is a section in x and z, type 5 one in y and z, and other types use the plan view.
    // getbcdata picks the load box by the same rule, and the two must agree, or points would be
    // looked up outside the part that was loaded.
    if (inputtype == 4) {
        a = x;
        b = z;
    } else if (inputtype == 5) {
        a = y;
        b = z;
    } else {
        a = x;
        b = y;
    }
}

// Value i of a data file record; an item beyond the file's values stops the run.
double filevalue(int ibc, const bcfiledata& f, const rt::Array<double>& values, int i) {
    // Items count from 1. The file may hold fewer values than the condition's list has items, and
    // this test turns that into a message naming both instead of a read past the array.
    if (i < 1 || i > f.n)
        input_error("BC data file " + rt::rtrim(f.name) + " holds " + tostring_i4(f.n) + " values; item " +
                    tostring_i4(i) + " was asked for\n" + bcdescription(ibc));
    return values(i);
}

}  // namespace

// Returns the panel to use now, or 0 when the condition does not act: outside its times, switched
// off, or marked as no data. It also loads the panel's data, so it has to run before
// getbcpointvalue or getbc2pointvalue is asked for values of that panel.
int activebcpanel(int ibc) {
    const int panel = getbctimepanel(ibc, vr_data::sim_time);
    if (panel == 0) return 0;
    bool skip = false;
    getbcdata(ibc, panel, skip);
    return skip ? 0 : panel;
}

// bc_npanel counts the times in the table, so n times bound n - 1 panels. A panel excludes its
// start and includes its end. With times 0, 10 and 20, t = 10 gives panel 1, t = 10.5 gives 2, and
// t = 0 or t = 25 gives 0.
int getbctimepanel(int ibc, double t) {
    const int npanel = bc_npanel(ibc);
    if (npanel < 2) return 0;
    if (t <= bc_time(1, ibc) || t > bc_time(npanel, ibc)) return 0;
    timeonofftablemod::TimeOnOffTable& onoff = bc_ton_toff(ibc);
    // An empty table means the condition is on for all its panels. Otherwise the table is first
    // brought to time t and then asked, and an "off" answer overrides the time panels.
    if (!onoff.empty()) {
        onoff.cachetimepanel(t);
        if (onoff.queryoff(t)) return 0;
    }
    // Two equal times in a row bound an empty panel that no t can match, so it is passed over.
    // This is what keeps the divisor in panelfraction above zero.
    for (int p = 1; p <= npanel - 1; ++p)
        if (bc_time(p, ibc) < t && t <= bc_time(p + 1, ibc)) return p;
    return 0;
}

// skip reports that the current panel is marked as no data. A next panel with that mark does not
// set it; its data are just not loaded, and interpolates then holds the current value.
void getbcdata(int ibc, int panel, bool& skip) {
    skip = false;
    const int p = panel;
    const int it = bc_input_type(ibc);
    std::array<double, 4> box{};
    // The box holds the mesh limits along the two axes of the raster plane: x and y for type 3, x
    // and z for type 4, y and z for type 5.
    if (it >= 3 && it <= 5) {
        const auto& a = vr_data::meshaabb;
        if (it == 3) box = {a[0], a[1], a[2], a[3]};
        if (it == 4) box = {a[0], a[1], a[4], a[5]};
        if (it == 5) box = {a[2], a[3], a[4], a[5]};
    }
    switch (it) {
        case 1:
            skip = bc_val(p, ibc) == bc_nodata_val(ibc);
            break;
        case 2:
            if (sametext(bc_file_name(p, ibc), bc_nodata_file(ibc))) {
                skip = true;
                break;
            }
            // The first record is the current panel and the second the next one. The second is
            // needed only for interpolation, and the test on its name matches the one in
            // interpolates, so a value is not blended with a file that was not read.
            bcfileread(bc_type(ibc), bc_file_name(p, ibc), bc_file1(ibc));
            if (bc_interpolate(ibc) && !sametext(bc_file_name(p + 1, ibc), bc_nodata_file(ibc)))
                bcfileread(bc_type(ibc), bc_file_name(p + 1, ibc), bc_file2(ibc));
            break;
        case 6:
            if (sametext(bc_file_name(p, ibc), bc_nodata_file(ibc))) {
                skip = true;
                break;
            }
            bcfielddataread(bc_file_name(p, ibc), bc_fd1(ibc));
            if (bc_interpolate(ibc) && !sametext(bc_file_name(p + 1, ibc), bc_nodata_file(ibc)))
                bcfielddataread(bc_file_name(p + 1, ibc), bc_fd2(ibc));
            break;
        case 7:
            // The data file belongs to the condition and not to the panel, and bcmappingdataread
            // has no test for a file already held, so its values are read again on each call.
            bcmappingdataread(bc_datain_name(ibc), bc_maptnw(ibc));
            break;
        case 3:
        case 4:
        case 5: {
            const std::string& nodata = bc_nodata_raster(ibc);
            if (sametext(bc_raster_name(p, ibc), nodata)) {
                skip = true;
                break;
            }
            const RasterType none;
            // The current raster must be loaded before the next one. If panel 1 used A and B, then
            // on entering panel 2 B is still in bc_raster2 and is copied from there, and only
            // afterwards does C replace it. Loading C first would lose that copy and force a
            // second read of B.
            loadbcraster(bc_raster_name(p, ibc), bc_raster_band(p, ibc), box, bc_raster2(ibc),
                         bc_raster1(ibc));
            if (bc_interpolate(ibc) && !sametext(bc_raster_name(p + 1, ibc), nodata))
                loadbcraster(bc_raster_name(p + 1, ibc), bc_raster_band(p + 1, ibc), box, none,
                             bc_raster2(ibc));
            // Types with two rasters keep the second value in rasters 3 and 4, loaded in the same
            // order. If the next panel has no second raster, raster 4 keeps its earlier content,
            // which is why getbc2pointvalue tests that name before using it.
            if (istworastertype(bc_type(ibc)) && !sametext(bc_raster2_name(p, ibc), nodata)) {
                loadbcraster(bc_raster2_name(p, ibc), bc_raster2_band(p, ibc), box, bc_raster4(ibc),
                             bc_raster3(ibc));
                if (bc_interpolate(ibc) && !sametext(bc_raster2_name(p + 1, ibc), nodata))
                    loadbcraster(bc_raster2_name(p + 1, ibc), bc_raster2_band(p + 1, ibc), box, none,
                                 bc_raster4(ibc));
            }
            break;
        }
        default:
            break;
    }
}

void loadbcraster(const std::string& name, int band, const std::array<double, 4>& box,
                  const RasterType& candidate, RasterType& target) {
    // The cheapest source is tried first: the raster already in place, then a copy of the
    // candidate, then another band of the same file, and last a full load. File and band must both
    // match, since the bands of one file hold different values.
    if (!target.empty() && sametext(target.getfile(), name) && target.getband() == band) return;
    if (!candidate.empty() && sametext(candidate.getfile(), name) && candidate.getband() == band) {
        target = candidate;
        return;
    }
    // Same file but another band: only the band is loaded, and the rest of the raster set-up,
    // including its box, is kept.
    if (!target.empty() && sametext(target.getfile(), name)) {
        target.loadband(band);
        return;
    }
    target.init(rt::rtrim(name), band, box, vr_data::raster_retry_timeout);
}

void bcfileread(int type, const std::string& name, bcfiledata& record) {
    // A record that already carries this name is kept as it is, so repeated calls within a panel
    // do not read the file again. Changes made to the file meanwhile are not seen.
    if (!record.name.empty() && sametext(record.name, name)) return;
    const std::string file = rt::rtrim(name);
    record.name = file.substr(0, 80);
    int unit = 0;
    checkfileopen(openbcinput(unit, file), file);

    record.n = 0;
    bool counted = false;
    std::string line;
    // Blank lines and lines starting with '!' are skipped up to the count line. After that, list
    // reads take over and this skipping no longer applies.
    while (true) {
        const int st = stringhelpersmod::readline(unit, line);
        if (st < 0) break;  // no count line: no values
        if (st > 0) input_error_stat(st, "Error reading file " + file);
        stringhelpersmod::trimleft1(line);
        const std::string t = rt::rtrim(line);
        if (t.empty() || t[0] == '!') continue;
        const int cs = rt::read_list_text(t, record.n);
        if (cs != 0) input_error_stat(cs, "Error reading number of values from BC file " + file);
        counted = true;
        break;
    }
    if (record.n < 0) input_error("Negative number of values in BC file " + file);
    const bool two = istwovaluetype(type);
    // Each value takes a digit and a separator at least: the count is held to what the file holds.
    const std::int64_t most = std::max<std::int64_t>(rt::file_size(unit), 0) / (two ? 4 : 2) + 1;
    // A 20-byte file can hold at most 20 / 2 + 1 = 11 single values or 20 / 4 + 1 = 6 pairs. The
    // extra one covers a last value without a separator. A wrong count thus ends in a message
    // before it can ask for a huge allocation.
    if (record.n > most)
        input_error("Input error reading file " + file + ": number of values = " + tostring_i4(record.n) +
                    " is outside 0.." + std::to_string(most) + ", the values the file can hold");
    arrayhelpersmod::allocate_r8(record.n, record.values, std::nullopt, "BC file data values array");
    if (two)
        arrayhelpersmod::allocate_r8(record.n, record.values2, std::nullopt, "BC file data values array");
    if (counted) {
        // For types with two values, both are read together for each item, so values(i) and
        // values2(i) belong to the same list item.
        for (int i = 1; i <= record.n; ++i) {
            const int st = two ? rt::read_list(unit, record.values(i), record.values2(i))
                               : rt::read_list(unit, record.values(i));
            if (st != 0) input_error_stat(st, "Error reading data values from BC file " + file);
        }
    }
    freeunit(unit);
}

void bcfielddataread(const std::string& name, bcfielddata& record) {
    if (!record.name.empty() && sametext(record.name, name)) return;
    const std::string file = rt::rtrim(name);
    int unit = 0;
    if (openbcinput(unit, file) != 0) input_error("Error opening file: " + file);
    record.name = file;
    // The count is read directly from the start of the file; unlike bcfileread, there is no
    // skipping of comment lines before it.
    int st = rt::read_list(unit, record.n);
    if (st != 0) input_error_stat(st, "Error reading number of points from field data file " + file);
    if (record.n < 0) input_error("Negative number of points in field data file " + file);
    // A point is three numbers, each a digit and a separator at least.
    const std::int64_t most = std::max<std::int64_t>(rt::file_size(unit), 0) / 6 + 1;
    // For a 60-byte file the limit is 60 / 6 + 1 = 11 points. This stands before the three
    // allocations for the same reason as in bcfileread.
    if (record.n > most)
        input_error("Input error reading file " + file + ": number of points = " + tostring_i4(record.n) +
                    " is outside 0.." + std::to_string(most) + ", the points the file can hold");
    st = record.x.allocate(record.n);
    if (st == 0) st = record.y.allocate(record.n);
    if (st == 0) st = record.values.allocate(record.n);
    check_alloc(st, "lbcfile");
    for (int i = 1; i <= record.n; ++i) {
        // A point that cannot be read would leave the rest of the points undefined.
        st = rt::read_list(unit, record.x(i), record.y(i), record.values(i));
        if (st != 0)
            input_error_stat(st, "Error reading point " + tostring_i4(i) + " of field data file " + file);
    }
    freeunit(unit);
}

void bcmappingdataread(const std::string& name, bcmappingdata& record) {
    const std::string file = rt::rtrim(name);
    int unit = 0;
    if (openbcinput(unit, file) != 0) input_error("Error opening file: " + file);
    // The array is created on the first call and reused afterwards. nvalues is already in the
    // record at this point, so the mapping has to be read before its data.
    if (!record.values.allocated()) {
        // Each value takes a digit and a separator at least: the mapping file's value count is held
        // to what the data file holds before it sizes the values.
        const std::int64_t most = std::max<std::int64_t>(rt::file_size(unit), 0) / 2 + 1;
        if (record.nvalues > most)
            input_error("Input error reading file " + file +
                        ": number of source values = " + tostring_i4(record.nvalues) + " is outside 0.." +
                        std::to_string(most) + ", the values the file can hold");
        check_alloc(record.values.allocate(record.nvalues), "bc_mapTNW(nbc)");
    }
    for (int i = 1; i <= record.nvalues; ++i) {
        const int st = rt::read_list(unit, record.values(i));
        if (st != 0)
            input_error_stat(st, "Error reading value " + tostring_i4(i) + " of mapping data file " + file);
    }
    freeunit(unit);
}

// A failed look-up stops the run with the raster's own message, so callers can use the value
// without testing a status.
void getrastervalue(const RasterType& raster, double a, double b, double& value) {
    std::string message;
    if (raster.getvalue(a, b, false, value, &message) != 0) fatalerror(message);
}

// The two rasters are passed in so that the same code serves the first value (rasters 1 and 2) and
// the second (3 and 4). The no-data test looks at the first raster's name in both cases, so a
// caller asking for the second value must test that one itself.
double getbcrastervalue(int ibc, int panel, double a, double b, const RasterType& current,
                        const RasterType& next) {
    double v = 0.0;
    getrastervalue(current, a, b, v);
    if (bc_interpolate(ibc) && !sametext(bc_raster_name(panel + 1, ibc), bc_nodata_raster(ibc))) {
        double vn = 0.0;
        getrastervalue(next, a, b, vn);
        v = lerp(v, vn, panelfraction(ibc, panel));
    }
    return v;
}

// Inverse-distance mean over the points of the file, using x and y alone. Values 10 at distance 1
// and 40 at distance 2 get weights 1 and 0.5, so the result is (10 + 20) / 1.5 = 20. A file
// without points gives 0.
void fielddatagetvalue(double x, double y, double& value, const bcfielddata& record) {
    value = 0.0;
    if (record.n < 1) return;
    double wsum = 0.0, vsum = 0.0;
    for (int k = 1; k <= record.n; ++k) {
        const double dx = record.x(k) - x, dy = record.y(k) - y;
        // The distance is held to at least 1e-8, so a location on top of a data point does not
        // divide by zero. That point then weighs 1e8 and in practice sets the result.
        const double w = 1.0 / std::max(std::sqrt(dx * dx + dy * dy), 1e-8);
        wsum += w;
        vsum += w * record.values(k);
    }
    value = vsum / wsum;
}

// Weighted sum over the source nodes of row i: weights 0.25 and 0.75 on values 8 and 4 give 5. The
// weights are not normalised here, and a row without sources gives 0. Row i must exist, which
// setpass checks against the length of the node list.
void mappinggetvalue(int i, double& value, const bcmappingdata& record) {
    value = 0.0;
    const int c = record.count(i);
    for (int k = 1; k <= c; ++k) value += record.weight(i, k) * record.values(record.srcnode(i, k));
}

// Which arguments count depends on the input type: i picks the item for files and mappings, while
// the coordinates serve rasters and field data. The panel's data must already have been loaded by
// getbcdata.
void getbcpointvalue(int ibc, int panel, int i, double x, double y, double z, double& value) {
    const int p = panel;
    const int it = bc_input_type(ibc);
    const bool interp = interpolates(ibc, p);
    double v = 0.0;
    switch (it) {
        case 1:
            v = bc_val(p, ibc);
            if (interp) v = lerp(v, bc_val(p + 1, ibc), panelfraction(ibc, p));
            // The weights belong to the node list: a face or segment item is not a node.
            if (bc_uniform_cv_weight(ibc) && bc_facelist(ibc).size == 0 && bc_seglist(ibc).size == 0)
                v *= bc_flux_weight(ibc)(i);
            break;
        case 2:
            v = filevalue(ibc, bc_file1(ibc), bc_file1(ibc).values, i);
            if (interp)
                v = lerp(v, filevalue(ibc, bc_file2(ibc), bc_file2(ibc).values, i), panelfraction(ibc, p));
            break;
        case 3:
        case 4:
        case 5: {
            double a = 0.0, b = 0.0;
            rasterplane(it, x, y, z, a, b);
            // The local interp flag is not used for rasters, because getbcrastervalue makes the
            // same test on the next panel itself.
            v = getbcrastervalue(ibc, p, a, b, bc_raster1(ibc), bc_raster2(ibc));
            break;
        }
        case 6: {
            fielddatagetvalue(x, y, v, bc_fd1(ibc));
            if (interp) {
                double vn = 0.0;
                fielddatagetvalue(x, y, vn, bc_fd2(ibc));
                v = lerp(v, vn, panelfraction(ibc, p));
            }
            break;
        }
        case 7:
            mappinggetvalue(i, v, bc_maptnw(ibc));
            break;
        default:
            break;
    }
    // Scaling comes after interpolation and multiplies: 3 with a time factor of 2 and a raster
    // factor of 0.5 stays 3. The raster factor is looked up at x and y even when the value raster
    // lies in a vertical plane.
    v *= getbcscalefactor(ibc, vr_data::sim_time);
    v *= getbcrasterscalefactor(ibc, x, y);
    value = v;
}

void getbc2pointvalue(int ibc, int panel, int i, double x, double y, double z, double& value,
                      double& value2) {
    const int p = panel;
    const int it = bc_input_type(ibc);
    const bool interp = interpolates(ibc, p);
    switch (it) {
        case 1:
            value = bc_val(p, ibc);
            value2 = bc_val2(p, ibc);
            if (interp) {
                // One fraction is used for both values, so they stay a pair taken at the same
                // time.
                const double f = panelfraction(ibc, p);
                value = lerp(value, bc_val(p + 1, ibc), f);
                value2 = lerp(value2, bc_val2(p + 1, ibc), f);
            }
            break;
        case 2: {
            const bcfiledata& f1 = bc_file1(ibc);
            value = filevalue(ibc, f1, f1.values, i);
            value2 = filevalue(ibc, f1, f1.values2, i);
            if (interp) {
                const bcfiledata& f2 = bc_file2(ibc);
                const double f = panelfraction(ibc, p);
                value = lerp(value, filevalue(ibc, f2, f2.values, i), f);
                value2 = lerp(value2, filevalue(ibc, f2, f2.values2, i), f);
            }
            break;
        }
        case 3:
        case 4:
        case 5: {
            // Only types with two rasters have rasters 3 and 4 loaded by getbcdata, so other types
            // are refused before the look-up.
            if (!istworastertype(bc_type(ibc)))
                input_error("Boundary condition " + rt::rtrim(bc_name(ibc)) +
                            " does not support time raster table input.");
            double a = 0.0, b = 0.0;
            rasterplane(it, x, y, z, a, b);
            value = getbcrastervalue(ibc, p, a, b, bc_raster1(ibc), bc_raster2(ibc));
            // The second value follows the first in time, except towards a panel whose second
            // raster is marked as no data: none was loaded for it, so the current value is kept.
            if (sametext(bc_raster2_name(p + 1, ibc), bc_nodata_raster(ibc))) {
                getrastervalue(bc_raster3(ibc), a, b, value2);
            } else {
                value2 = getbcrastervalue(ibc, p, a, b, bc_raster3(ibc), bc_raster4(ibc));
            }
            break;
        }
        default:
            // Field data and mapping input carry one value per point and end up here, where
            // getbcpointvalue would accept them.
            input_error("Boundary condition " + rt::rtrim(bc_name(ibc)) + " does not support input type.");
    }
    // The factors apply to the first value; value2 is returned as read or interpolated.
    value *= getbcscalefactor(ibc, vr_data::sim_time) * getbcrasterscalefactor(ibc, x, y);
}

void getbc2value(int ibc, int panel, int i, double& value, double& value2) {
    // Scaling is refused here, with a tolerance of 0.001 on the time factor: 1.0005 passes and
    // 1.01 does not. Without a scaling raster the zero coordinates passed below play no part in
    // the factors.
    if (std::abs(getbcscalefactor(ibc, vr_data::sim_time) - 1.0) > 0.001 ||
        !isnonename(bc_scaling_rname(ibc)))
        input_error("Scaling not supported for boundary condition " + rt::rtrim(bc_name(ibc)));
    getbc2pointvalue(ibc, panel, i, 0.0, 0.0, 0.0, value, value2);
}

namespace bc_data {

double getbcscalefactor(int ibc, double t) {
    const timevaluetablemod::TimeValueTable& tab = bc_tvscalefactor(ibc);
    // A time table takes the place of the constant factor; the two are not combined.
    if (tab.empty()) return bc_scaling_factor(ibc);
    return tab.queryvalue(t);
}

double getbcrasterscalefactor(int ibc, double x, double y) {
    // The neutral factor 1 is returned without touching the raster, which scalefactorsandoutlets
    // does not load for a condition without a raster name.
    if (isnonename(bc_scaling_rname(ibc))) return 1.0;
    double v = 1.0;
    getrastervalue(bc_scaling_raster(ibc), x, y, v);
    return v;
}

}  // namespace bc_data

}  // namespace tnw
