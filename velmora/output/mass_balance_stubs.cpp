/*
 * Splits into two behaviours: massbalanceolfareas and fluid_entering_volume test no switch and
 * reach fatalerror on every call, so their caller has to decide whether to call them. The other
 * three read a model switch first and return without effect while it is off.
 */
#include "velmora/output/mass_balance_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/polygontrackingmod.h"

namespace tnw {

void massbalanceolfareas() { fatalerror("massbalanceolfareas3d: not available in this build."); }

void fluid_entering_volume() { fatalerror("fluid_entering_volume: not available in this build."); }

void traveltimeinit() {
    if (vr_data::age_isp > 0) fatalerror("traveltimeinit: not available in this build.");
}
void travel_time_ident() {
    if (vr_data::age_isp > 0) fatalerror("travel_time_ident: not available in this build.");
}
void polygontrackingdriver() {
    if (polygontrackingmod::dopolygontracking) fatalerror("polygontrackingdriver: not available in this build.");
}

}  // namespace tnw
