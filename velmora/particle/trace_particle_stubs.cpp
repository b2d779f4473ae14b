// Particle tracing as the time loop and the end of a run use it.
#include "velmora/particle/trace_particle_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void driver_trace_particle() { fatalerror("driver_trace_particle: not available in this build."); }

namespace trace_particle {

void plotioclosefile() {
    if (!tr_open) return;
    fatalerror("trace_particle::plotioclosefile: not available in this build.");
}

void closelog() {
    if (!tlog_open) return;
    fatalerror("trace_particle::closelog: not available in this build.");
}

}  // namespace trace_particle
}  // namespace tnw
