// Seepage faces (type 4) and seepage nodes (type 16): nodes held at atmospheric pressure while
// water leaves through them, switched from the back-calculated nodal flux.
#include "velmora/bc/seepage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/setbc.h"
#include "velmora/bc/traveltime_bookkeeping.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using bcrows::penalty_seepage;
using bcrows::tol_single;

void debugline(int u, const char* label, double value, double flux, bool flag) {
    rt::write_line(vr_data::ilst, rt::fmt("(a,i10,a,1pe16.7e3,a,1pe16.7e3,a,l2)", "Node:", u, label, value,
                                          " flux:", flux, "  flag:", flag));
}

void debugtitle(const char* text) {
    rt::write_list(vr_data::ilst, text);
}

// A flux within this share of the magnitudes of the terms it sums is round-off: no flow.
constexpr double roundoff_share = 1.0e-10;

double tolerance(const std::vector<double>& scale, int u) {
    return scale.empty() ? 0.0 : roundoff_share * scale[static_cast<std::size_t>(u)];
}

// Records the change of head that holding unknown u at the value held makes (update form: the
// solve does not see it, so the Newton iteration may not end on it).
void note_hold(int u, double held) {
    using namespace vr_data;
    if (!saturated) seepage_head_change = std::max(seepage_head_change, std::fabs(hnew(u) - held));
}

}  // namespace

void seepage_switch_face(int ibc, const std::vector<double>& scale) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    if (debug_seepage_lst) debugtitle("Seepage face data");
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        if (debug_seepage_lst) debugline(u, " pressure:", hnew(u), qbc_seepage(u), seepage_nodeactive(u));
        // Pressure head zero, which is the node's elevation as a hydraulic head.
        const double held = saturated ? elev(k) : 0.0;
        if (seepage_nodeactive(u)) {
            // Released only on the flux that its hold draws: inward beyond round-off. A node not
            // yet at its held value (switched on since the last solve) is held first.
            const bool atheld = std::fabs(hnew(u) - held) <= roundoff_share * std::max(1.0, std::fabs(held));
            if (atheld && qbc_seepage(u) > tolerance(scale, u)) seepage_nodeactive(u) = 0;
        } else if (hnew(u) - held > 0.0) {
            // A positive pressure head at the face: water leaves here.
            seepage_nodeactive(u) = 1;
        }
        // The held rows set the pressure of every active node and of no other.
        if (seepage_nodeactive(u)) note_hold(u, held);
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
    std::vector<double> scale;
    backcalc_seepage_scaled(true, &scale);
    vr_data::do_mass_balance = false;
    seepage_switch_face(ibc, scale);
}

void seepage_switch_node(int ibc, const std::vector<double>& scale) {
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
            // Below the band no water leaves; from the band up the node's flux decides: inward
            // beyond round-off releases it, otherwise it is held at the reference.
            if (h < href - tol_single || qbc_seepagenode(u) > tolerance(scale, u)) {
                seepagenode_nodeactive(u) = 0;
            } else {
                note_hold(u, held);
                hnew(u) = held;
            }
        } else if (h > href + tol_single) {
            note_hold(u, held);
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
    std::vector<double> scale;
    if (first_timestep)
        qbc_seepagenode.fill(-1.0e-6);
    else
        backcalc_seepage_scaled(false, &scale);
    do_mass_balance = false;
    seepage_switch_node(ibc, scale);
}

void seepage_release(int ibc) {
    using namespace vr_data;
    const int type = bc_data::bc_type(ibc);
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
        if (u == 0) continue;
        if (type == bct::seepage && seepage_nodeactive.allocated()) seepage_nodeactive(u) = 0;
        if (type == bct::seepagenode && seepagenode_nodeactive.allocated()) seepagenode_nodeactive(u) = 0;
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

// The flux through a seepage boundary is that of its held nodes, as the fluid balance left it (0
// at the others); both balances count every held node's flux whatever its sign, so that what the
// held rows of the solution let in or out is booked.
void fbalbc_seepage(int ibc, double& outflow) {
    using namespace vr_data;
    outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        ic(u) = seepage_nodeactive(u);
        if (!seepage_nodeactive(u)) continue;
        const double q = qbc_seepage(u);
        outflow += q;
        if (backward)
            ident_age_ic_bc(age_isp, u, q);
        else
            ident_inout_nodes(u, q);
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, k, q);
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
        if (u == 0 || !seepagenode_nodeactive(u)) continue;
        const double q = qbc_seepagenode(u);
        if (q >= 0.0)
            inflow += q;
        else
            outflow += q;
        if (backward)
            ident_age_ic_bc(age_isp, u, q);
        else
            ident_inout_nodes(u, q);
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, k, q);
    }
}

}  // namespace tnw
