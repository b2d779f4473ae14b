// Drop-tolerance incomplete LU of the black system: each row is built with the red equations
// eliminated through their diagonals, then the earlier rows are eliminated from it, and fill
// entries are kept or dropped by their size under one of eight rules.
#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/factor_rows.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw {

namespace {

// Computes pattern and values of the factor together, one black row at a time in ascending order,
// since each row is reduced by finished rows before it. w0drop spreads a row over the dense rowval
// and links its columns in rowlst, w0mrgd reduces that list in place and adds fill, and w0drop
// then gathers the result into jaf and af and tests the pivot. ocomp carries the reference size of
// each row for the drop thresholds and may change during the reduction. Divisors are shifted by
// sgn_eps away from zero, keeping their sign.
inline double sgn_eps(double d, double eps) {
    return d >= 0.0 ? eps : -eps;
}

// Eliminates the earlier factor rows from row k (linked list from first, values in rowval,
// membership in rowmrk), keeping or dropping each fill entry by the rule drtype.
void w0mrgd(int k, int first, int imilu, int drtype, double thresh, int nblack, const rt::Array<int>& iaf,
            const rt::Array<int>& jaf, const rt::Array<double>& af, const rt::Array<int>& idiagf,
            rt::Array<int>& rowlst, rt::Array<int>& rowmrk, rt::Array<double>& rowval,
            rt::Array<double>& ocomp, double eps) {
    int u = first;
    while (u < k) {
        const double piv = af(idiagf(u));
        const double l = rowval(u) / (piv + sgn_eps(piv, eps));
        // The multiplier replaces the entry left of the diagonal, so L is stored without its unit
        // diagonal and the pivots stay with U.
        rowval(u) = l;
        // stepmax gathers the largest magnitude met in this step: the multiplier, the entries
        // passed and those updated or inserted. Only rule 5 uses it.
        double stepmax = std::abs(l);
        int prev = u;
        for (int q = idiagf(u) + 1; q < iaf(u + 1); ++q) {
            const int m = jaf(q);
            const double v = af(q);
            while (rowlst(prev) < m) {
                prev = rowlst(prev);
                stepmax = std::max(stepmax, std::abs(rowval(prev)));
            }
            if (rowlst(prev) == m) {
                // Entries already in the row are updated without a size test; only new fill can be
                // dropped.
                rowval(m) -= v * l;
                stepmax = std::max(stepmax, std::abs(rowval(m)));
                continue;
            }
            const double s = std::abs(v * l);
            double w;
            // With thresh 0.01, ocomp(k) = 10 and ocomp(m) = 2, the bound is 0.02 for rules 3 and
            // 7, 0.2 for 4 and 8, and 0.1 for the others. Fill of size 0.15 is then dropped by 4
            // and 8 only.
            switch (drtype) {
                case 3:
                case 7:
                    w = thresh * ocomp(m);
                    break;
                case 4:
                case 8:
                    w = thresh * ocomp(k) * ocomp(m);
                    break;
                default:
                    w = thresh * ocomp(k);
                    break;
            }
            if (s > w) {
                rowlst(m) = rowlst(prev);
                rowlst(prev) = m;
                rowmrk(m) = k;
                rowval(m) = -v * l;
                stepmax = std::max(stepmax, std::abs(rowval(m)));
                prev = m;
            } else if (imilu == 1) {
                // Dropped fill is added by magnitude to the diagonal, away from zero: with s = 0.1
                // a diagonal of 4 becomes 4.1 and one of -4 becomes -4.1.
                rowval(k) += rowval(k) >= 0.0 ? s : -s;
            }
        }
        // Rules 5 to 8 renew the reference size after each eliminated row, so the next step is
        // judged against the row as it stands now. Rules 1 to 4 keep the size taken from the
        // matrix.
        if (drtype == 5) {
            ocomp(k) = stepmax;
        } else if (drtype >= 6) {
            ocomp(k) = std::abs(rowval(k));
        }
        u = rowlst(u);
    }
    (void)nblack;
}

}  // namespace

void w0drop(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int nblack, int nred, int imilu, int drtype, double thresh, double mindia,
            const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int& nfill, rt::Array<int>& iaf,
            rt::Array<int>& jaf, rt::Array<int>& idiagf, rt::Array<double>& af, int& ierr, int iunit) {
    const double eps = d1mach(1);
    rt::Array<int> rowlst, rowmrk;
    rt::Array<double> rowval, ocomp;
    check_alloc(rowlst.allocate(nblack + 1), "w0drop rowlst");
    check_alloc(rowmrk.allocate(nblack + 1), "w0drop rowmrk");
    check_alloc(rowval.allocate(nblack + 1), "w0drop rowval");
    check_alloc(ocomp.allocate(nblack + 1), "w0drop ocomp");

    // All reference sizes are set before the first row is built, because the rules that use
    // ocomp(m) also look at columns beyond the current row. For a row 4, -1, -6, rules 1 and 4
    // take the largest magnitude, 6, and the others the diagonal, 4.
    for (int k = 1; k <= nblack; ++k) {
        const int i = iblata(k);
        if (drtype == 1 || drtype == 4) {
            double m = 0.0;
            for (int p = ia(i); p < ia(i + 1); ++p) m = std::max(m, std::abs(a(p)));
            ocomp(k) = m;
        } else {
            ocomp(k) = std::abs(a(ia(i)));
        }
    }
    auto out_of_space = [&]() { quenlo_rows::out_of_space("W0DROP", ierr, iunit); };

    iaf(1) = 1;
    int pos = 1;
    for (int k = 1; k <= nblack; ++k) {
        const int i = iblata(k);
        const int start = pos;
        for (int p = ia(i); p < ia(i + 1); ++p) {
            const int c = iatorb(ja(p));
            if (c <= 0) continue;
            if (pos > nja) return out_of_space();
            jaf(pos++) = c;
            rowmrk(c) = k;
            rowval(c) = a(p);
        }
        if (nred > 0) {
            for (int p = ia(i) + 1; p < ia(i + 1); ++p) {
                const int j = ja(p);
                if (iatorb(j) >= 0) continue;
                const double dj = a(ia(j));
                // Eliminating the red equation subtracts f times its row. With a(p) = -1, a red
                // diagonal of 4 and a coupling of -1 back to equation i, f is -0.25 and a diagonal
                // of 4 falls to 3.75.
                const double f = a(p) / (dj + sgn_eps(dj, eps));
                for (int q = ia(j) + 1; q < ia(j + 1); ++q) {
                    const int c2 = iatorb(ja(q));
                    if (c2 < 0) {
                        ierr = 17;
                        rt::write_line(iunit, "W0LEVA: Error in red/black ordering.");
                        rt::write_line(iunit, rt::fmt("(a,3(1x,i0))", " irow, ibf, iblcc", k, i, c2));
                        rt::write_line(iunit, rt::fmt("(a,2(1x,i0))", " jrow1, kind ", ia(j), q));
                        w0errp(ierr, iunit);
                        return;
                    }
                    // Marking with the row number k tells whether a column is already in this row
                    // without clearing rowmrk between rows. Fill from red equations is entered
                    // whatever its size.
                    if (rowmrk(c2) != k) {
                        if (pos > nja) return out_of_space();
                        jaf(pos++) = c2;
                        rowmrk(c2) = k;
                        rowval(c2) = 0.0;
                    }
                    rowval(c2) -= a(q) * f;
                }
            }
        }
        const int first = quenlo_rows::link_sorted(start, pos, jaf, rowlst, nblack, iunit);

        w0mrgd(k, first, imilu, drtype, thresh, nblack, iaf, jaf, af, idiagf, rowlst, rowmrk, rowval, ocomp,
               eps);

        pos = start;
        double rmax = 0.0;
        for (int c = first; c != nblack + 1; c = rowlst(c)) {
            if (pos > nja) return out_of_space();
            jaf(pos) = c;
            af(pos) = rowval(c);
            rowval(c) = 0.0;
            if (c == k) idiagf(k) = pos;
            // rmax covers the whole finished row, multipliers included. A pivot of 0.01 beside a
            // largest entry of 5 gives the ratio 0.002, which fails when mindia is 0.01.
            rmax = std::max(rmax, std::abs(af(pos)));
            ++pos;
        }
        iaf(k + 1) = pos;
        // An all-zero row gives 0/0, which is not below mindia: its zero pivot surfaces in the solve.
        if (std::abs(af(idiagf(k)) / rmax) < mindia) {
            ierr = 10;
            // The equation number of the full system is stored here, while the message below
            // prints the black row k.
            quenlo12::small_diagonal_equation = i;
            rt::write_line(iunit, rt::fmt("(a,i8)", "W0DROP: Diagonal too small on row ", k));
            w0errp(ierr, iunit);
            return;
        }
    }
    nfill = iaf(nblack + 1) - 1;
}

}  // namespace tnw
