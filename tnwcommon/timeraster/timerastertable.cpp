// The raster time series: the two rasters of the current panel and values at a point and time.

#include "tnwcommon/timeraster/timerastertable.h"

#include <cstdint>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/tables/pairtables.h"

namespace tnw::timerastertablemod {

namespace sr = serialrecords;

void TimeRasterTable::init(int count, std::span<const double> times_in, std::span<const std::string> files_in,
                           std::span<const int> bands_in, const std::optional<std::array<double, 4>>& box,
                           std::optional<int> timeout_s) {
    // Both checks run before destroy, so the arguments are judged before the series held so far is
    // dropped.
    if (count < 2) input_error("TimeRasterTable: at least two times expected.");
    TNW_CHECK(times_in.size() >= static_cast<std::size_t>(count) &&
                  files_in.size() >= static_cast<std::size_t>(count),
              "TimeRasterTable::init: fewer times or files than the count");
    // Strictly increasing times keep tr - tl above zero in getvalue and give each time one panel.
    for (int i = 0; i + 1 < count; ++i) {
        if (times_in[i + 1] <= times_in[i])
            input_error("TimeRasterTable: strictly increasing times expected.");
    }
    // Clears the box and time-out as well, so an absent box or timeout_s means zeros rather than
    // the values of an earlier series.
    destroy();
    n = count;
    int st = times.allocate(n);
    if (st == 0) st = files.allocate(n);
    if (st == 0) st = bands.allocate(n);
    check_alloc(st, "TimeRasterTable: time and files arrays");
    for (int i = 1; i <= n; ++i) {
        times(i) = times_in[i - 1];
        files(i) = rt::rtrim(files_in[i - 1]);
        // The length test covers the whole list: a bands_in shorter than count is ignored entirely
        // and every file gets band 1.
        bands(i) = bands_in.size() >= static_cast<std::size_t>(n) ? bands_in[i - 1] : 1;
    }
    if (box) aabb = *box;
    if (timeout_s) timeout = *timeout_s;
    panel = 0;
}

void TimeRasterTable::destroy() {
    panel = 0;
    n = 0;
    timeout = 0;
    aabb = {0.0, 0.0, 0.0, 0.0};
    times.deallocate();
    files.deallocate();
    bands.deallocate();
    left.destroy();
    right.destroy();
}

// With panel 0 this falls back to the first time, and to 0.0 for an empty table, so it can be
// called before any raster is read.
double TimeRasterTable::getlefttime() const {
    if (panel >= 1 && panel < n) return times(panel);
    return n >= 1 ? times(1) : 0.0;
}

double TimeRasterTable::getrighttime() const {
    if (panel >= 1 && panel < n) return times(panel + 1);
    // A table with a single time returns that time on both sides.
    return n >= 2 ? times(2) : (n == 1 ? times(1) : 0.0);
}

int TimeRasterTable::queryindex(double t) const {
    return pairtablesmod::bisectpanel(n, t, [this](int i) { return times(i); });
}

void TimeRasterTable::loadone(rastermod::RasterType& r, int i) {
    r.init(files(i), bands(i), aabb, timeout);
}

// Compares i with the panel still loaded and leaves panel unchanged; the caller sets panel
// afterwards. i must lie in 1..n-1, because file i + 1 is read too.
void TimeRasterTable::loadrasters(int i) {
    // This case has to come first: with panel 0, i = 1 would also match panel + 1, and left would
    // be filled from a right that was never read.
    if (panel == 0) {
        loadone(left, i);
        loadone(right, i + 1);
    } else if (i == panel - 1) {
        // The shared raster is moved over before its old place is overwritten by the load; the
        // forward step below keeps the same order.
        right = left;
        loadone(left, i);
    } else if (i == panel + 1) {
        left = right;
        loadone(right, i + 1);
    } else if (i != panel) {
        // A jump over more than one panel shares no raster with the loaded pair, so both are read.
        // When i equals panel nothing happens.
        loadone(left, i);
        loadone(right, i + 1);
    }
}

void TimeRasterTable::updatetimepanel(double t) {
    // A table read from a file may hold fewer than two rasters; there is no panel to load then.
    if (n < 2) fatalerror("TimeRasterTable: at least two times expected.");
    if (panel != 0) {
        // Times outside the series are clamped to the first or last panel; if that panel is
        // already loaded, loadrasters does nothing.
        if (t < times(1)) {
            loadrasters(1);
            panel = 1;
            return;
        }
        if (t > times(n)) {
            loadrasters(n - 1);
            panel = n - 1;
            return;
        }
        // The usual case of a small time step ends here without a search. The panel is half open:
        // with times 0, 10, 20 and panel 1, t = 10 goes on to the search.
        if (times(panel) <= t && t < times(panel + 1)) return;
    }
    const int i = queryindex(t);
    loadrasters(i);
    // Set only after loadrasters, which needs the old number. With times 0, 10, 20, panel 1 and t
    // = 12, i is 2, so right becomes left and only file 3 is read.
    panel = i;
}

// Loads the panel of t first, so left and right match the times used below. Interpolating in time
// samples both rasters, so the point must have a value in each of them.
double TimeRasterTable::getvalue(double x, double y, double t, bool interp_time, bool interp_space) {
    updatetimepanel(t);
    std::string msg;
    auto sample = [&](const rastermod::RasterType& r) {
        double v = 0.0;
        if (r.getvalue(x, y, interp_space, v, &msg) != 0) fatalerror(msg);
        return v;
    };
    // Past the last time the last raster holds; before the first time the final return gives the
    // first raster. Nothing is extrapolated.
    if (t > times(n)) return sample(right);
    if (t >= times(1) && interp_time) {
        const double tl = times(panel);
        const double tr = times(panel + 1);
        const double vl = sample(left);
        const double vr = sample(right);
        // With tl = 10, tr = 20, t = 12.5, vl = 4 and vr = 8 the weight is 0.25 and the result 5.
        return vl + (vr - vl) * ((t - tl) / (tr - tl));
    }
    return sample(left);
}

// The record order is box, time-out, count, a length and name per file, all times, then all bands;
// deserialize reads in exactly this order, so the two must change together. The loaded panel is
// not written.
void TimeRasterTable::serialize(int unit) const {
    const sr::FileForm form =
        sr::checkedform(unit, "TimeRasterTable::serialize: file unit must be associated a file.");
    rt::Array<double> box(4);
    for (int k = 0; k < 4; ++k) box(k + 1) = aabb[k];
    sr::write_record(unit, form, box);
    sr::write_record(unit, form, static_cast<std::int32_t>(timeout));
    sr::write_record(unit, form, static_cast<std::int32_t>(n));
    for (int i = 1; i <= n; ++i) {
        sr::write_record(unit, form, static_cast<std::int32_t>(files(i).size()));
        sr::write_text(unit, form, files(i), true);
    }
    for (int i = 1; i <= n; ++i) sr::write_record(unit, form, times(i));
    for (int i = 1; i <= n; ++i) sr::write_record(unit, form, static_cast<std::int32_t>(bands(i)));
}

void TimeRasterTable::deserialize(int unit) {
    const sr::FileForm form =
        sr::checkedform(unit, "TimeRasterTable::deserialize: file unit must be associated a file.");
    destroy();
    rt::Array<double> box(4);
    sr::read_record(unit, form, box);
    for (int k = 0; k < 4; ++k) aabb[k] = box(k + 1);
    std::int32_t to = 0;
    sr::read_record(unit, form, to);
    timeout = to;
    std::int32_t count = 0;
    sr::read_record(unit, form, count);
    // A negative count is taken as an empty table.
    n = count > 0 ? count : 0;
    // Each entry holds at least a name length, a name and a time.
    sr::check_count(unit, form, n, 36, 4, "TimeRasterTable::deserialize: raster count");
    int st = times.allocate(n);
    if (st == 0) st = files.allocate(n);
    if (st == 0) st = bands.allocate(n);
    check_alloc(st, "TimeRasterTable::deserialize: time and filename arrays");
    for (int i = 1; i <= n; ++i) {
        std::int32_t len = 0;
        // The length record comes before its name because read_text needs to know how many
        // characters to read.
        sr::read_record(unit, form, len);
        std::string name;
        sr::read_text(unit, form, name, len, true);
        files(i) = rt::rtrim(name);
    }
    for (int i = 1; i <= n; ++i) sr::read_record(unit, form, times(i));
    for (int i = 1; i <= n; ++i) {
        std::int32_t b = 0;
        sr::read_record(unit, form, b);
        bands(i) = b;
    }
    panel = 0;
}

}  // namespace tnw::timerastertablemod
