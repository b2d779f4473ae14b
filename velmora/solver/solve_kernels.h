// The kernels of the threaded solve. Each works on one thread's rows in that thread's local
// numbering and never synchronises; most fuse a fetch of other threads' values from the shared
// exchange vector, the arithmetic of one phase of the iteration and the publication of the rows
// other threads need.
//
// Every vector and structure argument is a 1-based view: element i is p[i] (pass data() - 1 of
// an rt::Array, see one()). A range whose end is below its start does nothing and gives 0 for
// every sum or maximum.
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::w1solveparallelmod {

template <class T>
inline T* one(rt::Array<T>& a) {
    return a.data() - 1;
}
template <class T>
inline const T* one(const rt::Array<T>& a) {
    return a.data() - 1;
}

// mode 1: dst(d + k) = src(s + k), k = 0 .. e - s; any other mode nothing.
void selectcopy(const double* src, int s, int e, double* dst, int d, int mode);
// mode 1 (gather): dst(d + k) = src(perm(s + k)); mode 2 (scatter): dst(perm(d + k)) = src(s + k).
void selectcopy_order_trans(const double* src, int s, int e, double* dst, int d, const int* perm, int mode);

// Forward sweeps with the unit lower factor over rows lo .. hi: the right-hand value w of a row
// is stored, then x(row) = w - sum f(k) x(col(k)) over rowstart(row) .. diagpos(row) - 1. Rows
// c_lo .. c_hi are published in row order to y(y_start), y(y_start + 1), ...
// w = (p - omega v) beta + r, stored in p:
void scalar_vect_forward_solv_selectcopy(int lo, int hi, double* p, const double* r, const double* v,
                                         double beta, double omega, const int* rowstart, const int* col,
                                         const int* diagpos, const double* f, double* x, int c_lo, int c_hi,
                                         double* y, int y_start);
// the same after the fetch x(l_s + k) = y(g_s + k), k = 0 .. g_e - g_s:
void selectcopy_forward_solv_selectcopy(int g_s, int g_e, int l_s, int lo, int hi, double* p, const double* r,
                                        const double* v, double beta, double omega, const int* rowstart,
                                        const int* col, const int* diagpos, const double* f, double* x,
                                        int c_lo, int c_hi, double* y, int y_start);
// w = r - alpha v, stored in s:
void scalar_vect2_forward_solv_selectcopy(int lo, int hi, double* s, const double* r, const double* v,
                                          double alpha, const int* rowstart, const int* col,
                                          const int* diagpos, const double* f, double* x, int c_lo, int c_hi,
                                          double* y, int y_start);
void selectcopy_forward_solv2_selectcopy(int g_s, int g_e, int l_s, int lo, int hi, double* s,
                                         const double* r, const double* v, double alpha, const int* rowstart,
                                         const int* col, const int* diagpos, const double* f, double* x,
                                         int c_lo, int c_hi, double* y, int y_start);

// Backward sweep with the upper factor over rows hi down to lo after the fetch x(l_s + k) =
// y(g_s + k): x(row) = (x(row) - sum f(k) x(col(k)) over diagpos(row) + 1 .. rowstart(row + 1) - 1)
// / f(diagpos(row)). Rows c_lo .. c_hi are published in the order met to y(y_end), y(y_end - 1), ...
void selectcopy_backward_solv_selectcopy(int g_s, int g_e, int l_s, int lo, int hi, const int* rowstart,
                                         const int* col, const int* diagpos, const double* f, double* x,
                                         int c_lo, int c_hi, double* y, int y_end);

// After the fetch x(l_s + k) = y(g_s + k): out(row) = sum a(k) x(col(k)) over rowstart(row) ..
// rowstart(row + 1) - 1 for rows lo .. hi, and dot = sum w(row) out(row).
void selectcopy_mat_vect_ddot(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                              double* x, double* out, const int* rowstart, const int* col, const double* w,
                              double& dot);
// As above with dot_oo = sum out(row)^2 and dot_wo = sum w(row) out(row).
void selectcopy_mat_vect_ddot2(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                               double* x, double* out, const int* rowstart, const int* col, const double* w,
                               double& dot_oo, double& dot_wo);

// dot = sum x(i) y(i), i = lo .. hi: the leading (n mod 7) products first, then groups of seven.
void ddot_p2_tid2(int lo, int hi, const double* x, const double* y, double& dot);
// Largest |x(i)| and largest |x(i) - y(i)| over lo .. hi.
double tiddmax1(int lo, int hi, const double* x);
double tiddmax2(int lo, int hi, const double* x, const double* y);

// x += alpha phat + omega shat; r = s - omega t; rr = sum r^2, over rows lo .. hi.
void update_vect(int lo, int hi, double alpha, double omega, const double* phat, const double* shat,
                 double* x, double* r, const double* s, const double* t, double& rr);

// The thread's factor values: f_out(k) = f_glob(k) with one thread, else f_glob(k +
// rowstart_glob(first_row) - 1), over the rows' entries.
void chop_mcaf(int lo, int hi, const int* rowstart, double* f_out, const double* f_glob,
               const int* rowstart_glob, int first_row, int nthreads);

// ---- The factor held for the sweeps ----
// L and U of the thread's factor rows lo .. hi held apart, each in the order its sweep walks:
// L row by row ascending (row i at lrow(i) .. lrow(i + 1) - 1), U row by row descending (row i
// at urow(i + 1) .. urow(i) - 1), the pivots as reciprocals in dinv. The sweeps carry the value
// of the neighbouring row (column i - 1 of L, column i + 1 of U) in a register.

// Column indices of the layout from the factor pattern rowstart, col, diagpos.
void split_factor_pattern(int lo, int hi, const int* rowstart, const int* col, const int* diagpos, int* lrow,
                          int* lcol, int* urow, int* ucol);
// Values of the layout from the global factor as chop_mcaf takes them: entry k of the thread's
// pattern is f_glob(k) with one thread, else f_glob(k + rowstart_glob(first_row) - 1).
void chop_mcaf_split(int lo, int hi, const int* rowstart, const int* diagpos, const double* f_glob,
                     const int* rowstart_glob, int first_row, int nthreads, const int* lrow, const int* urow,
                     double* lval, double* uval, double* dinv);

// Forward sweeps on the layout after the fetch x(l_s + k) = y(g_s + k), k = 0 .. g_e - g_s, over
// rows lo .. hi: the right-hand value w of a row is stored, then x(row) = w - sum lval(k)
// x(lcol(k)). Rows c_lo .. c_hi are published in row order to y(y_start), y(y_start + 1), ...
// w = (p - omega v) beta + r, stored in p:
void split_forward_p(int g_s, int g_e, int l_s, int lo, int hi, double* p, const double* r, const double* v,
                     double beta, double omega, const int* lrow, const int* lcol, const double* lval,
                     double* x, int c_lo, int c_hi, double* y, int y_start);
// w = r - alpha v, stored in s:
void split_forward_s(int g_s, int g_e, int l_s, int lo, int hi, double* s, const double* r, const double* v,
                     double alpha, const int* lrow, const int* lcol, const double* lval, double* x, int c_lo,
                     int c_hi, double* y, int y_start);
// Backward sweep on the layout over rows hi down to lo after the fetch: x(row) = (x(row) - sum
// uval(k) x(ucol(k))) dinv(row). Rows c_lo .. c_hi are published in the order met to y(y_end),
// y(y_end - 1), ...
void split_backward(int g_s, int g_e, int l_s, int lo, int hi, const int* urow, const int* ucol,
                    const double* uval, const double* dinv, double* x, int c_lo, int c_hi, double* y,
                    int y_end);

// ---- Short column indices ----
// The columns of the rows of a sweep or a product, as the kernels below read them: the plain
// form (col set) or the short one, where a row keeps its entry count in one byte and each entry
// its column less the row in two bytes; a column too far from its row for that is marked kFar
// and taken from far, which holds those columns in the order the kernel meets them. The values
// and the order of every sum are the same in both forms; the short one moves less.
//
// start is the layout's row starts in either form: row i at start(i) .. start(i + 1) - 1 for L
// and the matrix (ascending rows), at start(i + 1) .. start(i) - 1 for U (descending rows).
// far_start(i) counts the far columns the kernel meets before row i's.
struct Columns {
    static constexpr std::int16_t kFar = INT16_MIN;
    const int* start = nullptr;
    const int* col = nullptr;  // the plain columns; null for the short form
    const std::uint8_t* len = nullptr;
    const std::int16_t* off = nullptr;
    const int* far = nullptr;
    const int* far_start = nullptr;
};

// Whether every row of lo .. hi (descending: the U order above) has at most 255 entries, as
// the short form needs; the number of its columns too far from their rows for two bytes; and
// the short form itself from start and col into len, off, far (room for the far columns) and
// far_start, for rows lo .. hi.
bool short_columns_fit(int lo, int hi, bool descending, const int* start);
int count_far_columns(int lo, int hi, bool descending, const int* start, const int* col);
void make_short_columns(int lo, int hi, bool descending, const int* start, const int* col, std::uint8_t* len,
                        std::int16_t* off, int* far, int* far_start);

// The sweeps and products of the split layout on either form of the columns (as above).
void split_forward_p(int g_s, int g_e, int l_s, int lo, int hi, double* p, const double* r, const double* v,
                     double beta, double omega, const Columns& l, const double* lval, double* x, int c_lo,
                     int c_hi, double* y, int y_start);
void split_forward_s(int g_s, int g_e, int l_s, int lo, int hi, double* s, const double* r, const double* v,
                     double alpha, const Columns& l, const double* lval, double* x, int c_lo, int c_hi,
                     double* y, int y_start);
void split_backward(int g_s, int g_e, int l_s, int lo, int hi, const Columns& u, const double* uval,
                    const double* dinv, double* x, int c_lo, int c_hi, double* y, int y_end);
// The products take the value of entry k from a(map(k)) when map is given (the values read in
// place), else from a(k).
void selectcopy_mat_vect_ddot(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                              const int* map, double* x, double* out, const Columns& c, const double* w,
                              double& dot);
void selectcopy_mat_vect_ddot2(const double* y, int g_s, int g_e, int l_s, int lo, int hi, const double* a,
                               const int* map, double* x, double* out, const Columns& c, const double* w,
                               double& dot_oo, double& dot_wo);

// The place in the matrix values of each entry of a thread's matrix rows: its offset in its model
// row (one byte), after that row's first place (row_start(model(row))); or, where a model row is
// too long for a byte, the place itself (full).
struct Positions {
    const int* full = nullptr;
    const std::uint8_t* off = nullptr;
    const int* row_start = nullptr;
    const int* model = nullptr;
    // The base of local row row, and with it the place of its entry k.
    int base(int row) const { return full ? 0 : row_start[model[row]]; }
    int at(int k, int b) const { return full ? full[k] : b + off[k]; }
};

// The thread's local system, its matrix values read in place: r_out(row) = b_glob(orig(row)) -
// sum a_glob(map(k)) x_in(col(k)) over the row's entries (columns in either form), x_out(row) =
// x_glob(orig(row)), rr = sum r_out^2; with a_out given, also a_out(k) = a_glob(map(k)).
void chop_sol_res(int lo, int hi, const Columns& c, const int* orig, const Positions& map, double* x_out,
                  double* r_out, const double* x_in, double& rr, const double* x_glob, const double* b_glob,
                  const double* a_glob, double* a_out = nullptr);

// Start of a cycle over rows lo .. hi: p = 0, v = 0, r0 = r and rr = sum r^2.
void start_cycle(int lo, int hi, double* p, double* v, double* r0, const double* r, double& rr);

// The closing pass of an iteration over rows lo .. hi: x += alpha phat + omega shat with dxmax
// the largest change of x, r = s - omega t with rr = sum r^2, rho = sum r0 r and rmax the
// largest |r| (a NaN never replaces the running maximum).
void update_vect_norms(int lo, int hi, double alpha, double omega, const double* phat, const double* shat,
                       double* x, double* r, const double* s, const double* t, const double* r0, double& rr,
                       double& rho, double& dxmax, double& rmax);

}  // namespace tnw::w1solveparallelmod
