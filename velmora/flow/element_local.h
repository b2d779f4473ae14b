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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// W doubles side by side: each lane takes the same operations in the same order as the scalar
// form, so the results are those of the scalar form to the bit. Lane masks (the results of
// comparisons) are Mask<W>.
template <int W>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    typedef double V __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
};
template <int W>
using Lanes = typename LaneTypes<W>::V;
template <int W>
using Mask = typename LaneTypes<W>::M;
// Always inlined: the four-lane forms run inside functions built for four lanes, and these helpers
// never pass their vectors across a call.
template <int W>
[[gnu::always_inline]] inline Lanes<W> load(const double* p) {
    Lanes<W> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <int W>
[[gnu::always_inline]] inline void store(double* p, Lanes<W> v) {
    std::memcpy(p, &v, sizeof v);
}
template <int W>
[[gnu::always_inline]] inline Lanes<W> splat(double x) {
    Lanes<W> v;
    for (int l = 0; l < W; ++l) v[l] = x;
    return v;
}
// Lane l holds first + l.
template <int W>
[[gnu::always_inline]] inline Mask<W> lane_index(int first) {
    Mask<W> v;
    for (int l = 0; l < W; ++l) v[l] = first + l;
    return v;
}
// Turns the W x W block whose rows are v[0..W) into its columns, in place.
[[gnu::always_inline]] inline void transpose(Lanes<2>* v) {
    const Lanes<2> a = v[0], b = v[1];
    v[0] = __builtin_shufflevector(a, b, 0, 2);
    v[1] = __builtin_shufflevector(a, b, 1, 3);
}
[[gnu::always_inline]] inline void transpose(Lanes<4>* v) {
    const Lanes<4> t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6),
                   t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7),
                   t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6),
                   t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#pragma GCC diagnostic pop
// Whether the processor takes four lanes (the element kernels that have a four-lane form choose it
// once; both forms give the same results), and not two_lanes_only.
bool four_lanes();
// The two-lane forms even where the processor takes four (for checks of the two forms).
inline bool two_lanes_only = false;

}  // namespace tnw
