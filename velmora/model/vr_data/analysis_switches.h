// Switches of the analyses that lower layers read or the model file sets: those an analysis raises
// while it re-runs the flow's element routines, whether the interpreter runs, whether water age is
// tracked.
#pragma once

namespace tnw::fluidvolumemod {

// Raised only while the element assemblies compute nodal water volumes for the fluid volumes.
inline bool dofluidvolume = false;

}  // namespace tnw::fluidvolumemod

namespace tnw::flow_solution_interpreter_mod {

// Run the interpreter after each successful step (model file).
inline bool use_flow_solution_interpreter = false;
// The interpreter is re-running the element routines on the converged state (interpreter): they
// then form the full element system in balance mode.
inline bool flow_solution_interpreter_active = false;

}  // namespace tnw::flow_solution_interpreter_mod

namespace tnw::trackwateragemod {

// Water-age tracking is on (model file).
inline bool trackwaterage = false;

}  // namespace tnw::trackwateragemod
