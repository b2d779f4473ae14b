// Unformatted sequential records: a 4-byte little-endian length before and after each record.
// A record longer than the subrecord limit is written as subrecords: every subrecord but the last
// carries a negative length (the sign bit marks a continuation) in its leading marker, and every
// subrecord but the first a negative length in its trailing marker.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rt/array.h"

namespace tnw::rt {

// Largest data length of one subrecord (default 2^31 - 9 bytes). Settable so tests can exercise
// the long-record path on small data.
void set_subrecord_limit(std::int64_t bytes);
std::int64_t subrecord_limit();

// When a sink is set, every record read reports one line with the file, record number, the bytes
// the caller asked for and the bytes the record held.
void set_record_trace(std::function<void(const std::string&)> sink);

// A real taken from a record that is a NaN or an infinity, and where it lies.
struct NonFiniteReal {
    int unit = 0;
    std::int64_t record = 0;    // number of the record in its file, 0 when unknown
    std::int64_t offset = 0;    // byte offset of the record in its file
    std::int64_t position = 0;  // byte position of the value in the record's data
    std::int64_t length = 0;    // bytes of the record's data
    double value = 0.0;
};
using NonFiniteCheck = void (*)(const NonFiniteReal&);

namespace detail {
inline std::atomic<NonFiniteCheck> non_finite_check{nullptr};
}  // namespace detail

// While an object of this class lives, every 4- or 8-byte real that a RecordReader takes through
// its typed reads (get, get_n, get_strided and the array forms, not get_bytes) and that is a NaN or
// an infinity is handed to check, which is not expected to return: a reader of input files whose
// records have no use for such a value stops there, naming the record. The check set before is
// restored when the object ends.
class RefuseNonFiniteReals {
  public:
    explicit RefuseNonFiniteReals(NonFiniteCheck check) : before_(detail::non_finite_check.exchange(check)) {}
    ~RefuseNonFiniteReals() { detail::non_finite_check.store(before_); }
    RefuseNonFiniteReals(const RefuseNonFiniteReals&) = delete;
    RefuseNonFiniteReals& operator=(const RefuseNonFiniteReals&) = delete;

  private:
    NonFiniteCheck before_;
};

// Collects the items of one record and writes it on end(). Strings are written as their bytes
// (pad them with rt::padded for fixed-length items).
class RecordWriter {
  public:
    explicit RecordWriter(int unit) : unit_(unit) {}
    template <class T>
    requires std::is_arithmetic_v<T> RecordWriter& put(T v) { return put_bytes(&v, sizeof(T)); }
    // A logical item takes 4 bytes in the files: 1 for true, 0 for false.
    RecordWriter& put(bool v) { return put(std::int32_t{v ? 1 : 0}); }
    RecordWriter& put(std::string_view s) { return put_bytes(s.data(), s.size()); }
    RecordWriter& put(const std::string& s) { return put_bytes(s.data(), s.size()); }
    RecordWriter& put(const char* s) { return put_bytes(s, std::strlen(s)); }
    template <class T>
    RecordWriter& put(const Array<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return put_logicals(a.data(), a.size());
        return put_bytes(a.data(), sizeof(T) * a.size());
    }
    template <class T>
    RecordWriter& put(const Array2<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return put_logicals(a.data(), a.size());
        return put_bytes(a.data(), sizeof(T) * a.size());
    }
    template <class T>
    RecordWriter& put(const Array3<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return put_logicals(a.data(), a.size());
        return put_bytes(a.data(), sizeof(T) * a.size());
    }
    template <class T>
    requires std::is_arithmetic_v<T> RecordWriter& put(const std::vector<T>& a) {
        return put_bytes(a.data(), sizeof(T) * a.size());
    }
    template <class T>
    RecordWriter& put_n(const T* p, std::int64_t n) {
        return put_bytes(p, sizeof(T) * n);
    }
    RecordWriter& put_bytes(const void* p, std::size_t n);
    // n logicals as 4-byte items.
    RecordWriter& put_logicals(const bool* p, std::int64_t n);
    // Writes the record. Returns the I/O status when status is given, otherwise a failure goes to
    // the I/O error handler.
    int end(int* status = nullptr);

  private:
    int unit_;
    std::vector<char> buf_;
};

namespace iostat {
// The status of an unformatted read that asks for more than the record holds: an error.
inline constexpr int short_record = 67;
}  // namespace iostat

// Reads the next record as a whole on construction; items are then taken in order. Taking more
// than the record holds is a short record: the I/O error handler is called (or, when a status
// pointer was given, status becomes iostat::short_record, an error, and the item is left
// unchanged). Bytes not taken are
// skipped.
class RecordReader {
  public:
    // With status == nullptr a failure to read the record (end of file, a damaged length) goes to
    // the I/O error handler; otherwise *status receives the I/O status and later gets return
    // false on failure.
    explicit RecordReader(int unit, int* status = nullptr);

    template <class T>
    requires std::is_arithmetic_v<T>
    bool get(T& v) { return take(&v, 1, 1); }
    // A 4-byte logical item: true when its lowest bit is set. Left unchanged on failure.
    bool get(bool& v) {
        std::int32_t i = 0;
        if (!get_bytes(&i, sizeof i)) return false;
        v = (i & 1) != 0;
        return true;
    }
    // Fixed-length text of n characters.
    bool get(std::string& s, std::size_t n);
    template <class T>
    bool get(Array<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return get_logicals(a.data(), a.size());
        return take(a.data(), a.size(), 1);
    }
    template <class T>
    bool get(Array2<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return get_logicals(a.data(), a.size());
        return take(a.data(), a.size(), 1);
    }
    template <class T>
    bool get(Array3<T>& a) {
        if constexpr (std::is_same_v<T, bool>) return get_logicals(a.data(), a.size());
        return take(a.data(), a.size(), 1);
    }
    template <class T>
    bool get_n(T* p, std::int64_t n) {
        return take(p, n, 1);
    }
    // n items spaced stride elements apart starting at p (an array section).
    template <class T>
    bool get_strided(T* p, std::int64_t n, std::int64_t stride) {
        return take(p, n, stride);
    }
    bool get_bytes(void* p, std::size_t n);
    // n 4-byte logical items; on a short record none is changed.
    bool get_logicals(bool* p, std::int64_t n);

    std::int64_t length() const { return static_cast<std::int64_t>(buf_.size()); }
    std::int64_t remaining() const { return length() - static_cast<std::int64_t>(pos_); }
    bool ok() const { return status_ == 0; }
    int status() const { return status_; }
    // Reports the trace line for this record (called by the destructor when tracing is on).
    ~RecordReader();

  private:
    // n items of type T into p, p + stride, ...; reals are handed to the non-finite check.
    template <class T>
    bool take(T* p, std::int64_t n, std::int64_t stride) {
        const std::size_t at = pos_;
        if (stride == 1) {
            if (!get_bytes(p, sizeof(T) * n)) return false;
        } else {
            for (std::int64_t i = 0; i < n; ++i)
                if (!get_bytes(p + i * stride, sizeof(T))) return false;
        }
        if constexpr (std::is_floating_point_v<T>) {
            if (const NonFiniteCheck check = detail::non_finite_check.load(std::memory_order_relaxed))
                for (std::int64_t i = 0; i < n; ++i)
                    if (!std::isfinite(p[i * stride]))
                        check({unit_, record_no_, offset_,
                               static_cast<std::int64_t>(at) + i * static_cast<std::int64_t>(sizeof(T)),
                               length(), static_cast<double>(p[i * stride])});
        }
        return true;
    }

    int unit_;
    int* status_out_;
    int status_ = 0;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::int64_t record_no_ = 0;
    std::int64_t offset_ = 0;
};

// Skips one record. Returns the I/O status.
int skip_record(int unit);

// Bytes from the current position of unit to the end of its file (0 when nothing is open).
std::int64_t bytes_left(int unit);
// Number of the last record passed on unit, 0 when unknown.
std::int64_t records_passed(int unit);

// The check made where a count is read, before it sizes anything. A count is in error when it is
// below lo, or when count items of item_bytes bytes each cannot fit in what is left: the rest of
// the current record when one is given, otherwise the rest of the file. Returns the empty text
// when the count is sound, otherwise the reason in words ("is below 1", "needs 800000000 bytes
// but 624 remain in the file"). A bound from the data and not a fixed ceiling: a real model of
// any size passes.
// In a text file the last item needs no separator after it: spare is the number of characters it
// may save (1 for items separated by one blank or line end).
std::string count_error(int unit, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                        const RecordReader* record = nullptr, std::int64_t spare = 0);

}  // namespace tnw::rt
