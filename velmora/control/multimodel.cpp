#include "velmora/control/multimodel.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void gen_interactive_data() { fatalerror("gen_interactive_data: not available in this build."); }
void read_master_instruction(bool&) { fatalerror("read_master_instruction: not available in this build."); }
void read_master_instruction_end(bool&) {
    fatalerror("read_master_instruction_end: not available in this build.");
}
void read_master_instruction_finished(bool&) {
    fatalerror("read_master_instruction_finished: not available in this build.");
}

}  // namespace tnw
