// Particle tracing as the time loop and the end of a run use it.
#pragma once

namespace tnw {

// Traces the released particles through the converged flow field of the step.
void driver_trace_particle();

namespace trace_particle {
// The binary particle-trace plot file and the particle-trace log are open.
inline bool tr_open = false;
inline bool tlog_open = false;
// Closes the particle-trace plot file when it is open.
void plotioclosefile();
// Returns the particle-trace log unit to the pool when the log is open.
void closelog();
}  // namespace trace_particle

}  // namespace tnw
