// Reader of the time-varying topography file (prefix + "o.time_varying_topo").
#pragma once

namespace tnw {

// Reads the whole topography schedule into the global model state. Needs vr_data::prefix.
void readtimevaryingtopographyinfo();

}  // namespace tnw
