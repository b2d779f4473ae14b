// The travel-time and life-expectancy analysis as the time loop drives it.
#pragma once

namespace tnw {

// Mode 1 advances the distributions by an accepted step; mode 2 writes the final results.
void travel_time_driver(int mode, int nstep);

}  // namespace tnw
