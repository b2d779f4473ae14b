// After the species of a step are solved: concentration limits and their reports, the NaN stop,
// the largest change of every species, and the quartz reaction rates of reactive-silica runs.
#pragma once

namespace tnw {

void transport_postprocessing();
// Re-imposes the first-type values, then the quartz reaction rates of matrix and fractures.
void calc_reaction_rates();
// Re-imposes the first-type values of the species before the first relaxed one.
void assign_dirichlet_trans();

}  // namespace tnw
