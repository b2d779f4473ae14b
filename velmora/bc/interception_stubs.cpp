// Placeholder of the canopy interception update until it is built; the flow assembly calls it only
// when evapotranspiration is on.
#include "velmora/bc/interception_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void driver_interceptionstorage() { fatalerror("driver_interceptionstorage: not available in this build."); }

}  // namespace tnw
