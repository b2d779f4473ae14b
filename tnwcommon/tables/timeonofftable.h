// Switches something on and off in time: a boundary condition active only in given periods, or an
// active set of a time-varying mask. The switching times increase strictly and come in (on, off)
// pairs: the state is on from each odd-numbered time up to the next one and off otherwise, so it
// is off before the first time and from the last time on.
//
// The queries change nothing and allocate nothing; cachetimepanel changes the object and is called
// from one thread.
#pragma once

#include <limits>
#include <optional>
#include <string_view>

#include "rt/array.h"
#include "rt/units.h"
#include "tnwcommon/tables/pairtables.h"

namespace tnw::timeonofftablemod {

class TimeOnOffTable {
  public:
    // Number of switching times in use (twice the number of periods).
    int n = 0;
    // Panel found by the last cachetimepanel; panel i runs from time i to time i+1.
    int cachedpanel = 1;
    // Switching times; its size is the capacity, entries 1..n in use.
    rt::Array<double> times;

    // Empties the table with room for the given number of periods (none when absent).
    void init(std::optional<int> periods = std::nullopt);
    // Removes every time, keeping the storage.
    void clear() {
        n = 0;
        cachedpanel = 1;
    }
    // Appends one period; on must be before off and after the last stored time.
    void push(double on, double off);
    bool empty() const { return n == 0; }
    // Number of periods.
    int tsize() const { return n / 2; }
    // First switch-on, last switching time, and the on and off times of period k. They expect a
    // non-empty table (callers test empty first).
    double tfirst() const { return times(1); }
    double tlast() const { return times(n); }
    double ton(int k) const { return times(2 * k - 1); }
    double toff(int k) const { return times(2 * k); }

    // Stores query(t) as the cached panel when t lies inside the table.
    void cachetimepanel(double t) {
        const int i = query(t);
        if (i != 0) cachedpanel = i;
    }
    // The panel i with time(i) <= t < time(i+1), or 0 before the first time and from the last on.
    int query(double t) const;
    // True when t lies in an on period (its panel is odd).
    bool queryon(double t) const { return (query(t) & 1) != 0; }
    bool queryoff(double t) const { return !queryon(t); }
    // The switching times around t; the most negative or most positive finite real stands for the
    // missing time before the first or after the last switch.
    void querytimepanel(double t, double& left, double& right) const;

    // One line per period: on time, off time. On a write error the status (when given) receives
    // the code and writing stops; without a status the run stops.
    void writetable(int unit = rt::stdout_unit, std::string_view format = "(2ES24.15e3)",
                    int* status = nullptr) const;

    // The serialised records on an open sequential unit of either form.
    void serialize(int unit) const;
    void deserialize(int unit);
};

// Reads a table from a text block: one "on off" pair per line, blank lines skipped, ended by a
// line beginning with "end" in any case.
void readtimeonofftable(int unit, TimeOnOffTable& table);

inline int TimeOnOffTable::query(double t) const {
    if (t < times(1) || t >= times(n)) return 0;
    // A cached panel outside 1..n-1 (possible in a table read from a file) is a miss.
    const int l = cachedpanel;
    if (l >= 1 && l < n && times(l) <= t && t < times(l + 1)) return l;
    return pairtablesmod::bisectpanel(n, t, [this](int i) { return times(i); });
}

inline void TimeOnOffTable::querytimepanel(double t, double& left, double& right) const {
    if (t < times(1)) {
        left = -std::numeric_limits<double>::max();
        right = times(1);
    } else if (t >= times(n)) {
        left = times(n);
        right = std::numeric_limits<double>::max();
    } else {
        const int i = query(t);
        left = times(i);
        right = times(i + 1);
    }
}

}  // namespace tnw::timeonofftablemod
