// Per-thread layout of the level-ordered threaded solve, built by the last steps of the
// level-order renumbering: every thread's local numbering (its rows swept at solve levels 1 and
// 2, the copies it receives from its neighbours and the rows it publishes), the rows it owns,
// its rows of the factor pattern and of the matrix in local columns with the positions of the
// matrix values, and the parallelization summary of the listing file.
//
// Local rows of thread c when every border joins two consecutive subdomains: a copy of thread
// c - 1's rows that touch c; level 1: its interior unknowns, then those touching c + 1; level 2:
// those touching c - 1; last a copy of thread c + 1's rows that touch c.
#pragma once

#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/level_order.h"
#include "velmora/solver/solve_kernels.h"

namespace tnw {

// Thread ranges, copy ranges and solve levels (vr_data layout arrays); with one thread the
// single-thread layout. Returns true when the owned rows do not account for every unknown.
bool w2tid_start_end_private(int nb, LevelData& d, const GroupList& g);

// The multi-thread layout from the group list.
void assign_tid_start_end_lc_gb(int nb, const GroupList& g, const LevelData& d);

// The single-thread layout and its owned rows 1..nunk.
void w2mtrx_allc_serial_private(int nunk);

// Owned local rows of every thread (quenlo12::istart1, iend1) and the first new position of
// each thread's own rows (quenlo12::gb_array_start_pt). Returns true (with a warning) when the
// owned rows do not number exactly nunk.
bool w2tid_mtrx_allc6(int nunk, int nb);

// Checks that every factor column of every thread's rows lands in its own rows or its copy ranges
// and that no sweep reads a copied row before its owner has finished it. Returns true (with a
// warning) otherwise.
bool w2tid_sweeps_not_local(int nb);

// Per-thread sizes (quenlo12::max_gb_array, total_nja, max_tid_nja, total_njaf, max_tid_njaf)
// and the parallelization summary on the listing file.
void w2tid_max_tid_nja_gb_array(int nunk, int nb);

// Each thread's own factor rows (quenlo12::tid_iaf, tid_idiagf, tid_iblata), every column checked
// to lie in the thread's local numbering: for two or more threads, and the plain copy for one.
void w2tid_iaf_jaf_idiagf(int nunk, int nb, const GroupList& g);
void w2tid_serial_iaf_jaf_idiagf(int nunk);

// The matrix pattern in new positions with the position in vr_data::r of every entry
// (quenlo12::iaf_level0, jaf_level0, and mc_off or mc_a), then per thread its row starts
// (tid_iaf_level0; the positions are those from the thread's first row on), every column checked
// to lie in the thread's local numbering.
void w2_mca_iaf_jaf_level0(int nunk, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja);
void w2tid_mca_iaf_jaf_level0(int nunk, int nb, int nthreads, const GroupList& g);

// The columns of the matrix pattern in new positions (by iaf_level0): quenlo12::jaf_level0,
// held only where the factor has fill, else the factor's own columns quenlo12::jaf.
inline const rt::Array<int>& level0_columns() {
    return quenlo12::jaf_level0.allocated() ? quenlo12::jaf_level0 : quenlo12::jaf;
}

// The model row of each of thread c's own local rows, 1-based by local row: a view into
// quenlo12::iblata.
inline const int* tid_model_rows(int c) {
    using namespace quenlo12;
    return iblata.data() + (gb_array_start_pt(c) - istart1(c) - 1);
}

// Thread c's positions in vr_data::r of its matrix entries, 1-based by its entries
// (tid_iaf_level0), by local row: views into quenlo12::mc_off or mc_a.
w1solveparallelmod::Positions tid_matrix_positions(int c);

// Local column of entry p (1-based from the thread's first row, as tid_iaf counts) of thread
// c's factor rows.
int tid_factor_column(int c, int p);

// Local column in thread c's numbering of new position col: an own row, or a row of the copy it
// receives from thread c - 1 (col before its own rows) or from thread c + 1 (after them). 0 when
// col lies in neither copy.
int tid_local_column(int c, int col);

// Writes both factor patterns and the reordering tables to four files in the working directory
// and ends the run normally. A diagnostic that no run calls.
[[noreturn]] void write_tid_matrix_info(int nthreads);

}  // namespace tnw
