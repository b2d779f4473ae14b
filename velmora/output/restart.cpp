/*
 * Every call here raises a fatal error, except that writerestartattime returns quietly while
 * vr_data::restarton is off.
 */
#include "velmora/output/restart.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/runcontrol.h"

namespace tnw {

void readrestart() { fatalerror("readrestart: not available in this build."); }
void writerestart() { fatalerror("writerestart: not available in this build."); }

void writerestartattime(double) {
    if (!vr_data::restarton) return;
    fatalerror("writerestartattime: not available in this build.");
}

}  // namespace tnw
