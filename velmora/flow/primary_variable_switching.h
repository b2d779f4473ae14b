// Switching of the Newton unknown between pressure head and saturation for the unknowns the model
// marks switchable (vr_data::change_prim); vr_data::sat_solve tells which one hnew holds.
#pragma once

namespace tnw {

// Switches to saturation below switch_f (pseudo-soil zones only above 0) and back to pressure
// head at or above switch_t.
void set_primary_variable();
// Newton update of every unknown with relaxation w; switched unknowns are kept inside (0, 1].
void update_switched_unknowns(double w);
// Every saturation unknown back to its pressure head.
void global_saturation_to_pressure();

}  // namespace tnw
