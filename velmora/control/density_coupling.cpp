#include "velmora/control/density_coupling.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void driver_density() { fatalerror("driver_density: not available in this build."); }
void check_density_solution() { fatalerror("check_density_solution: not available in this build."); }
void read_denmarch() { fatalerror("read_denmarch: not available in this build."); }
void denmarch_begin_step() { fatalerror("denmarch_begin_step: not available in this build."); }
void denmarch_end_step() { fatalerror("denmarch_end_step: not available in this build."); }

}  // namespace tnw
