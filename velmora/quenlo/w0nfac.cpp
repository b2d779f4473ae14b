// Numeric incomplete-LU factorisation on the fixed level-of-fill pattern, once per solve.
#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"

namespace tnw {

namespace {

// Row marks and the dense row being built, kept between calls and grown when needed.
rt::Array<int> ilist;
rt::Array<double> row;

}  // namespace

bool w1fctr_begin(int imilu, double mindia, int& ierr, int iunit) {
    using namespace quenlo12;
    ierr = w0ichk();
    if (ierr != 0) return false;
    if (mstage != 2 && mstage != 3 && mstage != 4) {
        ierr = 12;
        rt::write_line(iunit, rt::fmt("(a,i8)", "W1FCTR: Matrix is only at stage ", mstage));
        w0errp(ierr, iunit);
        return false;
    }
    if (imilu != 0 && imilu != 1) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,i0)", "W1FCTR: imilu Must be 0 or 1.  imilu = ", imilu));
        w0errp(ierr, iunit);
        return false;
    }
    if (mindia < 0.0) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,f13.4)", "W1FCTR: mindia must be GE 0.  mindia = ", mindia));
        w0errp(ierr, iunit);
        return false;
    }
    ierr = 0;
    mstage = 2;
    small_diagonal_equation = 0;
    return true;
}

void ensure_row_values() {
    using namespace quenlo12;
    const int n = std::max(mnfill, 1);
    if (!af.allocated() || af.size() < n) check_alloc(af.allocate(n), "w0anfc af");
}

namespace {

void factorised() {
    using namespace quenlo12;
    mstage = 3;
    wgblak = mnblak;
    wgbleq = mnblak;
    wgfill = mnfill;
    wgasiz = mnfill;
}

}  // namespace

void w1fctr_end(bool sweep_values) {
    using namespace quenlo12;
    if (!sweep_values) {
        quenlo_sweep::invalidate();
    } else if (sweep_rows == mnblak) {
        quenlo_sweep::fill_values(mnblak, iaf, idiagf, af);
    }
    factorised();
}

namespace {

// Where the factorisation keeps its values: lrow(k)[p] and urow(k)[p] are the entry at position
// p of the pattern's row k (L before the diagonal, U after it), pivot(k, d) its pivot (d being
// idiagf(k)).
// The row form af itself, read by the threaded solve.
struct RowValues {
    double* v;  // v[p] = af(p)
    double* lrow(int) const { return v; }
    double* urow(int) const { return v; }
    double& pivot(int, int d) const { return v[d]; }
};
// The sweep layout (alf, auf and the pivots), read by the serial solve: the factor is held once.
struct SweepValues {
    const int* iaf;     // iaf[k] = iaf(k)
    const int* idiagf;  // idiagf[k] = idiagf(k)
    const int* ilf;
    const int* iuf;
    double* l;    // l[i] = alf(i)
    double* u;    // u[i] = auf(i)
    double* piv;  // piv[k] = pivf(k)
    double* lrow(int k) const { return l + ilf[k] - iaf[k]; }
    double* urow(int k) const { return u + iuf[k + 1] - idiagf[k] - 1; }
    double& pivot(int k, int) const { return piv[k]; }
};

SweepValues sweep_values() {
    using namespace quenlo12;
    return {iaf.data() - 1, idiagf.data() - 1, ilf.data() - 1, iuf.data() - 1,
            alf.data() - 1, auf.data() - 1,    pivf.data() - 1};
}

RowValues row_values(rt::Array<double>& af) {
    return {af.data() - 1};
}

// Rows first .. last of the factorisation, with the row k of the matrix loaded into the dense
// row w (by factor column) by load(k, i) for model row i; load returns false with ierr set when
// the row cannot be taken.
template <class Values, class Load>
int factor_rows(int first, int last, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                const rt::Array<int>& idiagf, const rt::Array<int>& iblata, int imilu, double mindia,
                const Values& af, int* mark, double* w, int& ierr, int iunit, bool report, Load&& load) {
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

// w0nfac_rows into the given values.
template <class Values>
int model_rows(int first, int last, const rt::Array<int>& ia, const rt::Array<int>& ja,
               const rt::Array<double>& a, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
               const rt::Array<int>& idiagf, const rt::Array<int>& iatorb, const rt::Array<int>& iblata,
               int imilu, double mindia, const Values& af, int* mark, double* w, int& ierr, int iunit,
               bool report) {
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

}  // namespace

int w0nfac_rows(int first, int last, const rt::Array<int>& ia, const rt::Array<int>& ja,
                const rt::Array<double>& a, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                const rt::Array<int>& idiagf, const rt::Array<int>& iatorb, const rt::Array<int>& iblata,
                int imilu, double mindia, rt::Array<double>& af, int* mark, double* w, int& ierr, int iunit,
                bool report) {
    return model_rows(first, last, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, row_values(af),
                      mark, w, ierr, iunit, report);
}

int w0nfac_rows_level0(int first, int last, const rt::Array<int>& iaf0, const rt::Array<int>& jaf0,
                       const rt::Array<int>& map, const rt::Array<double>& a, const rt::Array<int>& iaf,
                       const rt::Array<int>& jaf, const rt::Array<int>& idiagf, const rt::Array<int>& iblata,
                       int imilu, double mindia, rt::Array<double>& af, int* mark, double* w, int& ierr,
                       int iunit) {
    const int* start = iaf0.data() - 1;
    const int* col = jaf0.data() - 1;
    const int* pos = map.data() - 1;
    const double* av = a.data() - 1;
    // The rows lie scattered in the matrix: the values of the row a few rows ahead are
    // requested early so that their loads overlap the work of the rows between.
    constexpr int ahead = 4;
    return factor_rows(first, last, iaf, jaf, idiagf, iblata, imilu, mindia, row_values(af), mark, w, ierr,
                       iunit, false, [&](int k, int) {
                           if (k + ahead <= last) {
                               const int q0 = start[k + ahead], q1 = start[k + ahead + 1];
                               if (q1 > q0) {
                                   __builtin_prefetch(av + pos[q0]);
                                   __builtin_prefetch(av + pos[q1 - 1]);
                               }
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

namespace {

// Every row of the factorisation into the given values, on the work vectors kept between calls.
template <class Values>
void factor_all(int nblack, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
                const rt::Array<int>& iaf, const rt::Array<int>& jaf, const rt::Array<int>& idiagf,
                const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int imilu, double mindia,
                const Values& af, int& ierr, int iunit) {
    arrayhelpersmod::grow_i4(nblack, ilist, std::nullopt, "w0nfac ilist array");
    arrayhelpersmod::grow_r8(nblack, row, std::nullopt, "w0nfac row array");
    ilist.fill(0);
    row.fill(0.0);
    int* mark = ilist.data() - 1;  // 1-based views of the kept work vectors
    double* w = row.data() - 1;
    model_rows(1, nblack, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, af, mark, w, ierr,
               iunit, true);
}

}  // namespace

void w0nfac(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int nblack, int nfill, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
            const rt::Array<int>& idiagf, const rt::Array<int>& iatorb, const rt::Array<int>& iblata,
            int imilu, double mindia, rt::Array<double>& af, int& ierr, int iunit) {
    factor_all(nblack, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, row_values(af), ierr,
               iunit);
    (void)neq;
    (void)nja;
    (void)nfill;
}

void w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a, int imilu,
            double mindia, int& ierr, int iunit) {
    using namespace quenlo12;
    if (!w1fctr_begin(imilu, mindia, ierr, iunit)) return;
    // The matrix is streamed by the factorisation and twice by every iteration after it.
    quenlo_pages::advise(ia, true);
    quenlo_pages::advise(ja, true);
    quenlo_pages::advise(a, true);
    if (quenlo_sweep::laid_out(mnblak)) {
        // The serial solve reads the factor in its sweep layout only: the factorisation writes
        // it there, and the row form is not held beside it.
        arrayhelpersmod::deallocate(af);
        // Not ready until the whole factor is in place: a failed row leaves it part new, part old.
        sweep_fill = 0;
        factor_all(mnblak, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, sweep_values(), ierr,
                   iunit);
        if (ierr > 0) return;
        quenlo_sweep::invert_pivots(mnblak, mnfill);
        factorised();
        return;
    }
    ensure_row_values();
    w0nfac(mneq, mnja, ia, ja, a, mnblak, mnfill, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, af, ierr,
           iunit);
    if (ierr > 0) return;
    w1fctr_end();
}

}  // namespace tnw
