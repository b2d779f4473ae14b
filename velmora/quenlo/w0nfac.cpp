// Numeric incomplete-LU factorisation on the fixed level-of-fill pattern, once per solve.
#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/numeric_rows.h"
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
    ++factorisations;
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

// The serial factorisation's place for its values (numeric_rows.h): the sweep layout (alf, auf
// and the pivots), read by the serial solve, with its columns: the factor is held once, and its
// pattern needs no row form beside it.
quenlo_numeric::SweepFactor sweep_factor() {
    using namespace quenlo12;
    return {ilf.data() - 1,    jlf.data() - 1, iuf.data() - 1, juf.data() - 1,
            iblata.data() - 1, alf.data() - 1, auf.data() - 1, pivf.data() - 1};
}

quenlo_numeric::RowValues row_values(rt::Array<double>& af) {
    return {af.data() - 1};
}

// The work vectors kept between calls, grown to nblack columns and cleared: 1-based views.
void work_vectors(int nblack, int*& mark, double*& w) {
    arrayhelpersmod::grow_i4(nblack, ilist, std::nullopt, "w0nfac ilist array");
    arrayhelpersmod::grow_r8(nblack, row, std::nullopt, "w0nfac row array");
    ilist.fill(0);
    row.fill(0.0);
    mark = ilist.data() - 1;
    w = row.data() - 1;
}

// Every row of the factorisation into the given values, on the work vectors kept between calls.
template <class Values>
void factor_all(int nblack, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
                const rt::Array<int>& iaf, const rt::Array<int>& jaf, const rt::Array<int>& idiagf,
                const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int imilu, double mindia,
                const Values& af, int& ierr, int iunit) {
    int* mark = nullptr;
    double* w = nullptr;
    work_vectors(nblack, mark, w);
    quenlo_numeric::model_rows(1, nblack, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, af,
                               mark, w, ierr, iunit, true);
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
    // The matrix is streamed by the factorisation and twice by every iteration after it; the
    // analysis that allocates it asks for its arrays itself.
    static quenlo_pages::Placement placed[3];
    placed[0].ask(ia);
    placed[1].ask(ja);
    placed[2].ask(a);
    if (quenlo_sweep::laid_out(mnblak)) {
        // The serial solve reads the factor in its sweep layout only: the factorisation writes
        // it there, and the row form is not held beside it.
        arrayhelpersmod::deallocate(af);
        // Not ready until the whole factor is in place: a failed row leaves it part new, part old.
        sweep_fill = 0;
        int* mark = nullptr;
        double* w = nullptr;
        work_vectors(mnblak, mark, w);
        quenlo_numeric::factor_model_rows(1, mnblak, ia, ja, a, iatorb, sweep_factor(), imilu, mindia, mark,
                                          w, ierr, iunit, true);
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
