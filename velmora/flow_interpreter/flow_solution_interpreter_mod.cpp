#include "velmora/flow_interpreter/flow_solution_interpreter_mod.h"

#include "tnwcommon/error/error.h"

namespace tnw::flow_solution_interpreter_mod {

void flow_solution_interpreter_main() {
    fatalerror("flow_solution_interpreter_mod::flow_solution_interpreter_main: not available in this build.");
}

}  // namespace tnw::flow_solution_interpreter_mod
