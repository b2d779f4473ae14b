// Constant influence-coefficient tables of the block transport element.
#include "velmora/transport/transport_coefficients_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void coeffd_trans() { fatalerror("coeffd_trans: not available in this build."); }
void coeffe_trans() { fatalerror("coeffe_trans: not available in this build."); }

}  // namespace tnw
