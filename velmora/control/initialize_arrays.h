// The initial-state builder: every array derived from the model files before the first step.
#pragma once

namespace tnw {

// Node flags, working arrays, the sparse pattern of the global system, elevations, saturations,
// fluid properties, nodal volumes and the output and link arrays, once per run.
void initialize_arrays();
// Every output counter of the numbered result files (those of the output-variable list,
// outputcounters, and the species counters) at its start: the saved counters of the run before
// (re_iphead, re_ipconc) in a restarted run, 0 otherwise.
void set_output_counters();

}  // namespace tnw
