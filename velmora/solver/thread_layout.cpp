// Per-thread layout of the level-ordered threaded solve: each thread's local numbering, owned rows,
// factor and matrix rows in local columns, and the parallelization summary of the listing.
#include "velmora/solver/thread_layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw {

namespace {

// Smallest subdomain of border type t of (c, L).
int smallest_member(LevelData& d, int c, int L, int t) {
    // The start value must exceed every subdomain number, since it is what comes back when L is 0
    // and the loop reads nothing.
    int s = 100000;
    for (int m = 1; m <= L; ++m) s = std::min(s, d.bdcolorsall(c, L, t, m));
    return s;
}

// Local column of factor or matrix column col in thread c, or the routine's fatal error.
int local_or_stop(int c, int col, const char* routine, bool level0) {
    // tid_local_column returns 0 for a column the thread neither owns nor copies. Local columns
    // count from 1, so the test for a positive value separates the two cases.
    const int lc = tid_local_column(c, col);
    if (lc > 0) return lc;
    // Which neighbour's copy should have held the column.
    const bool before = col < quenlo12::gb_array_start_pt(c);
    // The suffix tells which side failed: (2) for a column before the thread's own rows, (3) for
    // one after them in thread 1 of the matrix pattern, (1) for other columns after them.
    const char* which = before ? "(2)" : (c == 1 && level0 ? "(3)" : "(1)");
    fatalerror(std::string("Level order renumbering: ") + routine + which);
}

// The per-thread factor pattern for nb threads, rows of up to max_gb_array. The columns in each
// thread's numbering are not held: tid_local_column gives them.
void allocate_tid_pattern(int nb) {
    using namespace quenlo12;
    // One row more than max_gb_array, because the start of the row after the last closes that last
    // row. max_gb_array must be set before this call.
    check_alloc(tid_iblata.allocate(max_gb_array + 1, nb), "TID_iblata");
    check_alloc(tid_iaf.allocate(max_gb_array + 1, nb), "TID_iaf");
    check_alloc(tid_idiagf.allocate(max_gb_array + 1, nb), "TID_idiagf");
}

}  // namespace

// Resets every sweep range, collects the solve levels in use, then hands over to the single-thread
// or multi-thread layout. The reset has to come first: the layouts write only the ranges that have
// rows and leave the others empty.
bool w2tid_start_end_private(int nb, LevelData& d, const GroupList& g) {
    using namespace vr_data;
    for (int col = 1; col <= nb + 1; ++col)
        for (int L = 1; L <= nb; ++L) {
            // End 0 with start 1 is an empty range, so a loop over a level without rows runs zero
            // times and a test for membership fails.
            tid_end(L, col) = 0;
            tid_start(L, col) = 1;
        }
    solvlevel(1) = 1;
    int count = 1;
    // Builds solvlevel as an ascending list without duplicates, with level 1 already in it. With
    // top levels 1, 3 and 2 for three subdomains, the first adds nothing, the second inserts 2 and
    // 3, the third finds both present, and maxlevel becomes 3.
    for (int i = 1; i <= nb; ++i) {
        const int top = d.leveltype(i, d.levelidx(i));
        for (int L = 1; L <= top; ++L) {
            int k = 1;
            while (k <= count && solvlevel(k) < L) ++k;
            if (k <= count && solvlevel(k) == L) continue;
            // Shifts from the top down, so that no entry is overwritten before it has been moved.
            for (int m = count; m >= k; --m) solvlevel(m + 1) = solvlevel(m);
            solvlevel(k) = L;
            ++count;
        }
    }
    maxlevel = count;
    if (numthread < 2) {
        w2mtrx_allc_serial_private(nunk);
        return false;
    }
    assign_tid_start_end_lc_gb(nb, g, d);
    return w2tid_mtrx_allc6(nunk, nb);
}

// Appends each group to its thread's local numbering, with tid_array_size as the running end. Take
// thread 1 with 100 interior and 5 border rows, and thread 2 with 80 and 6. Thread 1 owns 1 to 105
// and thread 2's copy of the border is 1 to 5; thread 2's interior is 6 to 85 and its level-2 rows
// 86 to 91, which thread 1 copies to 106 to 111.
void assign_tid_start_end_lc_gb(int nb, const GroupList& g, const LevelData& dc) {
    using namespace vr_data;
    // smallest_member takes a non-const reference but only reads through it, so the caller's data
    // stays unchanged.
    LevelData& d = const_cast<LevelData&>(dc);
    // Zero in both ends marks a range as not assigned; the loop at the end of the function looks
    // for exactly that pair.
    for (auto* a : {&fr_lc_s, &fr_lc_e, &to_lc_s, &to_lc_e, &fr_gb_s, &fr_gb_e, &to_gb_s, &to_gb_e})
        a->fill(0);
    for (int c = 1; c <= nb + 1; ++c) {
        // Start values for the min and max below: the first group of a thread replaces them. The
        // extra column nb + 1 is there because a thread's lower border writes to column c + 1.
        lc_tid_s(c) = gb_tid_s(c) = 1000000000;
        lc_tid_e(c) = gb_tid_e(c) = tid_array_size(c) = 0;
    }
    for (int i = 1; i <= nb; ++i)
        for (int e = g.num_color_level1(i); e < g.num_color_level1(i + 1); ++e) {
            const int c = g.color_order(e), L = g.level_order(e), t = g.bdtype_order(e);
            const int gs = g.group_start(e), ge = g.group_end(e), n = ge - gs + 1;
            // The last local row given out so far, so the group takes a + 1 to a + n. For an
            // interior group, a is already the length of the copy from thread c - 1.
            const int a = tid_array_size(c);
            if (L == 1) {
                // Interior unknowns: the thread's level-1 sweep.
                tid_start(1, c) = a + 1;
                tid_end(1, c) = a + n;
                tid_array_size(c) = a + n;
                lc_tid_s(c) = std::min(lc_tid_s(c), a + 1);
                lc_tid_e(c) = std::max(lc_tid_e(c), a + n);
                gb_tid_s(c) = std::min(gb_tid_s(c), gs);
                gb_tid_e(c) = std::max(gb_tid_e(c), ge);
            } else if (smallest_member(d, c, L, t) == c) {
                // The lower side of a border: swept with the interior at level 1, published, and
                // copied to the front of thread c + 1's rows.
                tid_end(1, c) = a + n;
                // Only the end of level 1 moves, not its start, so this group must directly follow
                // the thread's interior group.
                tid_array_size(c) = a + n;
                fr_lc_s(1, c) = a + 1;
                fr_lc_e(1, c) = a + n;
                to_gb_s(1, c) = gs;
                to_gb_e(1, c) = ge;
                lc_tid_e(c) = std::max(lc_tid_e(c), a + n);
                gb_tid_e(c) = std::max(gb_tid_e(c), ge);
                to_lc_s(1, c + 1) = 1;
                to_lc_e(1, c + 1) = n;
                fr_gb_s(1, c + 1) = gs;
                fr_gb_e(1, c + 1) = ge;
                // Set, not added to: the copy opens the numbering of thread c + 1. The groups of
                // thread c must therefore come before those of thread c + 1, or rows already
                // numbered there would be overlaid.
                tid_array_size(c + 1) = n;
            } else {
                // The upper side: swept at level L, published, and copied after thread c - 1's
                // rows.
                tid_start(L, c) = a + 1;
                tid_end(L, c) = a + n;
                tid_array_size(c) = a + n;
                fr_lc_s(L, c) = a + 1;
                fr_lc_e(L, c) = a + n;
                to_gb_s(L, c) = gs;
                to_gb_e(L, c) = ge;
                lc_tid_s(c) = std::min(lc_tid_s(c), a + 1);
                lc_tid_e(c) = std::max(lc_tid_e(c), a + n);
                gb_tid_s(c) = std::min(gb_tid_s(c), gs);
                gb_tid_e(c) = std::max(gb_tid_e(c), ge);
                // The copy goes after everything thread c - 1 has numbered, so that thread's own
                // groups must all be placed by now. It also needs c to be at least 2, as column c
                // - 1 is written.
                const int b = tid_array_size(c - 1);
                to_lc_s(L, c - 1) = b + 1;
                to_lc_e(L, c - 1) = b + n;
                fr_gb_s(L, c - 1) = gs;
                fr_gb_e(L, c - 1) = ge;
                tid_array_size(c - 1) = b + n;
            }
        }
    // Turns ranges nobody assigned from 0..0 into the empty range 1..0. Thread 1, for instance,
    // has no lower neighbour, so its level-1 copy becomes 1..0 and end - start + 1 gives 0 rows.
    for (int c = 1; c <= nb; ++c)
        for (int L = 1; L <= 2; ++L)
            for (auto [s, e] : {std::pair{&fr_lc_s, &fr_lc_e},
                                {&to_lc_s, &to_lc_e},
                                {&fr_gb_s, &fr_gb_e},
                                {&to_gb_s, &to_gb_e}})
                if ((*s)(L, c) == 0 && (*e)(L, c) == 0) (*s)(L, c) = 1;
}

// One thread sweeps all unknowns at level 1, and local rows equal new positions. gb_array_start_pt
// is not made here but in w2tid_max_tid_nja_gb_array, which must run before tid_local_column is
// used.
void w2mtrx_allc_serial_private(int nunk) {
    using namespace vr_data;
    using namespace quenlo12;
    check_alloc(istart1.allocate(1), "istart");
    check_alloc(iend1.allocate(1), "iend");
    tid_start(1, 1) = 1;
    tid_end(1, 1) = nunk;
    for (auto* s : {&fr_lc_s, &to_lc_s, &fr_gb_s, &to_gb_s}) (*s)(1, 1) = 1;
    // An end below the start 1 leaves the copy and publish ranges empty, as a single thread has no
    // neighbour to exchange rows with.
    for (auto* e : {&fr_lc_e, &to_lc_e, &fr_gb_e, &to_gb_e}) (*e)(1, 1) = -10;
    lc_tid_s(1) = 1;
    lc_tid_e(1) = nunk;
    gb_tid_s(1) = 1;
    gb_tid_e(1) = nunk;
    solvlevel(1) = 1;
    maxlevel = 1;
    istart1(1) = 1;
    iend1(1) = nunk;
}

// Adds up the threads' owned row counts to get where each one begins in the new numbering. With
// owned local rows 1 to 105 and 6 to 91, the starts are 1, 106 and 192, which is right for 191
// unknowns. The ranges of assign_tid_start_end_lc_gb must be in place.
bool w2tid_mtrx_allc6(int nunk, int nb) {
    using namespace vr_data;
    using namespace quenlo12;
    arrayhelpersmod::allocate(numthread, istart1, std::nullopt, "istart1 array");
    arrayhelpersmod::allocate(numthread, iend1, std::nullopt, "iend1 array");
    arrayhelpersmod::allocate(nb + 1, gb_array_start_pt, std::nullopt, "GB_ARRAY_START_PT array");
    gb_array_start_pt(1) = 1;
    istart1(1) = 1;
    // Thread 1 has no lower neighbour and so no level-2 rows: the end of its level-1 sweep is the
    // end of its own rows.
    iend1(1) = tid_end(1, 1);
    gb_array_start_pt(2) = tid_end(1, 1) + 1;
    for (int c = 2; c <= numthread; ++c) {
        // A thread owns its level-1 sweep through its level-2 sweep; without level-2 rows its
        // level-1 rows alone.
        istart1(c) = tid_start(1, c);
        // An empty level 2 has end 0, so the larger of the two ends is then the level-1 end.
        iend1(c) = std::max(tid_end(1, c), tid_end(2, c));
        gb_array_start_pt(c + 1) = gb_array_start_pt(c) + iend1(c) - istart1(c) + 1;
    }
    // Only levels 1 and 2 enter iend1, so rows placed after the level-2 end at a higher level are
    // not counted and the sum falls short of nunk. The caller learns of it through the true
    // result.
    if (gb_array_start_pt(numthread + 1) != nunk + 1) {
        warningmsg(
            "w2TID_MTRX_ALLC6::Domain decomposition partitioning failed to account for all unknowns, "
            "subdomains=" +
            std::to_string(nb) + ".");
        return true;
    }
    return false;
}

// Own rows are shifted by the distance between the two numberings, other columns looked up in the
// copy on their side. If thread 2 owns positions 106 to 191 as local rows 6 to 91 and copies 101
// to 105 to 1 to 5, then 106 gives 6 and 103 gives 3.
int tid_local_column(int c, int col) {
    using namespace vr_data;
    const int g0 = quenlo12::gb_array_start_pt(c), g1 = quenlo12::gb_array_start_pt(c + 1);
    if (col >= g0 && col < g1) return tid_start(1, c) + col - g0;
    if (numthread < 2) return 0;
    const int L = col < g0 ? 1 : 2;
    // The position within the source range carries over to the copy. An empty range 1..0 holds no
    // column, so a missing neighbour leads to the 0 below.
    if (col >= fr_gb_s(L, c) && col <= fr_gb_e(L, c)) return to_lc_s(L, c) + col - fr_gb_s(L, c);
    return 0;
}

int tid_factor_column(int c, int p) {
    using namespace quenlo12;
    // Undoes the shift made when tid_iaf was filled: p = 1 is the first entry of the thread's
    // first own row. It reads jaf, which must still be held.
    return tid_local_column(c, jaf(p - 1 + iaf(gb_array_start_pt(c))));
}

// Walks every factor entry of each thread's own rows and stops at the first one that breaks the
// order of the sweeps. If thread 2 copies positions 101 to 105, an L entry at 103 is refused in a
// level-1 row but accepted in a level-2 row, which is swept after the copy has arrived.
bool w2tid_sweeps_not_local(int nb) {
    using namespace vr_data;
    using namespace quenlo12;
    if (numthread < 2) return false;
    for (int c = 1; c <= numthread; ++c) {
        const int g0 = gb_array_start_pt(c), g1 = gb_array_start_pt(c + 1);
        for (int k = g0; k < g1; ++k) {
            const int r = tid_start(1, c) + k - g0;
            // Without level-2 rows the range is 1..0 and the test is false for every row, so all
            // of them are held to the level-1 rule.
            const bool level2 = r >= tid_start(2, c) && r <= tid_end(2, c);
            for (int p = iaf(k); p < iaf(k + 1); ++p) {
                // The diagonal lies in the row itself, which the thread owns, so it needs no
                // lookup.
                if (p == idiagf(k)) continue;
                const int lc = tid_local_column(c, jaf(p));
                bool bad = lc == 0;
                // Level 1 is swept before the lower neighbour's border rows are fetched; the
                // level-2 backward sweep runs while the upper neighbour's level-2 rows change.
                if (!level2 && p < idiagf(k)) bad = bad || (lc >= to_lc_s(1, c) && lc <= to_lc_e(1, c));
                if (level2 && p > idiagf(k)) bad = bad || (lc >= to_lc_s(2, c) && lc <= to_lc_e(2, c));
                if (bad) {
                    warningmsg(
                        "w2TID_IAF_JAF_IDIAGF::Domain decomposition partitioning failed to separate the "
                        "sweeps of neighbouring threads, subdomains=" +
                        std::to_string(nb) + ".");
                    return true;
                }
            }
        }
    }
    return false;
}

// Counts rows and entries per thread, then prints the summary. The sizes are used later:
// max_gb_array dimensions the per-thread pattern and total_nja the arrays of
// w2_mca_iaf_jaf_level0, so this must run before them.
void w2tid_max_tid_nja_gb_array(int nunk, int nb) {
    using namespace vr_data;
    using namespace quenlo12;
    rt::Array<int> nja_count, njaf_count;
    int st = nja_count.allocate(nb);
    if (st == 0) st = njaf_count.allocate(nb);
    check_alloc(st, "TID_nja_count");
    total_nja = total_njaf = max_tid_nja = max_tid_njaf = 0;
    // The serial layout leaves the start positions unmade, and the loop below needs them as well
    // as the level-2 copy range; both are supplied here.
    if (numthread == 1) {
        int s = gb_array_start_pt.allocate(2);
        check_alloc(s, "GB_ARRAY_START_PT");
        gb_array_start_pt(1) = 1;
        gb_array_start_pt(2) = nunk + 1;
        max_gb_array = nunk;
        to_lc_s(2, 1) = to_lc_e(2, 1) = 0;
    }
    for (int c = 1; c <= numthread; ++c) {
        // Own rows plus both copies: tid_start is the lower copy's length plus 1, and the upper
        // copy's end - start is its length less 1. With 105 own rows, start 1 and a copy at 106 to
        // 111, this is 105 + 1 + 5 = 111.
        const int rows = (gb_array_start_pt(c + 1) - gb_array_start_pt(c)) + tid_start(1, c) + to_lc_e(2, c) -
                         to_lc_s(2, c);
        max_gb_array = std::max(max_gb_array, rows);
        for (int k = gb_array_start_pt(c); k < gb_array_start_pt(c + 1); ++k) {
            // The matrix is stored by model row, so the new position k goes through iblata first;
            // the factor is already stored by new position.
            nja_count(c) += ia(iblata(k) + 1) - ia(iblata(k));
            njaf_count(c) += iaf(k + 1) - iaf(k);
        }
        total_nja += nja_count(c);
        total_njaf += njaf_count(c);
        max_tid_nja = std::max(max_tid_nja, nja_count(c));
        max_tid_njaf = std::max(max_tid_njaf, njaf_count(c));
    }
    max_gb_array += 10;
    static const rt::Format line("(1x,a,i10)");
    rt::write_line(ilst, "");
    rt::write_line(ilst, " Parallelization Summary:");
    rt::write_line(ilst, rt::fmt(line, "Number unknowns                     = ", nunk));
    rt::write_line(ilst, rt::fmt(line, "Max number unknowns / thread        = ", max_gb_array));
    rt::write_line(ilst, rt::fmt(line, "Number nonzeros                     = ", total_nja));
    rt::write_line(ilst, rt::fmt(line, "Max number nonzeros / thread        = ", max_tid_nja));
    rt::write_line(ilst, rt::fmt(line, "Number precon nonzeros              = ", total_njaf));
    rt::write_line(ilst, rt::fmt(line, "Max number precon nonzeros / thread = ", max_tid_njaf));
    rt::write_line(ilst, rt::fmt(line, "Total fill for ILU factorization    = ", mnfill));
}

// Copies each thread's row starts, shifted so that its first own row begins at entry 1. With
// iaf(g0) = 501, a row starting at 508 starts at 8 locally. Rows that are copies from neighbours
// have no pattern here and stay unset.
void w2tid_iaf_jaf_idiagf(int nunk, int nb, const GroupList& g) {
    using namespace vr_data;
    using namespace quenlo12;
    allocate_tid_pattern(nb);
    for (int c = 1; c <= nb; ++c) {
        const int g0 = gb_array_start_pt(c), g1 = gb_array_start_pt(c + 1), base = iaf(g0);
        for (int k = g0; k < g1; ++k) {
            const int r = tid_start(1, c) + k - g0;
            tid_iaf(r, c) = iaf(k) - base + 1;
            tid_idiagf(r, c) = idiagf(k) - base + 1;
            // The last own row also needs the start after it, as its end is read from there.
            if (k == g1 - 1) tid_iaf(r + 1, c) = iaf(k + 1) - base + 1;
            tid_iblata(r, c) = iblata(k);
            // The local columns are looked up only to check them and are not stored; a column
            // outside the thread's numbering ends the run here instead of giving a wrong index in
            // a later sweep.
            for (int p = iaf(k); p < iaf(k + 1); ++p)
                local_or_stop(c, jaf(p), "w2TID_MCA_IAF_JAF_IDIAGF", false);
        }
    }
    (void)nunk;
    (void)g;
}

void w2tid_serial_iaf_jaf_idiagf(int nunk) {
    using namespace quenlo12;
    // Must be set before allocate_tid_pattern, which takes its row dimension from it.
    max_gb_array = nunk;
    allocate_tid_pattern(1);
    vr_data::tid_array_size(1) = nunk;
    for (int k = 1; k <= nunk + 1; ++k) tid_iaf(k, 1) = iaf(k);
    for (int k = 1; k <= nunk; ++k) {
        tid_idiagf(k, 1) = idiagf(k);
        tid_iblata(k, 1) = iblata(k);
    }
}

// Goes through each factor row, finds the matrix entry with the same column, and keeps only the
// entries that have one. The result is in the factor's order without its fill, each entry with the
// place of its value in the matrix.
void w2_mca_iaf_jaf_level0(int nunk, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja) {
    using namespace quenlo12;
    // Offsets in a byte where every model row of the factor rows has at most 256 entries.
    bool bytes = true;
    // A row of 256 entries has offsets 0 to 255, the most a byte can hold; a single longer row
    // sends the whole matrix to full positions.
    for (int j = 1; j <= nunk && bytes; ++j) bytes = ia(iblata(j) + 1) - ia(iblata(j)) <= 256;
    if (!iaf_level0.allocated() || iaf_level0.size() != nunk + 1)
        check_alloc(iaf_level0.allocate(nunk + 1), "iaf_level0");
    if (bytes) {
        // Exactly one of mc_off and mc_a may stay allocated, because tid_matrix_positions chooses
        // the form by testing mc_off.
        mc_a.deallocate();
        if (mc_off.size() != total_nja) check_alloc(mc_off.allocate(total_nja), "mc_a");
        mc_off.fill(0);
    } else {
        mc_off.deallocate();
        if (mc_a.size() != total_nja) check_alloc(mc_a.allocate(total_nja), "mc_a");
        mc_a.fill(0);
    }
    if (jaf_level0.size() != total_nja) check_alloc(jaf_level0.allocate(total_nja), "jaf_level0");
    iaf_level0.fill(0);
    // at[c]: the matrix entry of the model row at hand whose column is factor column c (0 for
    // none), set for the row and cleared after it.
    std::vector<int> at(static_cast<std::size_t>(nunk) + 1, 0);
    // Fill entries skipped so far, over all rows. Entry m of the factor lands at m - dropped:
    // after 3 skipped entries, a row starting at 20 in iaf starts at 17 in iaf_level0.
    int dropped = 0;
    for (int j = 1; j <= nunk; ++j) {
        iaf_level0(j) = iaf(j) - dropped;
        const int o = iblata(j);
        for (int k = ia(o + 1) - 1; k >= ia(o); --k) {
            // iatorb gives the new position of a model column; a result outside 1..nunk is no
            // factor column and would also lie outside the table.
            const int c = iatorb(ja(k));
            if (c >= 1 && c <= nunk) at[static_cast<std::size_t>(c)] = k;  // the first such entry stays
        }
        for (int m = iaf(j); m < iaf(j + 1); ++m) {
            const int c = jaf(m);
            const int found = c >= 1 && c <= nunk ? at[static_cast<std::size_t>(c)] : 0;
            if (found == 0) {
                ++dropped;  // a fill entry: no matrix value
            } else {
                if (bytes) {
                    // The offset counts from the first entry of the model row, so a reader has to
                    // add ia(o) to get the position back.
                    mc_off(m - dropped) = static_cast<std::uint8_t>(found - ia(o));
                } else {
                    mc_a(m - dropped) = found;
                }
                jaf_level0(m - dropped) = c;
            }
        }
        // Clears only what this row set. A mark left behind would make a later row take an entry
        // of this one for its own, and clearing the whole table would cost nunk steps per row.
        for (int k = ia(o); k < ia(o + 1); ++k) {
            const int c = iatorb(ja(k));
            if (c >= 1 && c <= nunk) at[static_cast<std::size_t>(c)] = 0;
        }
    }
    iaf_level0(nunk + 1) = iaf(nunk + 1) - dropped;
    // Without fill the matrix's pattern is the factor's: its columns are not held twice.
    if (dropped == 0) jaf_level0.deallocate();
    (void)nja;
}

w1solveparallelmod::Positions tid_matrix_positions(int c) {
    using namespace quenlo12;
    // Less 2 because both sides count from 1: with the thread's first entry at 501, the pointer
    // moves by 499 and its index 1 is element 501. The views hold only until the arrays are
    // allocated anew.
    const int from = iaf_level0(gb_array_start_pt(c)) - 2;
    w1solveparallelmod::Positions p;
    p.model = tid_model_rows(c);
    if (mc_off.allocated()) {
        p.off = mc_off.data() + from;
        p.row_start = vr_data::ia.data() - 1;
    } else {
        p.full = mc_a.data() + from;
    }
    return p;
}

// Needs iaf_level0 and the columns from w2_mca_iaf_jaf_level0. Gives each thread row starts
// counted from its own first entry, the same count that tid_matrix_positions uses for the
// positions.
void w2tid_mca_iaf_jaf_level0(int nunk, int nb, int nthreads, const GroupList& g) {
    using namespace quenlo12;
    check_alloc(tid_iaf_level0.allocate(max_gb_array + 1, nb), "TID_iaf_level0");
    for (int c = 1; c <= nthreads; ++c) {
        const int g0 = gb_array_start_pt(c), g1 = gb_array_start_pt(c + 1);
        const int base = iaf_level0(g0);
        for (int j = g0; j < g1; ++j) {
            const int lr = vr_data::tid_start(1, c) + j - g0;
            tid_iaf_level0(lr, c) = iaf_level0(j) - base + 1;
            if (j == g1 - 1) tid_iaf_level0(lr + 1, c) = iaf_level0(j + 1) - base + 1;
            // As with the factor rows, each column is only checked, and a failure ends the run.
            for (int k = iaf_level0(j); k < iaf_level0(j + 1); ++k)
                local_or_stop(c, level0_columns()(k), "w2TID_MCA_IAF_JAF_LEVEL0", true);
        }
    }
    (void)nunk;
    (void)g;
}

[[noreturn]] void write_tid_matrix_info(int nthreads) {
    using namespace quenlo12;
    auto open = [](const char* name) {
        const int u = newfileunitmod::getunit();
        checkfileopen(rt::open(u, name, {.status = rt::OpenStatus::unknown}), name);
        return u;
    };
    // Hands the unit number back after closing, so each open must be paired with one close.
    auto close = [](int u) {
        rt::close(u);
        newfileunitmod::freeunit(u);
    };
    static const rt::Format three("(3i10)");
    int u = open("00-MATRIX_MC_Reorder.dat");
    rt::write_line(u, "variables=\"TID\",\"row\",\"column\"");
    for (int c = 1; c <= nthreads; ++c) {
        rt::write_line(u, "zone t=\"TID_" + std::to_string(c) + "\"");
        for (int k = gb_array_start_pt(c); k < gb_array_start_pt(c + 1); ++k)
            for (int p = iaf(k); p < iaf(k + 1); ++p) rt::write_line(u, rt::fmt(three, c, k, jaf(p)));
    }
    close(u);
    u = open("00-MATRIX_TID_Reorder.dat");
    rt::write_line(u, "variables=\"TID\",\"TID_row\",\"TID_column\"");
    for (int c = 1; c <= nthreads; ++c) {
        rt::write_line(u, "zone t=\"TID_" + std::to_string(c) + "\"");
        // Starts at istart1, as the rows before it are the neighbour's copy and have no pattern of
        // their own. The last row finds its end in the closing start stored at iend1 + 1.
        for (int r = istart1(c); r <= iend1(c); ++r)
            for (int p = tid_iaf(r, c); p < tid_iaf(r + 1, c); ++p)
                rt::write_line(u, rt::fmt(three, c, r, tid_factor_column(c, p)));
    }
    close(u);
    static const rt::Format eight("(8i10)");
    const char* heading = "       TID       row   unknown  rowstart     entry    column      mc_a    length";
    u = open("00-MC_Reordering_Results.dat");
    for (int c = 1; c <= nthreads; ++c) {
        rt::write_line(u, "TID=" + std::to_string(c));
        rt::write_line(u, heading);
        for (int k = gb_array_start_pt(c); k < gb_array_start_pt(c + 1); ++k)
            for (int p = iaf(k); p < iaf(k + 1); ++p) {
                int level0 = 0;
                if (p <= total_nja)
                    level0 = mc_off.allocated() ? vr_data::ia(iblata(k)) + mc_off(p) : mc_a(p);
                rt::write_line(
                    u, rt::fmt(eight, c, k, iblata(k), iaf(k), p, jaf(p), level0, iaf(k + 1) - iaf(k)));
            }
    }
    close(u);
    u = open("00-TID_Reordering_Results.dat");
    for (int c = 1; c <= nthreads; ++c) {
        rt::write_line(u, "TID=" + std::to_string(c));
        rt::write_line(u, heading);
        for (int r = istart1(c); r <= iend1(c); ++r)
            for (int p = tid_iaf(r, c); p < tid_iaf(r + 1, c); ++p) {
                const w1solveparallelmod::Positions pos = tid_matrix_positions(c);
                const int level0 = p < tid_iaf_level0(iend1(c) + 1, c) ? pos.at(p, pos.base(r)) : 0;
                rt::write_line(
                    u, rt::fmt(eight, c, r, tid_iblata(r, c), tid_iaf(r, c), p, tid_factor_column(c, p),
                               level0, tid_iaf(r + 1, c) - tid_iaf(r, c)));
            }
    }
    close(u);
    vr_data::normalexitstop("Writing reordering to file and terminating...");
}

}  // namespace tnw
