// Small sparse systems for the solver tests and benchmarks: compressed-row matrices with the
// diagonal first in every row, built from coupling lists, the usual model problems (Laplacians,
// upwind convection-diffusion, heterogeneous Poisson) and a dense reference solve.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "rt/array.h"

namespace tnw::testing {

struct Csr {
    int n = 0;
    rt::Array<int> ia, ja;
    rt::Array<double> a;
    int nnz() const { return n > 0 ? ia(n + 1) - 1 : 0; }
    // Value at (i, j); 0 when the pattern holds no such entry.
    double at(int i, int j) const {
        for (int p = ia(i); p < ia(i + 1); ++p)
            if (ja(p) == j) return a(p);
        return 0.0;
    }
    std::vector<double> times(const std::vector<double>& x) const {
        std::vector<double> y(static_cast<std::size_t>(n), 0.0);
        for (int i = 1; i <= n; ++i)
            for (int p = ia(i); p < ia(i + 1); ++p) y[i - 1] += a(p) * x[static_cast<std::size_t>(ja(p) - 1)];
        return y;
    }
};

// Collects entries row by row (a repeated entry adds up) and lays them out with the diagonal
// first and the other columns ascending. Explicit zeros stay in the pattern.
class CsrBuilder {
  public:
    explicit CsrBuilder(int n) : rows_(static_cast<std::size_t>(n)) {}
    void add(int i, int j, double v) { rows_[static_cast<std::size_t>(i - 1)][j] += v; }
    Csr build(std::int64_t capacity = 0) const {
        Csr m;
        m.n = static_cast<int>(rows_.size());
        std::int64_t nnz = 0;
        for (const auto& r : rows_) nnz += static_cast<std::int64_t>(r.size());
        m.ia.allocate(m.n + 1);
        m.ja.allocate(std::max(nnz, capacity));
        m.a.allocate(std::max(nnz, capacity));
        int pos = 1;
        for (int i = 1; i <= m.n; ++i) {
            m.ia(i) = pos;
            const auto& r = rows_[static_cast<std::size_t>(i - 1)];
            auto d = r.find(i);
            if (d != r.end()) {
                m.ja(pos) = i;
                m.a(pos++) = d->second;
            }
            for (const auto& [j, v] : r) {
                if (j == i) continue;
                m.ja(pos) = j;
                m.a(pos++) = v;
            }
        }
        m.ia(m.n + 1) = pos;
        return m;
    }

  private:
    std::vector<std::map<int, double>> rows_;
};

// Dense matrix (row-major, n x n) into compressed rows; zeros are left out except on the diagonal.
inline Csr from_dense(const std::vector<std::vector<double>>& d) {
    const int n = static_cast<int>(d.size());
    CsrBuilder b(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (i == j || d[i - 1][j - 1] != 0.0) b.add(i, j, d[i - 1][j - 1]);
    return b.build();
}

// Cell number of (i, j, k) on an nx x ny x nz grid, 1-based, x fastest.
inline int cell(int i, int j, int k, int nx, int ny) {
    return i + (j - 1) * nx + (k - 1) * nx * ny;
}

// Finite-volume operator on a grid with zero-head outer faces: face conductance c between two
// cells and an upwind convection term of speed vx (> 0 flows towards +x) along x. cond(i, j, k)
// gives the conductivity of a cell; faces take the harmonic mean.
template <class Cond>
Csr grid_operator(int nx, int ny, int nz, double vx, Cond&& cond) {
    const int n = nx * ny * nz;
    CsrBuilder b(n);
    auto face = [&](int i, int j, int k, int i2, int j2, int k2, double upwind) {
        const int p = cell(i, j, k, nx, ny);
        const double kp = cond(i, j, k);
        const bool inside = i2 >= 1 && i2 <= nx && j2 >= 1 && j2 <= ny && k2 >= 1 && k2 <= nz;
        const double kq = inside ? cond(i2, j2, k2) : kp;
        const double c = 2.0 * kp * kq / (kp + kq);
        b.add(p, p, c + upwind);
        if (inside) b.add(p, cell(i2, j2, k2, nx, ny), -c);
    };
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const int p = cell(i, j, k, nx, ny);
                face(i, j, k, i - 1, j, k, 0.0);
                face(i, j, k, i + 1, j, k, 0.0);
                if (ny > 1 || nz > 1) {
                    face(i, j, k, i, j - 1, k, 0.0);
                    face(i, j, k, i, j + 1, k, 0.0);
                }
                if (nz > 1) {
                    face(i, j, k, i, j, k - 1, 0.0);
                    face(i, j, k, i, j, k + 1, 0.0);
                }
                // First-order upwind: the inflow from the -x neighbour.
                if (vx > 0.0) {
                    b.add(p, p, vx);
                    if (i > 1) b.add(p, cell(i - 1, j, k, nx, ny), -vx);
                }
            }
    return b.build();
}

inline double unit_conductivity(int, int, int) {
    return 1.0;
}

// 5-point (nz = 1) or 7-point Laplacian.
inline Csr laplacian(int nx, int ny, int nz = 1) {
    return grid_operator(nx, ny, nz, 0.0, unit_conductivity);
}

// Nonsymmetric upwind convection-diffusion operator.
inline Csr convection_diffusion(int nx, int ny, int nz, double vx) {
    return grid_operator(nx, ny, nz, vx, unit_conductivity);
}

// Poisson operator with a log-uniform cell conductivity over `decades` orders of magnitude from a
// fixed pseudo-random sequence.
inline Csr heterogeneous_poisson(int nx, int ny, int nz, double decades) {
    std::vector<double> k(static_cast<std::size_t>(nx) * ny * nz);
    std::uint64_t s = 88172645463325252ull;
    for (auto& v : k) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double u = static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
        v = std::pow(10.0, decades * (u - 0.5));
    }
    return grid_operator(nx, ny, nz, 0.0, [&](int i, int j, int kk) {
        return k[static_cast<std::size_t>(cell(i, j, kk, nx, ny) - 1)];
    });
}

// Diagonal matrix with entries 1, 2, ..., n.
inline Csr diagonal(int n) {
    CsrBuilder b(n);
    for (int i = 1; i <= n; ++i) b.add(i, i, static_cast<double>(i));
    return b.build();
}

// Smooth test solution and its right-hand side.
inline std::vector<double> smooth_solution(int n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 1.0 + std::sin(0.37 * (i + 1));
    return x;
}

// Solves the system by Gaussian elimination with partial pivoting (small n only).
inline std::vector<double> dense_solve(const Csr& m, std::vector<double> b) {
    const int n = m.n;
    std::vector<std::vector<double>> d(static_cast<std::size_t>(n),
                                       std::vector<double>(static_cast<std::size_t>(n)));
    for (int i = 1; i <= n; ++i)
        for (int p = m.ia(i); p < m.ia(i + 1); ++p) d[i - 1][m.ja(p) - 1] += m.a(p);
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(d[r][c]) > std::abs(d[piv][c])) piv = r;
        std::swap(d[c], d[piv]);
        std::swap(b[c], b[piv]);
        for (int r = c + 1; r < n; ++r) {
            const double f = d[r][c] / d[c][c];
            for (int k = c; k < n; ++k) d[r][k] -= f * d[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= d[r][k] * x[k];
        x[r] = s / d[r][r];
    }
    return x;
}

inline rt::Array<double> to_array(const std::vector<double>& v) {
    rt::Array<double> a(static_cast<std::int64_t>(v.size()));
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

}  // namespace tnw::testing
