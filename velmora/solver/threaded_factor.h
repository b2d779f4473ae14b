// The incomplete-LU factorisation of the level-ordered layout on the threads of the threaded
// solve: each thread factorises its own block of factor rows, the rows it sweeps at level 1
// first and then those at level 2, once the level-1 rows they read (its own and the thread
// below's) are done. A thread that finds its block taken helps with a block still left.
#pragma once

#include "rt/array.h"

namespace tnw::w1solveparallelmod {

// Factorises the scaled matrix a (pattern ia, ja) into quenlo12::af on vr_data::numthread
// threads, with the same values, bit for bit, as the serial factorisation (w1fctr) and the same
// status: the first failing row in the factor's order is reported with its lines on iunit. The
// rows each thread works on and its work vectors are kept while the layout stands. Falls back
// to the serial factorisation when the layout's rows do not split into the two levels. Any
// number of running threads completes it.
void tid_w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a, int imilu,
                double mindia, int& ierr, int iunit);

}  // namespace tnw::w1solveparallelmod
