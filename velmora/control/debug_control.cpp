#include "velmora/control/debug_control.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void read_debug_control() { fatalerror("read_debug_control: not available in this build."); }

void debug_print(bool flag, int) {
    if (!flag) return;
    fatalerror("debug_print: not available in this build.");
}

}  // namespace tnw
