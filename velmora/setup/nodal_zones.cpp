// Zone numbers of the nodes: for every porous-medium and dual-continuum unknown, the first zone
// of the elements met at it and, where it borders another zone, one further, different zone.
#include "velmora/setup/nodal_zones.h"

#include <algorithm>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Zone zone meets unknown u: the first zone fills column 1, a different one replaces column 2.
void meet_zone(int u, int zone) {
    if (u < 1 || u > vd::iprop_nd.size(1)) return;
    int& first = vd::iprop_nd(u, 1);
    if (first == 0) {
        first = zone;
    } else if (first != zone) {
        vd::iprop_nd(u, 2) = zone;
    }
}

}  // namespace

void updatenodalzonenumbers() {
    if (!vd::update_iprop_nd) return;
    vd::update_iprop_nd = false;
    if (!vd::iprop_nd.allocated()) {
        check_alloc(vd::iprop_nd.allocate(std::max(vd::nn + vd::nndual, 0), 2), "nodal zone number array");
        vd::iprop_nd.fill(0);
    }

    for (int e = 1; e <= vd::ne; ++e) {
        const int zone = vd::iprop(e);
        for (int k = 1; k <= vd::nln; ++k) meet_zone(vd::in(k, e), zone);
    }

    if (!vd::dual_continuum) return;
    for (int e = 1; e <= vd::ne; ++e) {
        const int zone = vd::iprop_dual(e);
        if (zone == 0) continue;
        for (int k = 1; k <= vd::nln; ++k) meet_zone(vd::link_pm2d(vd::in(k, e)), zone);
    }
}

}  // namespace tnw
