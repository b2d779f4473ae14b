// Owned, resizable arrays used as growable lists: sizing (allocate, deallocate, resize, grow,
// shrink) and list operations (insert, erase, push back, assign beyond the size).
//
// Each operation is written once as a template over rt::Array<T> (rank 1) or rt::Array2<T>
// (rank 2, column-major), with fixed-length texts in TextArray; the per-kind names
// (grow_r8, pushback_i4, assignsingle_r8_2d, ...) are thin forwarding functions. Sizes, counts and
// positions are 32-bit and 1-based.
//
// Growth rule: an array of size s that must hold m elements gets max(m, c) elements, c being 1.5 s
// rounded up (in single precision for grow, in double precision for the list operations); a c
// beyond the 32-bit range counts as the most negative integer, so the size becomes m.
//
// Every allocation is checked by check_alloc with the caller's label or, without one, the default
// label "<operation word>: <kind> array" (for instance "growArray: 2D real(8) array"). The module
// keeps no state: different arrays may be handled on different threads at once.
//
// List convention (insert, erase, push back): the first `count` elements of the array are the
// list, its size is the capacity, and 0 <= count <= size is kept by the caller.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "rt/array.h"
#include "rt/check.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::arrayhelpersmod {

// An optional allocation label: absent means the operation's default label.
using Label = std::optional<std::string_view>;
// Spelling of an absent fill value, for calls that give a label but no fill.
inline constexpr std::nullopt_t nofill = std::nullopt;

// A 1-based array of texts of one element length: every stored text is padded with blanks or cut
// to len() characters, and every reallocation keeps the length.
class TextArray : public rt::Array<std::string> {
  public:
    // Holds only the length. The padding and cutting is done by detail::stored and
    // detail::blockalloc, so code that writes to elements directly has to keep the length itself.
    // With the default length of 0 stored texts are cut to nothing.
    explicit TextArray(std::size_t len = 0) : len_(len) {}
    std::size_t len() const { return len_; }

  private:
    std::size_t len_;
};

namespace detail {

// When set, every checked allocation of this module reports status 41 without allocating, so
// that the failure path and its labels can be exercised.
inline bool simulate_allocation_failure = false;

// The general template is declared but not defined, so using these operations with an element type
// not listed below fails at compile time.
template <class T>
struct kind;
template <>
struct kind<bool> {
    static constexpr std::string_view text = "logical", text2d = "2D logical";
};
template <>
struct kind<int> {
    static constexpr std::string_view text = "integer(4)", text2d = "2D integer(4)";
};
template <>
struct kind<std::int64_t> {
    static constexpr std::string_view text = "integer(8)", text2d = "2D integer(8)";
};
template <>
struct kind<float> {
    static constexpr std::string_view text = "real(4)", text2d = "2D real(4)";
};
template <>
struct kind<double> {
    static constexpr std::string_view text = "real(8)", text2d = "2D real(8)";
};
template <>
struct kind<std::string> {
    static constexpr std::string_view text = "character string", text2d = "2D character string";
};

// True for TextArray itself only. A plain rt::Array<std::string> is handled like a numeric array,
// with no padding.
template <class A>
inline constexpr bool is_text = std::is_same_v<A, TextArray>;

// Derived from what data() points to, so it also works for TextArray, which inherits its storage.
template <class A>
using elem_t = std::remove_cvref_t<decltype(*std::declval<A&>().data())>;

// Reports a failed allocation; the label text is built only here, off the normal path.
[[gnu::cold]] inline void allocfailed(int status, Label label, std::string_view word,
                                      std::string_view kindtext) {
    // A caller's label replaces the whole default text. Without one, a failing push back on a
    // double array is reported as "pushback: real(8) array".
    if (label) {
        check_alloc(status, *label);
    } else {
        std::string l(word);
        l += ": ";
        l += kindtext;
        l += " array";
        check_alloc(status, l);
    }
}

// Keeps only the status test in the calling code; success costs one comparison.
inline void guard(int status, Label label, std::string_view word, std::string_view kindtext) {
    if (status != 0) allocfailed(status, label, word, kindtext);
}

// c of the growth rule for grow (single precision) and for the list operations (double).
inline int grown_sp(int s) {
    // 3 gives 4.5 and so 5. A float holds 24 significant bits, so large sizes are rounded first:
    // 16777217 gives 25165824 here but 25165826 in grown_dp. The two functions are therefore not
    // interchangeable where sizes must be reproduced.
    float c = std::ceil(static_cast<float>(s) * 1.5f);
    // The range is tested before the cast, because converting an out-of-range value to int is
    // undefined. INT_MIN then loses every max() against the size that is needed.
    if (!(c < 2147483648.0f) || c < -2147483648.0f) return INT_MIN;
    return static_cast<int>(c);
}
inline int grown_dp(int s) {
    double c = std::ceil(static_cast<double>(s) * 1.5);
    // The largest size that still grows by the factor is 1431655764, which gives 2147483646. The
    // next one rounds up to 2147483648 and yields INT_MIN.
    if (!(c < 2147483648.0) || c < -2147483648.0) return INT_MIN;
    return static_cast<int>(c);
}

// Empty array of the same kind (and element length) as a.
template <class T>
rt::Array<T> emptylike(const rt::Array<T>&) {
    return {};
}
// Passes the element length on. A replacement block made from a default TextArray would have
// length 0 and cut every text stored in it.
inline TextArray emptylike(const TextArray& a) {
    return TextArray(a.len());
}

// Gives a a fresh block of max(n, 0) elements; text elements start as blanks. Returns the status.
template <class A>
int blockalloc(A& a, std::int64_t n) {
    // Tested before a is touched, so a simulated failure leaves the array as it was.
    if (simulate_allocation_failure) return 41;
    // A negative size gives an allocated array of no elements, not an error.
    int st = a.allocate(std::max<std::int64_t>(n, 0));
    if constexpr (is_text<A>) {
        // Elements start as len() blanks and not as empty strings, so the fixed length holds
        // before anything is assigned.
        if (st == 0) a.fill(std::string(a.len(), ' '));
    }
    return st;
}
// Each extent is clamped on its own, so -1 by 5 becomes 0 by 5. No element is given a value here.
template <class T>
int blockalloc2(rt::Array2<T>& a, std::int64_t n1, std::int64_t n2) {
    if (simulate_allocation_failure) return 41;
    return a.allocate(std::max<std::int64_t>(n1, 0), std::max<std::int64_t>(n2, 0));
}

// The value as stored in an element of a (texts padded or cut to the element length).
template <class A, class V>
elem_t<A> stored(const A& a, const V& v) {
    // With an element length of 4, "ab" is stored as "ab" plus two blanks and "abcdef" as "abcd".
    if constexpr (is_text<A>) {
        return rt::padded(std::string_view(v), a.len());
    } else {
        return static_cast<elem_t<A>>(v);
    }
}

// The stored form is made once, before the loop. Texts are thus padded only once, and v may refer
// to an element of a.
template <class A, class V>
void fillall(A& a, const V& v) {
    auto e = stored(a, v);
    std::fill(a.begin(), a.end(), e);
}

// Copies the leading r by k block of src (extents sr by sk) into dst.
template <class T>
void copyblock(rt::Array2<T>& dst, rt::Array2<T>& src, std::int64_t r, std::int64_t k) {
    // Each array uses its own row extent as the distance between columns. Going from 2 rows to 3,
    // the second column moves from offset 2 to offset 3. The caller keeps r and k within the
    // extents of both arrays.
    std::int64_t sr = src.size(1), dr = dst.size(1);
    for (std::int64_t j = 0; j < k; ++j) {
        // Elements are moved, so src must be discarded or overwritten afterwards; the callers
        // replace it with dst.
        std::move(src.data() + j * sr, src.data() + j * sr + r, dst.data() + j * dr);
    }
}

// ---- rank 1, any array type A (rt::Array<T> or TextArray) ----

template <class A, class V>
void allocate1(int n, A& a, const std::optional<V>& fill, Label label) {
    constexpr std::string_view kt = kind<elem_t<A>>::text;
    // A matching size keeps the block, and without a fill also the old contents. A negative n
    // cannot match a size, so it goes through the reallocation and ends as an empty array.
    if (a.allocated() && a.size() == n) {
        if (fill) fillall(a, *fill);
        return;
    }
    // The old block is released before the new one is requested, so the two do not exist at the
    // same time. This is possible because, unlike resize1, nothing has to be preserved.
    if (a.allocated()) a.deallocate();
    guard(blockalloc(a, n), label, "allocateArray", kt);
    if (fill) fillall(a, *fill);
}

// Sets the size to exactly n, up or down, keeping the leading elements that fit. An array that
// already has n elements is left untouched, and the fill is then not used.
template <class A, class V>
void resize1(int n, A& a, const std::optional<V>& fill, Label label) {
    constexpr std::string_view kt = kind<elem_t<A>>::text;
    if (!a.allocated()) {
        guard(blockalloc(a, n), label, "resizeArray", kt);
        if (fill) fillall(a, *fill);
        return;
    }
    if (a.size() == n) return;
    A nb = emptylike(a);
    guard(blockalloc(nb, n), label, "resizeArray", kt);
    // The whole new block is filled first and the kept elements then overwrite its start: [1, 2,
    // 3] resized to 5 with fill 0 becomes [1, 2, 3, 0, 0].
    if (fill) fillall(nb, *fill);
    // Uses the size of the new block instead of n, because a negative n was clamped to 0 there.
    std::int64_t keep = std::min<std::int64_t>(a.size(), nb.size());
    std::move(a.begin(), a.begin() + keep, nb.begin());
    // The old array is replaced only after the new block is complete.
    a = std::move(nb);
}

// Ensures room for n elements and does not reduce the size. A first allocation gets exactly n;
// later ones follow the growth rule, so a size of 10 becomes 15 for n = 11 and 40 for n = 40.
template <class A, class V>
void grow1(int n, A& a, const std::optional<V>& fill, Label label) {
    constexpr std::string_view kt = kind<elem_t<A>>::text;
    if (!a.allocated()) {
        guard(blockalloc(a, n), label, "growArray", kt);
        if (fill) fillall(a, *fill);
        return;
    }
    int s = static_cast<int>(a.size());
    // When there is enough room already, the fill is ignored too: it is meant for new elements
    // only.
    if (s >= n) return;
    A nb = emptylike(a);
    guard(blockalloc(nb, std::max(n, grown_sp(s))), label, "growArray", kt);
    std::move(a.begin(), a.end(), nb.begin());
    // Only the part behind the old size s is filled, including spare elements beyond n that came
    // from the growth factor.
    if (fill) std::fill(nb.begin() + s, nb.end(), stored(nb, *fill));
    a = std::move(nb);
}

// Cuts the array to its first n elements. Unallocated arrays and those with at most n elements are
// left alone, so the call does not enlarge anything.
template <class A>
void shrink1(int n, A& a, Label label) {
    if (!a.allocated() || a.size() <= n) return;
    A nb = emptylike(a);
    guard(blockalloc(nb, n), label, "shrinkArray", kind<elem_t<A>>::text);
    // A negative n has produced an empty block, and the test keeps it from being used as an end
    // position.
    if (n > 0) std::move(a.begin(), a.begin() + n, nb.begin());
    a = std::move(nb);
}

// Opens a gap of k elements at pos in the list (count elements, capacity the size), growing by
// the double-precision rule when the list does not fit; returns nothing, the gap is unspecified.
template <class A>
void opengap(int pos, int k, int count, A& a, Label label, std::string_view word) {
    // pos = count + 1 is allowed and appends; in that case no element has to be shifted.
    TNW_CHECK(pos >= 1 && pos <= count + 1 && count <= a.size(),
              "list insertion position or count out of range");
    // Added in 64 bits, so the range check sees the true sum before it is narrowed to int.
    std::int64_t need = static_cast<std::int64_t>(count) + k;
    TNW_CHECK(need <= INT_MAX, "list size beyond the 32-bit range");
    auto* v = a.data();
    if (a.size() >= need) {
        // The target overlaps the source to its right, so the move has to run from the back. With
        // count = 4, pos = 2 and k = 2, elements 2-4 go to places 4-6, leaving 2 and 3 for the
        // caller.
        if (count >= pos) std::move_backward(v + (pos - 1), v + count, v + need);
        return;
    }
    // With a full array of 4 and one new element this is max(5, 6) = 6. For a large insertion the
    // needed size wins.
    int ns = std::max(static_cast<int>(need), grown_dp(static_cast<int>(a.size())));
    A nb = emptylike(a);
    guard(blockalloc(nb, ns), label, word, kind<elem_t<A>>::text);
    auto* w = nb.data();
    // The list is moved in two parts with k places between them. Elements beyond count are not
    // part of the list and are not carried over.
    std::move(v, v + (pos - 1), w);
    if (count >= pos) std::move(v + (pos - 1), v + count, w + (pos - 1 + k));
    a = std::move(nb);
}

// Inserts nfill copies of one value at pos. insertsingle uses it with nfill = 1, and the word
// passed in appears in the default allocation label.
template <class A, class V>
void insertfill1(int pos, int nfill, const V& value, int& count, A& a, Label label, std::string_view word) {
    if (nfill < 1) return;
    if (!a.allocated()) {
        // A fresh list holds exactly the inserted elements, whatever count was passed.
        guard(blockalloc(a, nfill), label, word, kind<elem_t<A>>::text);
        fillall(a, value);
        count = nfill;
        return;
    }
    opengap(pos, nfill, count, a, label, word);
    std::fill(a.begin() + (pos - 1), a.begin() + (pos - 1 + nfill), stored(a, value));
    // count is raised only after the gap is filled, so it covers elements that hold a value.
    count += nfill;
}

// Inserts the whole of values, going by its size and not by a list count. Spare elements behind
// the list in a source array are inserted as well, so the caller trims them first if they are not
// wanted.
template <class A, class VA>
void insertrange1(int pos, const VA& values, int& count, A& a, Label label) {
    int n = static_cast<int>(values.size());
    if (n < 1) return;
    // The addresses are compared as void pointers because the two types may differ, as with a
    // TextArray seen through its base class. The recursion ends after one step, since the copy has
    // an address of its own.
    if (static_cast<const void*>(&values) == static_cast<const void*>(&a)) {
        // Inserting a list into itself: take the values before the array moves.
        VA copy = values;
        insertrange1(pos, copy, count, a, label);
        return;
    }
    // Taken after the self-insertion test, because opengap may move or replace the storage of a.
    const auto* src = values.data();
    if (!a.allocated()) {
        guard(blockalloc(a, n), label, "insertRange", kind<elem_t<A>>::text);
        for (int i = 0; i < n; ++i) a.data()[i] = stored(a, src[i]);
        count = n;
        return;
    }
    opengap(pos, n, count, a, label, "insertRange");
    // Texts are brought to the element length of a here, so the source may hold texts of other
    // lengths.
    for (int i = 0; i < n; ++i) a.data()[pos - 1 + i] = stored(a, src[i]);
    count += n;
}

// Closes the gap by moving the tail down. With count = 5, erasing 2..3 puts elements 4 and 5 in
// places 2 and 3 and leaves count = 3. The capacity stays the same, and the places behind the list
// keep leftover values.
template <class A>
void eraserange1(int first, int last, int& count, A& a) {
    int k = last - first + 1;
    // An empty range returns before the check, so its bounds need not lie within the list.
    if (k <= 0) return;
    TNW_CHECK(first >= 1 && last <= count && count <= a.size(), "list erasure range out of range");
    auto* v = a.data();
    // The target lies to the left of the source, so a forward move is right even when the two
    // overlap.
    std::move(v + last, v + count, v + (first - 1));
    count -= k;
}

// Appends one element, enlarging a full array by the growth factor. Starting unallocated, the
// sizes run 1, 2, 3, 5, 8, 12, so the cost of moving elements stays small per append.
template <class A, class V>
void pushback1(const V& value, int& count, A& a, Label label) {
    constexpr std::string_view kt = kind<elem_t<A>>::text;
    if (!a.allocated()) {
        // A count left over from earlier use is discarded when the array is unallocated, so the
        // value becomes element 1.
        count = 0;
        guard(blockalloc(a, 1), label, "pushback", kt);
    } else if (a.size() == count) {
        int c = grown_dp(count);
        int ns;
        if (c == INT_MIN) {
            // 1.5 count is beyond the 32-bit range: take the largest size there is.
            if (count == INT_MAX) detail::allocfailed(41, label, "pushback", kt);
            ns = INT_MAX;
        } else {
            // An allocated array of size 0 would stay at 0 under the factor alone; the lower limit
            // of 1 makes room for the new element.
            ns = std::max(1, c);
        }
        A nb = emptylike(a);
        guard(blockalloc(nb, ns), label, "pushback", kt);
        std::move(a.begin(), a.begin() + count, nb.begin());
        a = std::move(nb);
    }
    // Only size == count leads to growth above. A count beyond the size, or a negative one, is the
    // caller's mistake and is caught here before the element is written.
    TNW_CHECK(count >= 0 && count < a.size(), "push back with a count beyond the array size");
    ++count;
    a.data()[count - 1] = stored(a, value);
}

// Stores a value at any index from 1 up, enlarging the array if needed. From size 4, index 5 gives
// size 6 and index 20 gives size 20. Elements between the old end and index get no value here,
// apart from the blanks that texts start with.
template <class A, class V>
void assignsingle1(int index, const V& value, A& a, Label label) {
    constexpr std::string_view kt = kind<elem_t<A>>::text;
    TNW_CHECK(index >= 1, "assignment at an index below 1");
    if (!a.allocated()) {
        guard(blockalloc(a, index), label, "assignSingle", kt);
    } else if (a.size() < index) {
        int s = static_cast<int>(a.size());
        A nb = emptylike(a);
        guard(blockalloc(nb, std::max(index, grown_dp(s))), label, "assignSingle", kt);
        std::move(a.begin(), a.end(), nb.begin());
        a = std::move(nb);
    }
    a.data()[index - 1] = stored(a, value);
}

}  // namespace detail

// ---- rank 1: sizing ----

template <class T>
void allocate(int n, rt::Array<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
              Label label = std::nullopt) {
    // T is deduced from the array alone, because the fill parameter is wrapped in type_identity_t.
    // A plain 0 can therefore be given as the fill of a double array.
    detail::allocate1(n, a, fill, label);
}
// Without this overload a TextArray would bind to the template as its base class,
// rt::Array<std::string>, and new elements would not be padded. The same holds for the other
// TextArray overloads below.
inline void allocate(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                     Label label = std::nullopt) {
    detail::allocate1(n, a, fill, label);
}

// May be called on an unallocated array, where it does nothing. A TextArray is accepted through
// its base class and keeps its element length.
template <class T>
void deallocate(rt::Array<T>& a) {
    if (a.allocated()) a.deallocate();
}

template <class T>
void resize(int n, rt::Array<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
            Label label = std::nullopt) {
    detail::resize1(n, a, fill, label);
}
inline void resize(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                   Label label = std::nullopt) {
    detail::resize1(n, a, fill, label);
}

template <class T>
void grow(int n, rt::Array<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
          Label label = std::nullopt) {
    detail::grow1(n, a, fill, label);
}
inline void grow(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                 Label label = std::nullopt) {
    detail::grow1(n, a, fill, label);
}

// Also serves TextArray through its base class. That works without padding because shrinking only
// keeps existing elements and adds no new ones.
template <class T>
void shrink(int n, rt::Array<T>& a, Label label = std::nullopt) {
    detail::shrink1(n, a, label);
}

// ---- rank 1: list operations ----

template <class T>
void insertsingle(int pos, std::type_identity_t<T> value, int& count, rt::Array<T>& a,
                  Label label = std::nullopt) {
    // The value parameter of the template is a copy made before the array is touched, so an
    // element of a itself can be passed.
    detail::insertfill1(pos, 1, value, count, a, label, "insertSingle");
}
inline void insertsingle(int pos, std::string_view value, int& count, TextArray& a,
                         Label label = std::nullopt) {
    detail::insertfill1(pos, 1, value, count, a, label, "insertSingle");
}

template <class T>
void insertfill(int pos, int nfill, std::type_identity_t<T> value, int& count, rt::Array<T>& a,
                Label label = std::nullopt) {
    detail::insertfill1(pos, nfill, value, count, a, label, "insertFill");
}
inline void insertfill(int pos, int nfill, std::string_view value, int& count, TextArray& a,
                       Label label = std::nullopt) {
    detail::insertfill1(pos, nfill, value, count, a, label, "insertFill");
}

template <class T>
void insertrange(int pos, const rt::Array<std::type_identity_t<T>>& values, int& count, rt::Array<T>& a,
                 Label label = std::nullopt) {
    detail::insertrange1(pos, values, count, a, label);
}
// The source is any array of strings, a TextArray included; its texts are adapted to the element
// length of a.
inline void insertrange(int pos, const rt::Array<std::string>& values, int& count, TextArray& a,
                        Label label = std::nullopt) {
    detail::insertrange1(pos, values, count, a, label);
}

template <class T>
void erasesingle(int pos, int& count, rt::Array<T>& a) {
    // A position outside 1..count fails the range check in eraserange1, since the range pos..pos
    // is not empty.
    detail::eraserange1(pos, pos, count, a);
}
template <class T>
void eraserange(int first, int last, int& count, rt::Array<T>& a) {
    detail::eraserange1(first, last, count, a);
}

// value is taken by copy, so a may be reallocated during the call even when the value came from
// one of its own elements.
template <class T>
void pushback(std::type_identity_t<T> value, int& count, rt::Array<T>& a, Label label = std::nullopt) {
    detail::pushback1(value, count, a, label);
}
inline void pushback(std::string_view value, int& count, TextArray& a, Label label = std::nullopt) {
    detail::pushback1(value, count, a, label);
}

template <class T>
void assignsingle(int index, std::type_identity_t<T> value, rt::Array<T>& a, Label label = std::nullopt) {
    detail::assignsingle1(index, value, a, label);
}
inline void assignsingle(int index, std::string_view value, TextArray& a, Label label = std::nullopt) {
    detail::assignsingle1(index, value, a, label);
}

// ---- rank 2 (column-major) ----

template <class T>
void allocate(int n1, int n2, rt::Array2<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
              Label label = std::nullopt) {
    // Both extents have to match. A 6 by 2 array asked to be 3 by 4 is allocated anew although the
    // element count is the same.
    if (a.allocated() && a.size(1) == n1 && a.size(2) == n2) {
        if (fill) a.fill(*fill);
        return;
    }
    if (a.allocated()) a.deallocate();
    detail::guard(detail::blockalloc2(a, n1, n2), label, "allocateArray", detail::kind<T>::text2d);
    if (fill) a.fill(*fill);
}

template <class T>
void deallocate(rt::Array2<T>& a) {
    if (a.allocated()) a.deallocate();
}

template <class T>
void resize(int n1, int n2, rt::Array2<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
            Label label = std::nullopt) {
    constexpr std::string_view kt = detail::kind<T>::text2d;
    if (!a.allocated()) {
        detail::guard(detail::blockalloc2(a, n1, n2), label, "resizeArray", kt);
        if (fill) a.fill(*fill);
        return;
    }
    // As in rank 1, an unchanged shape returns at once and the fill is not applied.
    if (a.size(1) == n1 && a.size(2) == n2) return;
    rt::Array2<T> nb;
    detail::guard(detail::blockalloc2(nb, n1, n2), label, "resizeArray", kt);
    if (fill) nb.fill(*fill);
    // Only the block common to both shapes is kept: going from 3 by 4 to 5 by 2 preserves 3 rows
    // of 2 columns. The elements stay at their (i, j) positions, which a plain copy of the memory
    // would not ensure.
    detail::copyblock(nb, a, std::min(a.size(1), nb.size(1)), std::min(a.size(2), nb.size(2)));
    a = std::move(nb);
}

// Each extent is handled on its own and neither is reduced. A 4 by 10 array asked for 5 by 3
// becomes 6 by 10: the rows follow the growth rule and the columns are already enough.
template <class T>
void grow(int n1, int n2, rt::Array2<T>& a, std::type_identity_t<std::optional<T>> fill = std::nullopt,
          Label label = std::nullopt) {
    constexpr std::string_view kt = detail::kind<T>::text2d;
    if (!a.allocated()) {
        detail::guard(detail::blockalloc2(a, n1, n2), label, "growArray", kt);
        if (fill) a.fill(*fill);
        return;
    }
    int r = static_cast<int>(a.size(1)), k = static_cast<int>(a.size(2));
    if (r >= n1 && k >= n2) return;
    int nr = r < n1 ? std::max(n1, detail::grown_sp(r)) : r;
    int nk = k < n2 ? std::max(n2, detail::grown_sp(k)) : k;
    rt::Array2<T> nb;
    detail::guard(detail::blockalloc2(nb, nr, nk), label, "growArray", kt);
    // The fill covers the new block before the old one is copied over its corner, so both the
    // added rows and the added columns receive it.
    if (fill) nb.fill(*fill);
    detail::copyblock(nb, a, r, k);
    a = std::move(nb);
}

// Writes element (i, j), enlarging just the extents that are too small, by the double-precision
// rule. From 2 by 2, setting (3, 1) gives 3 by 2. Other new elements are not given a value here.
template <class T>
void assignsingle(int i, int j, std::type_identity_t<T> value, rt::Array2<T>& a, Label label = std::nullopt) {
    constexpr std::string_view kt = detail::kind<T>::text2d;
    TNW_CHECK(i >= 1 && j >= 1, "assignment at an index below 1");
    if (!a.allocated()) {
        // A first allocation is exactly i by j, with no spare room.
        detail::guard(detail::blockalloc2(a, i, j), label, "assignSingle", kt);
    } else {
        int r = static_cast<int>(a.size(1)), k = static_cast<int>(a.size(2));
        if (r < i || k < j) {
            int nr = r < i ? std::max(i, detail::grown_dp(r)) : r;
            int nk = k < j ? std::max(j, detail::grown_dp(k)) : k;
            rt::Array2<T> nb;
            detail::guard(detail::blockalloc2(nb, nr, nk), label, "assignSingle", kt);
            // The old extents r and k bound the copy, since the new block is at least that large
            // in both directions.
            detail::copyblock(nb, a, r, k);
            a = std::move(nb);
        }
    }
    a(i, j) = value;
}

// ---- per-kind names ----

#define TNW_AH_SIZING_1D(sfx, T)                                                             \
    inline void allocate_##sfx(int n, rt::Array<T>& a, std::optional<T> fill = std::nullopt, \
                               Label label = std::nullopt) {                                 \
        allocate(n, a, fill, label);                                                         \
    }                                                                                        \
    inline void resize_##sfx(int n, rt::Array<T>& a, std::optional<T> fill = std::nullopt,   \
                             Label label = std::nullopt) {                                   \
        resize(n, a, fill, label);                                                           \
    }                                                                                        \
    inline void grow_##sfx(int n, rt::Array<T>& a, std::optional<T> fill = std::nullopt,     \
                           Label label = std::nullopt) {                                     \
        grow(n, a, fill, label);                                                             \
    }                                                                                        \
    inline void deallocate_##sfx(rt::Array<T>& a) {                                          \
        deallocate(a);                                                                       \
    }                                                                                        \
    inline void shrink_##sfx(int n, rt::Array<T>& a, Label label = std::nullopt) {           \
        shrink(n, a, label);                                                                 \
    }

// Makes the list functions for one element kind, the suffix being joined to each name. The fixed
// parameter types let callers rely on ordinary conversions and leave T with nothing to deduce.
#define TNW_AH_LIST_1D(sfx, T)                                                                      \
    inline void insertsingle_##sfx(int pos, T value, int& count, rt::Array<T>& a,                   \
                                   Label label = std::nullopt) {                                    \
        insertsingle<T>(pos, value, count, a, label);                                               \
    }                                                                                               \
    inline void insertfill_##sfx(int pos, int nfill, T value, int& count, rt::Array<T>& a,          \
                                 Label label = std::nullopt) {                                      \
        insertfill<T>(pos, nfill, value, count, a, label);                                          \
    }                                                                                               \
    inline void insertrange_##sfx(int pos, const rt::Array<T>& values, int& count, rt::Array<T>& a, \
                                  Label label = std::nullopt) {                                     \
        insertrange<T>(pos, values, count, a, label);                                               \
    }                                                                                               \
    inline void erasesingle_##sfx(int pos, int& count, rt::Array<T>& a) {                           \
        erasesingle(pos, count, a);                                                                 \
    }                                                                                               \
    inline void eraserange_##sfx(int first, int last, int& count, rt::Array<T>& a) {                \
        eraserange(first, last, count, a);                                                          \
    }                                                                                               \
    inline void pushback_##sfx(T value, int& count, rt::Array<T>& a, Label label = std::nullopt) {  \
        pushback<T>(value, count, a, label);                                                        \
    }

// The five numeric and logical kinds get the full set of names. Texts are written out by hand
// below, because they take a string_view and a TextArray instead of a T and an rt::Array<T>.
TNW_AH_SIZING_1D(l, bool)
TNW_AH_SIZING_1D(i4, int)
TNW_AH_SIZING_1D(i8, std::int64_t)
TNW_AH_SIZING_1D(r4, float)
TNW_AH_SIZING_1D(r8, double)
TNW_AH_LIST_1D(l, bool)
TNW_AH_LIST_1D(i4, int)
TNW_AH_LIST_1D(i8, std::int64_t)
TNW_AH_LIST_1D(r4, float)
TNW_AH_LIST_1D(r8, double)

#undef TNW_AH_SIZING_1D
#undef TNW_AH_LIST_1D

inline void allocate_s(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                       Label label = std::nullopt) {
    // Calls the TextArray overload, so new elements start as blanks and the fill is padded or cut
    // to the element length.
    allocate(n, a, fill, label);
}
inline void resize_s(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                     Label label = std::nullopt) {
    resize(n, a, fill, label);
}
inline void grow_s(int n, TextArray& a, std::optional<std::string_view> fill = std::nullopt,
                   Label label = std::nullopt) {
    grow(n, a, fill, label);
}
inline void insertsingle_s(int pos, std::string_view value, int& count, TextArray& a,
                           Label label = std::nullopt) {
    insertsingle(pos, value, count, a, label);
}
inline void insertfill_s(int pos, int nfill, std::string_view value, int& count, TextArray& a,
                         Label label = std::nullopt) {
    insertfill(pos, nfill, value, count, a, label);
}
inline void insertrange_s(int pos, const rt::Array<std::string>& values, int& count, TextArray& a,
                          Label label = std::nullopt) {
    insertrange(pos, values, count, a, label);
}
inline void pushback_s(std::string_view value, int& count, TextArray& a, Label label = std::nullopt) {
    pushback(value, count, a, label);
}

// Element assignment and the rank 2 operations have suffixed names for some kinds only. For other
// kinds the templates above can be called directly.
inline void assignsingle_i4(int index, int value, rt::Array<int>& a, Label label = std::nullopt) {
    assignsingle<int>(index, value, a, label);
}
inline void assignsingle_r8(int index, double value, rt::Array<double>& a, Label label = std::nullopt) {
    assignsingle<double>(index, value, a, label);
}
inline void assignsingle_s(int index, std::string_view value, TextArray& a, Label label = std::nullopt) {
    assignsingle(index, value, a, label);
}

inline void allocate_i4_2d(int n1, int n2, rt::Array2<int>& a, std::optional<int> fill = std::nullopt,
                           Label label = std::nullopt) {
    allocate(n1, n2, a, fill, label);
}
inline void allocate_r8_2d(int n1, int n2, rt::Array2<double>& a, std::optional<double> fill = std::nullopt,
                           Label label = std::nullopt) {
    allocate(n1, n2, a, fill, label);
}
inline void deallocate_i4_2d(rt::Array2<int>& a) {
    deallocate(a);
}
inline void resize_i4_2d(int n1, int n2, rt::Array2<int>& a, std::optional<int> fill = std::nullopt,
                         Label label = std::nullopt) {
    resize(n1, n2, a, fill, label);
}
inline void resize_r8_2d(int n1, int n2, rt::Array2<double>& a, std::optional<double> fill = std::nullopt,
                         Label label = std::nullopt) {
    resize(n1, n2, a, fill, label);
}
// Uses the single-precision growth rule, while assignsingle_r8_2d uses the double-precision one,
// so very large extents can grow to slightly different sizes through the two.
inline void grow_r8_2d(int n1, int n2, rt::Array2<double>& a, std::optional<double> fill = std::nullopt,
                       Label label = std::nullopt) {
    grow(n1, n2, a, fill, label);
}
inline void assignsingle_i4_2d(int i, int j, int value, rt::Array2<int>& a, Label label = std::nullopt) {
    assignsingle<int>(i, j, value, a, label);
}
inline void assignsingle_r8_2d(int i, int j, double value, rt::Array2<double>& a,
                               Label label = std::nullopt) {
    assignsingle<double>(i, j, value, a, label);
}
inline void assignsingle_l_2d(int i, int j, bool value, rt::Array2<bool>& a, Label label = std::nullopt) {
    assignsingle<bool>(i, j, value, a, label);
}

}  // namespace tnw::arrayhelpersmod
