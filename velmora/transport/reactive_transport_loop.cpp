// Placeholder of the transport-chemistry iteration.
#include "velmora/transport/reactive_transport_loop.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void reactive_transport_loop() { fatalerror("reactive_transport_loop: not available in this build."); }

}  // namespace tnw
