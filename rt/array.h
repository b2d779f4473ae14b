// One-based, column-major arrays of rank 1 to 3 with settable lower bounds and an allocated state
// that is distinct from size zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <vector>

#include "rt/check.h"
#include "rt/pages.h"

namespace tnw::rt {

namespace detail {
[[noreturn]] void bounds_failure(const char* what, std::int64_t index, std::int64_t lb, std::int64_t ub);

// Makes v hold n elements of value. Storage for a large array is taken afresh and asked onto
// 2 MB pages before its elements are first written (rt/pages.h). When memory runs out, v is left
// as it was (as assign leaves it).
template <class E>
void assign_elements(std::vector<E>& v, std::size_t n, const E& value) {
    constexpr std::size_t large = std::size_t{4} << 20;
    if (n * sizeof(E) >= large && v.capacity() < n) {
        std::vector<E> fresh;
        fresh.reserve(n);
        ask_large_pages(fresh.data(), n * sizeof(E));
        fresh.assign(n, value);
        v.swap(fresh);
        return;
    }
    v.assign(n, value);
}

// Element storage: bool is kept one byte per element (not bit-packed), so that a(i) is a bool& and
// data() a bool* like for every other element type.
template <class T>
struct Elem {
    using type = T;
};
struct LogicalElem {
    bool v = false;
    LogicalElem() = default;
    LogicalElem(bool b) : v(b) {}
};
template <>
struct Elem<bool> {
    using type = LogicalElem;
};
template <class T>
using elem_t = typename Elem<T>::type;
static_assert(sizeof(LogicalElem) == sizeof(bool));
}  // namespace detail

#if defined(TNW_BOUNDS_CHECK)
#define TNW_RT_CHECK_INDEX(i, lb, ub)                                                              \
    do {                                                                                           \
        if ((i) < (lb) || (i) > (ub)) ::tnw::rt::detail::bounds_failure("index", (i), (lb), (ub)); \
    } while (0)
#else
#define TNW_RT_CHECK_INDEX(i, lb, ub) ((void)0)
#endif

// Rank-1 array. Element access a(i) with lb <= i <= ub.
template <class T>
class Array {
  public:
    Array() = default;
    explicit Array(std::int64_t n) { allocate(n); }
    Array(std::int64_t lb, std::int64_t ub) { allocate(lb, ub); }
    Array(std::initializer_list<T> v) : data_(v.begin(), v.end()), lb_(1), allocated_(true) {}

    // allocate(n): bounds 1..n. allocate(lb, ub): bounds lb..ub (empty when ub < lb).
    // Returns 0 on success and 41 when memory runs out, as an allocation status.
    int allocate(std::int64_t n) { return allocate(1, n); }
    int allocate(std::int64_t lb, std::int64_t ub) {
        std::int64_t n = ub >= lb ? ub - lb + 1 : 0;
        try {
            detail::assign_elements(data_, static_cast<std::size_t>(n), detail::elem_t<T>{});
        } catch (const std::bad_alloc&) {
            return 41;
        }
        lb_ = lb;
        allocated_ = true;
        return 0;
    }
    void deallocate() {
        std::vector<detail::elem_t<T>>().swap(data_);
        lb_ = 1;
        allocated_ = false;
    }
    // Changes the upper bound keeping the first min(old, new) elements; new ones are value-initialised.
    int resize(std::int64_t n) {
        try {
            data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        } catch (const std::bad_alloc&) {
            return 41;
        }
        allocated_ = true;
        return 0;
    }

    bool allocated() const { return allocated_; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t lbound() const { return lb_; }
    std::int64_t ubound() const { return lb_ + size() - 1; }
    bool empty() const { return data_.empty(); }

    T& operator()(std::int64_t i) {
        TNW_RT_CHECK_INDEX(i, lb_, ubound());
        return data()[i - lb_];
    }
    const T& operator()(std::int64_t i) const {
        TNW_RT_CHECK_INDEX(i, lb_, ubound());
        return data()[i - lb_];
    }

    void fill(const T& v) { std::fill(begin(), end(), v); }
    T* data() { return reinterpret_cast<T*>(data_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(data_.data()); }
    T* begin() { return data(); }
    T* end() { return data() + data_.size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + data_.size(); }
    // The underlying vector (not for logical arrays, which are stored one byte per element).
    std::vector<T>& vec() requires(!std::is_same_v<T, bool>) { return data_; }
    const std::vector<T>& vec() const requires(!std::is_same_v<T, bool>) { return data_; }

  private:
    std::vector<detail::elem_t<T>> data_;
    std::int64_t lb_ = 1;
    bool allocated_ = false;
};

// Rank-2 array, column-major: a(i, j) with i varying fastest.
template <class T>
class Array2 {
  public:
    Array2() = default;
    Array2(std::int64_t n1, std::int64_t n2) { allocate(n1, n2); }

    int allocate(std::int64_t n1, std::int64_t n2) { return allocate(1, n1, 1, n2); }
    int allocate(std::int64_t lb1, std::int64_t ub1, std::int64_t lb2, std::int64_t ub2) {
        std::int64_t n1 = ub1 >= lb1 ? ub1 - lb1 + 1 : 0;
        std::int64_t n2 = ub2 >= lb2 ? ub2 - lb2 + 1 : 0;
        try {
            detail::assign_elements(data_, static_cast<std::size_t>(n1 * n2), detail::elem_t<T>{});
        } catch (const std::bad_alloc&) {
            return 41;
        }
        lb1_ = lb1;
        lb2_ = lb2;
        n1_ = n1;
        n2_ = n2;
        allocated_ = true;
        return 0;
    }
    void deallocate() {
        std::vector<detail::elem_t<T>>().swap(data_);
        lb1_ = lb2_ = 1;
        n1_ = n2_ = 0;
        allocated_ = false;
    }
    // Makes row i available, keeping every element held, for a table whose rows arrive one by one
    // up to row most: the rows at least double, but never pass most (nor reach below i), so that
    // each element moves a few times only. New elements take the value v. Returns 0, or 41 when
    // memory runs out (the array is then unchanged).
    int reserve_row(std::int64_t i, std::int64_t most, const T& v = T{}) {
        const std::int64_t have = lb1_ + n1_ - 1;
        if (i <= have) return 0;
        const std::int64_t n1 = std::max(i, std::min(most, lb1_ + 2 * n1_ - 1)) - lb1_ + 1;
        std::vector<detail::elem_t<T>> d;
        try {
            d.assign(static_cast<std::size_t>(n1 * n2_), detail::elem_t<T>(v));
        } catch (const std::bad_alloc&) {
            return 41;
        }
        for (std::int64_t j = 0; j < n2_; ++j)
            std::move(data_.begin() + j * n1_, data_.begin() + (j + 1) * n1_, d.begin() + j * n1);
        data_.swap(d);
        n1_ = n1;
        allocated_ = true;
        return 0;
    }

    bool allocated() const { return allocated_; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t size(int dim) const { return dim == 1 ? n1_ : n2_; }
    std::int64_t lbound(int dim) const { return dim == 1 ? lb1_ : lb2_; }
    std::int64_t ubound(int dim) const { return dim == 1 ? lb1_ + n1_ - 1 : lb2_ + n2_ - 1; }

    T& operator()(std::int64_t i, std::int64_t j) { return data()[offset(i, j)]; }
    const T& operator()(std::int64_t i, std::int64_t j) const { return data()[offset(i, j)]; }

    // Pointer to the start of column j (contiguous n1 elements).
    T* column(std::int64_t j) { return data() + offset(lb1_, j); }
    const T* column(std::int64_t j) const { return data() + offset(lb1_, j); }

    void fill(const T& v) { std::fill(data(), data() + data_.size(), v); }
    T* data() { return reinterpret_cast<T*>(data_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(data_.data()); }

  private:
    std::size_t offset(std::int64_t i, std::int64_t j) const {
        TNW_RT_CHECK_INDEX(i, lb1_, lb1_ + n1_ - 1);
        TNW_RT_CHECK_INDEX(j, lb2_, lb2_ + n2_ - 1);
        return static_cast<std::size_t>((i - lb1_) + (j - lb2_) * n1_);
    }
    std::vector<detail::elem_t<T>> data_;
    std::int64_t lb1_ = 1, lb2_ = 1, n1_ = 0, n2_ = 0;
    bool allocated_ = false;
};

// Rank-3 array, column-major.
template <class T>
class Array3 {
  public:
    Array3() = default;
    Array3(std::int64_t n1, std::int64_t n2, std::int64_t n3) { allocate(n1, n2, n3); }

    int allocate(std::int64_t n1, std::int64_t n2, std::int64_t n3) { return allocate(1, n1, 1, n2, 1, n3); }
    int allocate(std::int64_t lb1, std::int64_t ub1, std::int64_t lb2, std::int64_t ub2, std::int64_t lb3,
                 std::int64_t ub3) {
        std::int64_t n1 = ub1 >= lb1 ? ub1 - lb1 + 1 : 0;
        std::int64_t n2 = ub2 >= lb2 ? ub2 - lb2 + 1 : 0;
        std::int64_t n3 = ub3 >= lb3 ? ub3 - lb3 + 1 : 0;
        try {
            detail::assign_elements(data_, static_cast<std::size_t>(n1 * n2 * n3), detail::elem_t<T>{});
        } catch (const std::bad_alloc&) {
            return 41;
        }
        lb_[0] = lb1;
        lb_[1] = lb2;
        lb_[2] = lb3;
        n_[0] = n1;
        n_[1] = n2;
        n_[2] = n3;
        allocated_ = true;
        return 0;
    }
    void deallocate() {
        std::vector<detail::elem_t<T>>().swap(data_);
        for (int k = 0; k < 3; ++k) lb_[k] = 1, n_[k] = 0;
        allocated_ = false;
    }

    bool allocated() const { return allocated_; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t size(int dim) const { return n_[dim - 1]; }
    std::int64_t lbound(int dim) const { return lb_[dim - 1]; }
    std::int64_t ubound(int dim) const { return lb_[dim - 1] + n_[dim - 1] - 1; }

    T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) { return data()[offset(i, j, k)]; }
    const T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) const {
        return data()[offset(i, j, k)];
    }

    void fill(const T& v) { std::fill(data(), data() + data_.size(), v); }
    T* data() { return reinterpret_cast<T*>(data_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(data_.data()); }

  private:
    std::size_t offset(std::int64_t i, std::int64_t j, std::int64_t k) const {
        TNW_RT_CHECK_INDEX(i, lb_[0], lb_[0] + n_[0] - 1);
        TNW_RT_CHECK_INDEX(j, lb_[1], lb_[1] + n_[1] - 1);
        TNW_RT_CHECK_INDEX(k, lb_[2], lb_[2] + n_[2] - 1);
        return static_cast<std::size_t>((i - lb_[0]) + n_[0] * ((j - lb_[1]) + n_[1] * (k - lb_[2])));
    }
    std::vector<detail::elem_t<T>> data_;
    std::int64_t lb_[3] = {1, 1, 1};
    std::int64_t n_[3] = {0, 0, 0};
    bool allocated_ = false;
};

}  // namespace tnw::rt
