// Fixed-size local arrays of the element routines: 8 node slots, 8 x 8 tables and 8 x 2
// derivative tables, 1-based, the tables with the row index first and stored by columns. They
// live on the caller's stack, so element routines that take them allocate nothing and stay
// re-entrant.
#pragma once

#include <algorithm>

#include "rt/array.h"

namespace tnw {

template <class T, int N>
struct ElemArray {
    T v[N];
    T& operator()(int i) {
        TNW_RT_CHECK_INDEX(i, 1, N);
        return v[i - 1];
    }
    const T& operator()(int i) const {
        TNW_RT_CHECK_INDEX(i, 1, N);
        return v[i - 1];
    }
    void fill(T value) { std::fill(v, v + N, value); }
    T* data() { return v; }
    const T* data() const { return v; }
};

template <class T, int R, int C>
struct ElemTable {
    T v[R * C];
    T& operator()(int i, int j) {
        TNW_RT_CHECK_INDEX(i, 1, R);
        TNW_RT_CHECK_INDEX(j, 1, C);
        return v[(i - 1) + R * (j - 1)];
    }
    const T& operator()(int i, int j) const {
        TNW_RT_CHECK_INDEX(i, 1, R);
        TNW_RT_CHECK_INDEX(j, 1, C);
        return v[(i - 1) + R * (j - 1)];
    }
    void fill(T value) { std::fill(v, v + R * C, value); }
    T* data() { return v; }
    const T* data() const { return v; }
};

// Nodal values and node numbers of one element.
using ElemVec = ElemArray<double, 8>;
using ElemIVec = ElemArray<int, 8>;
// Pair tables, entry (local row, local column).
using ElemMat = ElemTable<double, 8, 8>;
using ElemIMat = ElemTable<int, 8, 8>;
// Exchange derivatives: column 1 by the element's own value, column 2 by the partner's.
using ElemDeriv = ElemTable<double, 8, 2>;

}  // namespace tnw
