// State of the solver package kept between calls for the whole run: the stage reached, the
// red-black split, the incomplete factors, the work arrays of the iteration and the per-thread
// layout of the factors that the threaded solve reads; and the two reporting routines of a solve.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rt/array.h"

namespace tnw::quenlo12 {

// Stage reached: 0 analysis started, 2 level-of-fill structure analysed, 3 factorised, 4 solved.
inline int mstage = 0;
// Equations and matrix entries seen by the last analysis.
inline int mneq = 0;
inline int mnja = 0;
// Red-black switch of the last analysis.
inline int mredbl = 0;
// Red (eliminated) and black (iterated) equations of the last analysis.
inline int mnred = 0;
inline int mnblak = 0;
// Stored entries of the incomplete factors.
inline int mnfill = 0;
inline int mnafsz = 0;
// Set to 0 by every analysis.
inline int mneqam = 0;
// Last reported work sizes: black count and factor size.
inline int wgbleq = 0;
inline int wgblak = 0;
inline int wgfill = 0;
inline int wgasiz = 0;

// Black index (> 0) or minus the red index (< 0) of each equation (neq).
inline rt::Array<int> iatorb;
// Equation of each black index (nblack).
inline rt::Array<int> iblata;
// Equation of each red index, in increasing equation order (nred).
inline rt::Array<int> iredta;
// Row starts of the incomplete factors (nblack + 1).
inline rt::Array<int> iaf;
// Black column of each factor entry (nja); each row sorted by column.
inline rt::Array<int> jaf;
// Position of the diagonal of each factor row (nblack): L before it (unit diagonal not stored),
// the pivot of U at it, the rest of U after it.
inline rt::Array<int> idiagf;
// Factor values (nja); the pivots are stored as such, not inverted. Held only for the threaded
// solve and the drop-tolerance factorisation (see quenlo_sweep::row_values for the others).
inline rt::Array<double> af;
// The factor as the two sweeps of the preconditioner solve read it, written there by the
// serial factorisation (af is then not held) or copied from af after the drop-tolerance one:
// the strictly lower part L and the strictly upper
// part U held apart, each in the order its sweep walks, so that a sweep streams only the half
// of the factor it uses.
// L: rows 1 .. nblack in increasing order; row k at positions ilf(k) .. ilf(k+1)-1 of jlf
// (columns, ascending) and alf (values); ilf(1) = 1.
inline rt::Array<int> ilf;
inline rt::Array<int> jlf;
inline rt::Array<double> alf;
// U: rows in decreasing order, the last row first; row k at positions iuf(k+1) .. iuf(k)-1 of
// juf and auf (columns ascending within the row); iuf(nblack+1) = 1.
inline rt::Array<int> iuf;
inline rt::Array<int> juf;
inline rt::Array<double> auf;
// Reciprocal of each pivot of U (nblack), and the pivots themselves (nblack).
inline rt::Array<double> dinvf;
inline rt::Array<double> pivf;
// Rows and factor size the sweep layout was built for (0: not built).
inline int sweep_rows = 0;
inline int sweep_fill = 0;
// The black numbering is the identity (no red equations, natural order): the reduced product
// then needs no gather through the solution array. Set by every analysis.
inline bool identity_order = false;

// Counts the factorisations begun (w1fctr_begin) and the analyses (w0anfc): a holder of a
// factor that notes the count it was written at knows whether it is still the current one.
inline long factorisations = 0;

// Small-diagonal reporting: the equation whose diagonal stopped the last factorisation (ierr
// 10), 0 when none did. Set by the factorisation's reporting pass only (never on a thread).
inline int small_diagonal_equation = 0;

// Work arrays of the iteration, only ever grown (see w0solvallocate).
inline rt::Array<double> w0solv_rtoler;  // per-equation relative update tolerance (neq)
inline rt::Array<double> w0solv_sol;     // black part of the iterate (nblack)
inline rt::Array<double> w0solv_oldsol;  // iterate before the current step (nblack)
inline rt::Array<double> w0solv_adx;     // accelerator vector (nblack)
inline rt::Array<double> w0solv_res;     // residual at the black equations (nblack)
inline rt::Array<double> w0solv_oldres;  // ring of residual ratios of the stall test (ischek + 1)
inline rt::Array2<double> w0solv_vq;     // direction vectors, one column each (nblack x nvec)
inline rt::Array2<double> w0solv_aq;     // their images, not for GMRES (nblack x nvec)
inline rt::Array<double> w0solv_aqaq;    // inner products; GMRES least-squares data (nvec)
inline rt::Array<double> w0solv_xblack;  // GMRES: preconditioned correction (nblack)
inline rt::Array<double> w0solv_xold;    // GMRES: iterate at the start of the cycle (nblack)
inline rt::Array<double> w0solv_pq;      // GMRES: Givens rotations, cosine and sine pairs (2 nvec)
inline rt::Array2<double> w0solv_ph;     // GMRES: Hessenberg matrix (nvec x nvec)
inline rt::Array2<double> w0solv_phfac;  // GMRES: its triangular factor (nvec x nvec)

// Per-thread layout of the factors, written by the parallel ordering and read by the threaded
// solve: the local rows each thread owns, the first new position of each thread's own rows
// (nb + 1 entries) and the sizes of the per-thread copies.
inline rt::Array<int> istart1;
inline rt::Array<int> iend1;
inline rt::Array<int> gb_array_start_pt;
inline int max_gb_array = 0;
inline int total_nja = 0;
inline int max_tid_nja = 0;
inline int total_njaf = 0;
inline int max_tid_njaf = 0;
// Each thread's own rows of the factor pattern in its local numbering, column c for thread c:
// row starts (max_gb_array + 1 rows, one past the last own row closing it), diagonal positions
// and the model number of each local row. The local columns are not held (tid_local_column).
// Held only until the threaded solve's records have taken the structure from them (and, with
// them, iaf, jaf and idiagf), where the threaded factorisation runs on the threads.
inline rt::Array2<int> tid_iaf;
inline rt::Array2<int> tid_idiagf;
inline rt::Array2<int> tid_iblata;
// The matrix pattern itself (the factor pattern without fill) in new positions: row starts
// (nunk + 1), columns and the position in vr_data::r of each entry (total_nja): its offset in
// its model row (mc_off, from ia(iblata(row))), or where a model row has more entries than a
// byte counts, the position itself (mc_a; mc_off then not held).
inline rt::Array<int> iaf_level0;
inline rt::Array<int> jaf_level0;
inline rt::Array<std::uint8_t> mc_off;
inline rt::Array<int> mc_a;
// The same per thread in its local numbering: row starts (max_gb_array + 1 rows), column c for
// thread c; the value positions are those of mc_off or mc_a from the thread's first row on.
inline rt::Array2<int> tid_iaf_level0;
// Set when a parallel ordering left a complete per-thread layout for the threaded solve.
inline bool tid_layout_built = false;

// Grows the work arrays that accelerator iaccel needs to the sizes of this solve; never shrinks
// them and keeps their contents. An allocation failure ends the run with the array's label.
void w0solvallocate(int iaccel, int neq, int nblack, int nvec, int ischek);

// The end of every solve: a converged solution holding a value that is not finite is reported as
// not converged with status 15; with iprint > 0 the summary goes to standard output, then to
// iunit.
void endsolve(std::span<const double> x, int iprint, int iters, int restarts, double res, double res0,
              double tol, int iunit, bool& converged, int& status);

// Text of a solve termination status (1, 2, 6, 14, 15, 16; anything else is unknown).
std::string solverstatusmessage(int status);

// Summary of a finished solve: nothing when iprint < 1; a status line and one value line for
// iprint 1; a status line and a block of labelled values above. Without unit to standard
// output; a unit below 1 suppresses the output.
void writesolversummary(int iprint, int status, int iters, int restarts, double res, double res0, double tol,
                        std::optional<int> unit = std::nullopt);

}  // namespace tnw::quenlo12
