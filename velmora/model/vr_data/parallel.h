// Per-thread layout of the level-ordered threaded solve: the subdomain sizes of the parallel
// ordering, the local row ranges each thread sweeps at each solve level and the ranges it copies
// from and to its neighbours. The two-index arrays are indexed (solve level, thread) and hold
// nb + 1 by nb + 1 entries, nb being the subdomain count of the ordering.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Target number of unknowns per subdomain of the current attempt (nunk div nb).
inline int block_node = 0;
// Remainder of that division.
inline int remain_node = 0;
// Largest level type of any subdomain (1 with one thread).
inline int maxlevel = 0;
// Local rows of a thread swept at a solve level (start 1, end 0 when empty). After the colouring,
// column 1 holds each subdomain's position range in the colouring order.
extern rt::Array2<int> tid_start;
extern rt::Array2<int> tid_end;
// The solve levels in ascending order (1 .. maxlevel).
extern rt::Array<int> solvlevel;
// Local rows of each thread: its own rows and the copies it receives.
extern rt::Array<int> tid_array_size;
// Local rows a thread publishes at a level, and the new positions that receive them.
extern rt::Array2<int> fr_lc_s;
extern rt::Array2<int> fr_lc_e;
extern rt::Array2<int> to_gb_s;
extern rt::Array2<int> to_gb_e;
// New positions a thread reads at a level, and the local rows that receive them.
extern rt::Array2<int> fr_gb_s;
extern rt::Array2<int> fr_gb_e;
extern rt::Array2<int> to_lc_s;
extern rt::Array2<int> to_lc_e;
// Smallest and largest local row and new position of the groups each thread owns.
extern rt::Array<int> lc_tid_s;
extern rt::Array<int> lc_tid_e;
extern rt::Array<int> gb_tid_s;
extern rt::Array<int> gb_tid_e;

}  // namespace tnw::vr_data
