/*
 * Stops with a fatal error when uplift input is requested.
 */
#include "velmora/update/uplift_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void upliftread() { fatalerror("upliftread: not available in this build."); }

}  // namespace tnw
