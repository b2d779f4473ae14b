// The global sparse pattern of the run and the preconditioner of every solve: the pattern is
// built once from every coupling that an element or a domain link can produce, the
// preconditioner structure is analysed once, and before every solve the assembled system is
// scaled and factorised.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::precondmod {

// Builds vr_data::ia, ja and iadpiv (each row sorted, then its diagonal moved to the front) and
// runs the preconditioner analysis. Called once per run before the first assembly; every
// failure ends the run.
void setup_iaja();

// The most distinct entries setup_iaja can place, from the element and node counts of the model
// as read: every pair it adds counted once, repeats included. The matrix capacity of the model
// files is checked against this before it sizes anything.
std::int64_t most_matrix_entries();

// Adds the pair (row, col) to the per-row linked lists unless it is there: head(row) is the
// first entry of a row (0 empty), link(entry) the next entry (0 last), column(entry) its column.
// count is the running number of entries; more than vr_data::nja ends the run.
void addtolist(int row, int col, int& count, rt::Array<int>& head, rt::Array<int>& link,
               rt::Array<int>& column);

// Position of column j in row i of the pattern (first match in stored order), 0 when absent.
// A pure read of ia and ja, safe to call from any thread.
inline int getmatrixindex(int i, int j);

// Scales vr_data::r and gb in place and computes the incomplete-LU factors for the next solve.
// small is set true when the factorisation met a fatally small diagonal; then no solve may
// follow. Every other error ends the run; warnings are printed and the run goes on.
void iluc(bool& small);

// True when iluc factorises on the threads, which scale the system as they factorise.
bool factorises_on_threads();

// Scales vr_data::r and gb in place to the values iluc gives them (on the threads too, where the
// factorisation scales as it reads) and leaves the factor of the last factorisation standing, for
// a caller that holds the very matrix that factor was computed from. Always true.
bool rescale_for_kept_factor();

// Where the last factorisation met its fatally small diagonal: the equation (the unknown), the
// domain and porous-medium node it stands for and the node's coordinates, as " Row r (domain
// node n) at x = .., y = .., z = ..."; empty when no factorisation failed so.
std::string small_diagonal_place();

// Ends the run on a fatally small diagonal of the first time step, naming where it was met.
[[noreturn]] void fatal_small_diagonal_first_step();

}  // namespace tnw::precondmod

#include "velmora/model/vr_data/solver.h"

namespace tnw::precondmod {

inline int getmatrixindex(int i, int j) {
    const int end = vr_data::ia(i + 1);
    for (int p = vr_data::ia(i); p < end; ++p)
        if (vr_data::ja(p) == j) return p;
    return 0;
}

}  // namespace tnw::precondmod
