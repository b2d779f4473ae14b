// Location, control-plane and observation-well travel-time densities of the elements of one
// domain, with the location-density files of output steps.
#pragma once

namespace tnw {

// Domain code 3 (porous medium), 2 (fractures), 22 (overland flow) or 21 (channels); species s is
// the age species, t the simulation time.
void travel_time_pdf_eval(int code, int s, double t);

}  // namespace tnw
