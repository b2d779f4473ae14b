/*
 * Ends the run with an error instead of writing any table.
 */
#include "velmora/chemistry/fluid_props_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void write_fluid_props() { fatalerror("write_fluid_props: not available in this build."); }

}  // namespace tnw
