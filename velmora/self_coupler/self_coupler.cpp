// The socket coupling as the time loop drives it: set-up, the per-step exchange and the close.
#include "velmora/self_coupler/self_coupler.h"

#include "rt/clock.h"
#include "tnwcommon/error/error.h"

namespace tnw {

void selfcouplerserverinit() {
    if (!rt::getenv("SELF_COUPLER_SERVER_PORT")) return;
    fatalerror("selfcouplerserverinit: not available in this build.");
}

void selfcouplerclientinit() {
    auto servers = rt::getenv("SELF_COUPLER_UPSTREAM_SERVERS");
    if (!servers || servers->find_first_not_of(" \t") == std::string::npos) return;
    fatalerror("selfcouplerclientinit: not available in this build.");
}

namespace selfcouplerdownstreammod {
void selfcouplerdsreceive() { fatalerror("selfcouplerdsreceive: not available in this build."); }
void selfcouplerdsdestroy() { fatalerror("selfcouplerdsdestroy: not available in this build."); }
void selfcouplerdswrite() { fatalerror("selfcouplerdswrite: not available in this build."); }
}  // namespace selfcouplerdownstreammod

namespace selfcouplerupstreammod {
void selfcouplerussend() { fatalerror("selfcouplerussend: not available in this build."); }
void selfcouplerusdestroy() { fatalerror("selfcouplerusdestroy: not available in this build."); }
}  // namespace selfcouplerupstreammod

}  // namespace tnw
