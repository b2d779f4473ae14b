// The flow solution interpreter as the time loop drives it.
#pragma once

#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/model/vr_data/analysis_switches.h"

namespace tnw::flow_solution_interpreter_mod {

// Number of the current interpreter call, 1 on the first call of the process.
inline int flow_solution_interpreter_iter = 1;
// Mixing-cell step counter; 1 until the analysis has been initialised.
inline int hmciter = 1;

// Describes the converged flow of the step and runs the water-age and mixing-cell analyses; the
// water-age analysis may set vr_data::solution_failed.
void flow_solution_interpreter_main();
// Fills the interface model for the current step (under a predefined flow field after the first
// call only its step and time).
void interface_flow_model();
// Runs the water-age update and outputs and the mixing-cell step on the interface model.
void flow_model_interpreter();
// One mixing-cell step, initialising the analysis at its first step.
void runhmc();

// The one mixing-cell analysis of the run.
inline hmc_mod::hydraulicmixingcell hmc;

// Restart hooks of the interpreter's analyses: with the mixing-cell analysis on (use_hmc)
// its part of the restart state file is written to, or read from, the open stream unit; otherwise
// nothing is done.
void flowinterpreterwriterestart(int unit);
void flowinterpreterreadrestart(int unit);

}  // namespace tnw::flow_solution_interpreter_mod
