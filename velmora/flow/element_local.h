// Fixed-size local arrays of the element routines: 8 node slots, 8 x 8 tables (row, column)
// stored column-major, and 8 x 2 derivative pairs, all 1-based. They live on the caller's stack,
// so the element routines allocate nothing.
#pragma once

namespace tnw {

template <class T>
struct Local8 {
    T v[8] = {};
    T& operator()(int i) { return v[i - 1]; }
    const T& operator()(int i) const { return v[i - 1]; }
    void fill(T x) {
        for (T& e : v) e = x;
    }
};

template <class T, int NC>
struct Local8xN {
    T v[8 * NC] = {};
    T& operator()(int i, int j) { return v[(i - 1) + 8 * (j - 1)]; }
    const T& operator()(int i, int j) const { return v[(i - 1) + 8 * (j - 1)]; }
    void fill(T x) {
        for (T& e : v) e = x;
    }
};

using Vec8 = Local8<double>;
using IVec8 = Local8<int>;
using Mat8 = Local8xN<double, 8>;
using IMat8 = Local8xN<int, 8>;
using Mat8x2 = Local8xN<double, 2>;

}  // namespace tnw
