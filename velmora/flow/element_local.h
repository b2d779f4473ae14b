// Fixed-size local arrays of the element routines: 8 node slots, 8 x 8 tables (row, column)
// stored column-major, and 8 x 2 derivative pairs, all 1-based. They live on the caller's stack,
// so the element routines allocate nothing.
#pragma once

#include <cstring>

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

// Two doubles side by side: each lane takes the same operations in the same order as the scalar
// form, so the results are those of the scalar form to the bit.
using V2 = double __attribute__((vector_size(16)));
inline V2 load2(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store2(double* p, V2 v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace tnw
