// The rows of the numeric incomplete-LU factorisation on the fixed level-of-fill pattern, for any
// place that holds the factor's pattern and values (a Factor, see factor_rows): the serial
// package's row form or sweep layout on the global pattern (GlobalFactor, with a Values type that
// gives, for factor row k, lrow(k)[p] and urow(k)[p], the entry at position p of the pattern's
// row k, L before the diagonal and U after it, and pivot(k, d), its pivot, d being idiagf(k)), or
// the threaded solve's per-thread layout in each thread's own numbering.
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
// Rows first .. last of the factorisation on the pattern and values f (a Factor: see
// GlobalFactor below for the calls it answers), with the row k of the matrix loaded into the
// dense row w (by f's columns) by load(k, i) for model row i; load returns false with ierr set
// when the row cannot be taken. mark holds, per column, the last row whose pattern holds it, by
// the row's number in the factor (f.factor_row, in a type that holds it exactly). The entries of each row are
// met in the pattern's order, so any numbering of the columns gives the same values.
template <class Factor, class Mark, class Load>
inline int factor_rows(int first, int last, const Factor& f, int imilu, double mindia, Mark* mark, double* w,
                       int& ierr, int iunit, bool report, Load&& load) {
    const double eps3 = d1mach(3);
    for (int k = first; k <= last; ++k) {
        const int id = f.factor_row(k);
        f.columns(k, [&](int c) { mark[c] = id; });
        const int i = f.model_row(k);
        if (!load(k, i)) return k;

        const int dc = f.diagonal(k);
        double rmax = 0.0;
        f.lower(k, [&](double& lk, int jc) {
            const double l = w[jc] / f.pivot_of(jc);
            w[jc] = 0.0;
            lk = l;
            rmax = std::max(rmax, std::abs(l));
            double s = 0.0;
            f.upper_of(jc, [&](double u, int m) {
                if (mark[m] == id) {
                    w[m] -= u * l;
                } else if (imilu == 1) {
                    s += u;
                }
            });
            if (imilu == 1) w[dc] -= l * s;
        });
        double& piv = f.pivot(k);
        piv = w[dc];
        w[dc] = 0.0;
        rmax = std::max(rmax, std::abs(piv));
        f.upper(k, [&](double& uk, int c) {
            uk = w[c];
            w[c] = 0.0;
            rmax = std::max(rmax, std::abs(uk));
        });
        const double ratio = rmax == 0.0 ? 0.0 : std::abs(piv / rmax);
        if (rmax == 0.0 || ratio <= mindia) {
            ierr = 10;
            if (report) {
                quenlo12::small_diagonal_equation = i;
                rt::write_line(iunit,
                               rt::fmt("(a,a,i8)", "W0NFAC: Diagonal less than machine relative epsilon ",
                                       "at row ", f.factor_row(k)));
                w0errp(ierr, iunit);
            }
            return k;
        }
        if (ratio <= eps3) ierr = -2;
    }
    return 0;
}

// The factor pattern iaf, jaf, idiagf in the factor's own rows and columns, with its values in
// a Values holder (RowValues, the serial sweep layout): the Factor of the serial factorisation.
template <class Values>
struct GlobalFactor {
    const int* iaf;  // iaf[k] = iaf(k), and the same for the others
    const int* jaf;
    const int* idiagf;
    const int* iblata;
    const Values& v;
    int model_row(int k) const { return iblata[k]; }
    int factor_row(int k) const { return k; }
    int diagonal(int k) const { return jaf[idiagf[k]]; }
    // Every column of row k.
    template <class F>
    void columns(int k, F&& f) const {
        for (int p = iaf[k]; p < iaf[k + 1]; ++p) f(jaf[p]);
    }
    // The entries of L and of U of row k: their value's place and their column.
    template <class F>
    void lower(int k, F&& f) const {
        double* lk = v.lrow(k);
        for (int p = iaf[k]; p < idiagf[k]; ++p) f(lk[p], jaf[p]);
    }
    template <class F>
    void upper(int k, F&& f) const {
        double* uk = v.urow(k);
        for (int p = idiagf[k] + 1; p < iaf[k + 1]; ++p) f(uk[p], jaf[p]);
    }
    double& pivot(int k) const { return v.pivot(k, idiagf[k]); }
    // The pivot and the entries of U (value, column) of the factor row in column jc of L.
    double pivot_of(int jc) const { return v.pivot(jc, idiagf[jc]); }
    template <class F>
    void upper_of(int jc, F&& f) const {
        const double* uj = v.urow(jc);
        for (int q = idiagf[jc] + 1; q < iaf[jc + 1]; ++q) f(uj[q], jaf[q]);
    }
};

// The factor pattern and values of the serial solve's sweep layout (quenlo12::ilf .. pivf): row k
// of L at ilf(k) .. ilf(k + 1) - 1 of jlf and alf, its pivot pivf(k) in column k, its U at
// iuf(k + 1) .. iuf(k) - 1 of juf and auf, each part in the order of the pattern's row, so the
// rows meet their entries as on GlobalFactor and give the same values. It needs no row form of
// the pattern beside the layout.
struct SweepFactor {
    const int* ilf;  // ilf[k] = ilf(k), and the same for the others
    const int* jlf;
    const int* iuf;
    const int* juf;
    const int* iblata;
    double* alf;
    double* auf;
    double* pivf;
    int model_row(int k) const { return iblata[k]; }
    int factor_row(int k) const { return k; }
    int diagonal(int k) const { return k; }
    template <class F>
    void columns(int k, F&& f) const {
        for (int p = ilf[k]; p < ilf[k + 1]; ++p) f(jlf[p]);
        f(k);
        for (int p = iuf[k + 1]; p < iuf[k]; ++p) f(juf[p]);
    }
    template <class F>
    void lower(int k, F&& f) const {
        for (int p = ilf[k]; p < ilf[k + 1]; ++p) f(alf[p], jlf[p]);
    }
    template <class F>
    void upper(int k, F&& f) const {
        for (int p = iuf[k + 1]; p < iuf[k]; ++p) f(auf[p], juf[p]);
    }
    double& pivot(int k) const { return pivf[k]; }
    double pivot_of(int jc) const { return pivf[jc]; }
    template <class F>
    void upper_of(int jc, F&& f) const {
        for (int q = iuf[jc + 1]; q < iuf[jc]; ++q) f(auf[q], juf[q]);
    }
};

// Rows first .. last of w0nfac's factorisation, in order, with the work vectors mark and w as
// 1-based views by factor column (w zero and no mark at or above first on entry; w is left
// zero by every row that succeeds). Returns 0, or the row that failed with ierr > 0, its lines
// written to iunit only when report is set. A small pivot ratio sets ierr to -2 and goes on.
// The same on any Factor of the global pattern's black rows (GlobalFactor, SweepFactor).
template <class Factor>
inline int factor_model_rows(int first, int last, const rt::Array<int>& ia, const rt::Array<int>& ja,
                             const rt::Array<double>& a, const rt::Array<int>& iatorb, const Factor& f,
                             int imilu, double mindia, int* mark, double* w, int& ierr, int iunit,
                             bool report) {
    const double eps1 = d1mach(1);
    return factor_rows(first, last, f, imilu, mindia, mark, w, ierr, iunit, report, [&](int k, int i) {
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
                    rt::write_line(iunit, rt::fmt("(a,3i8)", "W0NFAC: ja(ia(jcol)),ia(jcol),ia(jcol+1) = ", 0,
                                                  ia(j), ia(j + 1)));
                    w0errp(ierr, iunit);
                }
                return false;
            }
            const double d = a(ia(j));
            if (std::abs(d) < eps1) {
                ierr = 10;
                if (report) {
                    quenlo12::small_diagonal_equation = j;
                    rt::write_line(iunit, rt::fmt("(a,2i8)", "W0NFAC: Zero diagonal at row,index ", i, p));
                    rt::write_line(
                        iunit, rt::fmt("(a,i8,a,2i8)", "W0NFAC: (irow = ", k, " )  column,index", j, ia(j)));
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
                        rt::write_line(
                            iunit, rt::fmt("(a,i8,a,2i8)", "W0NFAC: (irow = ", k, " ) column,index ", j, q));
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

template <class Values>
inline int model_rows(int first, int last, const rt::Array<int>& ia, const rt::Array<int>& ja,
                      const rt::Array<double>& a, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                      const rt::Array<int>& idiagf, const rt::Array<int>& iatorb,
                      const rt::Array<int>& iblata, int imilu, double mindia, const Values& af, int* mark,
                      double* w, int& ierr, int iunit, bool report) {
    const GlobalFactor<Values> f{iaf.data() - 1, jaf.data() - 1, idiagf.data() - 1, iblata.data() - 1, af};
    return factor_model_rows(first, last, ia, ja, a, iatorb, f, imilu, mindia, mark, w, ierr, iunit, report);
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

}  // namespace tnw::quenlo_numeric
