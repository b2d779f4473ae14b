// The beginning and the end of every attempt of a time step.
#pragma once

#include "velmora/model/output_time_match.h"

namespace tnw {

// New step or repetition, banners, run-time debug hooks, target fit and output decision, the
// master's go-ahead of a multi-model run, and the start values of the attempt.
void begin_timestep();
// Accepts the step or prepares its repetition; for an accepted step the transport balance, the
// output bookkeeping, the travel-time analysis and the next step size.
void end_timestep();

// The first output time, in the order given, that a step ending at t_end meets; the scan stops
// at the first output time beyond t_end. 0 when none.
int output_index_at(double t_end);
// Warns of every output time that no step of the run ahead can meet, naming it.
void warn_unmet_output_times();

}  // namespace tnw
