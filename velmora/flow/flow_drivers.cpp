/*
 * Entry points that do no flow work: calling either one stops the run.
 */
#include "velmora/flow/flow_drivers.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void update_defined_flow() { fatalerror("update_defined_flow: not available in this build."); }
void driverdefinedtransientflow() { fatalerror("driverdefinedtransientflow: not available in this build."); }

}  // namespace tnw
