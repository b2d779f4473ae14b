// The incomplete-LU factorisation of the level-ordered layout on the threads of the threaded
// solve: each block of factor rows is cut into chains, the rows swept at level 1 first and then
// those at level 2, and each chain is factorised by one thread of the team, each row once the
// rows it reads in other chains (of the block's own and of the block below's) are done. The
// team takes a thread per block where the machine has the processors free, else fewer; a thread
// takes the next chain of its own block, else of the block with the most left, so a chain waits
// on the rows it reads, never on a particular thread, and threads without work of their own
// follow the others down their blocks.
#pragma once

#include "rt/array.h"

namespace tnw::w1solveparallelmod {

// Factorises the scaled matrix a (pattern ia, ja) into the threaded solve's records on
// vr_data::numthread threads, with the same values, bit for bit, as the serial factorisation
// (w1fctr) and the same
// status: the first failing row in the factor's order is reported with its lines on iunit. The
// rows of each block and its work vectors are kept while the layout stands. Falls back to the
// serial factorisation when the layout's rows do not split into the two levels. A team of any
// size (RegionTeam, as team_size sizes it, or at most team_limit threads) completes it with the same
// values.
//
// With b given, a and b are scaled first as w1scal scales them with symm 0 (the same values): on
// the threads each row as the factorisation reads it, where tid_w1fctr_scales holds.
void tid_w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, rt::Array<double>& a, int imilu,
                double mindia, int& ierr, int iunit, rt::Array<double>* b = nullptr);

// The fewest rows of a chain, a run of a block's rows that one thread factorises in order
// while others follow it down the block, where the layout's rows could be cut shorter: shorter
// chains cost more in taking and waiting than they gain. Read when the blocks are built.
extern int factor_chain_rows;

// Builds the rows each thread works on for the current layout (once while it stands), on the
// row structures of the threaded solve's records (made here where they are not yet).
void tid_factor_blocks(const rt::Array<int>& ia, const rt::Array<int>& ja);

// True when tid_w1fctr factorises on the threads: the layout splits into the threads' blocks.
// It then reads the factor's pattern from the records alone, not from quenlo12::jaf.
bool tid_w1fctr_on_threads(const rt::Array<int>& ia, const rt::Array<int>& ja);

// True when tid_w1fctr factorises on the threads and scales the rows as it reads them: the
// layout splits into the threads' blocks and the pattern the rows read holds every entry of a.
bool tid_w1fctr_scales(const rt::Array<int>& ia, const rt::Array<int>& ja);

}  // namespace tnw::w1solveparallelmod
