/*
 * Stops any call to initialize_arrays with a fatal error message, building no arrays.
 */
#include "velmora/setup/initialize_arrays_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void initialize_arrays() { fatalerror("initialize_arrays: not available in this build."); }

}  // namespace tnw
