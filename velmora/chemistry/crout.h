// One column of Crout's LU elimination with implicit row scaling, shared by the dense factorisations
// of the stiff integrator and of the Newton solver.
#pragma once

#include <cmath>

namespace tnw {

// Column j (1-based) of the n by n column-major a: the entries above the diagonal, then the
// candidates on and below it. Returns the row of the largest scaled candidate, its merit in big;
// on a tie the later row wins when later_wins (then a column of zeros takes row n), else the first.
inline int crout_column(double* a, int n, int j, const double* scale, bool later_wins, double& big) {
    auto A = [&](int i, int k) -> double& { return a[(k - 1) * n + (i - 1)]; };
    for (int i = 1; i < j; ++i) {
        double s = A(i, j);
        for (int k = 1; k < i; ++k) s -= A(i, k) * A(k, j);
        A(i, j) = s;
    }
    big = 0.0;
    int imax = later_wins ? n : j;
    for (int i = j; i <= n; ++i) {
        double s = A(i, j);
        for (int k = 1; k < j; ++k) s -= A(i, k) * A(k, j);
        A(i, j) = s;
        const double merit = scale[i - 1] * std::fabs(s);
        if (later_wins ? merit >= big : merit > big) {
            big = merit;
            imax = i;
        }
    }
    return imax;
}

}  // namespace tnw
