// Seepage faces (type 4) and seepage nodes (type 16): nodes held at atmospheric pressure while
// water leaves through them, switched from the back-calculated nodal flux.
#include "velmora/bc/seepage.h"

#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/setbc.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/balance/traveltime_bookkeeping.h"
#include "velmora/model/vr_data/polygontrackingmod.h"

namespace tnw {

namespace {

using bcrows::penalty_seepage;
using bcrows::tol_single;

void debugline(int u, const char* label, double value, double flux, bool flag) {
    rt::write_line(vr_data::ilst, rt::fmt("(a,i10,a,1pe16.7e3,a,1pe16.7e3,a,l2)", "Node:", u, label, value,
                                          " flux:", flux, "  flag:", flag));
}

void debugtitle(const char* text) { rt::write_list(vr_data::ilst, text); }

}  // namespace

void seepage_switch_face(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    if (debug_seepage_lst) debugtitle("Seepage face data");
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        if (debug_seepage_lst) debugline(u, " pressure:", hnew(u), qbc_seepage(u), seepage_nodeactive(u));
        if (qbc_seepage(u) < 0.0) {
            // Outflow: pressure head zero, which is the node's elevation as a hydraulic head.
            hnew(u) = saturated ? elev(k) : 0.0;
        } else {
            seepage_nodeactive(u) = 0;
        }
    }
    if (debug_seepage_lst) {
        debugtitle("Seepage face data after");
        for (int i = 1; i <= list.size; ++i) {
            const int u = bcrows::unknown(d, list.node(i));
            if (u != 0) debugline(u, " pressure:", hnew(u), qbc_seepage(u), seepage_nodeactive(u));
        }
    }
}

void setbc_seepage(int ibc) {
    backcalc_seepage();
    vr_data::do_mass_balance = false;
    seepage_switch_face(ibc);
}

void seepage_switch_node(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    if (debug_seepage_lst) debugtitle("Seepage face data");
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        if (debug_seepage_lst) debugline(u, " head:", hnew(u), qbc_seepagenode(u), seepagenode_nodeactive(u));
        // Reference head: pressure head zero at the node.
        const double h = bcrows::head(u, k);
        const double href = elev(k);
        const double held = saturated ? href : 0.0;
        if (seepagenode_nodeactive(u)) {
            if (h >= href) {
                if (qbc_seepagenode(u) < 0.0) hnew(u) = held;
                else seepagenode_nodeactive(u) = 0;
            } else if (h < href - tol_single) {
                seepagenode_nodeactive(u) = 0;
            }
        } else if (h > href + tol_single) {
            hnew(u) = held;
            seepagenode_nodeactive(u) = 1;
        }
    }
    if (debug_seepage_lst) debugtitle("Seepage face data after");
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(d, list.node(i));
        if (u == 0) continue;
        if (!seepagenode_nodeactive(u)) ic(u) = 0;
        if (debug_seepage_lst) debugline(u, " head:", hnew(u), qbc_seepagenode(u), seepagenode_nodeactive(u));
    }
}

void setbc_seepagenode(int ibc, int) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
        if (u != 0) ic(u) = 1;
    }
    if (first_timestep) qbc_seepagenode.fill(-1.0e-6);
    else backcalc_seepagenode();
    do_mass_balance = false;
    seepage_switch_node(ibc);
}

void seepage_release(int ibc) {
    using namespace vr_data;
    const int type = bc_data::bc_type(ibc);
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
        if (u == 0) continue;
        if (type == 4 && seepage_nodeactive.allocated()) seepage_nodeactive(u) = 0;
        if (type == 16 && seepagenode_nodeactive.allocated()) seepagenode_nodeactive(u) = 0;
    }
}

void assign_seepage() {
    using namespace vr_data;
    for (int u = 1; u <= nunk; ++u) {
        if (!seepage_nodeactive(u)) continue;
        // Pressure head zero: in the head form the node's elevation for a porous-medium unknown.
        const double h = saturated && u <= nn ? elev(u) : hnew(u);
        bcrows::hold(u, penalty_seepage, h, 0.0);
    }
}

void assign_seepagenode() {
    using namespace vr_data;
    for (int u = 1; u <= nunk; ++u) {
        if (!seepagenode_nodeactive(u)) continue;
        // The switching left hnew at the held value in either form.
        bcrows::hold(u, penalty_seepage, hnew(u), hnew(u));
    }
}

void fbalbc_seepage(int ibc, double& outflow) {
    using namespace vr_data;
    outflow = 0.0;
    backcalc_seepage();
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        const double q = qbc_seepage(u);
        if (q < 0.0) {
            outflow += q;
            seepage_nodeactive(u) = 1;
            ic(u) = 1;
            if (backward) ident_age_ic_bc(age_isp, u, q);
            else ident_inout_nodes(u, q);
            if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, k, q);
        } else {
            seepage_nodeactive(u) = 0;
            ic(u) = 0;
        }
    }
}

void fbalbc_seepagenode(int ibc, int, double& inflow, double& outflow) {
    using namespace vr_data;
    inflow = 0.0;
    outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        const double q = qbc_seepagenode(u);
        if (q >= 0.0) inflow += q;
        else outflow += q;
        if (backward) ident_age_ic_bc(age_isp, u, q);
        else ident_inout_nodes(u, q);
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, k, q);
    }
}

}  // namespace tnw
