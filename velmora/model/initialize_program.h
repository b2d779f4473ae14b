// The initialisation driver: everything from the start banner to the first time step.
#pragma once

namespace tnw {

// Banner, problem prefix, run control file, model files, restart state, time controls, output
// files, start modifications, initial arrays and time cases; returns with the time loop ready.
void initialize_program();

}  // namespace tnw
