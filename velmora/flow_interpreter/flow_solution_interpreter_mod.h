// The flow solution interpreter as the time loop drives it.
#pragma once

namespace tnw::flow_solution_interpreter_mod {

// Run the interpreter after each successful step (model file).
inline bool use_flow_solution_interpreter = false;
// The interpreter is re-running the element routines on the converged state (interpreter): they
// then form the full element system in balance mode.
inline bool flow_solution_interpreter_active = false;

// Describes the converged flow of the step and runs the water-age and mixing-cell analyses; the
// water-age analysis may set vr_data::solution_failed.
void flow_solution_interpreter_main();

}  // namespace tnw::flow_solution_interpreter_mod
