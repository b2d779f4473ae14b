// The labelled, growable integer list: appending, growing, lookup and its serialised record.

#include "tnwcommon/namedindexlist/namedindexlistmod.h"

#include <algorithm>
#include <limits>
#include <new>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/utils/utils_numeric.h"

namespace tnw::namedindexlistmod {

namespace {
// Keeps a label and a list of integers in an array whose capacity may exceed the number of values
// in use. Only the first count_ entries are meaningful, and positions count from 1. Appending
// grows the array through reserve and reallocate, while makeunique and shrinktofit give spare room
// back. The record holds the label and the used values but not the spare capacity, so a list that
// is read back is exactly full.
constexpr const char* values_label = "NamedIndexList values array";
constexpr std::int64_t max_capacity = std::numeric_limits<std::int32_t>::max();
}  // namespace

void NamedIndexList::init(std::string_view label, std::optional<int> n) {
    destroy();
    label_ = rt::rtrim(label);
    // Even a request of 0 allocates the array, so an initialised list differs from a destroyed
    // one, which has no array.
    reserve(n.value_or(0));
}

void NamedIndexList::destroy() {
    values_.deallocate();
    std::string().swap(label_);
    count_ = 0;
}

// Searches from the front and returns the first position of a repeated value; 0 means not found.
int NamedIndexList::findvalue(std::int32_t v) const {
    for (int i = 1; i <= count_; ++i)
        if (values_(i) == v) return i;
    return 0;
}

void NamedIndexList::reallocate(std::int64_t n) {
    rt::Array<std::int32_t> fresh;
    check_alloc(fresh.allocate(n), values_label);
    // n must be at least count_, since all used values are copied into the new array. reserve and
    // shrinktofit both ensure this.
    std::copy_n(values_.data(), count_, fresh.data());
    values_ = std::move(fresh);
}

void NamedIndexList::reserve(int n) {
    // A negative request counts as 0. An existing array is never made smaller here, and count_ is
    // left alone.
    const int m = std::max(n, 0);
    if (!values_.allocated())
        check_alloc(values_.allocate(m), values_label);
    else if (getcapacity() < m)
        reallocate(m);
}

void NamedIndexList::pushback(std::int32_t v) {
    if (!values_.allocated()) {
        count_ = 0;
        reserve(1);
    }
    // Starting from capacity 1, growth runs 1, 2, 3, 5, 8. The lower limit of 1 covers an
    // allocated array of size 0, where the formula gives 0.
    if (count_ == getcapacity()) {
        // ceiling(1.5 x count), counted in 64 bits and held to the largest 4-byte capacity.
        const std::int64_t grown = std::max<std::int64_t>((3 * static_cast<std::int64_t>(count_) + 1) / 2, 1);
        if (count_ >= max_capacity) check_alloc(rt::iostat::no_memory, values_label);
        // Limiting before the cast keeps the value within an int: 1500000000 values would ask for
        // 2250000000 and get 2147483647.
        reserve(static_cast<int>(std::min(grown, max_capacity)));
    }
    ++count_;
    values_(count_) = v;
}

void NamedIndexList::shrinktofit() {
    if (values_.allocated() && count_ < getcapacity()) reallocate(count_);
}

void NamedIndexList::makeunique() {
    if (count_ <= 1) return;
    const std::span<std::int32_t> v(values_.data(), static_cast<std::size_t>(count_));
    // Sorting loses the order of insertion, so positions found earlier no longer apply. {5, 2, 5}
    // becomes {2, 5} with count 2.
    utilsmod::quicksorti4(count_, v);
    int n = count_;
    utilsmod::uniquei4(n, v);
    count_ = n;
    shrinktofit();
}

void NamedIndexList::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined)
        input_error("NamedIndexList::serialize: unit must be associated with a file");
    const auto len = static_cast<std::int32_t>(label_.size());
    write_record(unit, form, len);
    // An empty label has no text record, only its length 0; deserialize skips the text under the
    // same condition.
    if (len >= 1) write_text(unit, form, label_, true);
    write_record(unit, form, count_);
    if (count_ >= 1) {
        const std::span<const std::int32_t> v = getptr();
        if (form == FileForm::unformatted)
            rt::RecordWriter(unit).put_n(v.data(), count_).end();
        else
            rt::write_list(unit, v);
    }
}

void NamedIndexList::deserialize(int unit) {
    using namespace serialrecords;
    destroy();
    const FileForm form = formof(unit);
    if (form == FileForm::undefined)
        input_error("NamedIndexList::deserialize: unit must be associated with a file");
    std::int32_t len = 0;
    read_record(unit, form, len);
    // A damaged length must not size the label beyond what the file holds.
    if (len > 0) check_count(unit, form, len, 1, 1, "NamedIndexList label length");
    if (len > 0) {
        try {
            label_.reserve(static_cast<std::size_t>(len));
        } catch (const std::bad_alloc&) {
            check_alloc(rt::iostat::no_memory, "NamedIndexList label character string");
        }
        read_text(unit, form, label_, len, true);
    }
    std::int32_t count = 0;
    read_record(unit, form, count);
    // A negative count holds no values (none follow in the file) and leaves an empty list.
    count = std::max(count, 0);
    check_count(unit, form, count, 4, 2, "NamedIndexList value count");
    // The array gets exactly count entries because the read below fills the whole array.
    check_alloc(values_.allocate(count), values_label);
    if (count > 0) read_record(unit, form, values_);
    // The count is set last, once the values it covers have been read.
    count_ = count;
}

}  // namespace tnw::namedindexlistmod
