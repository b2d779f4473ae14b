// Rows of a compressed matrix times a vector, w_i = sum_p a_p v(col_p), each row's sum taken
// from 0 in the order of its entries. Four neighbouring rows of equal length are taken together
// so that their four chains of additions overlap, and the products are formed two at a time;
// every row gives the same sum as alone, one product after the other.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnw::quenlo_rows {

#if defined(__SSE2__)
// The products a[k] x(c[k]) and a[k+1] x(c[k+1]), the two columns read in one load.
inline __m128d pair(const double* a, const int* c, const double* x, int k) {
    std::uint64_t cc;
    std::memcpy(&cc, c + k, sizeof cc);
    const int c0 = static_cast<int>(static_cast<std::uint32_t>(cc));
    const int c1 = static_cast<int>(static_cast<std::uint32_t>(cc >> 32));
    const __m128d xv = _mm_loadh_pd(_mm_load_sd(x + c0), x + c1);
    return _mm_mul_pd(_mm_loadu_pd(a + k), xv);
}
// s += first product, then s += second product.
inline void add2(double& s, __m128d p) {
    s += _mm_cvtsd_f64(p);
    s += _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
}
#endif

// One row: sum over k < len of a[k] x(c[k]), in order.
inline double row(const double* a, const int* c, int len, const double* x) {
    double s = 0.0;
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= len; k += 2) add2(s, pair(a, c, x, k));
#endif
    for (; k < len; ++k) s += a[k] * x[c[k]];
    return s;
}

// w[i] = row i of (rs, cj, av) times v for rows first .. last-1 (0-based rows; rs[i] = first
// position of row i, 1-based positions and columns as the package stores them).
inline void times(int first, int last, const int* rs, const int* cj, const double* av, const double* v,
                  double* w) {
    const double* x = v - 1;  // x[c] = v(c)
    int i = first;
    while (i < last) {
        const int b = rs[i] - 1, len = rs[i + 1] - rs[i];
        const int* c = cj + b;
        const double* a = av + b;
        if (i + 4 <= last && rs[i + 2] - rs[i + 1] == len && rs[i + 3] - rs[i + 2] == len &&
            rs[i + 4] - rs[i + 3] == len) {
            const int l2 = 2 * len, l3 = 3 * len;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            int k = 0;
#if defined(__SSE2__)
            for (; k + 2 <= len; k += 2) {
                add2(s0, pair(a, c, x, k));
                add2(s1, pair(a + len, c + len, x, k));
                add2(s2, pair(a + l2, c + l2, x, k));
                add2(s3, pair(a + l3, c + l3, x, k));
            }
#endif
            for (; k < len; ++k) {
                s0 += a[k] * x[c[k]];
                s1 += a[k + len] * x[c[k + len]];
                s2 += a[k + l2] * x[c[k + l2]];
                s3 += a[k + l3] * x[c[k + l3]];
            }
            w[i] = s0;
            w[i + 1] = s1;
            w[i + 2] = s2;
            w[i + 3] = s3;
            i += 4;
        } else {
            w[i] = row(a, c, len, x);
            ++i;
        }
    }
}

}  // namespace tnw::quenlo_rows
