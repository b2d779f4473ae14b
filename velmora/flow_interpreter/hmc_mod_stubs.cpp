// The restart part of the hydraulic mixing-cell analysis, as the restart state file calls it.
#include "velmora/flow_interpreter/hmc_mod_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw::hmc_mod {

void writerestartdata(int) { fatalerror("hmc_mod::writerestartdata: not available in this build."); }
void readrestartdata(int) { fatalerror("hmc_mod::readrestartdata: not available in this build."); }

}  // namespace tnw::hmc_mod
