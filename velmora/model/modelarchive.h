// One description of each model file that runs in both directions: a section routine hands the
// items of every record, in file order, to an Archive, which either reads the record into the
// model state or writes the record from it. Code that derives state from what was read runs only
// when reading (Archive::reading()); allocations go through ensure(), which allocates and clears
// when reading and, when writing, only supplies arrays that the model description left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "rt/records.h"
#include "tnwcommon/error/error.h"

namespace tnw::modelarchive {

enum class Direction { read, write };

// A fixed-length text item of n characters (blank-padded in the file, trimmed in memory).
struct Text {
    std::string& s;
    int n;
};
// Every element of a text array, n characters each.
struct Texts {
    rt::Array<std::string>& a;
    int n;
};
// Elements lo..hi of a numeric array (none when hi < lo).
template <class T>
struct Section {
    rt::Array<T>& a;
    std::int64_t lo, hi;
};
template <class T>
Section<T> section(rt::Array<T>& a, std::int64_t lo, std::int64_t hi) {
    return {a, lo, hi};
}
// Elements lo..hi of a logical array, 4 bytes each in the file.
struct Logicals {
    rt::Array<std::uint8_t>& a;
    std::int64_t lo, hi;
};
inline Logicals logicals(rt::Array<std::uint8_t>& a) {
    return {a, a.lbound(), a.ubound()};
}
inline Logicals logicals(rt::Array<std::uint8_t>& a, std::int64_t lo, std::int64_t hi) {
    return {a, lo, hi};
}
// Rows lo..hi of column j of a 2-D array (one table of a zone).
template <class T>
struct ColumnPart {
    rt::Array2<T>& a;
    std::int64_t j, lo, hi;
};
template <class T>
ColumnPart<T> column(rt::Array2<T>& a, std::int64_t j, std::int64_t lo, std::int64_t hi) {
    return {a, j, lo, hi};
}

class Archive {
  public:
    Archive(int unit, Direction dir) : unit_(unit), dir_(dir) {}
    bool reading() const { return dir_ == Direction::read; }
    bool writing() const { return dir_ == Direction::write; }
    int unit() const { return unit_; }
    Direction direction() const { return dir_; }
    // Reading: bytes of the last record read through rec().
    std::int64_t last_length() const { return last_length_; }

    // One record holding the items in order.
    template <class... A>
    void rec(A&&... items) {
        if (reading()) {
            rt::RecordReader r(unit_);
            (get(r, items), ...);
            last_length_ = r.length();
        } else {
            rt::RecordWriter w(unit_);
            (put(w, items), ...);
            w.end();
        }
    }
    // An embedded serialised object (deserialize when reading, serialize when writing).
    template <class T>
    void object(T& obj) {
        if (reading())
            obj.deserialize(unit_);
        else
            obj.serialize(unit_);
    }

  private:
    static void get(rt::RecordReader& r, int& v) { r.get(v); }
    static void get(rt::RecordReader& r, double& v) { r.get(v); }
    static void get(rt::RecordReader& r, float& v) { r.get(v); }
    static void get(rt::RecordReader& r, bool& v);
    static void get(rt::RecordReader& r, const Text& t);
    static void get(rt::RecordReader& r, const Texts& t);
    static void get(rt::RecordReader& r, const Logicals& l);
    template <class T>
    static void get(rt::RecordReader& r, rt::Array<T>& a) {
        r.get(a);
    }
    template <class T>
    static void get(rt::RecordReader& r, rt::Array2<T>& a) {
        r.get(a);
    }
    template <class T>
    static void get(rt::RecordReader& r, const Section<T>& s) {
        if (s.hi >= s.lo) r.get_n(&s.a(s.lo), s.hi - s.lo + 1);
    }
    template <class T>
    static void get(rt::RecordReader& r, const ColumnPart<T>& c) {
        if (c.hi >= c.lo) r.get_n(&c.a(c.lo, c.j), c.hi - c.lo + 1);
    }

    static void put(rt::RecordWriter& w, int v) { w.put(v); }
    static void put(rt::RecordWriter& w, double v) { w.put(v); }
    static void put(rt::RecordWriter& w, float v) { w.put(v); }
    static void put(rt::RecordWriter& w, bool v) { w.put(static_cast<std::int32_t>(v ? -1 : 0)); }
    static void put(rt::RecordWriter& w, const Text& t);
    static void put(rt::RecordWriter& w, const Texts& t);
    static void put(rt::RecordWriter& w, const Logicals& l);
    template <class T>
    static void put(rt::RecordWriter& w, const rt::Array<T>& a) {
        w.put(a);
    }
    template <class T>
    static void put(rt::RecordWriter& w, const rt::Array2<T>& a) {
        w.put(a);
    }
    template <class T>
    static void put(rt::RecordWriter& w, const Section<T>& s) {
        if (s.hi >= s.lo) w.put_n(&s.a(s.lo), s.hi - s.lo + 1);
    }
    template <class T>
    static void put(rt::RecordWriter& w, const ColumnPart<T>& c) {
        if (c.hi >= c.lo) w.put_n(&c.a(c.lo, c.j), c.hi - c.lo + 1);
    }

    int unit_;
    Direction dir_;
    std::int64_t last_length_ = 0;
};

// Allocation of a model array (bounds lo..hi, empty when hi < lo). Reading: allocated afresh and
// cleared, a failure reported through check_alloc with the label. Writing: the array is kept
// when it already has exactly these bounds, otherwise it is supplied cleared.
template <class T>
void ensure(const Archive& ar, rt::Array<T>& a, std::int64_t lo, std::int64_t hi, std::string_view label);
template <class T>
void ensure(const Archive& ar, rt::Array<T>& a, std::int64_t n, std::string_view label) {
    ensure(ar, a, 1, n, label);
}
template <class T>
void ensure(const Archive& ar, rt::Array2<T>& a, std::int64_t lo1, std::int64_t hi1, std::int64_t lo2,
            std::int64_t hi2, std::string_view label);
template <class T>
void ensure(const Archive& ar, rt::Array2<T>& a, std::int64_t n1, std::int64_t n2, std::string_view label) {
    ensure(ar, a, 1, n1, 1, n2, label);
}

// A further model file opened on vr_data::itmp for the life of the object: reading, an existing
// unformatted file ("Failed to open file: " and the name when it cannot be opened); writing, a
// new or replaced one. The unit goes back to the pool when the object ends.
class SideFile {
  public:
    SideFile(Direction dir, const std::string& name);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    Archive& ar() { return ar_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    Archive ar_;
};

// Opens name on unit as an unformatted sequential file: reading, an existing file (a missing one
// is not created); writing, a new or replaced one. A failed open stops the run with
// "Failed to open file: " and the name.
void open_unformatted(int unit, const std::string& name, Direction dir);

// The trimmed problem prefix followed by stem.
std::string model_file_name(std::string_view stem);

// Stops the run with an input error when value lies outside lo..hi; what names the count or
// index and the record it came from.
void check_range(std::int64_t value, std::int64_t lo, std::int64_t hi, std::string_view what,
                 std::string_view file);
// Bytes of the smallest record holding one 4-byte item, with its two length markers: the least
// that each item of a count takes when every item is a record of its own or more.
inline constexpr std::int64_t min_record = 12;

// Reading only: stops the run with "Input error reading file <name>: <what> = <count> ..." unless
// the count just read is at least lo and count items of item_bytes bytes each still fit in the rest
// of the file (or of the record r, when given). Called where a count is read, before it sizes an
// array, so that a damaged count ends the run before allocating for data that are not there.
void check_count(const Archive& ar, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                 std::string_view what, const rt::RecordReader* r = nullptr);
// The same for any unit of unformatted records.
void check_count(int unit, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                 std::string_view what, const rt::RecordReader* r = nullptr);

// Reading only: stops the run with "Input error reading file <name>: <what> = <value> (record n)
// is outside lo..hi" for an item just read (a width, an index, nodes per element).
void check_item(const Archive& ar, std::int64_t value, std::int64_t lo, std::int64_t hi,
                std::string_view what);

// Reading only: stops the run with "Input error reading file <file>: <what> = <count> is more than
// <bound>, <why>" for a count read before the data that bound it (the mesh) were at hand, checked
// once they are and before it sizes anything.
void check_bound(const Archive& ar, std::int64_t count, std::int64_t bound, std::string_view what,
                 std::string_view file, std::string_view why);

// Reading only: stops the run with "Input error reading file <name>: <what> (record n) holds <length>
// bytes, not the <bytes> of its counts" unless the record just read through rec() holds exactly
// bytes: a record whose shape (rows per element) is a count of the file is read whole or not at all.
void check_record_length(const Archive& ar, std::int64_t bytes, std::string_view what);

// Stops the run with an input error when a count exceeds the capacity its array was given.
void check_capacity(std::int64_t count, std::int64_t capacity, std::string_view what, std::string_view file);
// check_range over every element of a.
void check_values(const rt::Array<int>& a, std::int64_t lo, std::int64_t hi, std::string_view what,
                  std::string_view file);
void check_values(const rt::Array2<int>& a, std::int64_t lo, std::int64_t hi, std::string_view what,
                  std::string_view file);

template <class T>
void ensure(const Archive& ar, rt::Array<T>& a, std::int64_t lo, std::int64_t hi, std::string_view label) {
    if (hi < lo) hi = lo - 1;
    if (ar.writing() && a.allocated() && a.lbound() == lo && a.ubound() == hi) return;
    check_alloc(a.allocate(lo, hi), label);
}
template <class T>
void ensure(const Archive& ar, rt::Array2<T>& a, std::int64_t lo1, std::int64_t hi1, std::int64_t lo2,
            std::int64_t hi2, std::string_view label) {
    if (hi1 < lo1) hi1 = lo1 - 1;
    if (hi2 < lo2) hi2 = lo2 - 1;
    if (ar.writing() && a.allocated() && a.lbound(1) == lo1 && a.ubound(1) == hi1 && a.lbound(2) == lo2 &&
        a.ubound(2) == hi2)
        return;
    check_alloc(a.allocate(lo1, hi1, lo2, hi2), label);
}

}  // namespace tnw::modelarchive
