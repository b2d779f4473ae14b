// The two surface properties brought to the new time before each flow solve: the leaf-area index
// used by evapotranspiration and the x and y friction of every overland element, with the
// element overrides by time-value tables.
#include "velmora/update/lai_friction.h"

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void updatelai() {
    using namespace vr_data;
    if (!timevaryinglairaster) {
        compute_lai_et_time(nzones_etprop, zalai);
        return;
    }
    tv_lai_et.updatetimepanel(sim_time);
    const int top0 = ne - ne2d;
    for (int e = top0 + 1; e <= ne; ++e) {
        const int j = e - top0;
        zalai(j) = 0.0;
        if (!bcheck(elem_is(e), et)) continue;
        double cx = 0.0, cy = 0.0, cz = 0.0;
        elementsearchmod::elementcentroid3d(e, cx, cy, cz);
        zalai(j) = tv_lai_et.getvalue(cx, cy, sim_time, true, false);
    }
}

void updatefriction() {
    using namespace vr_data;
    for (int i = 1; i <= nolfe; ++i) {
        double fx = 0.0, fy = 0.0;
        computefriction(i, iolf_id_elem(i), fx, fy);
        xyfrictionsave(i, 1) = fx;
        xyfrictionsave(i, 2) = fy;
    }
    overridetvfriction();
}

void overridetvfriction() {
    using namespace vr_data;
    for (int r = 1; r <= total_tvfriction; ++r) {
        auto& rec = tvfriction(r);
        rec.table.cachetimepanel(sim_time);
        const double v = rec.table.queryvalue(sim_time);
        if (rec.table.isnodata(v)) continue;
        for (int k = 1; k <= rec.nelem; ++k) {
            const int e = rec.elements(k);
            xyfrictionsave(e, 1) = v;
            xyfrictionsave(e, 2) = v;
        }
    }
}

}  // namespace tnw
