#include "velmora/flow/flow_drivers.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/bc.h"

namespace tnw {

void driver_steady_flow() { fatalerror("driver_steady_flow: not available in this build."); }
void driver_transient_flow() { fatalerror("driver_transient_flow: not available in this build."); }
void update_defined_flow() { fatalerror("update_defined_flow: not available in this build."); }
void driverdefinedtransientflow() { fatalerror("driverdefinedtransientflow: not available in this build."); }
int unknowntodomainid(int) { fatalerror("unknowntodomainid: not available in this build."); }

void updatefluxnodaloutletresvol() {
    auto& f = vr_data::fnoreservoir;
    if (!f.allocated() || f.size() == 0) return;
    for (std::int64_t i = f.lbound(1); i <= f.ubound(1); ++i) {
        f(i, 1) = f(i, 2);
        f(i, 2) = 0.0;
    }
}

}  // namespace tnw
