// One description of each model file that runs in both directions: an Archive either reads each
// record into the model state or writes it from the state.
#include "velmora/model/modelarchive.h"

#include <vector>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::modelarchive {

// Only the lowest bit counts, so 1 and the -1 that put writes both read as true, and 0 as false.
void Archive::get(rt::RecordReader& r, bool& v) {
    std::int32_t i = 0;
    r.get(i);
    v = (i & 1) != 0;
}

void Archive::get(rt::RecordReader& r, const Text& t) {
    std::string s;
    r.get(s, static_cast<std::size_t>(t.n));
    t.s = rt::rtrim(s);
}

// The array must have its final size beforehand, because one item is read for each element it
// already has.
void Archive::get(rt::RecordReader& r, const Texts& t) {
    for (auto& e : t.a) {
        std::string s;
        r.get(s, static_cast<std::size_t>(t.n));
        e = rt::rtrim(s);
    }
}

void Archive::get(rt::RecordReader& r, const Logicals& l) {
    // An empty range leaves before the vector size is worked out, which could be negative.
    if (l.hi < l.lo) return;
    // The file has 4 bytes per flag and the array one, hence the buffer. For lo = 0 and hi = 2 it
    // holds 3 items, and v[2] goes to a(2).
    std::vector<std::int32_t> v(static_cast<std::size_t>(l.hi - l.lo + 1));
    r.get_n(v.data(), static_cast<std::int64_t>(v.size()));
    for (std::int64_t i = l.lo; i <= l.hi; ++i) l.a(i) = (v[static_cast<std::size_t>(i - l.lo)] & 1) != 0;
}

void Archive::put(rt::RecordWriter& w, const Text& t) {
    w.put(rt::padded(t.s, static_cast<std::size_t>(t.n)));
}

void Archive::put(rt::RecordWriter& w, const Texts& t) {
    for (const auto& e : t.a) w.put(rt::padded(e, static_cast<std::size_t>(t.n)));
}

void Archive::put(rt::RecordWriter& w, const Logicals& l) {
    for (std::int64_t i = l.lo; i <= l.hi; ++i) w.put(static_cast<std::int32_t>(l.a(i) ? -1 : 0));
}

void open_unformatted(int unit, const std::string& name, Direction dir) {
    rt::OpenOptions opt;
    opt.form = rt::Form::unformatted;
    if (dir == Direction::read) {
        // Model inputs must exist: an open that created an empty file would only fail later, at
        // its first read, without naming the file.
        opt.status = rt::OpenStatus::old;
        opt.action = rt::Action::read;
    } else {
        opt.status = rt::OpenStatus::replace;
        opt.action = rt::Action::write;
    }
    checkfileopen(rt::open(unit, name, opt), name);
}

// The unit is not known until getunit has run, so ar_ starts on unit 0 and is replaced once the
// file is open. vr_data::itmp is shared: a second SideFile alive at the same time reuses the
// variable, while ar_ keeps the unit of its own file.
SideFile::SideFile(Direction dir, const std::string& name) : name_(name), ar_(0, dir) {
    getunit(vr_data::itmp);
    open_unformatted(vr_data::itmp, name, dir);
    ar_ = Archive(vr_data::itmp, dir);
}

SideFile::~SideFile() {
    // Takes the unit from ar_ and not from itmp, which may have changed since the file was opened.
    freeunit(ar_.unit());
}

std::string model_file_name(std::string_view stem) {
    return rt::rtrim(vr_data::prefix) + std::string(stem);
}

// Both ends are allowed. Unlike the checks that take an Archive, it also applies when writing.
void check_range(std::int64_t value, std::int64_t lo, std::int64_t hi, std::string_view what,
                 std::string_view file) {
    if (value >= lo && value <= hi) return;
    input_error(std::string(what) + " is " + std::to_string(value) + ", outside " + std::to_string(lo) +
                ".." + std::to_string(hi) + ", in file " + std::string(file));
}

void check_count(int unit, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                 std::string_view what, const rt::RecordReader* r) {
    // rt::count_error does the judging: an empty text means the count is acceptable, and any other
    // text becomes the end of the message. The record number is added only when it is above 0.
    const std::string why = rt::count_error(unit, count, lo, item_bytes, r);
    if (why.empty()) return;
    std::string where;
    if (const std::int64_t rec = rt::records_passed(unit); rec > 0)
        where = " (record " + std::to_string(rec) + ")";
    input_error("Input error reading file " + rt::file_name(unit) + ": " + std::string(what) + " = " +
                std::to_string(count) + where + " " + why);
}

void check_count(const Archive& ar, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                 std::string_view what, const rt::RecordReader* r) {
    // When writing, the count comes from the model state and there is no rest of a file to hold it
    // against.
    if (ar.reading()) check_count(ar.unit(), count, lo, item_bytes, what, r);
}

void check_item(const Archive& ar, std::int64_t value, std::int64_t lo, std::int64_t hi,
                std::string_view what) {
    if (!ar.reading() || (value >= lo && value <= hi)) return;
    std::string where;
    if (const std::int64_t rec = rt::records_passed(ar.unit()); rec > 0)
        where = " (record " + std::to_string(rec) + ")";
    input_error("Input error reading file " + rt::file_name(ar.unit()) + ": " + std::string(what) + " = " +
                std::to_string(value) + where + " is outside " + std::to_string(lo) + ".." +
                std::to_string(hi));
}

void check_bound(const Archive& ar, std::int64_t count, std::int64_t bound, std::string_view what,
                 std::string_view file, std::string_view why) {
    // A count equal to the bound passes.
    if (!ar.reading() || count <= bound) return;
    input_error("Input error reading file " + std::string(file) + ": " + std::string(what) + " = " +
                std::to_string(count) + " is more than " + std::to_string(bound) + ", " + std::string(why));
}

void check_record_length(const Archive& ar, std::int64_t bytes, std::string_view what) {
    // last_length() belongs to the latest rec() call, so the check has to come before another
    // record is read on ar. Counts of 3 rows by 10 doubles need 240 bytes; a record of 232 or 248
    // stops the run.
    if (!ar.reading() || ar.last_length() == bytes) return;
    std::string where;
    if (const std::int64_t rec = rt::records_passed(ar.unit()); rec > 0)
        where = " (record " + std::to_string(rec) + ")";
    input_error("Input error reading file " + rt::file_name(ar.unit()) + ": " + std::string(what) + where +
                " holds " + std::to_string(ar.last_length()) + " bytes, not the " + std::to_string(bytes) +
                " of its counts");
}

void check_capacity(std::int64_t count, std::int64_t capacity, std::string_view what, std::string_view file) {
    // Applies in both directions, and a count that fills the array exactly passes.
    if (count <= capacity) return;
    input_error(std::string(what) + " is " + std::to_string(count) + ", more than the capacity " +
                std::to_string(capacity) + ", in file " + std::string(file));
}

void check_values(const rt::Array<int>& a, std::int64_t lo, std::int64_t hi, std::string_view what,
                  std::string_view file) {
    // The first value out of range stops the run; an empty array passes.
    for (int v : a) check_range(v, lo, hi, what, file);
}

void check_values(const rt::Array2<int>& a, std::int64_t lo, std::int64_t hi, std::string_view what,
                  std::string_view file) {
    // Walks the storage from data(), so the lower bounds of the two dimensions do not matter.
    for (std::int64_t k = 0; k < a.size(); ++k) check_range(a.data()[k], lo, hi, what, file);
}

}  // namespace tnw::modelarchive
