// The one entry through which every linear system of the run is solved: the global sparse
// system of vr_data (values r, right-hand side gb), after its preconditioner has been built;
// and the threaded solve on the level-ordered layout of the parallel ordering with its
// per-thread workspace.
#pragma once

#include <cstdint>
#include <span>

#include "rt/array.h"

namespace tnw::w1solveparallelmod {

// The short form of the columns of one structure of a thread (solve_kernels.h, Columns).
struct ShortColumns {
    rt::Array<std::uint8_t> len;  // entries of each row
    rt::Array<std::int16_t> off;  // column less row, or the far mark
    rt::Array<int> far;           // the far columns in the order the kernels meet them
    rt::Array<int> far_start;     // far columns met before each row's
    bool usable = false;          // false: the rows are read in the plain form

    // Builds the form of rows lo .. hi (descending: U's order) of the structure start, col, its
    // row arrays grown to rows and its entry arrays to entries; leaves usable false when a row
    // is too long for it.
    void build(int lo, int hi, bool descending, const int* start, const int* col, int rows, int entries);
    void destroy();
};

// The private work record of one thread of the threaded solve: its vectors, matrix and factor
// values and its row structure, all in its local numbering. Grown, never shrunk.
struct workspace {
    double partial1 = 0.0;     // first partial result of a reduction (sum or maximum)
    double partial2 = 0.0;     // second partial result
    rt::Array<double> sol;     // the thread's solution
    rt::Array<double> oldsol;  // the solution before the current iteration (where needed)
    rt::Array<double> res;     // residual
    rt::Array<double> res0;    // shadow residual
    rt::Array<double> vbar;    // preconditioned direction
    rt::Array<double> avbar;   // matrix times preconditioned direction
    rt::Array<double> pvec;    // direction
    rt::Array<double> svec;    // s
    rt::Array<double> zvec;    // preconditioned s
    rt::Array<double> tvec;    // matrix times preconditioned s
    // The matrix's row starts and the model number of each local row are read from the layout
    // (quenlo12::tid_iaf_level0, iblata), not copied.
    rt::Array<double> mca;  // matrix values of the thread's rows, copied once per solve
    rt::Array<int> acol;    // matrix columns (held only where the short form does not hold them)
    // The position in vr_data::r of every matrix entry is read from the layout (quenlo12::mc_off).
    // The factor held for the sweeps (solve_kernels.h): L and U apart, reciprocal pivots. The
    // threaded factorisation writes it here, the only place it is held.
    rt::Array<int> lrow;       // first L entry of each row, ascending rows
    rt::Array<int> lcol;       // L columns (held only where the short form does not hold them)
    rt::Array<int> urow;       // U entries of row i end before urow(i), descending rows
    rt::Array<int> ucol;       // U columns (the same)
    rt::Array<double> lval;    // L values, sized exactly
    rt::Array<double> uval;    // U values, sized exactly
    rt::Array<double> dinv;    // reciprocal pivots (the pivots themselves while pivots_held)
    bool pivots_held = false;  // set by the threaded factorisation, cleared when inverted
    // The short columns of L, U and the matrix, rebuilt with the structure.
    ShortColumns lshort, ushort, ashort;
    // The layout_generation the structure above was copied from (-1: none yet).
    long structure_of = -1;
    double partial3 = 0.0;  // third partial result
    double partial4 = 0.0;  // fourth partial result
    // Partial results that every thread sums itself after one barrier, one slot each.
    double partial_vr = 0.0;  // (shadow residual, A phat)
    double partial_tt = 0.0;  // (t, t)
    double partial_ts = 0.0;  // (t, s)

    // Grows the vectors to n_gb with init_structure; clears the partial results.
    void init(int n_gb);
    // Grows the sweep layout's row starts to n_gb + 1 and the pivots to n_gb. The factor's entry
    // arrays are sized by the structure's copy.
    void init_structure(int n_gb);
    // Releases every array.
    void destroy();
};

// Counts the per-thread layouts built in the run: a workspace copies its structure again only
// when a new layout has been built since it last did.
inline long layout_generation = 0;

// One record per thread (record t for thread t), created by the first threaded factorisation
// or solve.
inline rt::Array<workspace> work;
// The quenlo12::factorisations count and layout_generation at which the threaded factorisation
// wrote the factor into the records (-1: the factor is held elsewhere, in the serial solve's
// sweep layout or the row form quenlo12::af, and every solve copies it into the records).
inline long work_factor = -1;
inline long work_factor_layout = -1;
// True when the records hold the current factor.
bool factor_in_work();
// Ring of recent relative residuals of the stall test (ischek + 1 values).
inline rt::Array<double> oldres;
// The values the threads exchange between sweeps, in new positions (nunk); the caller's
// solution only ever receives iterates in model order.
inline rt::Array<double> exchange;

// Makes work hold at least nthreads records (a larger count replaces it with fresh records) and
// grows oldres to window + 1 values.
void tid_w1solvallocate(int nthreads, int window);
// Makes record t hold its vectors (unless vectors is false) and the row structure of thread t's
// rows of the current layout (copied once per layout).
void workspace_structure(int t, bool vectors = true);
// The factor the records hold (factor_in_work, before the solve that inverts its pivots) in
// row form on the pattern quenlo12::iaf, into af (allocated when too small). For checks.
void work_factor_rows(rt::Array<double>& af);
// Releases oldres, every record and work. Nothing in a run calls it.
void tid_w1solvdeallocate();
// Block of part (counted from 0) of items 1..n split into nparts contiguous blocks, the first
// n mod nparts of them one item longer. Nothing in a run calls it.
void compute_parallel_workload(int n, int nparts, int part, int& first, int& last);

// The most threads the team of the threaded solve and of the threaded factorisation takes; 0:
// one per block where the machine has processors free for them (team_barrier.h, team_size).
inline int team_limit = 0;

// The threaded solve: right-preconditioned BiCGSTAB on the vr_data::numthread blocks of the
// level-ordered layout with its incomplete-LU factor, applied by sweeps that run level by level on
// all blocks at once; every reduction sums the blocks' partial results in block order, so that a
// solve repeats bit for bit at a given thread count. Its team takes a thread per block, or fewer
// when the machine has fewer processors free (team_limit). a and b are the matrix values and
// right-hand side (model numbering), iterations the limit on entry and the count on return,
// north the restart limit after stalls (ischek, rstall). converged and status as for
// w1solv_parallel. The solution is written only after complete iterations.
void tid_w1solv(const rt::Array<double>& a, const rt::Array<double>& b, int& iterations, int ischek,
                double rstall, double tol, bool check_initial, double resdivtol, std::span<double> solution,
                int north, int print_level, bool& converged, int& status, int iunit);

// A system whose right-hand side b(1..n) (1-based) is zero in every row has the zero solution:
// then solution(1..n) is set to 0 with 0 iterations, converged and status 1 (nothing to reduce),
// and true is returned; otherwise nothing is touched. A NaN is not zero.
bool zero_right_hand_side(const double* b, int n, std::span<double> solution, int& iterations,
                          bool& converged, int& status);

// Solves r x = gb into solution (in: the initial guess). iterations is the limit on entry and
// the count performed on return. The tolerance used is max(residual_tolerance,
// relative_tolerance x max |gb|) when relative_tolerance > 0, else residual_tolerance. A zero
// right-hand side returns at once with the zero solution on every path.
// update_tolerance and norm2_tolerance reach only the serial package. converged and status
// (quenlo12::solverstatusmessage) report the outcome; a failed solve sets
// vr_data::reduce_delta to -1. The iterations and the wall time are added to the run totals.
void w1solv_parallel(int& iterations, double update_tolerance, double residual_tolerance,
                     double relative_tolerance, double norm2_tolerance, bool check_initial,
                     std::span<double> solution, int print_level, bool& converged, int& status);

inline void w1solv_parallel(int& iterations, double update_tolerance, double residual_tolerance,
                            double relative_tolerance, double norm2_tolerance, bool check_initial,
                            rt::Array<double>& solution, int print_level, bool& converged, int& status) {
    w1solv_parallel(iterations, update_tolerance, residual_tolerance, relative_tolerance, norm2_tolerance,
                    check_initial,
                    std::span<double>(solution.data(), static_cast<std::size_t>(solution.size())),
                    print_level, converged, status);
}

}  // namespace tnw::w1solveparallelmod
