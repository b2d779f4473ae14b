// The on-off table of switching times: filling, checking and the state at a time.

#include "tnwcommon/tables/timeonofftable.h"

#include <algorithm>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/tables/pairtables.h"

namespace tnw::timeonofftablemod {

namespace {
// Switching times are kept in one flat array, on times at odd positions and off times at even
// ones, and n counts times, not periods. push is the checked way in, used by readtimeonofftable
// for each text pair. serialize and deserialize move the flat array and the cached panel as they
// stand, so a table read back can hold an odd count.
constexpr const char* kNotIncreasing = "Time on/off table times must be strictly increasing.";
constexpr const char* kTimesLabel = "Time on/off table times array";
}  // namespace

void TimeOnOffTable::init(std::optional<int> periods) {
    n = 0;
    cachedpanel = 1;
    if (periods) {
        // Each period needs two entries; a negative number of periods reserves none.
        check_alloc(times.allocate(2 * std::max(*periods, 0)), kTimesLabel);
    } else {
        times.deallocate();
    }
}

void TimeOnOffTable::push(double on, double off) {
    // A period of zero length is refused too.
    if (on >= off) input_error(kNotIncreasing);
    if (!times.allocated()) {
        check_alloc(times.allocate(2), kTimesLabel);
        n = 0;
    } else if (n + 2 > times.size()) {
        // Double the room. A table read from a file may hold an odd count, so the new period must
        // fit even when doubling would not make room for it.
        const std::int64_t cap = std::max<std::int64_t>({2, 2 * static_cast<std::int64_t>(n), n + 2});
        check_alloc(times.resize(cap), kTimesLabel);
    }
    // The new period must start after the last off time, so touching periods such as 1 to 2 and 2
    // to 3 stop the run; they have to be given as one period.
    if (n >= 1 && on <= times(n)) input_error(kNotIncreasing);
    n += 2;
    times(n - 1) = on;
    times(n) = off;
}

void TimeOnOffTable::writetable(int unit, std::string_view format, int* status) const {
    // Period k is read from positions 2k - 1 and 2k; with an odd count the last time has no
    // partner and is not written.
    pairtablesmod::writepairs(
        unit, format, status, n / 2,
        [this](int k, double& on, double& off) {
            on = times(2 * k - 1);
            off = times(2 * k);
        },
        "Error writing time on/off table.");
}

void TimeOnOffTable::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "Time on/off table serialize: file unit must be associated a file.");
    write_record(unit, form, static_cast<std::int32_t>(n));
    write_record(unit, form, static_cast<std::int32_t>(cachedpanel));
    // Each time is a record of its own, and deserialize reads them back one by one.
    for (int i = 1; i <= n; ++i) write_record(unit, form, times(i));
}

void TimeOnOffTable::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "Time on/off table times deserialize: file unit must be associated a file.");
    *this = TimeOnOffTable{};
    std::int32_t count = 0;
    std::int32_t panel = 1;
    read_record(unit, form, count);
    read_record(unit, form, panel);
    // The panel is taken unchecked, since query tests its range before using it.
    cachedpanel = panel;
    // A negative count is an empty table.
    if (count < 1) return;
    check_count(unit, form, count, 16, 2, "Time on/off table times deserialize: time count");
    check_alloc(times.allocate(count), kTimesLabel);
    for (int i = 1; i <= count; ++i) read_record(unit, form, times(i));
    // n is set only after the last time has been read.
    n = count;
}

void readtimeonofftable(int unit, TimeOnOffTable& table) {
    table = TimeOnOffTable{};
    table.clear();
    // The checks on order and the growth of the array happen in push, pair by pair.
    pairtablesmod::readpairblock(unit,
                                 {"Error reading time on/off table.",
                                  "Error reading time on/off table: missing end.", "Bad time on/off pair: "},
                                 [&table](double on, double off) { table.push(on, off); });
}

}  // namespace tnw::timeonofftablemod
