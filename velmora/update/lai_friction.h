// The two surface properties brought to the new time before each flow solve: the leaf-area index
// used by evapotranspiration and the x and y friction of every overland element, with the
// element overrides by time-value tables.
#pragma once

namespace tnw {

// Leaf-area index of every evapotranspiration zone, or of every surface position from rasters.
void updatelai();
// Friction of every overland element at vr_data::sim_time, then the overrides.
void updatefriction();
// The friction override tables at vr_data::sim_time.
void overridetvfriction();

}  // namespace tnw
