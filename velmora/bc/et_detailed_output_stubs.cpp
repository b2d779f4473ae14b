/*
 * Answers a request for the debug balance with a fatal error.
 */
#include "velmora/bc/et_detailed_output_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void et_detailed_massbalance_debug() { fatalerror("et_detailed_massbalance_debug: not available in this build."); }

}  // namespace tnw
