// A labelled, growable list of integers: a named set of node or element numbers (the node sets of
// the flux outputs, for instance). values(1..count) are in use; the array's size is the capacity.
//
// Its serialised record, in the form of the file open on the unit:
//   label length L, the label (when L >= 1), count, values(1..count) (when count >= 1).
// Unformatted, every item is one record. Formatted, the numbers are list-directed text each
// starting a new line (the values may run over several lines) and the label is one line of L
// characters.
//
// A list has no lock; one thread at a time changes it, several may read it while none changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::namedindexlistmod {

class NamedIndexList {
  public:
    // destroy, then the label without its trailing blanks and a capacity of at least n (0 when
    // absent).
    void init(std::string_view label, std::optional<int> n = std::nullopt);
    // Releases the values and the label; count 0.
    void destroy();
    // count 0; the capacity is kept.
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    // A copy of the label; empty when unset.
    std::string getlabel() const { return label_; }
    // Capacity, 0 when the values were never allocated.
    int getcapacity() const { return static_cast<int>(values_.size()); }
    int getsize() const { return count_; }
    // values(i), i in 1..count (not checked against count).
    std::int32_t getvalue(int i) const { return values_(i); }
    // A view of values(1..count) without copying, valid until the capacity changes.
    std::span<std::int32_t> getptr() { return {values_.data(), static_cast<std::size_t>(count_)}; }
    std::span<const std::int32_t> getptr() const {
        return {values_.data(), static_cast<std::size_t>(count_)};
    }
    // The first position i in 1..count with values(i) = v; 0 when none.
    int findvalue(std::int32_t v) const;
    // values(i) = v; count unchanged.
    void setvalue(int i, std::int32_t v) { values_(i) = v; }
    // Makes the capacity at least n, keeping values(1..count); never shrinks.
    void reserve(int n);
    // Appends v, growing the capacity by half (1, 2, 3, 5, 8, 12, ...) when full.
    void pushback(std::int32_t v);
    // capacity = count, keeping the values.
    void shrinktofit();
    // Sorts values(1..count) ascending, drops repeats and shrinks to fit (lists of 0 or 1 values
    // are left as they are).
    void makeunique();
    // Writes or reads the record above on the unit; a unit with no file open stops the run with an
    // input error. deserialize first destroys the list; afterwards the capacity equals the count.
    void serialize(int unit) const;
    void deserialize(int unit);

  private:
    // Replaces the values by exactly n entries holding values(1..count).
    void reallocate(std::int64_t n);

    std::string label_;
    std::int32_t count_ = 0;
    rt::Array<std::int32_t> values_;
};

}  // namespace tnw::namedindexlistmod

namespace tnw {
using namedindexlistmod::NamedIndexList;
}
