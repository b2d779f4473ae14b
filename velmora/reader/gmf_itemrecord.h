// Records of the general model file whose items are listed one by one: a row of a table whose
// first index is fixed (a strided section), pairs of a number and a logical, counted runs of
// mixed items. Reading takes the record whole when the object is made and then its items in
// order; writing collects the items and writes the record when the object ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/modelarchive.h"

namespace tnw::generalmodelfile {

class ItemRecord {
  public:
    explicit ItemRecord(modelarchive::Archive& ar) {
        if (ar.reading())
            r_.emplace(ar.unit());
        else
            w_.emplace(ar.unit());
    }
    ~ItemRecord() {
        if (w_) w_->end();
    }
    ItemRecord(const ItemRecord&) = delete;
    ItemRecord& operator=(const ItemRecord&) = delete;

    ItemRecord& operator()(int& v) { return num(v); }
    ItemRecord& operator()(double& v) { return num(v); }
    // A 4-byte logical item: true when its lowest bit is set; written as -1 or 0.
    ItemRecord& operator()(bool& v) {
        std::int32_t i = v ? -1 : 0;
        num(i);
        if (r_) v = (i & 1) != 0;
        return *this;
    }
    // A logical kept as one byte in memory.
    ItemRecord& logical(std::uint8_t& v) {
        bool b = v != 0;
        (*this)(b);
        if (r_) v = b ? 1 : 0;
        return *this;
    }
    // A text of exactly n characters in the file, trimmed in memory.
    ItemRecord& text(std::string& s, int n) {
        if (r_) {
            std::string t;
            r_->get(t, static_cast<std::size_t>(n));
            s = rt::rtrim(t);
        } else {
            w_->put(rt::padded(s, static_cast<std::size_t>(n)));
        }
        return *this;
    }
    // n items spaced stride elements apart from p.
    template <class T>
    ItemRecord& strided(T* p, std::int64_t n, std::int64_t stride) {
        for (std::int64_t k = 0; k < n; ++k) num(p[k * stride]);
        return *this;
    }
    // a(i, 1..n): row i of a two-dimensional array.
    template <class T>
    ItemRecord& row(rt::Array2<T>& a, std::int64_t i, std::int64_t n) {
        if (n > 0) strided(&a(i, 1), n, a.size(1));
        return *this;
    }
    // a(i, j, 1..n).
    template <class T>
    ItemRecord& row(rt::Array3<T>& a, std::int64_t i, std::int64_t j, std::int64_t n) {
        if (n > 0) strided(&a(i, j, 1), n, a.size(1) * a.size(2));
        return *this;
    }

  private:
    template <class T>
    ItemRecord& num(T& v) {
        if (r_)
            r_->get(v);
        else
            w_->put(v);
        return *this;
    }
    std::optional<rt::RecordReader> r_;
    std::optional<rt::RecordWriter> w_;
};

// Allocation of a three-dimensional model array with bounds 1..n of each extent, as
// modelarchive::ensure does for one and two dimensions.
template <class T>
void ensure3(const modelarchive::Archive& ar, rt::Array3<T>& a, std::int64_t n1, std::int64_t n2,
             std::int64_t n3, std::string_view label) {
    n1 = n1 < 0 ? 0 : n1;
    n2 = n2 < 0 ? 0 : n2;
    n3 = n3 < 0 ? 0 : n3;
    if (ar.writing() && a.allocated() && a.size(1) == n1 && a.size(2) == n2 && a.size(3) == n3 &&
        a.lbound(1) == 1 && a.lbound(2) == 1 && a.lbound(3) == 1)
        return;
    check_alloc(a.allocate(n1, n2, n3), label);
}

// Stops the run when a count read from the file exceeds the capacity its array was given, or is
// negative where it sizes a list that is read element by element.
inline void check_count(const modelarchive::Archive& ar, std::int64_t count, std::int64_t capacity,
                        const std::string& what) {
    if (ar.reading()) modelarchive::check_range(count, 0, capacity, what, rt::file_name(ar.unit()));
}

}  // namespace tnw::generalmodelfile
