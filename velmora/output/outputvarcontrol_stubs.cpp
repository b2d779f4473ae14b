/*
 * A single function that stops the run as soon as it is called.
 */
#include "velmora/output/outputvarcontrol_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void checkoutputvarcontrolfile() { fatalerror("checkoutputvarcontrolfile: not available in this build."); }

}  // namespace tnw
