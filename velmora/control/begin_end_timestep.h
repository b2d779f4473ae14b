// The beginning and the end of every attempt of a time step.
#pragma once

namespace tnw {

// New step or repetition, banners, run-time debug hooks, target fit and output decision, the
// master's go-ahead of a multi-model run, and the start values of the attempt.
void begin_timestep();
// Accepts the step or prepares its repetition; for an accepted step the transport balance, the
// output bookkeeping, the travel-time analysis and the next step size.
void end_timestep();

}  // namespace tnw
