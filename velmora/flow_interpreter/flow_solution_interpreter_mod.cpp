// The flow solution interpreter as the time loop drives it.
#include "velmora/flow_interpreter/flow_solution_interpreter_mod.h"

#include "tnwcommon/error/error.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/model/vr_data/particles.h"

namespace tnw::flow_solution_interpreter_mod {

void flow_solution_interpreter_main() {
    fatalerror("flow_solution_interpreter_mod::flow_solution_interpreter_main: not available in this build.");
}

void flowinterpreterwriterestart(int unit) {
    if (use_hmc) hmc.writerestartdata(unit);
}

void flowinterpreterreadrestart(int unit) {
    if (use_hmc) hmc.readrestartdata(unit);
}

}  // namespace tnw::flow_solution_interpreter_mod
