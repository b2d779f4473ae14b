// The interrupt handler of the run: a flag set from the signal, read by the time loop.
#include "rt/stop_signal.h"

#include <csignal>

namespace tnw::rt {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void note_signal(int signo) {
    caught = signo;
}

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // One shot: the handler resets to the default action, so the second signal ends the process.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() {
    return caught;
}

const char* stop_signal_name(int signo) {
    switch (signo) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "another signal";
    }
}

}  // namespace tnw::rt
