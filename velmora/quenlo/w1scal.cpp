// Preparation of the compressed-row matrix: diagonal first in every row, scaling before every
// factorisation, and a stand-alone structure check.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/quenlo1.h"

namespace tnw {

// Works in two passes: the first moves each diagonal to the front of its row, the second records
// the positions in idiag. A failure in row i leaves the rows before it already reordered and idiag
// unwritten.
void w1rowf(int neq, int nja, const rt::Array<int>& ia, rt::Array<int>& ja, rt::Array<double>& a,
            rt::Array<int>& idiag, int& ierr, int iunit) {
    ierr = w0ichk();
    if (ierr != 0) return;
    if (neq < 2) {
        ierr = 15;
        rt::write_line(iunit, rt::fmt("(a,i10)", "W1ROWF: NEQ value is invalid. neq = ", neq));
        w0errp(ierr, iunit);
        return;
    }
    for (int i = 1; i <= neq; ++i) {
        // ia(i + 1) is the start of the next row, so an empty row gives last = first - 1 and is
        // caught by the test below.
        int first = ia(i), last = ia(i + 1) - 1;
        if (last < first) {
            ierr = 7;
            rt::write_line(iunit, rt::fmt("(a,i8,a,i8,a,i20,a)", "W1ROWF: In row ", i, " ia(i)>ia(i+1) (",
                                          ia(i), ">", ia(i + 1), ")"));
            w0errp(ierr, iunit);
            return;
        }
        // Rows already in order are left alone, so a second call changes nothing.
        if (ja(first) == i) continue;
        int k = first + 1;
        while (k <= last && ja(k) != i) ++k;
        if (k > last) {
            ierr = 7;
            rt::write_line(iunit, rt::fmt("(a,i8)", "W1ROWF: No diagonal found in row ", i));
            w0errp(ierr, iunit);
            return;
        }
        // Index and value must move together, or the coefficient would end up in another column.
        // Columns 1, 3, 5 in row 3 become 3, 1, 5; the order of the other entries does not matter
        // here.
        std::swap(ja(first), ja(k));
        std::swap(a(first), a(k));
    }
    ierr = 0;
    // After the swaps this gives idiag(i) = ia(i), except when a row holds its diagonal twice: the
    // later position then wins.
    for (int i = 1; i <= neq; ++i) {
        for (int k = ia(i); k < ia(i + 1); ++k)
            if (ja(k) == i) idiag(i) = k;
    }
}

namespace {

// Position of row i's diagonal, 0 when the row is empty or has none.
int diagonal_of(const rt::Array<int>& ia, const rt::Array<int>& ja, int i) {
    // The first match is returned. Positions count from 1, which leaves 0 free to mean that there
    // is none.
    for (int k = ia(i); k < ia(i + 1); ++k)
        if (ja(k) == i) return k;
    return 0;
}

// Scales rows 1..neq on nthreads threads when none of them fails (every row's values depend
// only on its own factor, so the threads give the serial values); false, touching nothing, when
// a row would fail: the serial pass then scales up to it and reports it.
bool scale_on_threads(int neq, const rt::Array<int>& ia, const rt::Array<int>& ja, int symm,
                      rt::Array<double>& a, rt::Array<double>& b, double eps, int nthreads,
                      rt::Array<double>* scale_out) {
    // This pass only reads. Every row has to pass before the first value is changed, because the
    // serial pass must find the matrix unscaled if it has to take over.
    bool ok = true;
#pragma omp parallel for num_threads(nthreads) schedule(static) reduction(&& : ok)
    for (int i = 1; i <= neq; ++i) {
        const int kd = diagonal_of(ia, ja, i);
        // The kd > 0 test comes first so that a(kd) is not read at position 0. A negative factor
        // counts as a failure with symm = 1 alone, where its square root is needed.
        ok = ok && kd > 0 && (symm == 0 || row_scale_factor(a(kd), eps) >= 0.0);
    }
    if (!ok) return false;
    rt::Array<double> scale;
    // Allocated once before the threads start and shared by them; each row writes its own element,
    // so no lock is needed.
    if (symm == 1) check_alloc(scale.allocate(neq), "diagonal scaling array");
#pragma omp parallel num_threads(nthreads)
    {
#pragma omp for schedule(static)
        for (int i = 1; i <= neq; ++i) {
            double f = row_scale_factor(a(diagonal_of(ia, ja, i)), eps);
            if (symm == 1) {
                // Each entry gets the root of its row's factor here and the root of its column's
                // factor in the second loop, which keeps a symmetric matrix symmetric. With
                // factors 0.25 and 0.04 for rows 1 and 2, entries (1,2) and (2,1) are both
                // multiplied by 0.5 * 0.2 = 0.1.
                f = std::sqrt(f);
                scale(i) = f;
            }
            for (int k = ia(i); k < ia(i + 1); ++k) a(k) *= f;
            b(i) *= f;
        }
        // The loop above ends with an implied barrier, so every scale element is set before a
        // column factor of another thread's row is read. A nowait there would break this.
        if (symm == 1) {
#pragma omp for schedule(static)
            for (int i = 1; i <= neq; ++i)
                for (int k = ia(i); k < ia(i + 1); ++k) a(k) *= scale(ja(k));
        }
    }
    if (symm == 1 && scale_out) *scale_out = std::move(scale);
    return true;
}

}  // namespace

// With symm = 0 each row and its right-hand side are multiplied by the row factor. With symm = 1
// the columns are scaled too, so the solution of the scaled system must be multiplied by scale(i)
// to get the original unknowns; scale_out hands these factors to the caller. A failure in the
// serial pass leaves the earlier rows scaled.
void w1scal(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int symm,
            rt::Array<double>& a, rt::Array<double>& b, int& ierr, int iunit, rt::Array<double>* scale_out,
            int nthreads) {
    // Held in a local so that the return for a negative symm, which asks for no scaling, leaves
    // ierr untouched.
    int status = w0ichk();
    if (status != 0) {
        ierr = status;
        return;
    }
    if (symm < 0) return;
    if (symm > 1) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,i2)", "W1SCAL: SYMM may have value 0 or 1.  symm = ", symm));
        w0errp(ierr, iunit);
        return;
    }
    if (neq < 2) {
        ierr = 15;
        rt::write_line(iunit, rt::fmt("(a,i10)", "W1SCAL: NEQ value is invalid. neq = ", neq));
        w0errp(ierr, iunit);
        return;
    }
    ierr = 0;
    const double eps = d1mach(1);
    // A false result means that nothing was changed, so the serial loop can start again at row 1
    // and report the failing row.
    if (nthreads > 1 && scale_on_threads(neq, ia, ja, symm, a, b, eps, nthreads, scale_out)) return;
    rt::Array<double> scale;
    if (symm == 1) {
        check_alloc(scale.allocate(neq), "diagonal scaling array");
        scale.fill(1.0);
    }
    for (int i = 1; i <= neq; ++i) {
        int first = ia(i), last = ia(i + 1) - 1;
        if (last < first) {
            ierr = 7;
            rt::write_line(iunit, rt::fmt("(a,i8,a,i8,a,i8,a)", "W1SCAL: In row ", i, " ia(i)>ia(i+1) (",
                                          ia(i), ">", ia(i + 1), ")"));
            w0errp(ierr, iunit);
            return;
        }
        const int kd = diagonal_of(ia, ja, i);
        if (kd == 0) {
            ierr = 7;
            rt::write_line(iunit, rt::fmt("(a,i8)", "W1SCAL: No diagonal found in row ", i));
            w0errp(ierr, iunit);
            return;
        }
        // Kept from before the scaling, for the factor and for the error line.
        const double d = a(kd);
        double f = row_scale_factor(d, eps);
        if (symm == 1) {
            // Must come before the square root, which would give a NaN for a negative factor.
            if (f < 0.0) {
                ierr = 16;
                rt::write_line(iunit, "W1SCAL: Symmetric matrix must be positive definite.");
                rt::write_line(iunit,
                               rt::fmt("(a,f20.10,a,i8)", "W1SCAL: Negative entry ", d, " in row ", i));
                w0errp(ierr, iunit);
                return;
            }
            f = std::sqrt(f);
            scale(i) = f;
        }
        for (int k = first; k <= last; ++k) a(k) *= f;
        b(i) *= f;
    }
    if (symm == 1) {
        // A separate loop, because ja(k) may name a later row whose factor is not known while the
        // rows are being scaled.
        for (int i = 1; i <= neq; ++i)
            for (int k = ia(i); k < ia(i + 1); ++k) a(k) *= scale(ja(k));
        if (scale_out) *scale_out = std::move(scale);
    }
}

// Checks in stages: sizes, row pointers, row contents, ordering vector. Each of the first two
// returns on a fault, since the next stage indexes with what it has verified. The matrix and the
// ordering are only read.
void w1chek(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<int>& iord,
            int& ierr, int iunit) {
    ierr = w0ichk();
    if (ierr != 0) return;
    rt::Array<int> marks;
    // neq is tested only after this line, so a negative value is raised to 0 for the allocation.
    check_alloc(marks.allocate(std::max(neq, 0)), "w1chek iwktmp");
    std::vector<int>& mark = marks.vec();
    if (neq < 2) {
        ierr = 15;
        rt::write_line(iunit, rt::fmt("(a,i8)", "W1CHEK: Too few equations.  neq = ", neq));
        w0errp(ierr, iunit);
        return;
    }
    ierr = 0;
    // One chain, so only the first of these faults is reported. ia(neq + 1) points one past the
    // last entry: with nja = 10 it may be at most 11.
    if (ia(neq + 1) < neq) {
        ierr = 7;
        rt::write_line(iunit, rt::fmt("(a,a,a,i8,a,i8)", "W1CHEK: Final ia() pointer small than neq. ",
                                      "  neq,ia(", "neq+1) = ", neq, ",", ia(neq + 1)));
    } else if (nja < neq || ia(neq + 1) > nja + 1) {
        ierr = 7;
        rt::write_line(iunit, rt::fmt("(a,i8)", "W1CHEK: ja() array length too short. nja = ", nja));
    } else if (ia(1) <= 0) {
        ierr = 7;
        rt::write_line(iunit, rt::fmt("(a,i8)", "W1CHEK: ia(1) <= 0.  ia(1) = ", ia(1)));
    }
    if (ierr != 0) {
        w0errp(ierr, iunit);
        return;
    }

    int nbad = 0;
    for (int i = 1; i <= neq; ++i) {
        // Equal pointers mean an empty row, which is a fault as well because each row needs its
        // diagonal.
        if (ia(i) >= ia(i + 1)) {
            // Lines stop after five, while the count goes on.
            if (nbad < 5)
                rt::write_line(iunit, rt::fmt("(a,i8,a,i8,a,i8,a,i8)", "W1CHEK: ia(", i, ") >= ia(", i + 1,
                                              ") = ", ia(i), ",", ia(i + 1)));
            ++nbad;
        }
    }
    // Past this point the pointers increase strictly from at least 1 to at most nja + 1, so every
    // k in the row loops lies within 1..nja.
    if (nbad > 0) {
        rt::write_line(iunit, "W1CHEK: Errors in ia().  Checking stops.");
        ierr = 7;
        w0errp(ierr, iunit);
        return;
    }

    // One fault counter for every row check; a line is written for the first five faults.
    int nfault = 0;
    // The limit applies to the lines alone; ierr is set by every fault.
    auto fault = [&](const std::string& line) {
        if (nfault < 5) rt::write_line(iunit, line);
        ++nfault;
        ierr = 7;
    };
    for (int i = 1; i <= neq; ++i) {
        // A row whose diagonal is elsewhere gives this fault alone, while a row without one gives
        // a second at the end of the row.
        if (ja(ia(i)) != i)
            fault(rt::fmt("(a,i8)", "W1CHEK: First element is row is not diagonal. row = ", i));
        bool diag = false;
        for (int k = ia(i); k < ia(i + 1); ++k) {
            int c = ja(k);
            // The column must be in range before it is used as an index into mark.
            if (c < 1 || c > neq) {
                fault(rt::fmt("(a,i8,a,i8,a,i8)", "W1CHEK: ja(", k, ") = ", c, " out of range row ", i));
                continue;
            }
            if (c == i) diag = true;
            // mark holds the last row in which the column was seen, so it needs no clearing
            // between rows. For columns 2, 5, 2 in row 2, the third entry finds mark[1] equal to 2
            // and is a duplicate.
            if (mark[static_cast<std::size_t>(c - 1)] == i)
                fault(rt::fmt("(a,i8,a,i8,a,i8)", "W1CHEK: ja(", k, ") = ", c, " is a duplicate on row ", i));
            mark[static_cast<std::size_t>(c - 1)] = i;
        }
        if (!diag) fault(rt::fmt("(a,i8)", "W1CHEK: No diagonal at all on row ", i));
    }

    // A first element below 1 means that no ordering is given, and the check is skipped.
    if (iord.allocated() && iord.size() >= 1 && iord(1) >= 1) {
        // The marks still hold row numbers and now serve as plain seen flags, so they must be
        // cleared.
        std::fill(mark.begin(), mark.end(), 0);
        bool range = false, duplicate = false;
        for (int k = 1; k <= neq; ++k) {
            int v = iord(k);
            if (v < 1 || v > neq) {
                rt::write_line(iunit, rt::fmt("(a,i8,a,a,i8)", "W1CHEK: Ordering vector element ", k,
                                              " out of range. ", "value is ", v));
                range = true;
                continue;
            }
            if (mark[static_cast<std::size_t>(v - 1)] != 0) duplicate = true;
            mark[static_cast<std::size_t>(v - 1)] = 1;
        }
        if (range) ierr = 7;
        if (duplicate) {
            rt::write_line(iunit, "W1CHEK: Ordering array contains a duplicate.");
            ierr = 7;
        }
        // With neq = 3 and the ordering 1, 1, 3, equation 2 stays unmarked, so this line follows
        // the duplicate line. One line is enough, hence the break.
        for (int v = 1; v <= neq; ++v) {
            if (mark[static_cast<std::size_t>(v - 1)] == 0) {
                rt::write_line(iunit, "W1CHEK: Ordering array does not point to every equation.");
                ierr = 7;
                break;
            }
        }
    }
    if (ierr != 0) w0errp(ierr, iunit);
}

}  // namespace tnw
