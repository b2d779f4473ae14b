// The parallel run control file "parallelindx.dat": threads, wall-clock budget, restart index and
// colouring input of a run.
#pragma once

namespace tnw {

// Reads "parallelindx.dat" (writing it with the current values first when it is missing) and
// derives the solver settings; on a restarted run reads the restart information.
void readparallelindexfile();
// Advances the restart index by one, writes "parallelindx.dat" and derives the solver settings.
void writeparallelindexfile();

}  // namespace tnw
