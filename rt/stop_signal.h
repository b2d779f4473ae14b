// Interrupts of a run (SIGINT, SIGTERM): the handler only notes the signal; the time loop asks for
// it between steps and ends the run there, so that every accepted step's rows are in their files.
#pragma once

namespace tnw::rt {

// Installs the handler for SIGINT and SIGTERM. A second signal of either kind ends the process at
// once (the default action), so a run stuck inside a step can still be stopped.
void install_stop_signals();

// The signal caught since the handler was installed, 0 when none.
int stop_signal();

// The signal's name ("SIGINT", "SIGTERM"; "signal N" for another).
const char* stop_signal_name(int signo);

}  // namespace tnw::rt
