// The kernels of the threaded solve: each works on one thread's rows in its local numbering, fusing
// the fetch of other threads' values, one phase of the iteration and the publication of its rows.
#include "velmora/solver/solve_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tnw::w1solveparallelmod {

namespace {

// A store to a vector that this pass only writes: it goes to memory without the line being read
// first, which a plain store costs. The value is the same; close_streams() orders the stores
// before anything the thread does next (a barrier in particular).
inline void stream(double* p, double v) {
#if defined(__x86_64__)
    // The intrinsic takes an integer, so memcpy carries over the bit pattern of the double
    // unchanged, which a pointer cast could not do without breaking the aliasing rules.
    long long bits;
    std::memcpy(&bits, &v, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(p), bits);
#else
    *p = v;
#endif
}
inline void close_streams() {
#if defined(__x86_64__)
    // Streamed stores are weakly ordered on x86. Without this fence a thread released by a later
    // barrier could still read the old values of a vector that this thread has just streamed.
    _mm_sfence();
#endif
}

// Both ends of the global range are inclusive, so g_e = g_s - 1 copies nothing. With g_s = 5, g_e
// = 7 and l_s = 11, y[5..7] land in x[11..13]. The kernels call it before their row loop because
// the rows read these places of x through their column numbers.
inline void fetch(const double* y, int g_s, int g_e, double* x, int l_s) {
    for (int k = 0; k <= g_e - g_s; ++k) x[l_s + k] = y[g_s + k];
}

// The shared forward sweep: rhs(row) gives the right-hand value, which is also stored.
template <class Rhs>
inline void forward(int lo, int hi, Rhs&& rhs, const int* __restrict rowstart, const int* __restrict col,
                    const int* __restrict diagpos, const double* __restrict f, double* __restrict x, int c_lo,
                    int c_hi, double* __restrict y, int y_start) {
    // The published rows are packed into y without gaps: the first row inside c_lo .. c_hi goes to
    // y_start, the next to y_start + 1, whatever its row number.
    int n = y_start;
    for (int row = lo; row <= hi; ++row) {
        double t = rhs(row);
        // Only the entries before the diagonal take part, and the result is not divided by
        // anything: the lower factor has an implied unit diagonal, and the stored pivot is left to
        // the backward sweep. Each column named here must be a row already swept or a value
        // already fetched, so the rows have to run upwards.
        for (int k = rowstart[row]; k < diagpos[row]; ++k) t -= f[k] * x[col[k]];
        x[row] = t;
        if (row >= c_lo && row <= c_hi) y[n++] = t;
    }
}

}  // namespace

// Any mode other than 1 leaves dst untouched.
void selectcopy(const double* src, int s, int e, double* dst, int d, int mode) {
    if (mode != 1) return;
    for (int k = 0; k <= e - s; ++k) dst[d + k] = src[s + k];
}

// Mode 1 gathers through perm at the source position, mode 2 scatters through perm at the
// destination position. With perm[1..3] = 3, 1, 2 and s = d = 1, mode 1 sets dst[1] = src[3],
// while mode 2 sets dst[3] = src[1]. In mode 2 a repeated entry of perm would let the later value
// overwrite the earlier one.
void selectcopy_order_trans(const double* src, int s, int e, double* dst, int d, const int* perm, int mode) {
    if (mode == 1) {
        for (int k = 0; k <= e - s; ++k) dst[d + k] = src[perm[s + k]];
    } else if (mode == 2) {
        for (int k = 0; k <= e - s; ++k) dst[perm[d + k]] = src[s + k];
    }
}

void scalar_vect_forward_solv_selectcopy(int lo, int hi, double* p, const double* r, const double* v,
                                         double beta, double omega, const int* rowstart, const int* col,
                                         const int* diagpos, const double* f, double* x, int c_lo, int c_hi,
                                         double* y, int y_start) {
    // The right-hand side updates p in place from its own old value, so the sweep must ask for
    // each row exactly once; a second call would apply the update twice.
    forward(
        lo, hi,
        [&](int row) {
            const double w = (p[row] - omega * v[row]) * beta + r[row];
            p[row] = w;
            return w;
        },
        rowstart, col, diagpos, f, x, c_lo, c_hi, y, y_start);
}

void selectcopy_forward_solv_selectcopy(int g_s, int g_e, int l_s, int lo, int hi, double* p, const double* r,
                                        const double* v, double beta, double omega, const int* rowstart,
                                        const int* col, const int* diagpos, const double* f, double* x,
                                        int c_lo, int c_hi, double* y, int y_start) {
    // y is read here and written by the sweep below. The fetched stretch must already hold the
    // values the other threads published for this phase, and the fetch has to come first because
    // the sweep reads them from x.
    fetch(y, g_s, g_e, x, l_s);
    scalar_vect_forward_solv_selectcopy(lo, hi, p, r, v, beta, omega, rowstart, col, diagpos, f, x, c_lo,
                                        c_hi, y, y_start);
}

void scalar_vect2_forward_solv_selectcopy(int lo, int hi, double* s, const double* r, const double* v,
                                          double alpha, const int* rowstart, const int* col,
                                          const int* diagpos, const double* f, double* x, int c_lo, int c_hi,
                                          double* y, int y_start) {
    forward(
        lo, hi,
        [&](int row) {
            // The new s is stored and at the same time handed to the sweep as its right-hand side,
            // which saves a separate pass over r and v.
            const double w = r[row] - alpha * v[row];
            s[row] = w;
            return w;
        },
        rowstart, col, diagpos, f, x, c_lo, c_hi, y, y_start);
}

void selectcopy_forward_solv2_selectcopy(int g_s, int g_e, int l_s, int lo, int hi, double* s,
                                         const double* r, const double* v, double alpha, const int* rowstart,
                                         const int* col, const int* diagpos, const double* f, double* x,
                                         int c_lo, int c_hi, double* y, int y_start) {
    // The same order as in the sweep for p: the values of other threads must stand in x before the
    // first row is eliminated.
    fetch(y, g_s, g_e, x, l_s);
    scalar_vect2_forward_solv_selectcopy(lo, hi, s, r, v, alpha, rowstart, col, diagpos, f, x, c_lo, c_hi, y,
                                         y_start);
}

void selectcopy_backward_solv_selectcopy(int g_s, int g_e, int l_s, int lo, int hi,
                                         const int* __restrict rowstart, const int* __restrict col,
                                         const int* __restrict diagpos, const double* __restrict f,
                                         double* __restrict x, int c_lo, int c_hi, double* __restrict y,
                                         int y_end) {
    fetch(y, g_s, g_e, x, l_s);
    // Publication runs downwards from y_end because the rows do, so y still ends up in ascending
    // row order. With c_lo = 4, c_hi = 6 and y_end = 20, row 6 goes to 20, row 5 to 19 and row 4
    // to 18.
    int n = y_end;
    for (int row = hi; row >= lo; --row) {
        // On entry x holds the result of the forward sweep for the rows lo .. hi; each value is
        // replaced by the solution once the rows above it in number are done.
        double t = x[row];
        const int d = diagpos[row];
        for (int k = d + 1; k < rowstart[row + 1]; ++k) t -= f[k] * x[col[k]];
        // This is the only place where the pivot enters in this form of the factor, so f[d] must
        // not be zero.
        t /= f[d];
        x[row] = t;
        if (row >= c_lo && row <= c_hi) y[n--] = t;
    }
}

namespace {

// Walks the columns of one run of rows in the plain form: row i at start(i) .. start(i + 1) - 1,
// or for descending rows at start(i + 1) .. start(i) - 1.
struct PlainCursor {
    const int* __restrict start;
    const int* __restrict col;
    bool descending;
    // In the descending form the rows are stored from the last to the first, so a row begins where
    // the next higher row ends. Its entries then still lie forwards in memory for a sweep that
    // walks the rows downwards.
    int first(int row) const { return descending ? start[row + 1] : start[row]; }
    int length(int row) const {
        return descending ? start[row] - start[row + 1] : start[row + 1] - start[row];
    }
    // Whether entry k of row is column row + d (k within the row).
    bool is(int k, int row, int d) const { return col[k] == row + d; }
    // The column of entry k of row; called once for each entry, in the order the rows are walked.
    int column(int k, int /*row*/) { return col[k]; }
};

// The same walk on the short form; far columns are taken in turn from the first one of the run.
struct ShortCursor {
    const int* __restrict start;
    const std::uint8_t* __restrict len;
    const std::int16_t* __restrict off;
    const int* __restrict far;
    bool descending;
    // Position in far of the next far column. It advances only in column(), so skipping an entry
    // that is far, or asking for one twice, would shift every far column after it.
    int next_far;
    int first(int row) const { return descending ? start[row + 1] : start[row]; }
    int length(int row) const { return len[row]; }
    // This does not move next_far. A sweep may therefore recognise its neighbour entry here and
    // never call column() for it: an offset of 1 or -1 is stored directly and uses no place in
    // far.
    bool is(int k, int /*row*/, int d) const { return off[k] == d; }
    int column(int k, int row) {
        const int o = off[k];
        return o != Columns::kFar ? row + o : far[next_far++];
    }
};

// Runs f with the cursor of c for the rows lo .. hi, walked from lo up or from hi down.
template <class F>
inline void with_cursor(const Columns& c, bool descending, int lo, int hi, F&& f) {
    // A non-null col selects the plain form. The choice is made once, outside the loops, and f is
    // instantiated for each cursor type, so the row loops carry no test of the form.
    if (c.col) {
        f(PlainCursor{c.start, c.col, descending});
    } else {
        // The far list was filled in walking order, so the start is taken from the first row
        // walked: hi when descending, lo otherwise. For an empty range far_start is not read, as
        // that row may have no entry.
        const int next_far = lo <= hi ? c.far_start[descending ? hi : lo] : 0;
        f(ShortCursor{c.start, c.len, c.off, c.far, descending, next_far});
    }
}

// The value of matrix entry k: a(k), or a(map(k)) when the values are read in place.
// ahead(k0, k1) asks early for the values of entries k0 .. k1 - 1 of a row to come.
struct Direct {
    const double* __restrict a;
    double operator[](int k) const { return a[k]; }
    // Values read directly follow one another in memory from row to row, so there is nothing to
    // request early.
    void ahead(int, int) const {}
};
struct InPlace {
    const double* __restrict a;
    const int* __restrict map;
    double operator[](int k) const { return a[map[k]]; }
    // Each row's values lie in their own stretch of the matrix, away from the row before: the
    // loads of a row a few rows on are begun now, so that they overlap the rows between.
    void ahead(int k0, int k1) const {
        // A prefetch is only a hint and changes no result, but map itself is read here, so k0 ..
        // k1 - 1 must be real entries.
        for (int q = k0; q < k1; ++q) __builtin_prefetch(a + map[q]);
    }
};

// out(row) = sum a(k) x(col(k)) in row order, then each(row, out(row)), over rows lo .. hi.
template <class Cursor, class Vals, class Each>
inline void product(int lo, int hi, Vals a, const double* __restrict x, double* __restrict out, Cursor cur,
                    Each&& each) {
    constexpr int rows_ahead = 8;
    // k runs on from row to row and is never reset, which relies on the rows lying back to back in
    // storage; only the row lengths are needed after this.
    int k = lo <= hi ? cur.first(lo) : 0;
    for (int row = lo; row <= hi; ++row) {
        // The test keeps the look-ahead inside the range. With hi = 20 the last request comes from
        // row 12 and asks for first(20) and first(21), so the start array must reach hi + 1.
        if (row + rows_ahead <= hi) a.ahead(cur.first(row + rows_ahead), cur.first(row + rows_ahead + 1));
        const int end = k + cur.length(row);
        double t = 0.0;
        for (; k < end; ++k) t += a[k] * x[cur.column(k, row)];
        // Since out is streamed, reading it back in this loop would be costly; each() receives the
        // value t instead. out must not overlap x, which later rows still read.
        stream(out + row, t);
        each(row, t);
    }
    close_streams();
}

// The product on either form of the columns and either place of the values.
template <class Each>
inline void product(int lo, int hi, const double* a, const int* map, const double* x, double* out,
                    const Columns& c, Each&& each) {
    // The form of the columns and the place of the values are both settled before the loop, giving
    // four specialised loops instead of tests on each entry.
    with_cursor(c, false, lo, hi, [&](auto cur) {
        if (map) {
            product(lo, hi, InPlace{a, map}, x, out, cur, each);
        } else {
            product(lo, hi, Direct{a}, x, out, cur, each);
        }
    });
}

}  // namespace

void chop_sol_res(int lo, int hi, const Columns& c, const int* orig, const Positions& map, double* x_out,
                  double* r_out, const double* x_in, double& rr, const double* x_glob, const double* b_glob,
                  const double* a_glob, double* a_out) {
    // Computes r = b - A x for the rows lo .. hi and its squared norm. The product reads x_in in
    // the local numbering, including columns that belong to other threads, so x_in must be filled
    // beforehand; x_out only receives this thread's own rows from x_glob.
    double sum = 0.0;
    // The rows lie scattered in the model numbering: the values of the row a few rows ahead are
    // requested early so that the gathers overlap.
    constexpr int ahead = 8;
    with_cursor(c, false, lo, hi, [&](auto cur) {
        int k = lo <= hi ? cur.first(lo) : 0;
        for (int row = lo; row <= hi; ++row) {
            if (row + ahead <= hi) {
                const int o = orig[row + ahead];
                __builtin_prefetch(b_glob + o);
                __builtin_prefetch(x_glob + o);
                // Only the place of the row's first value is requested. base is taken for the row
                // ahead, not the current one, since map.at combines an entry with the base of its
                // own row.
                __builtin_prefetch(a_glob + map.at(c.start[row + ahead], map.base(row + ahead)));
            }
            double t = b_glob[orig[row]];
            const int end = k + cur.length(row);
            const int base = map.base(row);
            for (; k < end; ++k) {
                const double a = a_glob[map.at(k, base)];
                // A null a_out means that the values are not copied to local storage; the residual
                // is computed from a_glob either way.
                if (a_out) a_out[k] = a;
                t -= a * x_in[cur.column(k, row)];
            }
            r_out[row] = t;
            x_out[row] = x_glob[orig[row]];
            sum += t * t;
        }
    });
    // Written once after the loop, so the running sum stays in a local variable. It covers only
    // the rows lo .. hi.
    rr = sum;
}

void selectcopy_mat_vect_ddot(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                              const int* map, double* x, double* out, const Columns& c, const double* w,
                              double& dot) {
    fetch(y, g_s, g_e, x, l_s);
    double d = 0.0;
    // The dot product uses each row's value while it is still at hand, so out is not traversed
    // again. w is indexed by the same local rows as out.
    product(lo, hi, a, map, x, out, c, [&](int row, double t) { d += w[row] * t; });
    dot = d;
}

void selectcopy_mat_vect_ddot(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                              double* x, double* out, const int* rowstart, const int* col, const double* w,
                              double& dot) {
    // The null map makes the kernel read a[k] directly, so here a must already be in the order of
    // the local entries.
    selectcopy_mat_vect_ddot(y, g_s, g_e, l_s, lo, hi, a, nullptr, x, out,
                             Columns{.start = rowstart, .col = col}, w, dot);
}

void selectcopy_mat_vect_ddot2(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                               const int* map, double* x, double* out, const Columns& c, const double* w,
                               double& dot_oo, double& dot_wo) {
    fetch(y, g_s, g_e, x, l_s);
    double oo = 0.0, wo = 0.0;
    // Both sums are formed from the same row value: out with itself, and w with out. They are kept
    // in locals and handed over only at the end.
    product(lo, hi, a, map, x, out, c, [&](int row, double t) {
        oo += t * t;
        wo += w[row] * t;
    });
    dot_oo = oo;
    dot_wo = wo;
}

void selectcopy_mat_vect_ddot2(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                               double* x, double* out, const int* rowstart, const int* col, const double* w,
                               double& dot_oo, double& dot_wo) {
    selectcopy_mat_vect_ddot2(y, g_s, g_e, l_s, lo, hi, a, nullptr, x, out,
                              Columns{.start = rowstart, .col = col}, w, dot_oo, dot_wo);
}

void ddot_p2_tid2(int lo, int hi, const double* x, const double* y, double& dot) {
    const int n = hi - lo + 1;
    double d = 0.0;
    if (n <= 0) {
        dot = 0.0;
        return;
    }
    // The remainder is taken first so that the main loop always has full groups of seven. With n =
    // 17 the lead is 3 and two groups follow; with n = 14 the lead is 0. Without it the last group
    // would read beyond hi.
    const int lead = n % 7;
    int i = lo;
    for (; i < lo + lead; ++i) d += x[i] * y[i];
    // The expression groups from the left, so the terms are added in the same order as in a plain
    // loop.
    for (; i <= hi; i += 7)
        d = d + x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3] +
            x[i + 4] * y[i + 4] + x[i + 5] * y[i + 5] + x[i + 6] * y[i + 6];
    dot = d;
}

double tiddmax1(int lo, int hi, const double* x) {
    double m = 0.0;
    // Starting from zero means an empty range gives 0, which is neutral when the maxima of several
    // ranges are combined.
    for (int i = lo; i <= hi; ++i) m = std::max(m, std::abs(x[i]));
    return m;
}

double tiddmax2(int lo, int hi, const double* x, const double* y) {
    double m = 0.0;
    for (int i = lo; i <= hi; ++i) m = std::max(m, std::abs(x[i] - y[i]));
    return m;
}

void update_vect(int lo, int hi, double alpha, double omega, const double* __restrict phat,
                 const double* __restrict shat, double* __restrict x, double* __restrict r,
                 const double* __restrict s, const double* __restrict t, double& rr) {
    double sum = 0.0;
    for (int row = lo; row <= hi; ++row) {
        // The two corrections are added to each other before x, and update_vect_norms uses the
        // same grouping; changing it in one of them would make their rounding differ.
        x[row] = x[row] + (alpha * phat[row] + omega * shat[row]);
        const double v = s[row] - omega * t[row];
        r[row] = v;
        sum += v * v;
    }
    rr = sum;
}

void chop_mcaf(int lo, int hi, const int* rowstart, double* f_out, const double* f_glob,
               const int* rowstart_glob, int first_row, int nthreads) {
    // With no rows, rowstart may hold nothing to read, so the function leaves before touching it.
    if (hi < lo) return;
    // Local entries count from 1 at first_row, global ones from the start of the whole factor. If
    // rowstart_glob[first_row] is 501, the offset is 500 and local entry 1 reads global entry 501.
    // With one thread both numberings are the same and no shift is applied.
    const int offset = nthreads == 1 ? 0 : rowstart_glob[first_row] - 1;
    for (int k = rowstart[lo]; k < rowstart[hi + 1]; ++k) f_out[k] = f_glob[k + offset];
}

void split_factor_pattern(int lo, int hi, const int* rowstart, const int* col, const int* diagpos, int* lrow,
                          int* lcol, int* urow, int* ucol) {
    if (hi < lo) return;
    // Splits the factor pattern into a strictly lower and a strictly upper part, each numbered
    // from 1. The diagonal goes into neither; chop_mcaf_split keeps it apart as a reciprocal.
    int pos = 1;
    for (int row = lo; row <= hi; ++row) {
        lrow[row] = pos;
        for (int k = rowstart[row]; k < diagpos[row]; ++k) lcol[pos++] = col[k];
    }
    lrow[hi + 1] = pos;
    pos = 1;
    // The upper part is filled from the last row to the first, so row i occupies urow[i + 1] ..
    // urow[i] - 1. For rows 1 .. 3 with 2, 1 and 0 upper entries, urow[4] = 1, urow[3] = 1,
    // urow[2] = 2 and urow[1] = 4, so row 1 holds 2 and 3. This is the descending form the cursors
    // expect.
    urow[hi + 1] = pos;
    for (int row = hi; row >= lo; --row) {
        for (int k = diagpos[row] + 1; k < rowstart[row + 1]; ++k) ucol[pos++] = col[k];
        urow[row] = pos;
    }
}

void chop_mcaf_split(int lo, int hi, const int* rowstart, const int* diagpos, const double* f_glob,
                     const int* rowstart_glob, int first_row, int nthreads, const int* lrow, const int* urow,
                     double* lval, double* uval, double* dinv) {
    if (hi < lo) return;
    const int offset = nthreads == 1 ? 0 : rowstart_glob[first_row] - 1;
    for (int row = lo; row <= hi; ++row) {
        const int beg = rowstart[row], d = diagpos[row], end = rowstart[row + 1];
        // Shifts from an entry of the joint row to its place in the split parts; lrow and urow
        // must come from split_factor_pattern for the same rows. With beg = 10, d = 12 and
        // lrow[row] = 5, l0 is -5 and entries 10 and 11 go to 5 and 6. With urow[row + 1] = 3, u0
        // is -10 and entry 13 goes to 3.
        const int l0 = lrow[row] - beg, u0 = urow[row + 1] - (d + 1);
        for (int k = beg; k < d; ++k) lval[l0 + k] = f_glob[k + offset];
        // The division is done once per factorisation, so that each backward sweep only
        // multiplies. The pivot must not be zero.
        dinv[row] = 1.0 / f_glob[d + offset];
        for (int k = d + 1; k < end; ++k) uval[u0 + k] = f_glob[k + offset];
    }
}

namespace {

// The forward sweep on the layout. The neighbour's term is taken last from the register, so a
// row waits on the one before it for a single multiply-add.
template <class Cursor, class Rhs>
inline void forward_split(int lo, int hi, Rhs&& rhs, Cursor cur, const double* __restrict lval,
                          double* __restrict x, int c_lo, int c_hi, double* __restrict y, int y_start) {
    int n = y_start;
    double prev = 0.0;
    int k = lo <= hi ? cur.first(lo) : 0;
    for (int row = lo; row <= hi; ++row) {
        const int beg = k, end = k + cur.length(row);
        // The neighbour is recognised only as the last entry of the row. The first row has no
        // predecessor in prev, and for an empty row end - 1 would belong to another row, hence the
        // two tests before it. Where column row - 1 is not recognised, its value is simply read
        // from x.
        const bool near = row > lo && end > beg && cur.is(end - 1, row, -1);
        const int stop = near ? end - 1 : end;
        double t = rhs(row);
        for (; k < stop; ++k) t -= lval[k] * x[cur.column(k, row)];
        if (near) t -= lval[stop] * prev;
        x[row] = prev = t;
        if (row >= c_lo && row <= c_hi) y[n++] = t;
        // When the neighbour was handled apart, the loop stopped one entry short; k must be moved
        // past it or the next row would start one entry too early.
        k = end;
    }
}

// The backward sweep on the layout. The sum over the far columns and its product with the
// pivot's reciprocal do not wait on the row before; the neighbour's term, its coefficient scaled
// by the reciprocal, closes it.
template <class Cursor>
inline void backward_split(int lo, int hi, Cursor cur, const double* __restrict uval,
                           const double* __restrict dinv, double* __restrict x, int c_lo, int c_hi,
                           double* __restrict y, int y_end) {
    int n = y_end;
    double prev = 0.0;
    int k = lo <= hi ? cur.first(hi) : 0;
    for (int row = hi; row >= lo; --row) {
        const int beg = k, end = k + cur.length(row);
        const double inv = dinv[row];
        // In the upper part the neighbour row + 1 is looked for at the first entry, the mirror
        // image of the forward sweep. Row hi is excluded because prev holds no solution yet.
        const bool near = row < hi && beg < end && cur.is(beg, row, 1);
        double t = x[row];
        for (k = near ? beg + 1 : beg; k < end; ++k) t -= uval[k] * x[cur.column(k, row)];
        // Algebraically this is (t - u * prev) * inv. With t = 10, u = 2, prev = 3 and inv = 0.5
        // it gives 5 - 1 * 3 = 2, the same as (10 - 6) * 0.5. The rounding may differ from the
        // undivided form.
        const double z = near ? t * inv - (uval[beg] * inv) * prev : t * inv;
        x[row] = prev = z;
        if (row >= c_lo && row <= c_hi) y[n--] = z;
    }
}

}  // namespace

void split_forward_p(int g_s, int g_e, int l_s, int lo, int hi, double* __restrict p,
                     const double* __restrict r, const double* __restrict v, double beta, double omega,
                     const Columns& l, const double* lval, double* x, int c_lo, int c_hi, double* y,
                     int y_start) {
    fetch(y, g_s, g_e, x, l_s);
    with_cursor(l, false, lo, hi, [&](auto cur) {
        forward_split(
            lo, hi,
            [&](int row) {
                const double w = (p[row] - omega * v[row]) * beta + r[row];
                // p takes a plain store because its old value is read in this same pass; streaming
                // pays only for vectors that are purely written.
                p[row] = w;
                return w;
            },
            cur, lval, x, c_lo, c_hi, y, y_start);
    });
}

void split_forward_p(int g_s, int g_e, int l_s, int lo, int hi, double* p, const double* r, const double* v,
                     double beta, double omega, const int* lrow, const int* lcol, const double* lval,
                     double* x, int c_lo, int c_hi, double* y, int y_start) {
    split_forward_p(g_s, g_e, l_s, lo, hi, p, r, v, beta, omega, Columns{.start = lrow, .col = lcol}, lval, x,
                    c_lo, c_hi, y, y_start);
}

void split_forward_s(int g_s, int g_e, int l_s, int lo, int hi, double* __restrict s,
                     const double* __restrict r, const double* __restrict v, double alpha, const Columns& l,
                     const double* lval, double* x, int c_lo, int c_hi, double* y, int y_start) {
    fetch(y, g_s, g_e, x, l_s);
    with_cursor(l, false, lo, hi, [&](auto cur) {
        forward_split(
            lo, hi,
            [&](int row) {
                const double w = r[row] - alpha * v[row];
                // s is only written here, and the sweep goes on with w, so the store can be
                // streamed. The fence after the sweep is then required before another thread may
                // read s.
                stream(s + row, w);
                return w;
            },
            cur, lval, x, c_lo, c_hi, y, y_start);
    });
    close_streams();
}

void split_forward_s(int g_s, int g_e, int l_s, int lo, int hi, double* s, const double* r, const double* v,
                     double alpha, const int* lrow, const int* lcol, const double* lval, double* x, int c_lo,
                     int c_hi, double* y, int y_start) {
    split_forward_s(g_s, g_e, l_s, lo, hi, s, r, v, alpha, Columns{.start = lrow, .col = lcol}, lval, x, c_lo,
                    c_hi, y, y_start);
}

void split_backward(int g_s, int g_e, int l_s, int lo, int hi, const Columns& u, const double* uval,
                    const double* dinv, double* x, int c_lo, int c_hi, double* y, int y_end) {
    fetch(y, g_s, g_e, x, l_s);
    // u must be in the descending form, its rows stored from last to first, and a short form must
    // have been made with descending set too. x enters with the forward result and leaves with the
    // solution.
    with_cursor(u, true, lo, hi,
                [&](auto cur) { backward_split(lo, hi, cur, uval, dinv, x, c_lo, c_hi, y, y_end); });
}

void split_backward(int g_s, int g_e, int l_s, int lo, int hi, const int* urow, const int* ucol,
                    const double* uval, const double* dinv, double* x, int c_lo, int c_hi, double* y,
                    int y_end) {
    split_backward(g_s, g_e, l_s, lo, hi, Columns{.start = urow, .col = ucol}, uval, dinv, x, c_lo, c_hi, y,
                   y_end);
}

bool short_columns_fit(int lo, int hi, bool descending, const int* start) {
    // The column pointer may be null because length() reads only the row starts.
    const PlainCursor cur{start, nullptr, descending};
    for (int row = lo; row <= hi; ++row)
        if (cur.length(row) > 255) return false;
    // Row lengths are kept in one unsigned byte, so 255 is the longest row the short form can
    // hold. An empty range fits.
    return true;
}

namespace {

inline bool near_enough(int col, int row) {
    const int o = col - row;
    // The lower bound is strict because kFar itself is the marker for a far column and must not
    // also occur as a true offset. An offset of 32767 still fits, 32768 is far.
    return o > Columns::kFar && o <= INT16_MAX;
}

}  // namespace

// Gives the number of entries make_short_columns will write to far for the same arguments, so it
// must be called first to size that array. Both use near_enough and so cannot disagree.
int count_far_columns(int lo, int hi, bool descending, const int* start, const int* col) {
    const PlainCursor cur{start, col, descending};
    int n = 0;
    for (int row = lo; row <= hi; ++row) {
        const int k0 = cur.first(row);
        for (int k = k0; k < k0 + cur.length(row); ++k) n += !near_enough(col[k], row);
    }
    return n;
}

void make_short_columns(int lo, int hi, bool descending, const int* start, const int* col, std::uint8_t* len,
                        std::int16_t* off, int* far, int* far_start) {
    const PlainCursor cur{start, col, descending};
    // Far columns are numbered from 1, so n of them occupy far[1] .. far[n].
    int n = 1;
    for (int step = 0; step <= hi - lo; ++step) {
        // The rows are taken in the order in which the cursor will walk them, as the far columns
        // are later consumed one after another. For lo = 1 and hi = 3 descending, that is 3, 2, 1.
        const int row = descending ? hi - step : lo + step;
        // Recorded before the row's own entries are placed, so a walk may begin at any row and
        // still find its first far column.
        far_start[row] = n;
        const int k0 = cur.first(row), m = cur.length(row);
        // The cast would cut off a length above 255, so short_columns_fit must have returned true
        // for these rows.
        len[row] = static_cast<std::uint8_t>(m);
        for (int k = k0; k < k0 + m; ++k) {
            if (near_enough(col[k], row)) {
                off[k] = static_cast<std::int16_t>(col[k] - row);
            } else {
                off[k] = Columns::kFar;
                far[n++] = col[k];
            }
        }
    }
}

void start_cycle(int lo, int hi, double* __restrict p, double* __restrict v, double* __restrict r0,
                 const double* __restrict r, double& rr) {
    double sum = 0.0;
    for (int row = lo; row <= hi; ++row) {
        const double t = r[row];
        // With p and v zero, the next update (p - omega * v) * beta + r gives p = r for any finite
        // beta and omega, so the first step of a cycle needs no special case.
        p[row] = 0.0;
        v[row] = 0.0;
        r0[row] = t;
        sum += t * t;
    }
    // As r0 is a copy of r at this point, the value is also the dot product of r0 and r that the
    // cycle starts from.
    rr = sum;
}

void update_vect_norms(int lo, int hi, double alpha, double omega, const double* __restrict phat,
                       const double* __restrict shat, double* __restrict x, double* __restrict r,
                       const double* __restrict s, const double* __restrict t, const double* __restrict r0,
                       double& rr, double& rho, double& dxmax, double& rmax) {
    double sum = 0.0, dot = 0.0, dx = 0.0, rm = 0.0;
    for (int row = lo; row <= hi; ++row) {
        const double xo = x[row];
        const double xn = xo + (alpha * phat[row] + omega * shat[row]);
        x[row] = xn;
        // The change is measured between the stored values, after rounding, so a correction too
        // small to alter x counts as zero.
        dx = std::max(dx, std::abs(xn - xo));
        const double v = s[row] - omega * t[row];
        // r is streamed, so the sums below use v and not r[row]. r must be a different vector from
        // s, t and r0, which are read in the same pass.
        stream(r + row, v);
        sum += v * v;
        dot += r0[row] * v;
        rm = std::max(rm, std::abs(v));
    }
    close_streams();
    rr = sum;
    // The dot product of r0 with the new residual, formed here so that the next step needs no
    // further pass over r.
    rho = dot;
    dxmax = dx;
    rmax = rm;
}

}  // namespace tnw::w1solveparallelmod
