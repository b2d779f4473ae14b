// The (time, value) series: filling from records, arrays or text, and the cached lookup at a time.

#include "tnwcommon/tables/timevaluetable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/tables/pairtables.h"

namespace tnw::timevaluetablemod {

namespace {
// Pairs are stored in strictly increasing time, which the bisection and the division by a panel's
// length in the queries rely on. push and init2 enforce this order, and text input passes through
// push; deserialize stores the recorded pairs without that test. n is the fill count and pairs may
// have spare room. The cached panel, the mode and the no-data setting travel with the pairs
// through serialisation.
constexpr const char* kNotIncreasing = "TimeValueTable: Times must be strictly increasing.";
}

// Besides the pairs this resets the interpolation mode and the no-data setting, which clear leaves
// alone.
void TimeValueTable::destroy() {
    n = 0;
    cachedpanel = 1;
    interpolate = false;
    hasnodata = false;
    nodata = -9999.0;
    pairs.deallocate();
}

// destroy runs first, so a no-data value or linear mode set earlier is lost; set the mode after
// this call.
void TimeValueTable::init1(int capacity, std::optional<double> nodata_value) {
    destroy();
    check_alloc(pairs.allocate(capacity), "Time value table array");
    if (nodata_value) {
        hasnodata = true;
        nodata = *nodata_value;
    }
}

void TimeValueTable::init2(int count, const double* times, const double* values,
                           std::optional<double> nodata_value) {
    destroy();
    check_alloc(pairs.allocate(count), "Time value table array");
    if (nodata_value) {
        hasnodata = true;
        nodata = *nodata_value;
    }
    for (int i = 1; i <= count; ++i) {
        pairs(i) = TVPair{times[i - 1], values[i - 1]};
        // Equal times are refused as well: they would make a panel of zero length.
        if (i >= 2 && times[i - 1] <= times[i - 2]) input_error(kNotIncreasing);
    }
    // A zero or negative count skips the loop and leaves an empty table.
    n = count > 0 ? count : 0;
}

void TimeValueTable::push(double time, double v) {
    if (!pairs.allocated()) {
        check_alloc(pairs.allocate(1), "Time value pair array");
        n = 0;
    } else if (n == pairs.size()) {
        // Grow by half, computed in single precision as the stored capacities expect.
        const int cap = std::max(1, static_cast<int>(std::ceil(1.5f * static_cast<float>(n))));
        check_alloc(pairs.resize(cap), "Time value pair array");
    }
    // The test needs a previous pair, so the first time may have any value. It comes after growth,
    // which leaves the stored pairs and n as they were.
    if (n >= 1 && time <= pairs(n).time) input_error(kNotIncreasing);
    ++n;
    pairs(n) = TVPair{time, v};
}

void TimeValueTable::writetable(int unit, std::string_view format, int* status) const {
    pairtablesmod::writepairs(
        unit, format, status, n,
        [this](int i, double& t, double& v) {
            t = pairs(i).time;
            v = pairs(i).value;
        },
        "Error writing time-value table.");
}

void TimeValueTable::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "TimeValueTable::serialize: file unit must be associated a file.");
    // The mode, count, panel, no-data flag and no-data value come before the pairs, in the order
    // deserialize reads them. They are written for an empty table too.
    write_record(unit, form, L4c{interpolate});
    write_record(unit, form, static_cast<std::int32_t>(n));
    write_record(unit, form, static_cast<std::int32_t>(cachedpanel));
    write_record(unit, form, L4c{hasnodata});
    write_record(unit, form, nodata);
    for (int i = 1; i <= n; ++i) write_record(unit, form, pairs(i).time, pairs(i).value);
}

void TimeValueTable::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "TimeValueTable::deserialize: file unit must be associated a file.");
    // Starting from the defaults means no old pairs remain when the count is below one and the
    // function returns early.
    destroy();
    std::int32_t count = 0;
    std::int32_t panel = 1;
    read_record(unit, form, L4{interpolate});
    read_record(unit, form, count);
    read_record(unit, form, panel);
    read_record(unit, form, L4{hasnodata});
    read_record(unit, form, nodata);
    cachedpanel = panel;
    // A negative count is an empty table.
    if (count < 1) return;
    // One record of two 8-byte reals per pair follows.
    check_count(unit, form, count, 24, 4, "TimeValueTable::deserialize: pair count");
    check_alloc(pairs.allocate(count), "Time value table array");
    for (int i = 1; i <= count; ++i) read_record(unit, form, pairs(i).time, pairs(i).value);
    // Until this point n is 0, so the table counts as empty while its pairs are being read.
    n = count;
}

void readtimevaluetable(int unit, TimeValueTable& table) {
    // The mode and no-data value are reset here as well, so callers must set them after reading.
    table.destroy();
    table.clear();
    pairtablesmod::readpairblock(unit,
                                 {"Error reading time-value table.",
                                  "Error reading time-value table: missing end.", "Bad time-value pair: "},
                                 [&table](double t, double v) { table.push(t, v); });
}

}  // namespace tnw::timevaluetablemod
