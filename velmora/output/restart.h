// The restart file pair of a run: "restart_file_info.dat" and "restart_state.dat".
#pragma once

namespace tnw {

// Reads "restart_file_info.dat": restart start time, step size, target step count, head and
// concentration flags and the append choice vr_data::re_append.
void readrestart();
// Writes the restart pair now, moving an earlier pair to the "_prev" names.
void writerestart();
// Writes the restart pair when periodic restart writing (vr_data::restarton) is on and its interval
// of wall-clock seconds has passed; elapsed is the wall-clock time since the start of the run.
void writerestartattime(double elapsed);

}  // namespace tnw
