/*
 * Evapotranspiration entry points without a calculation: each passes its own name to fatalerror,
 * so a call is reported instead of silently leaving coefficients or shares unset.
 */
#include "velmora/bc/evapotranspiration_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void compute_lai_et_time() { fatalerror("compute_lai_et_time: not available in this build."); }
void compute_rootdepth_et_time() { fatalerror("compute_rootdepth_et_time: not available in this build."); }
void global_eval_edf_et_el() { fatalerror("global_eval_edf_et_el: not available in this build."); }
void et_detailed_massbalance_debug() { fatalerror("et_detailed_massbalance_debug: not available in this build."); }

}  // namespace tnw
