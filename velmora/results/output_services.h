// Output services the time loop and the end of a run call: the bookkeeping of an accepted step,
// the flushing of buffered balances, the end-of-run head file, time averages, saturations and
// the unit of the output-file catalogue.
#pragma once

#include "velmora/balance/saturations.h"

namespace tnw {

namespace outputfiletimeaverage {
// Number of time-average requests (model file); none means writefiletimeaverage does nothing.
inline int navg = 0;
}  // namespace outputfiletimeaverage

// Copies the new state into the old-state arrays and writes the results due for the step.
void book_keep();
// The forced output of a step whose book_keep has run (a stop, a steady state reached): sets
// debug_do_output and writes every result due at an output time, but not the step's rows of the
// time series, nor its material update, noise or cumulative residual, a second time.
void book_keep_forced_output();
// The results of a steady flow solution, written once.
void ss_flow_book_keep();
// Multiplies the species-1 concentrations by 1 + (r - 0.5) cnoise with r = my_random_noise_number:
// first-type nodes keep their value, and no value is pushed below the smaller of itself and 0.
void perturbconcentrations();
// Writes out the buffered flow-balance time series of an accepted step.
void flushmbalflowfilebuffers();
// Writes the hydraulic head of every unknown as one record on the open head file unit.
void write_finalheads(int unit);
// Writes "o.avg_val_summary.dat" when time averages were requested.
void writefiletimeaverage();
// Unit of the open output-file catalogue; 0 while no catalogue is open.
int outfilewriter_fileunit();

}  // namespace tnw
