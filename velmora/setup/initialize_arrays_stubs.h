// The initial-state builder: every array derived from the model files before the first step.
#pragma once

namespace tnw {

// Node flags, working arrays, the sparse pattern of the global system, elevations, saturations,
// fluid properties, nodal volumes and the output and link arrays, once per run.
void initialize_arrays();

}  // namespace tnw
