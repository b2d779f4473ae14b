// The initialisation driver: everything from the start banner to the first time step.
#pragma once

namespace tnw {

// Banner, problem prefix, debug listing, run control file, model files, restart state, time
// controls, output files, start modifications, initial arrays, time cases, running water-depth
// maxima and output-variable switches, in this order; returns with the time loop ready. A
// data-check-only run writes the fluid-property tables and ends the run here.
void initialize_program();

// The start modifications of the initial state: hydrostatic initial heads when the model asks for
// them (vr_data::vhydrostat), nothing otherwise.
void modifications();

// Seeds the running maxima of overland and channel water depth from the initial heads
// vr_data::hold, for the domains that exist.
void initmaxwaterdepth();

}  // namespace tnw
