// The globally convergent Newton method: driver, line search, merit function and Crout LU.
#include "velmora/chemistry/newt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/chemistry/chemistry.h"
#include "velmora/chemistry/crout.h"

namespace tnw {

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void singular_row(int i) {
    fatalerror("Singular matrix in LU decomposition at row " + stringhelpersmod::tostring_i4(i));
}

// Work storage of the solver for the sizes given at run time, grown to the largest system seen and
// then reused.
struct NewtWork {
    std::vector<double> fjac, fvec, g, p, xold, vv;
    std::vector<int> indx;
    void fit(int n) {
        const std::size_t m = static_cast<std::size_t>(n);
        if (fvec.size() >= m) return;
        fjac.resize(m * m);
        fvec.resize(m), g.resize(m), p.resize(m), xold.resize(m), vv.resize(m);
        indx.resize(m);
    }
};
NewtWork work;

// The LU of a size given at run time, in place; the reference the forms of the small sizes match.
void ludcmp_run(double* a, int n, int* indx, double& d, double* vv) {
    auto A = [&](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
    for (int i = 0; i < n; ++i) vv[i] = 0.0;
    d = 1.0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(A(i, j)));
        if (big == 0.0) singular_row(i);
        vv[i - 1] = 1.0 / big;
    }
    for (int j = 1; j <= n; ++j) {
        double big = 0.0;
        const int imax = crout_column(a, n, j, vv, true, big);
        if (j != imax) {
            for (int k = 1; k <= n; ++k) std::swap(A(imax, k), A(j, k));
            d = -d;
            vv[imax - 1] = vv[j - 1];
        }
        indx[j - 1] = imax;
        if (A(j, j) == 0.0) A(j, j) = 1.0e-80;
        if (j < n) {
            const double dum = 1.0 / A(j, j);
            for (int i = j + 1; i <= n; ++i) A(i, j) *= dum;
        }
    }
}

// With Reciprocal the back substitution multiplies by the reciprocals of the pivots, which do not
// wait for the substitution, instead of dividing by them: the form of the Newton step.
template <bool Reciprocal>
void lubksb_run(const double* a, int n, const int* indx, double* b) {
    auto A = [&](int i, int j) { return a[(j - 1) * n + (i - 1)]; };
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i - 1];
        double sum = b[ip - 1];
        b[ip - 1] = b[i - 1];
        if (ii != 0) {
            for (int j = ii; j <= i - 1; ++j) sum -= A(i, j) * b[j - 1];
        } else if (!(sum == 0.0)) {
            ii = i;
        }
        b[i - 1] = sum;
    }
    for (int i = n; i >= 1; --i) {
        double sum = b[i - 1];
        for (int j = i + 1; j <= n; ++j) sum -= A(i, j) * b[j - 1];
        if constexpr (Reciprocal)
            b[i - 1] = sum * (1.0 / A(i, i));
        else
            b[i - 1] = sum / A(i, i);
    }
}

// 1 / v, and v itself without a division where v is 1 or -1 (rows whose largest entry is 1 and
// unit pivots are common in the balance rows of the chemical systems).
[[gnu::always_inline]] inline double unit_or_reciprocal(double v) {
    return std::fabs(v) == 1.0 ? v : 1.0 / v;
}

// a / max(|x|, 1), without a division where |x| <= 1 (exact: a / 1 is a).
[[gnu::always_inline]] inline double relative_to(double a, double x) {
    const double s = std::max(std::fabs(x), 1.0);
    return s == 1.0 ? a : a / s;
}

template <int V>
using Int = std::integral_constant<int, V>;

// f(k) for k = B .. E - 1, every k a constant.
template <int B, int E, class F>
[[gnu::always_inline]] inline void each(F&& f) {
    if constexpr (B < E) {
        f(Int<B>{});
        each<B + 1, E>(f);
    }
}

// f(i) for i = 0 .. n - 1: over constants when the size N is known when compiling (N > 0), else
// a loop over n.
template <int N, class F>
[[gnu::always_inline]] inline void upto(int n, F&& f) {
    if constexpr (N > 0) {
        each<0, N>(f);
    } else {
        for (int i = 0; i < n; ++i) f(i);
    }
}

// The LU and its solve for a size N known when compiling, the matrix held in a local array that
// every index addresses by a constant (so that it can live in registers): the operations of
// ludcmp_run and lubksb_run in their order, giving their results bit for bit.
template <int N>
struct SmallLu {
    double m[N][N];  // row i, column j (0-based)
    int piv[N];      // pivot row of column j (0-based)
    double rp[N];    // reciprocal of the pivot of column j (set by factor)
    double d;

    void load(const double* a) {
        each<0, N>([&](auto j) { each<0, N>([&](auto i) { m[i][j] = a[j * N + i]; }); });
    }
    void store(double* a) const {
        each<0, N>([&](auto j) { each<0, N>([&](auto i) { a[j * N + i] = m[i][j]; }); });
    }

    // With a right-hand side b (Rhs), its rows are interchanged with the matrix's and its forward
    // substitution done column by column as each row of L is complete: the operations of the
    // solve's first sweep in its order, without the pivot rows looked up again.
    template <bool Rhs = false>
    [[gnu::always_inline]] void factor(double* b = nullptr) {
        double vv[N];
        each<0, N>([&](auto i) {
            double big = 0.0;
            each<0, N>([&](auto j) { big = std::max(big, std::fabs(m[i][j])); });
            if (big == 0.0) singular_row(i + 1);
            vv[i] = big == 1.0 ? 1.0 : 1.0 / big;  // big is not negative
        });
        d = 1.0;
        int first = -1;  // the first row of a nonzero forward value
        each<0, N>([&](auto J) {
            constexpr int j = J;
            each<0, j>([&](auto i) {
                double s = m[i][j];
                each<0, i>([&](auto k) { s -= m[i][k] * m[k][j]; });
                m[i][j] = s;
            });
            double big = 0.0;
            int imax = N - 1;
            each<j, N>([&](auto i) {
                double s = m[i][j];
                each<0, j>([&](auto k) { s -= m[i][k] * m[k][j]; });
                m[i][j] = s;
                const double merit = vv[i] * std::fabs(s);
                if (merit >= big) {
                    big = merit;
                    imax = i;
                }
            });
            each<j + 1, N>([&](auto r) {
                if (imax == r) {
                    each<0, N>([&](auto k) { std::swap(m[r][k], m[j][k]); });
                    vv[r] = vv[j];
                    if constexpr (Rhs) std::swap(b[r], b[j]);
                }
            });
            if (imax != j) d = -d;
            piv[j] = imax;
            if constexpr (Rhs) forward<j>(b, first);  // row j of L is final once interchanged
            if (m[j][j] == 0.0) m[j][j] = 1.0e-80;
            rp[j] = unit_or_reciprocal(m[j][j]);
            if constexpr (j < N - 1) {
                const double dum = rp[j];
                each<j + 1, N>([&](auto i) { m[i][j] *= dum; });
            }
        });
    }

    // b in place; the pivot rows of a column are never above it.
    template <bool Reciprocal>
    [[gnu::always_inline]] void solve(double* bp) const {
        double b[N];
        each<0, N>([&](auto i) { b[i] = bp[i]; });
        int first = -1;
        each<0, N>([&](auto I) {
            constexpr int i = I;
            const int ip = piv[i];
            const double bi = b[i];
            each<i + 1, N>([&](auto r) { b[i] = ip == r ? b[r] : b[i]; });
            each<i + 1, N>([&](auto r) { b[r] = ip == r ? bi : b[r]; });
            forward<i>(b, first);
        });
        back<Reciprocal>(b);
        each<0, N>([&](auto i) { bp[i] = b[i]; });
    }

    // Row i of the forward substitution, its interchange made: the terms from the first row of a
    // nonzero value on (first, -1 before it), so that leading zeros subtract nothing.
    template <int i>
    [[gnu::always_inline]] void forward(double* b, int& first) const {
        double sum = b[i];
        if (first == 0) {  // the common case: every term
            each<0, i>([&](auto k) { sum -= m[i][k] * b[k]; });
        } else if (first > 0) {
            each<1, i>([&](auto k) {
                if (k >= first) sum -= m[i][k] * b[k];
            });
        } else if (!(sum == 0.0)) {
            first = i;
        }
        b[i] = sum;
    }

    // The back substitution of the forward values b, in place.
    template <bool Reciprocal>
    [[gnu::always_inline]] void back(double* b) const {
        each<0, N>([&](auto K) {
            constexpr int i = N - 1 - K;
            double sum = b[i];
            each<i + 1, N>([&](auto j) { sum -= m[i][j] * b[j]; });
            if constexpr (Reciprocal)
                b[i] = sum * rp[i];
            else
                b[i] = sum / m[i][i];
        });
    }
};

// The merit function, the line search and the driver come for a size N known when compiling (N > 0:
// every index a constant) and for a size given at run time (N = 0), one code for both, so that
// both give the same results bit for bit.
template <int N>
double fmin_sized(NewtFunc func, const double* x, double* fvec, int nrun) {
    const int n = N > 0 ? N : nrun;
    func(n, x, fvec);
    double s = 0.0;
    upto<N>(n, [&](auto i) { s += fvec[i] * fvec[i]; });
    return 0.5 * s;
}

// The largest magnitude of the components of v (a NaN component never replaces it).
template <int N>
[[gnu::always_inline]] inline double largest_of(int n, const double* v) {
    double largest = 0.0;
    upto<N>(n, [&](auto i) { largest = std::max(largest, std::fabs(v[i])); });
    return largest;
}

// The warning text once for each component of p above 1e100 in magnitude; largest, the largest
// magnitude of p, decides whether any is (a NaN component never passes the test).
template <int N>
[[gnu::always_inline]] inline void warn_overflow(int n, const double* p, double largest, const char* text) {
    if (largest > 1.0e100) [[unlikely]]
        upto<N>(n, [&](auto i) {
            if (std::fabs(p[i]) > 1.0e100) rt::write_list(rt::stdout_unit, text);
        });
}

// The bounds of a line search that depend on its step cap and tolerance only, set once a solve.
struct SearchLimits {
    double stpmax, tolx;
    // A squared length clearly below stpmax^2 (the margin far above the rounding of either side)
    // leaves the length below stpmax.
    double short_step;
    // alam < alamin = tolx / test is decided by alam test against tolx where the margin (far above
    // the rounding of either side) leaves no doubt, else by the quotient itself (always for a
    // tolerance beyond the normal range, where products may lose that accuracy).
    double below, above;
    SearchLimits(double stpmax_, double tolx_) : stpmax(stpmax_), tolx(tolx_) {
        short_step = stpmax * stpmax * (1.0 - 1.0e-14);
        const bool normal = tolx > 1.0e-290 && tolx < 1.0e290;
        below = normal ? tolx * (1.0 - 1.0e-14) : -HUGE_VAL;
        above = normal ? tolx * (1.0 + 1.0e-14) : HUGE_VAL;
    }
};

template <int N>
[[gnu::always_inline]] inline void lnsrch_sized(NewtFunc func, int nrun, const double* xold, double fold,
                                                const double* g, double* p, double* x, double& f,
                                                const SearchLimits& lim, bool& check, double* fvec) {
    const int n = N > 0 ? N : nrun;
    const double stpmax = lim.stpmax, tolx = lim.tolx;
    check = false;
    double sum = 0.0;
    upto<N>(n, [&](auto i) { sum += p[i] * p[i]; });
    // A component above 1e100 in magnitude makes the squared length at least the square of 1e100
    // (rounding keeps the order), so a shorter step has none.
    if (!(sum < 1.0e100 * 1.0e100)) [[unlikely]]
        warn_overflow<N>(n, p, largest_of<N>(n, p), "WARNING NEWT : overflow p(i) in lnsrch");
    // The step is cut where its length exceeds stpmax; no root for a length clearly below it.
    if (!(sum < lim.short_step)) {
        sum = std::sqrt(sum);
        if (sum > stpmax) upto<N>(n, [&](auto i) { p[i] *= stpmax / sum; });
    }
    double slope = 0.0;
    upto<N>(n, [&](auto i) { slope += g[i] * p[i]; });
    double test = 0.0;
    upto<N>(n, [&](auto i) { test = std::max(test, relative_to(std::fabs(p[i]), xold[i])); });
    auto too_short = [&](double lam) {
        const double reach = lam * test;
        if (reach < lim.below) return true;
        if (reach > lim.above) return false;
        return lam < tolx / test;
    };
    double alam = 1.0, alam2 = 0.0, f2 = 0.0;
    for (;;) {
        if (alam == 1.0)  // the full step, where alam p is p
            upto<N>(n, [&](auto i) { x[i] = xold[i] + p[i]; });
        else
            upto<N>(n, [&](auto i) { x[i] = xold[i] + alam * p[i]; });
        f = fmin_sized<N>(func, x, fvec, n);
        if (too_short(alam)) {
            upto<N>(n, [&](auto i) { x[i] = xold[i]; });
            check = true;
            return;
        }
        if (f <= fold + 1.0e-4 * alam * slope) return;
        double tmplam;
        if (alam == 1.0) {
            tmplam = -slope / (2.0 * (f - fold - slope));
        } else {
            const double rhs1 = f - fold - alam * slope;
            const double rhs2 = f2 - fold - alam2 * slope;
            const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
            const double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
            if (std::fabs(a) < 1.0e-80) {
                tmplam = -slope / (2.0 * b);
            } else {
                double disc = b * b - 3.0 * a * slope;
                if (disc < 0.0) {
                    rt::write_list(rt::stdout_unit, " WARNING NEWT: roundoff problem lnsrch", disc);
                    disc = 0.0;
                }
                tmplam = (std::sqrt(disc) - b) / (3.0 * a);
            }
            tmplam = std::min(tmplam, 0.5 * alam);
        }
        alam2 = alam;
        f2 = f;
        // A residual that is not a number (the step left the functions' domain) gives no model of
        // the merit function: the step is cut by the factor alone, so the search still ends.
        alam = tmplam > 0.1 * alam ? tmplam : 0.1 * alam;
    }
}

struct NewtOutcome {
    bool check;
    int its;
};

// The small sizes keep their vectors and matrices in local arrays, the others in the work storage.
// The outcome is kept locally (not behind the callers' references, which every callback might
// reach) and returned.
template <int N>
NewtOutcome newt_run(NewtFunc func, NewtJac jac, double* x, int nrun, int maxits, double tolf, double tolx) {
    const int n = N > 0 ? N : nrun;
    constexpr int M = N > 0 ? N : 1;
    double fjac_l[M * M], fvec_l[M], g_l[M], p_l[M], xold_l[M];
    double* fjac = N > 0 ? fjac_l : work.fjac.data();
    double* fvec = N > 0 ? fvec_l : work.fvec.data();
    double* g = N > 0 ? g_l : work.g.data();
    double* p = N > 0 ? p_l : work.p.data();
    double* xold = N > 0 ? xold_l : work.xold.data();
    const double tolmin = 0.01 * tolf;
    bool check = false;
    double f = fmin_sized<N>(func, x, fvec, n);
    // The largest residual magnitude at x; also the largest component of the step's right-hand side.
    double fbig = largest_of<N>(n, fvec);
    if (fbig < 0.01 * tolf) return {false, 0};
    double sum = 0.0;
    upto<N>(n, [&](auto i) { sum += x[i] * x[i]; });
    const SearchLimits lim(std::max(std::sqrt(sum), static_cast<double>(n)), tolx);
    for (int k = 1; k <= maxits; ++k) {
        jac(n, x, fjac);
        upto<N>(n, [&](auto i) {
            double s = 0.0;
            upto<N>(n, [&](auto j) { s += fjac[i * n + j] * fvec[j]; });
            g[i] = s;
        });
        upto<N>(n, [&](auto i) { xold[i] = x[i]; });
        const double fold = f;
        upto<N>(n, [&](auto i) { p[i] = -fvec[i]; });
        warn_overflow<N>(n, p, fbig, " WARNING NEWT: hello overflow");
        if constexpr (N > 0) {
            SmallLu<N> lu;
            lu.load(fjac);
            double b[N];
            each<0, N>([&](auto i) { b[i] = p[i]; });
            lu.template factor<true>(b);
            lu.template back<true>(b);
            each<0, N>([&](auto i) { p[i] = b[i]; });
        } else {
            double d = 0.0;
            ludcmp_run(fjac, n, work.indx.data(), d, work.vv.data());
            lubksb_run<true>(fjac, n, work.indx.data(), p);
        }
        lnsrch_sized<N>(func, n, xold, fold, g, p, x, f, lim, check, fvec);
        if (check) {
            // The line search restored the previous point: its residuals replace those of the
            // rejected trial point before they are tested.
            f = fmin_sized<N>(func, x, fvec, n);
        }
        fbig = largest_of<N>(n, fvec);
        if (fbig < tolf) return {false, k};
        double test = 0.0;
        if (check) {
            const double den = std::max(f, 0.5 * n);
            upto<N>(n, [&](auto i) {
                const double temp = std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / den;
                test = std::max(test, temp);
            });
            return {test < tolmin, k};
        }
        upto<N>(n, [&](auto i) { test = std::max(test, relative_to(std::fabs(x[i] - xold[i]), x[i])); });
        if (test < tolx) return {false, k};
    }
    rt::write_list(rt::stdout_unit, " MAXITS exceeded in newt");
    return {check, std::max(maxits, 0)};
}

template <int N>
void newt_sized(NewtFunc func, NewtJac jac, double* x, int nrun, bool& check, int maxits, double tolf,
                double tolx, int& its) {
    const NewtOutcome outcome = newt_run<N>(func, jac, x, nrun, maxits, tolf, tolx);
    check = outcome.check;
    its = outcome.its;
}

// Calls f with the size n as a compile-time constant when it is small, else with 0.
template <class F>
void by_size(int n, F&& f) {
    switch (n) {
        case 2:
            return f(Int<2>{});
        case 3:
            return f(Int<3>{});
        case 4:
            return f(Int<4>{});
        case 5:
            return f(Int<5>{});
        case 6:
            return f(Int<6>{});
        default:
            return f(Int<0>{});
    }
}

}  // namespace

double fmin(NewtFunc func, const double* x, double* fvec, int n) {
    return fmin_sized<0>(func, x, fvec, n);
}

void lnsrch(NewtFunc func, int n, const double* xold, double fold, const double* g, double* p, double* x,
            double& f, double stpmax, bool& check, double tolx, double* fvec) {
    by_size(n, [&](auto size) {
        lnsrch_sized<decltype(size)::value>(func, n, xold, fold, g, p, x, f, SearchLimits(stpmax, tolx),
                                            check, fvec);
    });
}

void ludcmp_general(double* a, int n, int* indx, double& d) {
    work.fit(n);
    ludcmp_run(a, n, indx, d, work.vv.data());
}

void lubksb_general(const double* a, int n, const int* indx, double* b) {
    lubksb_run<false>(a, n, indx, b);
}

void ludcmp(double* a, int n, int* indx, double& d) {
    by_size(n, [&](auto size) {
        constexpr int N = decltype(size)::value;
        if constexpr (N > 0) {
            SmallLu<N> lu;
            lu.load(a);
            lu.factor();
            lu.store(a);
            each<0, N>([&](auto j) { indx[j] = lu.piv[j] + 1; });
            d = lu.d;
        } else {
            ludcmp_general(a, n, indx, d);
        }
    });
}

void lubksb(const double* a, int n, const int* indx, double* b) {
    by_size(n, [&](auto size) {
        constexpr int N = decltype(size)::value;
        if constexpr (N > 0) {
            SmallLu<N> lu;
            lu.load(a);
            each<0, N>([&](auto j) { lu.piv[j] = indx[j] - 1; });
            lu.template solve<false>(b);
        } else {
            lubksb_run<false>(a, n, indx, b);
        }
    });
}

void newt_system(NewtFunc func, NewtJac jac, double* x, int n, bool& check, int maxits, double tolf,
                 double tolx, int& its) {
    by_size(n, [&](auto size) {
        constexpr int N = decltype(size)::value;
        if constexpr (N == 0) work.fit(n);
        newt_sized<N>(func, jac, x, n, check, maxits, tolf, tolx, its);
    });
}

void newt_system_general(NewtFunc func, NewtJac jac, double* x, int n, bool& check, int maxits, double tolf,
                         double tolx, int& its) {
    work.fit(n);
    newt_sized<0>(func, jac, x, n, check, maxits, tolf, tolx, its);
}

void newt(double* x, int n, bool& check, int maxits, double tolf, double tolx, int& its) {
    newt_system(funcv, fdjac, x, n, check, maxits, tolf, tolx, its);
}

}  // namespace tnw
