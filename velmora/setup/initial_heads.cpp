// Nodal elevations, switching zones and the initial heads: the datum between hydraulic and
// pressure heads, the zone of each switching unknown, the conversion of a fresh run's initial
// heads to pressure heads and the copy into the current heads.
#include "velmora/setup/initial_heads.h"

#include <algorithm>
#include <string>

#include "rt/listio.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// hold(first + k - 1) -= elev(link(k)) over a block; an empty block is skipped.
void subtract_datum(int first, int last, const rt::Array<int>& link) {
    for (int u = first; u <= last; ++u) vd::hold(u) -= vd::elev(link(u - first + 1));
}

void subtract_all_datums() {
    for (int i = vd::pm_s; i <= vd::pm_e; ++i) vd::hold(i) -= vd::elev(i);
    subtract_datum(vd::wallnodestartpm, vd::wallnodeendpm, vd::linkwallnodepm);
    if (vd::dual_continuum) subtract_datum(vd::dual_s, vd::dual_e, vd::link_d2pm);
    if (vd::olf_scheme == 1) {
        // Water depths, never below the minimum depth of the overland domain.
        for (int u = vd::olf_s; u <= vd::olf_e; ++u)
            vd::hold(u) = std::max(vd::hold(u) - vd::elev(vd::link_olf2pm(u - vd::olf_s + 1)), vd::min_depth);
    }
    if (vd::frac_scheme == 1) subtract_datum(vd::frac_s, vd::frac_e, vd::link_frac2pm);
    if (vd::chancplscheme == 1) subtract_datum(vd::chanstartnunk, vd::chanendnunk, vd::chanpmlink);
    if (vd::wellcplscheme == 1) subtract_datum(vd::wellstartnunk, vd::wellendnunk, vd::wellpmlink);
    if (vd::tilecplscheme == 1) subtract_datum(vd::tilestartnunk, vd::tileendnunk, vd::tilepmlink);
}

}  // namespace

void set_elevations() {
    const rt::Array<double>& v = vd::yvert ? vd::y : vd::z;
    for (int i = 1; i <= vd::nn; ++i) vd::elev(i) = v(i);
}

void set_switching_zones() {
    if (!vd::do_primary_variable_switching) return;
    vd::zone_node.fill(1);
    for (int e = 1; e <= vd::ne; ++e)
        for (int j = 1; j <= vd::nln; ++j) {
            const int n = vd::in(j, e);
            if (vd::change_prim(n)) vd::zone_node(n) = vd::iprop(e);
        }
    if (!vd::dual_continuum) return;
    for (int e = 1; e <= vd::ne; ++e) {
        if (vd::iprop_dual(e) == 0) continue;
        for (int j = 1; j <= vd::nln; ++j) {
            const int m = vd::link_pm2d(vd::in(j, e));
            if (vd::change_prim(m)) vd::zone_node(m) = vd::iprop_dual(e);
        }
    }
}

void convert_initial_heads() {
    if (vd::restart_sim >= 2) return;
    if (!vd::hydhead && vd::krestar) {
        subtract_all_datums();
        if (vd::ilst > 0)
            rt::write_list(vd::ilst, "Initial hydraulic heads are converted",
                           " to pressure heads according to hydhead flag");
    } else if (vd::hydhead && !vd::saturated) {
        subtract_all_datums();
    }
}

void copy_initial_heads() {
    for (int i = 1; i <= vd::nunk; ++i) vd::hnew(i) = vd::hold(i);
}

}  // namespace tnw
