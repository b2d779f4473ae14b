// A series of (time, value) pairs behind every time-dependent scalar input: boundary-condition
// values, radiation on chosen faces, wall conductivities, the tables of a reservoir and others.
// Filled from serialised records, from two arrays, pair by pair or from a text block, then queried
// at arbitrary (mostly slowly increasing) times. A cached panel index makes repeated queries at a
// slowly advancing time cost two comparisons.
//
// The queries (empty, tsize, gettime, value, queryindex, queryvalue, isnodata) change nothing and
// allocate nothing: they run inside the threaded assembly. cachetimepanel changes the object and is
// called once per step from one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "rt/array.h"
#include "rt/units.h"
#include "tnwcommon/tables/pairtables.h"

namespace tnw::timevaluetablemod {

// One (time, value) pair.
struct TVPair {
    double time = 0.0;
    double value = 0.0;
};

class TimeValueTable {
  public:
    // Number of pairs in use.
    int n = 0;
    // Panel found by the last cachetimepanel; panel i runs from the time of pair i to that of i+1.
    int cachedpanel = 1;
    // Default mode of queryvalue: false = step (left value of the panel), true = linear.
    bool interpolate = false;
    // True when nodata marks missing values.
    bool hasnodata = false;
    // The no-data value.
    double nodata = -9999.0;
    // The pairs; its size is the capacity, entries 1..n are in use.
    rt::Array<TVPair> pairs;

    // Empties the table and reserves room for capacity pairs (all zero) without adding any. With a
    // no-data value, hasnodata becomes true and nodata that value.
    void init1(int capacity, std::optional<double> nodata_value = std::nullopt);
    // Empties the table and holds exactly the n given pairs; times must increase strictly.
    // interpolate stays false.
    void init2(int count, const double* times, const double* values,
               std::optional<double> nodata_value = std::nullopt);
    // Returns the table to its default state and releases the storage.
    void destroy();
    void setinterpolate(bool flag) { interpolate = flag; }
    // Removes every pair, keeping the storage for reuse.
    void clear() {
        n = 0;
        cachedpanel = 1;
    }
    bool empty() const { return n == 0; }
    // True when the table has a no-data value and v equals it exactly.
    bool isnodata(double v) const { return hasnodata && v == nodata; }
    int tsize() const { return n; }
    // Time and value of pair i (1 <= i <= n; not range checked beyond the array's own checks).
    double gettime(int i) const { return pairs(i).time; }
    double value(int i) const { return pairs(i).value; }

    // Appends one pair; its time must be after the last one.
    void push(double time, double value);

    // Stores queryindex(t) as the cached panel when t lies inside the table.
    void cachetimepanel(double t) {
        int i = queryindex(t);
        if (i != 0) cachedpanel = i;
    }
    // The panel i with time(i) <= t < time(i+1), or 0 when t is before the first time or at or
    // after the last. Tries the cached panel first, then bisects. Expects a non-empty table.
    int queryindex(double t) const;
    // The value at t in the stored mode (queryvalue(t)) or in the given mode for this call only.
    // Before the first time the first value, from the last time on the last value. Expects a
    // non-empty table.
    double queryvalue(double t) const { return queryvalue(t, interpolate); }
    double queryvalue(double t, bool interp) const;

    // One line per pair, time then value, in the given format. On a write error the status (when
    // given) receives the code and writing stops; without a status the run stops.
    void writetable(int unit = rt::stdout_unit, std::string_view format = "(2ES24.15e3)",
                    int* status = nullptr) const;

    // The serialised records on an open sequential unit of either form.
    void serialize(int unit) const;
    void deserialize(int unit);
};

// Reads a table from a text block: one "time value" pair per line, blank lines skipped, ended by
// a line beginning with "end" in any case.
void readtimevaluetable(int unit, TimeValueTable& table);

// The queries are defined here so that the assembly loops can inline them.

inline int TimeValueTable::queryindex(double t) const {
    if (t < pairs(1).time || t >= pairs(n).time) return 0;
    // A cached panel outside 1..n-1 (possible in a table read from a file) is a miss.
    const int l = cachedpanel;
    if (l >= 1 && l < n && pairs(l).time <= t && t < pairs(l + 1).time) return l;
    return pairtablesmod::bisectpanel(n, t, [this](int i) { return pairs(i).time; });
}

inline double TimeValueTable::queryvalue(double t, bool interp) const {
    if (t < pairs(1).time) return pairs(1).value;
    if (t >= pairs(n).time) return pairs(n).value;
    const int i = queryindex(t);
    const TVPair& a = pairs(i);
    if (!interp) return a.value;
    if (hasnodata && a.value == nodata) return nodata;
    const TVPair& b = pairs(i + 1);
    // Hold the left value up to a missing right end.
    if (hasnodata && b.value == nodata) return a.value;
    return a.value + (b.value - a.value) * ((t - a.time) / (b.time - a.time));
}

}  // namespace tnw::timevaluetablemod
