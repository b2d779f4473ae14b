// Fused vector loops of the accelerator steps: updates, inner products and the residual norms
// taken in one pass where the recurrences allow. Every sum is taken in one fixed order (four
// interleaved partial sums, joined pairwise, the tail added last), so that a solve repeats bit
// for bit.
#pragma once

#include <cmath>

namespace tnw::quenlo_fused {

// Four-lane accumulator with a fixed order of summation.
struct Sum4 {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, tail = 0.0;
    double value() const { return ((s0 + s1) + (s2 + s3)) + tail; }
};

// Calls f(i, lane) for i = 0 .. n-1, lane = i mod 4 for the blocks of four and 4 for the tail.
template <class F>
inline void each4(int n, F&& f) {
    const int n4 = n - n % 4;
    for (int i = 0; i < n4; i += 4) {
        f(i, 0);
        f(i + 1, 1);
        f(i + 2, 2);
        f(i + 3, 3);
    }
    for (int i = n4; i < n; ++i) f(i, 4);
}

inline double& lane(Sum4& s, int l) {
    switch (l) {
        case 0:
            return s.s0;
        case 1:
            return s.s1;
        case 2:
            return s.s2;
        case 3:
            return s.s3;
        default:
            return s.tail;
    }
}

// (x, y)
inline double dot(int n, const double* x, const double* y) {
    Sum4 s;
    each4(n, [&](int i, int l) { lane(s, l) += x[i] * y[i]; });
    return s.value();
}

// Largest |v_i| as the driver's scan takes it: a NaN entry never replaces the running value.
inline void max_abs(double& m, double v) {
    const double a = std::abs(v);
    if (m < a) m = a;
}

// The residual norms every step ends with: 2-norm and max-norm of r.
inline void norms(int n, const double* r, double& rnorm, double& rmax) {
    Sum4 s;
    double m = 0.0;
    each4(n, [&](int i, int l) {
        lane(s, l) += r[i] * r[i];
        max_abs(m, r[i]);
    });
    rnorm = std::sqrt(s.value());
    rmax = m;
}

}  // namespace tnw::quenlo_fused
