// Test fixture files of unformatted sequential records: written item by item, then reopened for
// reading on the same unit, as the model readers find their input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

// A 4-byte logical item.
struct L4 {
    bool v;
};
// A text item of exactly n characters, blank-padded.
struct Text {
    std::string s;
    Text(std::string_view t, std::size_t n) : s(rt::padded(t, n)) {}
};

class RecordFile {
  public:
    // Creates (or empties) the file on unit for writing.
    explicit RecordFile(std::string name, int unit = 61) : name_(std::move(name)), unit_(unit) {
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::replace;
        opt.form = rt::Form::unformatted;
        rt::open(unit_, name_, opt);
    }
    ~RecordFile() { rt::close(unit_); }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // One record of the items in order.
    template <class... A>
    RecordFile& rec(const A&... items) {
        rt::RecordWriter w(unit_);
        (put(w, items), ...);
        w.end();
        return *this;
    }
    // n records, record i holding f(i) (i from 1).
    template <class F>
    RecordFile& each(int n, F f) {
        for (int i = 1; i <= n; ++i) rec(f(i));
        return *this;
    }
    // Closes the written file and opens it again for reading on the same unit; returns the unit.
    int reopen() {
        rt::close(unit_);
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::old;
        opt.form = rt::Form::unformatted;
        opt.action = rt::Action::read;
        rt::open(unit_, name_, opt);
        return unit_;
    }
    // Closes the written file without reopening it (a side file read by name).
    void finish() { rt::close(unit_); }
    int unit() const { return unit_; }

  private:
    static void put(rt::RecordWriter& w, const L4& x) { w.put(static_cast<std::int32_t>(x.v ? 1 : 0)); }
    static void put(rt::RecordWriter& w, const Text& x) { w.put(x.s); }
    template <class T>
    static void put(rt::RecordWriter& w, const T& x) {
        w.put(x);
    }
    std::string name_;
    int unit_;
};

// The next record of unit, holding one int (a marker written after a reader's records).
inline int nextint(int unit) {
    std::int32_t v = 0;
    rt::RecordReader r(unit);
    r.get(v);
    return v;
}

// A general model file built by a test in a temporary folder. readwith(reader) ends the file with
// a marker record, reopens it as vr_data::igen, runs the reader and checks that the reader left the
// unit right before the marker.
struct ModelFileTest : ::testing::Test {
    static constexpr int marker = 4242;
    TempDir dir;
    RecordFile gen{"mo.gen"};
    template <class F>
    void readwith(F reader) {
        gen.rec(marker);
        vr_data::igen = gen.reopen();
        reader();
        EXPECT_EQ(nextint(vr_data::igen), marker);
    }
};

}  // namespace tnw::testing
