// The one convention of every serialised type: the form of the file open on the unit decides
// whether each record is an unformatted sequential record or one list-directed line (a read may
// span lines). Logicals are 4-byte items in unformatted form (true written with all bits set, read
// as true when the lowest bit is 1). Types call these helpers once per record, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "rt/array.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/units.h"

namespace tnw::serialrecords {

enum class FileForm { unformatted, formatted, undefined };

// The form of the file connected to unit; undefined when nothing is open on it.
FileForm formof(int unit);
// The form of the file connected to unit; with nothing open on it the run stops with
// input_error(message), the unconnected-unit message of the calling type.
FileForm checkedform(int unit, std::string_view message);

// A logical item of a record: 4 bytes in unformatted files.
struct L4 {
    bool& v;
};
struct L4c {
    bool v;
};

namespace detail {
inline void put(rt::RecordWriter& w, const L4c& x) {
    w.put(static_cast<std::int32_t>(x.v ? -1 : 0));
}
inline void put(rt::RecordWriter& w, const L4& x) {
    put(w, L4c{x.v});
}
template <class T>
void put(rt::RecordWriter& w, const T& x) {
    w.put(x);
}
inline void get(rt::RecordReader& r, L4& x) {
    std::int32_t i = 0;
    r.get(i);
    x.v = (i & 1) != 0;
}
template <class T>
void get(rt::RecordReader& r, T& x) {
    r.get(x);
}
inline void push(std::vector<rt::FmtArg>& v, const L4c& x) {
    rt::detail::push_arg(v, x.v);
}
inline void push(std::vector<rt::FmtArg>& v, const L4& x) {
    rt::detail::push_arg(v, x.v);
}
template <class T>
void push(std::vector<rt::FmtArg>& v, const T& x) {
    rt::detail::push_arg(v, x);
}
inline void item(std::vector<rt::ListItem>& v, L4& x) {
    rt::detail::push_item(v, x.v);
}
template <class T>
void item(std::vector<rt::ListItem>& v, T& x) {
    rt::detail::push_item(v, x);
}
}  // namespace detail

// Writes one record of the items (numbers, L4c logicals, whole arrays, texts).
template <class... A>
void write_record(int unit, FileForm form, const A&... items) {
    if (form == FileForm::unformatted) {
        rt::RecordWriter w(unit);
        (detail::put(w, items), ...);
        w.end();
    } else {
        std::vector<rt::FmtArg> v;
        (detail::push(v, items), ...);
        rt::write_formatted(unit, rt::list_text(std::span<const rt::FmtArg>(v)));
    }
}

// Reads one record into the items (numbers, L4 logicals, whole arrays already allocated to their
// size). A short record, an end of file or a value that does not convert is a fatal I/O error.
template <class... A>
void read_record(int unit, FileForm form, A&&... items) {
    if (form == FileForm::unformatted) {
        rt::RecordReader r(unit);
        (detail::get(r, items), ...);
    } else {
        std::vector<rt::ListItem> v;
        (detail::item(v, items), ...);
        int st = rt::read_list(unit, std::span<const rt::ListItem>(v));
        if (st != 0) rt::io_error(st, "list-directed read failed on file " + rt::file_name(unit));
    }
}

// A text of exactly n characters: unformatted, n bytes; formatted, one whole line (edit format
// "(A)", blanks kept) when whole_line, else one list-directed item.
void write_text(int unit, FileForm form, const std::string& s, bool whole_line);
void read_text(int unit, FileForm form, std::string& s, std::int32_t n, bool whole_line);

// Stops the run with "Input error reading file <name>: <what> = <count> ..." when a count just
// read is negative or sizes more items than the rest of the file can hold: each item takes at least
// unformatted_bytes bytes (its records with their lengths) in an unformatted file and
// formatted_chars characters in a text file.
void check_count(int unit, FileForm form, std::int64_t count, std::int64_t unformatted_bytes,
                 std::int64_t formatted_chars, std::string_view what);

}  // namespace tnw::serialrecords
