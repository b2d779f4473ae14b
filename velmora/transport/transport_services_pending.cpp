// Placeholders of the transport routines that other parts of the transport code provide; each
// one is removed when its routine lands.
#include "tnwcommon/error/error.h"
#include "velmora/transport/transport_services.h"

namespace tnw {

void mass_balance_transport(int) { fatalerror("mass_balance_transport: not available in this build."); }

}  // namespace tnw
