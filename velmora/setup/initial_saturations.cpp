// Initial seepage activity and saturations: which nodes of the "Seepage" and "Seepage node"
// conditions start active, and the start values of every saturation array of the porous medium,
// the dual continuum and the fractures.
#include "velmora/setup/initial_saturations.h"

#include <cstdint>

#include "tnwcommon/error/error.h"
#include "velmora/balance/saturations.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
namespace bd = bc_data;

namespace {

// Visits the nodes of condition c for every panel p = 1 .. npanel - 1 that covers the current time
// (both ends inclusive, so that a time on a panel boundary visits both panels); a panel holding the
// no-data value ends the scan.
template <class Visit>
void panel_scan(int c, Visit visit) {
    const int np = bd::bc_npanel(c);
    if (np < 2) return;
    for (int p = 1; p <= np - 1; ++p) {
        if (bd::bc_val(p, c) == bd::bc_nodata_val(c)) return;
        if (bd::bc_time(p, c) <= vd::sim_time && vd::sim_time <= bd::bc_time(p + 1, c)) {
            const bd::bcnodelist& list = bd::bc_nodelist(c);
            for (int k = 1; k <= list.size; ++k) visit(p, k, list.node(k));
        }
    }
}

void allocate_flags(rt::Array<double>& flux, rt::Array<std::uint8_t>& active) {
    if (!flux.allocated()) check_alloc(flux.allocate(vd::nunk), "QBc_Seepage(nunk)");
    if (!active.allocated()) check_alloc(active.allocate(vd::nunk), "Seepage_NodeActive(nunk)");
    active.fill(false);
}

}  // namespace

void initial_seepage_activity() {
    if (!vd::existbc_seepage) return;
    allocate_flags(vd::qbc_seepage, vd::seepage_nodeactive);
    for (int c = 1; c <= bd::nbc; ++c) {
        if (bd::bc_type(c) != bct::seepage) continue;
        panel_scan(c, [c](int, int, int n) {
            int u = 0;
            pm_node_to_nunk(bd::bc_domain(c), n, u);
            if (u == 0) return;
            // A positive pressure head: in the head form the head above the node's elevation.
            const double p = vd::saturated ? vd::hnew(u) - vd::elev(n) : vd::hnew(u);
            if (p > 0.0) vd::seepage_nodeactive(u) = true;
        });
    }
}

void initial_seepagenode_activity() {
    if (!vd::existbc_seepagenode) return;
    allocate_flags(vd::qbc_seepagenode, vd::seepagenode_nodeactive);
    for (int c = 1; c <= bd::nbc; ++c) {
        if (bd::bc_type(c) != bct::seepagenode) continue;
        panel_scan(c, [c](int p, int k, int n) {
            int u = 0;
            pm_node_to_nunk(bd::bc_domain(c), n, u);
            if (u == 0) return;
            double v = 0.0;
            getbcpointvalue(c, p, k, vd::x(n), vd::y(n), vd::z(n), v);
            if (!vd::hydhead) v += vd::elev(n);
            // The node's hydraulic head: in the head form hnew itself.
            const double h = vd::saturated ? vd::hnew(u) : vd::elev(n) + vd::hnew(u);
            if (h > v) vd::seepagenode_nodeactive(u) = true;
        });
    }
}

void initial_saturations() {
    if (vd::saturated) {
        vd::satpm.fill(1.0);
        vd::satpm_old.fill(1.0);
        vd::satpm_nod.fill(1.0);
        if (vd::dual_continuum) {
            vd::satpmd.fill(1.0);
            vd::satpmd_nod.fill(1.0);
            vd::satpmd_old.fill(1.0);
            vd::satpmd_nod_old.fill(1.0);
        }
        if (vd::fractures) vd::satfrac.fill(1.0);
        return;
    }

    vd::satpm.fill(1.0);
    vd::satpm_old.fill(1.0);
    vd::satpm_nod.fill(1.0);
    vd::satpm_nod_old.fill(1.0);
    vd::ds_max = -1.0e30;
    vd::processing_3d = 1;
    compute_sat();
    vd::satpm_old = vd::satpm;
    vd::satpm_nod_old = vd::satpm_nod;

    if (vd::dual_continuum) {
        vd::satpmd.fill(1.0);
        vd::satpmd_old.fill(1.0);
        vd::satpmd_nod.fill(1.0);
        vd::satpmd_nod_old.fill(1.0);
        vd::processing_3d = 3;
        compute_sat();
        vd::satpmd_old = vd::satpmd;
        vd::satpmd_nod_old = vd::satpmd_nod;
    }
    if (vd::fractures) compute_satf(0);
}

}  // namespace tnw
