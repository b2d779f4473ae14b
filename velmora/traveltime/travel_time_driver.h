// The travel-time and life-expectancy analysis as the time loop drives it.
#pragma once

namespace tnw {

// Mode 1 advances the distributions by an accepted step; mode 2 writes the final results.
void travel_time_driver(int mode, int nstep);
// Stores the production elements' distributions of the step and appends its time to unit 994.
void pdf_prod_store(int step);
// Stops the run with an input error when a travel-time setting cannot be used.
void travel_time_check_settings();

}  // namespace tnw
