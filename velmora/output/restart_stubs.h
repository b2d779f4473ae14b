// The restart state as set-up reads it back.
#pragma once

namespace tnw::restartmod {

// Reads "restart_state.dat" over the state the model files gave when index (the run's restart
// index) is 2 or more; returns at once for a fresh run.
void readrestartstate(int index);

}  // namespace tnw::restartmod
