// Small helpers shared by the readers of model input records: 4-byte logicals, fixed-length texts,
// allocation groups, and opening an input file that must exist.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "rt/records.h"
#include "rt/units.h"

namespace tnw::subreaders {

// A 4-byte logical item: true when its lowest bit is 1.
inline bool getl4(rt::RecordReader& r) {
    std::int32_t i = 0;
    r.get(i);
    return (i & 1) != 0;
}

// A record holding one item (further bytes skipped).
template <class T>
T read1(int unit) {
    T v{};
    rt::RecordReader r(unit);
    r.get(v);
    return v;
}
inline bool readl4(int unit) {
    rt::RecordReader r(unit);
    return getl4(r);
}
// A record holding a whole array.
template <class A>
void readwhole(int unit, A& a) {
    rt::RecordReader r(unit);
    r.get(a);
}

// Fills a(1..size) with texts of len characters each, kept as they stand (blanks included).
inline void gettexts(rt::RecordReader& r, rt::Array<std::string>& a, std::size_t len) {
    for (std::string& s : a) r.get(s, len);
}

// n logicals into a 0/1 array.
template <class T>
void getl4s(rt::RecordReader& r, rt::Array<T>& a) {
    for (T& v : a) v = getl4(r) ? T(1) : T(0);
}

// Arrays allocated together: each allocation is tried only while the ones before it succeeded;
// the first failing status is kept for the group's one check.
struct AllocGroup {
    int status = 0;
    template <class A, class... N>
    AllocGroup& operator()(A& a, N... n) {
        if (status == 0) status = a.allocate(static_cast<std::int64_t>(std::max<std::int64_t>(n, 0))...);
        return *this;
    }
};

// Takes a unit from the pool and opens the existing file name on it for sequential reading in the
// given form. A missing file, or one that cannot be opened, stops the run with
// "Failed to open file: " and the name; nothing is ever created.
int openinput(std::string_view name, rt::Form form = rt::Form::unformatted);
// The same on a unit already taken by the caller.
void openinput(int unit, std::string_view name, rt::Form form = rt::Form::unformatted);

}  // namespace tnw::subreaders
