// The rows of the numeric incomplete-LU factorisation on the fixed level-of-fill pattern, for any
// place that holds the factor's values: the serial package's row form or sweep layout, or the
// threaded solve's per-thread layout. A Values type gives, for factor row k, lrow(k)[p] and
// urow(k)[p], the entry at position p of the pattern's row k (L before the diagonal, U after it),
// and pivot(k, d), its pivot (d being idiagf(k)).
#pragma once

#include <algorithm>
#include <cmath>

#include "rt/array.h"
#include "rt/format.h"
#include "rt/units.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw::quenlo_numeric {

// The row form af itself.
struct RowValues {
    double* v;  // v[p] = af(p)
    double* lrow(int) const { return v; }
    double* urow(int) const { return v; }
    double& pivot(int, int d) const { return v[d]; }
};
// Rows first .. last of the factorisation, with the row k of the matrix loaded into the dense
// row w (by factor column) by load(k, i) for model row i; load returns false with ierr set when
// the row cannot be taken.
template <class Values, class Load>
inline int factor_rows(int first, int last, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                       const rt::Array<int>& idiagf, const rt::Array<int>& iblata, int imilu, double mindia,
                       const Values& af, int* mark, double* w, int& ierr, int iunit, bool report,
                       Load&& load) {
    const double eps3 = d1mach(3);
    for (int k = first; k <= last; ++k) {
        const int pbeg = iaf(k), pdiag = idiagf(k), pend = iaf(k + 1);
        for (int p = pbeg; p < pend; ++p) mark[jaf(p)] = k;
        const int i = iblata(k);
        if (!load(k, i)) return k;

        double* lk = af.lrow(k);
        double rmax = 0.0;
        for (int p = pbeg; p < pdiag; ++p) {
            const int jc = jaf(p);
            const int dj = idiagf(jc);
            const double l = w[jc] / af.pivot(jc, dj);
            w[jc] = 0.0;
            lk[p] = l;
            rmax = std::max(rmax, std::abs(l));
            const double* uj = af.urow(jc);
            double s = 0.0;
            for (int q = dj + 1; q < iaf(jc + 1); ++q) {
                const int m = jaf(q);
                if (mark[m] == k) {
                    w[m] -= uj[q] * l;
                } else if (imilu == 1) {
                    s += uj[q];
                }
            }
            if (imilu == 1) w[k] -= l * s;
        }
        double& piv = af.pivot(k, pdiag);
        {
            const int c = jaf(pdiag);
            piv = w[c];
            w[c] = 0.0;
            rmax = std::max(rmax, std::abs(piv));
        }
        double* uk = af.urow(k);
        for (int p = pdiag + 1; p < pend; ++p) {
            const int c = jaf(p);
            uk[p] = w[c];
            w[c] = 0.0;
            rmax = std::max(rmax, std::abs(uk[p]));
        }
        const double ratio = rmax == 0.0 ? 0.0 : std::abs(piv / rmax);
        if (rmax == 0.0 || ratio <= mindia) {
            ierr = 10;
            if (report) {
                quenlo12::small_diagonal_equation = i;
                rt::write_line(iunit,
                               rt::fmt("(a,a,i8)", "W0NFAC: Diagonal less than machine relative epsilon ",
                                       "at row ", k));
                w0errp(ierr, iunit);
            }
            return k;
        }
        if (ratio <= eps3) ierr = -2;
    }
    return 0;
}

// Rows first .. last of w0nfac's factorisation, in order, with the work vectors mark and w as
// 1-based views by factor column (w zero and no mark at or above first on entry; w is left
// zero by every row that succeeds). Returns 0, or the row that failed with ierr > 0, its lines
// written to iunit only when report is set. A small pivot ratio sets ierr to -2 and goes on.
template <class Values>
inline int model_rows(int first, int last, const rt::Array<int>& ia, const rt::Array<int>& ja,
                      const rt::Array<double>& a, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                      const rt::Array<int>& idiagf, const rt::Array<int>& iatorb,
                      const rt::Array<int>& iblata, int imilu, double mindia, const Values& af, int* mark,
                      double* w, int& ierr, int iunit, bool report) {
    const double eps1 = d1mach(1);
    return factor_rows(
        first, last, iaf, jaf, idiagf, iblata, imilu, mindia, af, mark, w, ierr, iunit, report,
        [&](int k, int i) {
            if (ia(i + 1) <= ia(i) || ja(ia(i)) != i) {
                ierr = 7;
                if (report) {
                    rt::write_line(iunit, rt::fmt("(a,i8)", "W0NFAC: Error in matrix structure row ", i));
                    rt::write_line(iunit, rt::fmt("(a,3i8)", "W0NFAC: ja(ia(ibf)),ia(ibf),ia(ibf+1) = ",
                                                  ia(i + 1) > ia(i) ? ja(ia(i)) : 0, ia(i), ia(i + 1)));
                    w0errp(ierr, iunit);
                }
                return false;
            }
            w[k] = a(ia(i));
            for (int p = ia(i) + 1; p < ia(i + 1); ++p) {
                const int j = ja(p);
                const int c = iatorb(j);
                if (c > 0) {
                    // Every black entry of the matrix belongs to the analysed pattern; the mark
                    // keeps a foreign pattern from leaving values behind in the dense row.
                    if (mark[c] == k) w[c] += a(p);
                    continue;
                }
                if (ia(j + 1) <= ia(j)) {
                    ierr = 7;
                    if (report) {
                        rt::write_line(iunit, rt::fmt("(a,i8)", "W0NFAC: Error in matrix structure row ", j));
                        rt::write_line(
                            iunit, rt::fmt("(a,3i8)", "W0NFAC: ja(ia(jcol)),ia(jcol),ia(jcol+1) = ", 0, ia(j),
                                           ia(j + 1)));
                        w0errp(ierr, iunit);
                    }
                    return false;
                }
                const double d = a(ia(j));
                if (std::abs(d) < eps1) {
                    ierr = 10;
                    if (report) {
                        quenlo12::small_diagonal_equation = j;
                        rt::write_line(iunit,
                                       rt::fmt("(a,2i8)", "W0NFAC: Zero diagonal at row,index ", i, p));
                        rt::write_line(iunit, rt::fmt("(a,i8,a,2i8)", "W0NFAC: (irow = ", k,
                                                      " )  column,index", j, ia(j)));
                        rt::write_line(iunit, rt::fmt("(a,i8,a,i8,a)", "W0NFAC: Error at kcol = ", ja(ia(j)),
                                                      "  (iblcc=", iatorb(j), " )"));
                        w0errp(ierr, iunit);
                    }
                    return false;
                }
                const double f = a(p) / d;
                for (int q = ia(j) + 1; q < ia(j + 1); ++q) {
                    const int m = ja(q);
                    const int c2 = iatorb(m);
                    if (c2 < 0) {
                        ierr = 17;
                        if (report) {
                            rt::write_line(
                                iunit,
                                rt::fmt("(a,2i8)", "W0NFAC: Error in red/black ordering at row,index", i, p));
                            rt::write_line(iunit, rt::fmt("(a,i8,a,2i8)", "W0NFAC: (irow = ", k,
                                                          " ) column,index ", j, q));
                            rt::write_line(iunit, rt::fmt("(a,i8,a,i8,a)", "W0NFAC: Error at kcol = ", m,
                                                          "  (iblcc=", c2, " )"));
                            w0errp(ierr, iunit);
                        }
                        return false;
                    }
                    if (mark[c2] == k) w[c2] -= a(q) * f;
                }
            }

            return true;
        });
}

// Row scaling done by the rows' read of the matrix (w1scal with symm 0, the same values): each
// model row of a and its entry of b multiplied in place by the factor of its diagonal. next is
// left at the first row of the call not yet scaled.
struct RowScaling {
    double* a;  // a[p] = a(p)
    double* b;  // b[i] = b(i)
    double eps;
    int next;
};

// Scales model row i of a (factor row k, read through start, col and pos as level0_rows reads
// it) and b(i) by the factor of its diagonal; false, touching nothing, when the row has none.
inline bool scale_row(int k, int i, const int* start, const int* col, const int* pos, RowScaling& s) {
    int qd = start[k];
    while (qd < start[k + 1] && col[qd] != k) ++qd;
    if (qd == start[k + 1]) return false;
    const double f = row_scale_factor(s.a[pos[qd]], s.eps);
    for (int q = start[k]; q < start[k + 1]; ++q) s.a[pos[q]] *= f;
    s.b[i] *= f;
    s.next = k + 1;
    return true;
}

// The same rows with the matrix read through its pattern in factor order (start iaf0, factor
// columns jaf0, position in a of each entry map: quenlo12::iaf_level0, jaf_level0, mc_a), which
// holds exactly the matrix entries of the factor pattern: the same values, bit for bit, without
// the walk through the model's rows. With scale, each row is scaled as it is read (the pattern
// must then hold every entry of the matrix). Failures are not reported; rerun the failing row
// with model_rows to report it.
template <class Values>
inline int level0_rows(int first, int last, const rt::Array<int>& iaf0, const rt::Array<int>& jaf0,
                       const rt::Array<int>& map, const rt::Array<double>& a, const rt::Array<int>& iaf,
                       const rt::Array<int>& jaf, const rt::Array<int>& idiagf, const rt::Array<int>& iblata,
                       int imilu, double mindia, const Values& af, int* mark, double* w, int& ierr,
                       int iunit, RowScaling* scale = nullptr) {
    const int* start = iaf0.data() - 1;
    const int* col = jaf0.data() - 1;
    const int* pos = map.data() - 1;
    const double* av = a.data() - 1;
    if (scale) scale->next = first;
    // The rows lie scattered in the matrix: the values of the row a few rows ahead are
    // requested early so that their loads overlap the work of the rows between.
    constexpr int ahead = 4;
    return factor_rows(first, last, iaf, jaf, idiagf, iblata, imilu, mindia, af, mark, w, ierr, iunit, false,
                       [&](int k, int i) {
                           if (k + ahead <= last) {
                               const int q0 = start[k + ahead], q1 = start[k + ahead + 1];
                               if (q1 > q0) {
                                   __builtin_prefetch(av + pos[q0]);
                                   __builtin_prefetch(av + pos[q1 - 1]);
                               }
                           }
                           // The set-up puts a diagonal in every row of the matrix.
                           if (scale && !scale_row(k, i, start, col, pos, *scale)) {
                               ierr = 7;
                               return false;
                           }
                           // Every entry lands on its own column once, on a zero: the same
                           // value as the matrix row's walk gives.
                           for (int q = start[k]; q < start[k + 1]; ++q) {
                               const int c = col[q];
                               if (c == k) {
                                   w[k] = av[pos[q]];
                               } else {
                                   w[c] += av[pos[q]];
                               }
                           }
                           return true;
                       });
}

}  // namespace tnw::quenlo_numeric
