// The symbolic half of the preconditioner: parameter checks, the red-black split of the
// equations and the level-of-fill pattern of the factors of the black system.
#include <algorithm>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/factor_rows.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"

namespace tnw {

namespace {

// Turns a matrix pattern, and for the drop rules its values too, into the red-black numbering and
// factor pattern kept in the shared quenlo12 arrays. Both w1anly (level of fill) and w1anfc (drop
// tolerance) hand over to w0anfc, which checks the parameters, has w0rbpt number the equations,
// and then runs w0leva or w0drop over the black rows. mstage tells the later factorisation what
// exists: 0 when the analysis fails past the parameter checks, 2 for a pattern alone, 3 for a
// pattern with values. Indices are 1-based, and a matrix row is expected to start with its
// diagonal.
constexpr int not_present = 999999;

// Allocates a when it is not allocated or has another size than n.
void ensure(rt::Array<int>& a, int n, const char* label) {
    // The size must match exactly, so a smaller system also reallocates instead of keeping a
    // longer array from an earlier call.
    if (!a.allocated() || a.size() != n) check_alloc(a.allocate(n), label);
}

// Merges the fill of the earlier factor rows into the linked column list of row k (levels in
// rowlev, list closed by nblack + 1). The walk over row c and over the list advance together.
void w0merg(int k, int first, int level, int nblack, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
            const rt::Array<int>& idiagf, rt::Array<int>& rowlst, rt::Array<int>& rowlev,
            const rt::Array<int>& fillev) {
    int c = first;
    while (c < k) {
        // Fill at column m gets the level of (k, c) plus the level of (c, m) plus 1. Two matrix
        // entries of level 0 give 0 + 0 + 1 = 1, which is kept when level is 1; a level 1 entry
        // meeting a level 0 entry gives 2 and is left out.
        int g = rowlev(c) + 1;
        int prev = c;
        // Only the part of row c right of its diagonal takes part, so row c must be finished and
        // its columns ascending: prev never moves back. The closing value nblack + 1 is larger
        // than any m and so ends the search below.
        for (int p = idiagf(c) + 1; p < iaf(c + 1); ++p) {
            int m = jaf(p);
            int u = g + fillev(p);
            while (rowlst(prev) < m) prev = rowlst(prev);
            if (rowlst(prev) == m) {
                // A column reached along several paths keeps its lowest level, since that level
                // enters the sums of later eliminations.
                rowlev(m) = std::min(rowlev(m), u);
            } else if (u <= level) {
                rowlst(m) = rowlst(prev);
                rowlst(prev) = m;
                rowlev(m) = u;
                prev = m;
            }
        }
        // The link is read after the insertions, so fill placed between c and k is itself
        // eliminated later in this same walk.
        c = rowlst(c);
    }
    (void)nblack;
}

// Level 0: no entry of fill is kept, so the factor pattern is the black part of the matrix
// pattern, each row sorted by black column. This is the pattern the general analysis arrives at
// (its merge only lowers the levels of entries already present), without its linked lists.
void w0lev0(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int nblack,
            const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int& nfill, rt::Array<int>& iaf,
            rt::Array<int>& jaf, rt::Array<int>& idiagf, int& ierr, int iunit) {
    const int* rs = ia.data();      // rs[i - 1] = ia(i)
    const int* cj = ja.data() - 1;  // cj[p] = ja(p)
    const int* tob = iatorb.data() - 1;
    int* out = jaf.data() - 1;
    iaf(1) = 1;
    int pos = 1;
    for (int k = 1; k <= nblack; ++k) {
        const int i = iblata(k);
        const int start = pos;
        for (int p = rs[i - 1]; p < rs[i]; ++p) {
            // Black equations have positive numbers in iatorb and red ones negative, so this test
            // leaves out the red columns.
            const int c = tob[cj[p]];
            if (c <= 0) continue;
            if (pos > nja) return quenlo_rows::out_of_space("W0LEVA", ierr, iunit);
            // Insertion into the sorted part: rows are short and nearly sorted.
            int q = pos++;
            // With columns arriving as 5, 2, 7, the 2 shifts the 5 one place right and the 7 stays
            // where it is, giving 2, 5, 7. The bound start keeps the shift inside this row.
            while (q > start && out[q - 1] > c) {
                out[q] = out[q - 1];
                --q;
            }
            out[q] = c;
        }
        // Sorting can move the diagonal away from the front of the row, so its position is
        // searched for. Entries before it belong to L, those after it to U.
        for (int q = start; q < pos; ++q)
            if (out[q] == k) {
                idiagf(k) = q;
                break;
            }
        iaf(k + 1) = pos;
    }
    nfill = iaf(nblack + 1) - 1;
    (void)neq;
}

}  // namespace

// Shell sort, ascending and in place, with the gap halved each round. For 4, 1, 3, 2 the gap 2
// gives 3, 1, 4, 2 and the gap 1 then gives 1, 2, 3, 4. With n below 2 the first gap is 0 and
// nothing happens.
void w0shel(int n, int* list, int /*iunit*/) {
    for (int g = n / 2; g >= 1; g /= 2) {
        for (int i = 0; i + g < n; ++i) {
            for (int j = i; j >= 0 && list[j + g] < list[j]; j -= g) std::swap(list[j], list[j + g]);
        }
    }
}

void w1anly(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int redblk, int level,
            const rt::Array<int>& lorder, int& ierr, int iunit) {
    ierr = w0ichk();
    if (ierr != 0) return;
    ierr = 0;
    // The null matrix and drtype 0 select the level-of-fill branch, which needs no values; numbers
    // come later from w1fctr.
    w0anfc(neq, nja, ia, ja, nullptr, redblk, level, 0, 0, 0.0, 0.0, lorder, ierr, iunit);
}

void w1anfc(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int redblk, int imilu, int drtype, double mindia, double thresh, const rt::Array<int>& lorder,
            int& ierr, int iunit) {
    ierr = w0ichk();
    if (ierr != 0) return;
    if (drtype < 1 || drtype > 8) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,i3)", "W1ANFC: drtype must be GE 1 or LE 8.  drtype = ", drtype));
        w0errp(ierr, iunit);
        return;
    }
    ierr = 0;
    // level is passed as 0 only to satisfy the parameter check: with drtype at least 1 the drop
    // branch runs, and it does not use level.
    w0anfc(neq, nja, ia, ja, &a, redblk, 0, imilu, drtype, mindia, thresh, lorder, ierr, iunit);
}

void w0anfc(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>* a,
            int redblk, int level, int imilu, int drtype, double mindia, double thresh,
            const rt::Array<int>& lorder, int& ierr, int iunit) {
    using namespace quenlo12;
    // The parameter checks come before any assignment to the quenlo12 state here, so a rejected
    // call leaves the arrays and mstage of an earlier analysis as they were.
    if (redblk < 0 || redblk > 1 || level < 0 || drtype < 0 || drtype > 8) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,3i2)", "W0ANFC: Parameter error.  redblk,level,drtype = ", redblk,
                                      level, drtype));
        w0errp(ierr, iunit);
        return;
    }
    if (drtype > 0 && thresh < 0.0) {
        ierr = 8;
        rt::write_line(
            iunit, rt::fmt("(a,f20.10)", "W0ANFC: Drop tolerance threshold too small.  thresh = ", thresh));
        w0errp(ierr, iunit);
        return;
    }
    if (mindia < 0.0) {
        ierr = 8;
        rt::write_line(iunit, rt::fmt("(a,f13.4)", "W0ANFC: mindia must be GE 0.  mindia = ", mindia));
        w0errp(ierr, iunit);
        return;
    }
    if (drtype > 0 && a == nullptr) {
        ierr = 8;
        w0errp(ierr, iunit);
        return;
    }

    ierr = 0;
    mneq = neq;
    // Stage 0 holds until a pattern is complete, so after an early return below w1fctr_begin
    // refuses to factorise with error 12.
    mstage = 0;
    ++factorisations;
    quenlo_sweep::invalidate();
    mnja = nja;
    mredbl = redblk;
    ensure(iatorb, neq, "w0anfc iatorb");
    // The list needs room for all equations, because w0rbpt fills it with black ones from the
    // front and red ones from the back.
    rt::Array<int> blist;
    check_alloc(blist.allocate(neq), "w0anfc tmp_iblata");

    int nred = 0, nblack = 0;
    w0rbpt(neq, nja, ia, ja, redblk, lorder, nred, nblack, iatorb, blist, ierr, iunit);
    if (ierr > 0) return;
    if (nred + nblack != neq) {
        ierr = 7;
        rt::write_line(iunit, "W0ANFC: (nred+nblack).NE.neq after W0RBPT");
        w0errp(ierr, iunit);
        return;
    }
    if (!iblata.allocated() || iblata.size() != nblack || !iredta.allocated() || iredta.size() != nred) {
        int st = iblata.allocate(nblack);
        if (st == 0) st = iredta.allocate(nred);
        check_alloc(st, "w0anfc iblata,iredta");
    }
    for (int k = 1; k <= nblack; ++k) iblata(k) = blist(k);
    // Red equations are collected in ascending equation number, not from the tail of blist.
    int nr = 0;
    for (int i = 1; i <= neq; ++i)
        if (iatorb(i) < 0) iredta(++nr) = i;
    blist.deallocate();

    mnred = nred;
    mnblak = nblack;
    // True only when there are no red equations and black row k is equation k throughout, so that
    // no reordering is in effect.
    identity_order = nred == 0;
    for (int k = 1; k <= nblack && identity_order; ++k) identity_order = iblata(k) == k;

    // These arrays only have to be large enough, so they may be longer than the current system
    // needs; nfill and iaf, not the array sizes, tell how much is in use.
    if (!iaf.allocated() || iaf.size() < nblack + 1 || !idiagf.allocated() || idiagf.size() < nblack ||
        !jaf.allocated() || jaf.size() < nja) {
        int st = iaf.allocate(nblack + 1);
        if (st == 0) st = idiagf.allocate(nblack);
        if (st == 0) st = jaf.allocate(nja);
        check_alloc(st, "w0anfc iaf,jaf,idiagf");
    }
    // The drop-tolerance factorisation writes the row form; the level-of-fill factor is
    // written by each factorisation where its solve reads it (see w1fctr).
    if (drtype > 0) {
        if (!af.allocated() || af.size() < nja) check_alloc(af.allocate(nja), "w0anfc af");
    } else {
        af.deallocate();
    }

    int nfill = 0;
    if (drtype == 0) {
        w0leva(neq, nja, ia, ja, level, nblack, iatorb, iblata, nfill, iaf, jaf, idiagf, ierr, iunit);
        mstage = ierr < 1 ? 2 : 0;
        if (mstage == 2) quenlo_sweep::build_pattern(nblack, iaf, jaf, idiagf);
    } else {
        w0drop(neq, nja, ia, ja, *a, nblack, nred, imilu, drtype, thresh, mindia, iatorb, iblata, nfill, iaf,
               jaf, idiagf, af, ierr, iunit);
        // This branch computes values along with the pattern, so it goes straight to stage 3 and
        // the sweep layout gets its values at once.
        mstage = ierr < 1 ? 3 : 0;
        if (mstage == 3) {
            quenlo_sweep::build_pattern(nblack, iaf, jaf, idiagf);
            quenlo_sweep::fill_values(nblack, iaf, idiagf, af);
        }
    }
    // nfill is assigned only at the end of a successful build, so a failed one records 0 here.
    mnafsz = nfill;
    mnfill = nfill;
    wgfill = nfill;
    wgasiz = nfill;
    wgbleq = nblack;
    wgblak = nblack;
    mneqam = 0;
}

// Greedy colouring: an equation becomes red unless it is coupled to a red one, and marker holds 1
// for red and -1 for a neighbour of red. For a chain of three equations, 1 and 3 become red and 2
// black, so iatorb is -1, 1, -2 and blist is 2, 3, 1.
void w0rbpt(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int redblk,
            const rt::Array<int>& lorder, int& nred, int& nblack, rt::Array<int>& iatorb,
            rt::Array<int>& blist, int& ierr, int iunit) {
    rt::Array<int> marker;
    check_alloc(marker.allocate(neq), "w0rbpt ilist");
    // A first entry of 0 in lorder means that no order is given, and the equations are taken in
    // natural order.
    const bool ordered = lorder.allocated() && lorder.size() >= 1 && lorder(1) != 0;
    nred = 0;
    nblack = 0;
    // A matrix holding nothing but diagonals has ia(neq + 1) = neq + 1, for example 5 for 4
    // equations. It has no couplings to split by, so every equation is numbered black.
    if (redblk == 1 && ia(neq + 1) != neq + 1) {
        for (int v = 1; v <= neq; ++v) {
            int i = ordered ? lorder(v) : v;
            bool black = marker(i) == -1;
            if (!black) {
                // A row with only its diagonal, such as ia(i) = 5 and ia(i + 1) = 6, ends the
                // split with error 7.
                if (ia(i) >= ia(i + 1) - 1) {
                    ierr = 7;
                    rt::write_line(iunit, "W0RBPT: Cell found with no connections.");
                    rt::write_line(iunit, rt::fmt("(a,i8,a,2i8)", "W0RBPT: Row number irow=", i,
                                                  " ia(irow),ia(irow+1)=", ia(i), ia(i + 1)));
                    w0errp(ierr, iunit);
                    return;
                }
                // The mark alone is not enough when the pattern is not symmetric: this row may
                // refer to a red equation whose own row does not refer back.
                for (int p = ia(i) + 1; p < ia(i + 1); ++p)
                    if (marker(ja(p)) == 1) {
                        black = true;
                        break;
                    }
            }
            if (black) {
                ++nblack;
                iatorb(i) = nblack;
                blist(nblack) = i;
            } else {
                for (int p = ia(i) + 1; p < ia(i + 1); ++p) marker(ja(p)) = -1;
                marker(i) = 1;
                ++nred;
                iatorb(i) = -nred;
                blist(neq - nred + 1) = i;
            }
        }
    } else {
        for (int v = 1; v <= neq; ++v) {
            int i = ordered ? lorder(v) : v;
            blist(v) = i;
            iatorb(i) = v;
        }
        nblack = neq;
    }
}

void w0leva(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int level, int nblack,
            const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int& nfill, rt::Array<int>& iaf,
            rt::Array<int>& jaf, rt::Array<int>& idiagf, int& ierr, int iunit) {
    // At level 0 the couplings that run through red equations are left out as well.
    if (level == 0)
        return w0lev0(neq, nja, ia, ja, nblack, iatorb, iblata, nfill, iaf, jaf, idiagf, ierr, iunit);
    rt::Array<int> rowlev, rowlst, fillev;
    check_alloc(rowlev.allocate(neq + 1), "w0leva rowlev");
    check_alloc(rowlst.allocate(neq + 1), "w0leva rowlst");
    check_alloc(fillev.allocate(nja), "w0leva fillev");
    // The large value marks a column as absent and compares above the real levels, so the test
    // rowlev(c) > 1 also finds absent columns.
    rowlev.fill(not_present);
    auto out_of_space = [&]() { quenlo_rows::out_of_space("W0LEVA", ierr, iunit); };

    iaf(1) = 1;
    int pos = 1;
    for (int k = 1; k <= nblack; ++k) {
        const int i = iblata(k);
        const int start = pos;
        for (int p = ia(i); p < ia(i + 1); ++p) {
            int c = iatorb(ja(p));
            if (c <= 0) continue;
            if (pos > nja) return out_of_space();
            jaf(pos++) = c;
            rowlev(c) = 0;
        }
        if (nblack < neq && level > 0) {
            // Eliminating red equation j couples row i to every black neighbour of j, as fill of
            // level 1. Columns already at level 0 or 1 are passed over, so none is entered twice.
            for (int p = ia(i) + 1; p < ia(i + 1); ++p) {
                int j = ja(p);
                if (iatorb(j) >= 0) continue;
                for (int q = ia(j) + 1; q < ia(j + 1); ++q) {
                    int c = iatorb(ja(q));
                    // A red equation coupled to another red one could not be eliminated through
                    // its diagonal alone, hence error 17.
                    if (c < 0) {
                        ierr = 17;
                        rt::write_line(rt::stdout_unit, "W0LEVA: Error in red/black ordering.");
                        w0errp(ierr, iunit);
                        return;
                    }
                    if (rowlev(c) > 1) {
                        if (pos > nja) return out_of_space();
                        rowlev(c) = 1;
                        jaf(pos++) = c;
                    }
                }
            }
        }
        const int first = quenlo_rows::link_sorted(start, pos, jaf, rowlst, nblack, iunit);

        w0merg(k, first, level, nblack, iaf, jaf, idiagf, rowlst, rowlev, fillev);

        // The unsorted columns in jaf were only input for the linked list; the row is now
        // rewritten from start in ascending order, with its fill.
        pos = start;
        for (int c = first; c != nblack + 1; c = rowlst(c)) {
            if (pos > nja) return out_of_space();
            jaf(pos) = c;
            fillev(pos) = rowlev(c);
            if (c == k) idiagf(k) = pos;
            // Resetting just the columns of this row readies rowlev for the next one without
            // refilling the whole array.
            rowlev(c) = not_present;
            ++pos;
        }
        iaf(k + 1) = pos;
    }
    nfill = iaf(nblack + 1) - 1;
}

}  // namespace tnw
