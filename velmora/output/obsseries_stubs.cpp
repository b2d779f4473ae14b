#include "velmora/output/obsseries_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/interpolatedobspoint.h"

namespace tnw {

// Without wells or points there is nothing to write; otherwise the series are not available yet.

void writetransientobspoints() {
    if (vr_data::nobsw < 1) return;
    fatalerror("writetransientobspoints: not available in this build.");
}

void writetransportobspoints(int) {
    if (vr_data::nobsw < 1) return;
    fatalerror("writetransportobspoints: not available in this build.");
}

void updateinterpobspointtrans() {
    if (interpolatedobspoint::nobs < 1) return;
    fatalerror("updateinterpobspointtrans: not available in this build.");
}

}  // namespace tnw
