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

// Work storage of the solver, grown to the largest system seen and then reused.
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

// Every routine below comes for a size N known when compiling (N > 0: its loops unroll) and for a
// size given at run time (N = 0), with the same operations in the same order either way, so that
// both give the same results bit for bit; the small systems of the chemistry take the first.
template <int N>
void ludcmp_sized(double* a, int nrun, int* indx, double& d, double* vv) {
    const int n = N > 0 ? N : nrun;
    auto A = [&](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
    for (int i = 0; i < n; ++i) vv[i] = 0.0;
    d = 1.0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(A(i, j)));
        if (big == 0.0) fatalerror("Singular matrix in LU decomposition at row " + stringhelpersmod::tostring_i4(i));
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

template <int N>
void lubksb_sized(const double* a, int nrun, const int* indx, double* b) {
    const int n = N > 0 ? N : nrun;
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
        b[i - 1] = sum / A(i, i);
    }
}

template <int N>
double fmin_sized(NewtFunc func, const double* x, double* fvec, int nrun) {
    const int n = N > 0 ? N : nrun;
    func(n, x, fvec);
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += fvec[i] * fvec[i];
    return 0.5 * s;
}

template <int N>
void lnsrch_sized(NewtFunc func, int nrun, const double* xold, double fold, const double* g, double* p, double* x,
                  double& f, double stpmax, bool& check, double tolx, double* fvec) {
    const int n = N > 0 ? N : nrun;
    check = false;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(p[i]) > 1.0e100) rt::write_list(rt::stdout_unit, "WARNING NEWT : overflow p(i) in lnsrch");
        sum += p[i] * p[i];
    }
    sum = std::sqrt(sum);
    if (sum > stpmax)
        for (int i = 0; i < n; ++i) p[i] *= stpmax / sum;
    double slope = 0.0;
    for (int i = 0; i < n; ++i) slope += g[i] * p[i];
    double test = 0.0;
    for (int i = 0; i < n; ++i) test = std::max(test, std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0));
    const double alamin = tolx / test;
    double alam = 1.0, alam2 = 0.0, f2 = 0.0;
    for (;;) {
        for (int i = 0; i < n; ++i) x[i] = xold[i] + alam * p[i];
        f = fmin_sized<N>(func, x, fvec, n);
        if (alam < alamin) {
            for (int i = 0; i < n; ++i) x[i] = xold[i];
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
        alam = std::max(tmplam, 0.1 * alam);
    }
}

template <int N>
void newt_sized(NewtFunc func, NewtJac jac, double* x, int nrun, bool& check, int maxits, double tolf, double tolx,
                int& its) {
    const int n = N > 0 ? N : nrun;
    double* fjac = work.fjac.data();
    double* fvec = work.fvec.data();
    double* g = work.g.data();
    double* p = work.p.data();
    double* xold = work.xold.data();
    int* indx = work.indx.data();
    const double tolmin = 0.01 * tolf;
    its = 0;
    check = false;
    double f = fmin_sized<N>(func, x, fvec, n);
    double test = 0.0;
    for (int i = 0; i < n; ++i) test = std::max(test, std::fabs(fvec[i]));
    if (test < 0.01 * tolf) return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x[i] * x[i];
    const double stpmax = std::max(std::sqrt(sum), static_cast<double>(n));
    for (int k = 1; k <= maxits; ++k) {
        its = k;
        jac(n, x, fjac);
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) s += fjac[i * n + j] * fvec[j];
            g[i] = s;
        }
        for (int i = 0; i < n; ++i) xold[i] = x[i];
        const double fold = f;
        for (int i = 0; i < n; ++i) {
            p[i] = -fvec[i];
            if (std::fabs(p[i]) > 1.0e100) rt::write_list(rt::stdout_unit, " WARNING NEWT: hello overflow");
        }
        double d = 0.0;
        ludcmp_sized<N>(fjac, n, indx, d, work.vv.data());
        lubksb_sized<N>(fjac, n, indx, p);
        lnsrch_sized<N>(func, n, xold, fold, g, p, x, f, stpmax, check, tolx, fvec);
        if (check) {
            // The line search restored the previous point: its residuals replace those of the
            // rejected trial point before they are tested.
            f = fmin_sized<N>(func, x, fvec, n);
        }
        test = 0.0;
        for (int i = 0; i < n; ++i) test = std::max(test, std::fabs(fvec[i]));
        if (test < tolf) {
            check = false;
            return;
        }
        if (check) {
            test = 0.0;
            const double den = std::max(f, 0.5 * n);
            for (int i = 0; i < n; ++i) {
                const double temp = std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / den;
                test = std::max(test, temp);
            }
            check = test < tolmin;
            return;
        }
        test = 0.0;
        for (int i = 0; i < n; ++i) {
            const double temp = std::fabs(x[i] - xold[i]) / std::max(std::fabs(x[i]), 1.0);
            test = std::max(test, temp);
        }
        if (test < tolx) return;
    }
    its = std::max(maxits, 0);
    rt::write_list(rt::stdout_unit, " MAXITS exceeded in newt");
}

// Calls f with the size n as a compile-time constant when it is small, else with 0.
template <class F>
void by_size(int n, F&& f) {
    switch (n) {
        case 2: return f(std::integral_constant<int, 2>{});
        case 3: return f(std::integral_constant<int, 3>{});
        case 4: return f(std::integral_constant<int, 4>{});
        case 5: return f(std::integral_constant<int, 5>{});
        case 6: return f(std::integral_constant<int, 6>{});
        default: return f(std::integral_constant<int, 0>{});
    }
}

}  // namespace

double fmin(NewtFunc func, const double* x, double* fvec, int n) { return fmin_sized<0>(func, x, fvec, n); }

void lnsrch(NewtFunc func, int n, const double* xold, double fold, const double* g, double* p, double* x, double& f,
            double stpmax, bool& check, double tolx, double* fvec) {
    by_size(n, [&](auto size) {
        lnsrch_sized<decltype(size)::value>(func, n, xold, fold, g, p, x, f, stpmax, check, tolx, fvec);
    });
}

void ludcmp_general(double* a, int n, int* indx, double& d) {
    work.fit(n);
    ludcmp_sized<0>(a, n, indx, d, work.vv.data());
}

void lubksb_general(const double* a, int n, const int* indx, double* b) { lubksb_sized<0>(a, n, indx, b); }

void ludcmp(double* a, int n, int* indx, double& d) {
    work.fit(n);
    by_size(n, [&](auto size) { ludcmp_sized<decltype(size)::value>(a, n, indx, d, work.vv.data()); });
}

void lubksb(const double* a, int n, const int* indx, double* b) {
    by_size(n, [&](auto size) { lubksb_sized<decltype(size)::value>(a, n, indx, b); });
}

void newt_system(NewtFunc func, NewtJac jac, double* x, int n, bool& check, int maxits, double tolf, double tolx,
                 int& its) {
    work.fit(n);
    by_size(n, [&](auto size) {
        newt_sized<decltype(size)::value>(func, jac, x, n, check, maxits, tolf, tolx, its);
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
